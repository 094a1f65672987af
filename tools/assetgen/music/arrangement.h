#pragma once
// The composition: its sections on a beat grid placed against the show's cues, and the notes
// of every track.

#include <string>
#include <vector>

#include "music/instruments.h"

constexpr double trackSeconds = 205.0;
constexpr double beatSeconds = 0.5;       // 120 beats per minute
constexpr double gridOffset = 0.375;      // beat 0 of the grid, in show time

inline double beatTime(double beat) { return gridOffset + beat * beatSeconds; }

struct Track {
    std::string name;
    Instrument instrument;
    std::vector<Note> notes;
    double gain = 1;
    double reverbSend = 0;   // share of the track sent to the reverb
    double echo = 0;         // ping-pong echo feedback; 0 = none
    double duck = 0;         // how far the kick pushes the track down (0 = not at all)
};

struct Section {
    const char* name;
    double startBeat;   // on the beat grid nearest the cue it follows
    double endBeat;
};

// The sections in order, snapped to the beat grid from the show's cues.
std::vector<Section> arrangeSections();

// Every track of the piece.
std::vector<Track> composeTracks();
