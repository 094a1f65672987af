#pragma once
// The composition: its sections on a tempo map that puts a beat on every cue of the show,
// and the notes of every track.

#include <string>
#include <vector>

#include "music/instruments.h"

constexpr double trackSeconds = 205.0;
constexpr double nominalBeat = 0.5;   // 120 beats per minute between the cues

// The tempo map: the show time of every whole beat from the first to past the end of the
// track. Between two cues the beats are evenly spaced, as many as keep them nearest to
// 120 per minute, so the tempo bends by a few per cent at a cue and every cue is a beat.
const std::vector<double>& tempoMap();

// Show time of a beat, fractions of a beat interpolated within it.
double beatTime(double beat);

// The length in seconds of `beats` beats from `beat` on.
double beatSpan(double beat, double beats);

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
    double startBeat;   // the beat of the cue it follows
    double endBeat;
};

// The sections in order, each starting on its cue.
std::vector<Section> arrangeSections();

// Every track of the piece.
std::vector<Track> composeTracks();
