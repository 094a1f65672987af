#pragma once
// Building blocks of the synthesiser: oscillators, filters, envelopes, a noise source and a
// stereo reverb. Everything is plain arithmetic on doubles, so a render is reproducible
// bit for bit.

#include <cmath>
#include <cstdint>
#include <vector>

constexpr int sampleRate = 44100;
constexpr double twoPi = 6.283185307179586;

inline double midiToHz(double note) { return 440.0 * std::pow(2.0, (note - 69) / 12); }

struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed * 2654435761u + 1) {}
    double next() {   // uniform in [-1, 1)
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state * (2.0 / 4294967296.0) - 1.0;
    }
};

// Band-limited sawtooth (polyBLEP): bright without aliasing whistles.
struct Saw {
    double phase = 0;
    double next(double hz) {
        const double dt = hz / sampleRate;
        phase += dt;
        if (phase >= 1) phase -= 1;
        double v = 2 * phase - 1;
        if (phase < dt) {
            const double t = phase / dt;
            v -= t + t - t * t - 1;
        } else if (phase > 1 - dt) {
            const double t = (phase - 1) / dt;
            v -= t * t + t + t + 1;
        }
        return v;
    }
};

struct Sine {
    double phase = 0;
    double next(double hz) {
        phase += hz / sampleRate;
        if (phase >= 1) phase -= 1;
        return std::sin(twoPi * phase);
    }
};

// State-variable filter (Chamberlin, oversampled twice for stability at high cut-offs).
// The coefficient is recomputed only when the cut-off changes.
struct Filter {
    double low = 0, band = 0, high = 0;
    double lastCutoff = -1, f = 0;
    void run(double input, double cutoffHz, double resonance) {
        if (cutoffHz != lastCutoff) {
            lastCutoff = cutoffHz;
            f = 2 * std::sin(3.141592653589793 * std::min(cutoffHz, 16000.0) / (2.0 * sampleRate));
        }
        const double q = 1 / std::max(0.5, resonance);
        for (int i = 0; i < 2; ++i) {
            low += f * band;
            high = input - low - q * band;
            band += f * high;
        }
    }
    double lowpass(double input, double cutoffHz, double resonance = 0.7) {
        run(input, cutoffHz, resonance);
        return low;
    }
    double highpass(double input, double cutoffHz, double resonance = 0.7) {
        run(input, cutoffHz, resonance);
        return high;
    }
    double bandpass(double input, double cutoffHz, double resonance = 1.0) {
        run(input, cutoffHz, resonance);
        return band;
    }
};

// Attack, then exponential decay towards a sustain level, then release after `gate` seconds.
inline double envelope(double t, double attack, double decay, double sustain, double gate, double release) {
    if (t < 0) return 0;
    double level = t < attack ? t / attack : sustain + (1 - sustain) * std::exp(-(t - attack) / decay);
    if (t > gate) {
        const double atGate = gate < attack ? gate / attack : sustain + (1 - sustain) * std::exp(-(gate - attack) / decay);
        level = atGate * std::exp(-(t - gate) / release);
    }
    return level;
}

// A stereo buffer of the whole track.
struct StereoBuffer {
    std::vector<float> left, right;
    explicit StereoBuffer(size_t frames) : left(frames, 0.f), right(frames, 0.f) {}
    size_t frames() const { return left.size(); }
    void add(size_t i, double l, double r) {
        if (i >= left.size()) return;
        left[i] += float(l);
        right[i] += float(r);
    }
};

// Equal-power pan: -1 left, 0 centre, 1 right.
inline void panGains(double pan, double& l, double& r) {
    const double a = (pan + 1) * 0.25 * 3.141592653589793;
    l = std::cos(a) * 1.41421356;
    r = std::sin(a) * 1.41421356;
}

// A small plate-like reverb: parallel damped combs into series all-passes, per channel,
// with slightly different lengths left and right for width.
class Reverb {
public:
    Reverb(double roomSize, double damping);
    // In place: the send becomes the reverb return. `spread` lengthens the delay lines a
    // little, so that two channels with different spreads sound wide.
    void processChannel(std::vector<float>& samples, int spread) const;

private:
    double feedback, damping;
};

// A ping-pong echo with a low-pass in the loop.
void pingPongDelay(StereoBuffer& buffer, double delaySeconds, double feedback, double toneHz);
