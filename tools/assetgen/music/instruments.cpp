#include "music/instruments.h"

#include <algorithm>
#include <cmath>

namespace {

// Rounds to the nearest frame: a start of 0.375 s is 16537.5 frames and gives 16538. A negative
// start is moved to frame 0, so the note plays from its attack instead of being cut into.
size_t firstFrame(const Note& n) { return size_t(std::max(0.0, n.start) * sampleRate + 0.5); }

// Depends only on start, in whole milliseconds, and pitch. Two noise instruments struck at the
// same time and pitch therefore draw the same noise sequence.
uint32_t seedOf(const Note& n) { return uint32_t(n.start * 1000.0) * 7919u + uint32_t(n.pitch * 13); }

// Runs `voice(t)` for every frame of a note that lasts `seconds`, adding it panned.
template <typename Voice>
void renderVoice(StereoBuffer& out, const Note& n, double seconds, Voice voice) {
    double gl, gr;
    panGains(n.pan, gl, gr);
    const size_t begin = firstFrame(n);
    const size_t count = size_t(seconds * sampleRate);
    for (size_t k = 0; k < count && begin + k < out.frames(); ++k) {
        // Velocity scales the finished voice, so a louder note does not drive the tanh stages
        // inside the voices any harder.
        const double v = voice(double(k) / sampleRate) * n.velocity;
        out.add(begin + k, v * gl, v * gr);
    }
}

// The six square waves of a metallic cymbal, summed.
double metal(double t) {
    static const double ratios[] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    double sum = 0;
    // Works from t alone and keeps no phase, so a caller can raise the pitch of all six waves by
    // scaling t. The 1.7 puts the fundamentals between about 349 and 1360 Hz.
    for (const double f : ratios) sum += std::fmod(t * f * 1.7, 1.0) < 0.5 ? 1.0 : -1.0;
    return sum / 6;
}

}  // namespace

void kick(StereoBuffer& out, const Note& n) {
    Sine body;
    Noise click(seedOf(n));
    Sine knock;
    renderVoice(out, n, 0.6, [&](double t) {
        const double hz = 46 + 120 * std::exp(-t * 28);
        const double tone = body.next(hz) * std::exp(-t * 6.5);
        const double snap = click.next() * std::exp(-t * 900) * 0.4;
        const double top = n.brightness > 0 ? knock.next(296) * std::exp(-t * 22) * n.brightness : 0.0;
        return std::tanh(1.6 * (tone + snap)) * 0.8 + top;
    });
}

void pulse(StereoBuffer& out, const Note& n) {
    // A soft mallet on the note: a sine with a touch of its octave, struck and gone within
    // a tenth of a second.
    Sine tone, octave;
    const double hz = midiToHz(n.pitch);
    renderVoice(out, n, 0.35, [&](double t) {
        const double env = std::min(1.0, t / 0.003) * std::exp(-t / n.length);
        return (tone.next(hz) + 0.2 * octave.next(2 * hz)) * env * 0.8;
    });
}

void bassHit(StereoBuffer& out, const Note& n) {
    // A sub at the chord's root, a saw an octave up through a closing filter, and a body tone
    // just under 300 Hz that gives the hit its weight in the mids.
    Sine sub, body;
    Saw saw;
    Filter filter;
    const double root = midiToHz(n.pitch);
    renderVoice(out, n, 0.7, [&](double t) {
        const double env = std::exp(-t * 5.5);
        const double bodyHz = 293.66 * (1 + 0.08 * std::exp(-t * 40));
        const double s = sub.next(root) * env;
        const double b = body.next(bodyHz) * std::exp(-t * 14.0) * n.brightness;
        const double edge = filter.lowpass(saw.next(root * 2), std::round(300 + 2600 * std::exp(-t * 18)), 1.2) * env * 0.5;
        return std::tanh(0.9 * s + b + edge);
    });
}

void snare(StereoBuffer& out, const Note& n) {
    Noise noise(seedOf(n));
    Filter band, high;
    Sine tone;
    renderVoice(out, n, 0.45, [&](double t) {
        // Drawn once and fed to both filters, so crack and sizzle are two bands of the same noise.
        const double hiss = noise.next();
        const double crack = band.bandpass(hiss, 2200, 0.8) * std::exp(-t * 16);
        const double sizzle = high.highpass(hiss, 6500) * std::exp(-t * 22) * 0.6 * n.brightness;
        const double thump = tone.next(190 * (1 + 0.3 * std::exp(-t * 50))) * std::exp(-t * 28) * 0.7;
        return (crack + sizzle + thump) * 0.7;
    });
}

void closedHat(StereoBuffer& out, const Note& n) {
    Noise noise(seedOf(n));
    Filter high, high2;
    renderVoice(out, n, 0.12, [&](double t) {
        const double raw = 0.55 * metal(t) + 0.45 * noise.next();
        // Two high-passes in series cut more steeply than one, which removes the fundamentals of
        // metal() and leaves its upper harmonics and the noise. Each stage needs its own Filter,
        // since the state carries over from frame to frame.
        return high2.highpass(high.highpass(raw, 7800), 7800) * std::exp(-t * 55);
    });
}

void openHat(StereoBuffer& out, const Note& n) {
    Noise noise(seedOf(n));
    Filter high, high2;
    renderVoice(out, n, 0.6, [&](double t) {
        const double raw = 0.5 * metal(t) + 0.5 * noise.next();
        return high2.highpass(high.highpass(raw, 7000), 7000) * std::exp(-t * 7) * 0.8;
    });
}

void crash(StereoBuffer& out, const Note& n) {
    Noise noise(seedOf(n));
    Filter high;
    renderVoice(out, n, 3.5, [&](double t) {
        const double raw = 0.35 * metal(t * 1.13) + 0.65 * noise.next();
        return high.highpass(raw, 4500) * std::exp(-t * 2.2) * 0.7;
    });
}

void impact(StereoBuffer& out, const Note& n) {
    Sine drop, body;
    Noise noise(seedOf(n));
    Filter low;
    renderVoice(out, n, 3.0, [&](double t) {
        // Falls from 102 Hz towards 32 Hz. The note's pitch has no part in it and reaches this
        // instrument only through the noise seed.
        const double boom = drop.next(32 + 70 * std::exp(-t * 3)) * std::exp(-t * 1.6);
        const double weight = body.next(293.66 * (1 + 0.05 * std::exp(-t * 10))) * std::exp(-t * 2.2) * n.brightness;
        const double rumble = low.lowpass(noise.next(), 400) * std::exp(-t * 2.5) * 0.8;
        return std::tanh(boom + weight + rumble);
    });
}

void subBass(StereoBuffer& out, const Note& n) {
    Sine sine;
    Filter filter;
    Saw saw;
    const double hz = midiToHz(n.pitch);
    // The extra 0.15 s leaves room for the release, which starts at n.length and has a time
    // constant of 0.05 s.
    renderVoice(out, n, n.length + 0.15, [&](double t) {
        const double env = envelope(t, 0.008, 0.25, 0.7, n.length, 0.05);
        const double grit = filter.lowpass(saw.next(hz), 180 + 120 * n.brightness) * 0.35;
        // The envelope is applied after the tanh, so the amount of distortion stays the same while
        // the note fades.
        return std::tanh(1.3 * (sine.next(hz) + grit)) * env * 0.75;
    });
}

void pad(StereoBuffer& out, const Note& n) {
    // Three detuned saws spread across the stereo field, through a slowly breathing filter.
    Saw voices[3];
    Filter filterL, filterR;
    const double hz = midiToHz(n.pitch);
    const double detune[3] = {0.9965, 1.0, 1.0041};
    const size_t begin = firstFrame(n);
    const double seconds = n.length + 2.2;
    const size_t count = size_t(seconds * sampleRate);
    double env = 0, cutoff = 0;
    for (size_t k = 0; k < count && begin + k < out.frames(); ++k) {
        // Envelope and filter sweep move slowly: refresh them every 64 frames.
        if (k % 64 == 0) {
            const double t = double(k) / sampleRate;
            env = envelope(t, 0.9, 3.0, 0.85, n.length, 0.9) * n.velocity;
            // The sweep follows show time, not note time, so overlapping pad notes open and close
            // together, about once every 9 s. At brightness 1 the cut-off moves between 2325 and
            // 3875 Hz.
            cutoff = (500 + 2600 * n.brightness) * (1 + 0.25 * std::sin(twoPi * 0.11 * (n.start + t)));
        }
        const double a = voices[0].next(hz * detune[0]), b = voices[1].next(hz * detune[1]), c = voices[2].next(hz * detune[2]);
        const double l = filterL.lowpass(a * 0.8 + b * 0.5 + c * 0.2, cutoff, 0.9);
        const double r = filterR.lowpass(a * 0.2 + b * 0.5 + c * 0.8, cutoff, 0.9);
        out.add(begin + k, l * env * 0.3, r * env * 0.3);
    }
}

void pluck(StereoBuffer& out, const Note& n) {
    // Karplus-Strong: a burst of noise in a tuned delay line that loses its highs each trip.
    const double hz = midiToHz(n.pitch);
    // One trip round the line is one cycle, cut to whole frames: 440 Hz gives 100 frames, which
    // sounds at about 441 Hz. The minimum of 2 keeps the current and next slots distinct.
    const size_t period = std::max<size_t>(2, size_t(sampleRate / hz));
    std::vector<double> line(period);
    Noise noise(seedOf(n));
    Filter shape;
    for (double& s : line) s = shape.lowpass(noise.next(), 1500 + 6000 * n.brightness);
    // An even 0.5 average removes the most highs per trip. Brightness moves the weights apart, to
    // 0.52 and 0.48 at 1, so the string stays bright for longer.
    const double damping = 0.5 - 0.02 * n.brightness;
    size_t at = 0;
    renderVoice(out, n, 1.6, [&](double t) {
        const size_t next = at + 1 == period ? 0 : at + 1;
        const double v = line[at];
        // The output was read before this overwrite. The 0.996 is lost once per trip, so high
        // notes, which make more trips per second, die away sooner.
        line[at] = (line[at] * (1 - damping) + line[next] * damping) * 0.996;
        at = next;
        const double release = t > n.length ? std::exp(-(t - n.length) / 0.15) : 1.0;
        return v * 0.8 * release;
    });
}

void lead(StereoBuffer& out, const Note& n) {
    Saw a, b;
    Sine vibrato;
    Filter filter;
    const double hz = midiToHz(n.pitch);
    renderVoice(out, n, n.length + 0.4, [&](double t) {
        // Vibrato sets in after 0.25 s and reaches its full depth of 0.6 percent at 0.75 s. The
        // oscillator is stepped from the first frame, even while the depth is zero.
        const double wobble = 1 + 0.006 * std::min(1.0, std::max(0.0, t - 0.25) * 2) * vibrato.next(5.2);
        const double env = envelope(t, 0.02, 0.4, 0.75, n.length, 0.18);
        // At brightness 1 the filter opens to 5000 Hz within 10 ms, then settles towards 2635 Hz
        // while the key is held.
        const double cutoff = std::round(700 + (1800 + 2500 * n.brightness) * envelope(t, 0.01, 0.35, 0.45, n.length, 0.2));
        const double v = filter.lowpass(a.next(hz * wobble) + 0.6 * b.next(hz * wobble * 1.005), cutoff, 1.4);
        return v * env * 0.35;
    });
}

void bell(StereoBuffer& out, const Note& n) {
    // Two-operator FM with an inharmonic ratio: glassy, with a bright strike that mellows.
    Sine carrier, modulator;
    const double hz = midiToHz(n.pitch);
    renderVoice(out, n, 4.0, [&](double t) {
        const double index = 2.2 * std::exp(-t * 2.5) * n.brightness + 0.3;
        // The push is added to the stored phase and stays there, so it accumulates and bends the
        // carrier's frequency. It has to come before carrier.next() to count in the same frame.
        carrier.phase += index * modulator.next(hz * 3.5) / twoPi * 0.02;
        return carrier.next(hz) * std::exp(-t * 1.1) * 0.35;
    });
}

void riser(StereoBuffer& out, const Note& n) {
    Noise noiseL(seedOf(n)), noiseR(seedOf(n) + 1);
    Filter l, r;
    const size_t begin = firstFrame(n);
    const size_t count = size_t(n.length * sampleRate);
    for (size_t k = 0; k < count && begin + k < out.frames(); ++k) {
        const double x = double(k) / count;
        // Equal steps in x are equal musical intervals: 400 Hz at the start, 1789 Hz halfway and
        // 8000 Hz at the end.
        const double hz = std::round(400 * std::pow(20.0, x));
        const double level = x * x * n.velocity * 0.5;
        out.add(begin + k, l.bandpass(noiseL.next(), hz, 2.0) * level, r.bandpass(noiseR.next(), hz, 2.0) * level);
    }
}

void sparkle(StereoBuffer& out, const Note& n) {
    // Twelve partials spread over up to an octave and a half above the note, each panned on its own,
    // struck together with a 2 ms attack and dying exponentially: a bright tick that lights a
    // spread of the highest bands at once and is gone before the next beat.
    constexpr int partials = 12;
    double re[partials], im[partials], stepRe[partials], stepIm[partials], pan[partials], weight[partials];
    Noise pick(seedOf(n));
    // An octave and a half, narrower high up so that no partial passes 19 kHz.
    const double lowest = std::min(18000.0, midiToHz(n.pitch)), top = std::min(19000.0, lowest * 2.8284);
    for (int p = 0; p < partials; ++p) {
        const double hz = lowest * std::pow(top / lowest, (p + 0.5 * (pick.next() + 1)) / partials);
        re[p] = 1;
        im[p] = 0;
        stepRe[p] = std::cos(twoPi * hz / sampleRate);
        stepIm[p] = std::sin(twoPi * hz / sampleRate);
        pan[p] = pick.next() * 0.6;
        weight[p] = 0.6 + 0.4 * (pick.next() + 1) / 2;
    }
    const double decay = 1 / std::max(0.005, n.length);
    const size_t begin = firstFrame(n);
    const size_t count = size_t((6 * n.length + 0.01) * sampleRate);
    for (size_t k = 0; k < count && begin + k < out.frames(); ++k) {
        const double t = double(k) / sampleRate;
        const double env = n.velocity * std::min(1.0, t / 0.002) * std::exp(-t * decay);
        double l = 0, r = 0;
        for (int p = 0; p < partials; ++p) {
            const double nextRe = re[p] * stepRe[p] - im[p] * stepIm[p];
            im[p] = re[p] * stepIm[p] + im[p] * stepRe[p];
            re[p] = nextRe;
            const double v = im[p] * weight[p];
            l += v * (1 - pan[p]);
            r += v * (1 + pan[p]);
        }
        out.add(begin + k, l * env, r * env);
    }
}
