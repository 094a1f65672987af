#pragma once
// The instruments: each renders one note into a stereo buffer, starting at the note's time.
// A note owns all of its state (oscillators, filters), so notes render independently.

#include "music/synth.h"

struct Note {
    double start;            // seconds of show time
    double length;           // seconds the key is held
    double pitch;            // MIDI note number
    double velocity = 1;     // linear gain
    double pan = 0;          // -1 left .. 1 right
    double brightness = 1;   // instrument-specific tone control, 0..1 and above
};

using Instrument = void (*)(StereoBuffer&, const Note&);

void kick(StereoBuffer& out, const Note& n);       // brightness: a knock around 300 Hz on top
void pulse(StereoBuffer& out, const Note& n);      // a soft mallet struck on the beat; length: its decay
void bassHit(StereoBuffer& out, const Note& n);    // punchy stab with its body around 300 Hz
void snare(StereoBuffer& out, const Note& n);
void closedHat(StereoBuffer& out, const Note& n);
void openHat(StereoBuffer& out, const Note& n);
void crash(StereoBuffer& out, const Note& n);
void impact(StereoBuffer& out, const Note& n);     // falling boom; brightness sets its 300 Hz body
void subBass(StereoBuffer& out, const Note& n);
void pad(StereoBuffer& out, const Note& n);        // brightness: filter opening
void pluck(StereoBuffer& out, const Note& n);
void lead(StereoBuffer& out, const Note& n);
void bell(StereoBuffer& out, const Note& n);
void riser(StereoBuffer& out, const Note& n);      // noise sweep over the note's length
// A cluster of very high partials struck at once: pitch sets its lowest partial, length the
// time it takes to die away to a third.
void sparkle(StereoBuffer& out, const Note& n);
