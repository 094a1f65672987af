/*
 * Applies the reverb and the ping-pong echo to whole buffers in place. For the reverb, each sample
 * runs through parallel combs, whose sum then passes through the all-passes in series. The delay
 * lines are created silent on every call, so a channel must be passed whole and not in chunks, and
 * two channels can be processed at once on different threads.
 */
#include "music/synth.h"

namespace {

struct Comb {
    std::vector<double> line;
    size_t at = 0;
    double store = 0;
    explicit Comb(size_t n) : line(n, 0.0) {}
    double run(double input, double feedback, double damping) {
        const double out = line[at];
        // A one-pole low-pass inside the loop: each trip loses more highs than lows, so the tail
        // darkens as it decays.
        store = out * (1 - damping) + store * damping;
        line[at] = input + store * feedback;
        if (++at == line.size()) at = 0;
        return out;
    }
};

struct AllPass {
    std::vector<double> line;
    size_t at = 0;
    explicit AllPass(size_t n) : line(n, 0.0) {}
    double run(double input) {
        const double delayed = line[at];
        line[at] = input + delayed * 0.5;
        if (++at == line.size()) at = 0;
        return delayed - input;
    }
};

void reverbChannel(std::vector<float>& samples, int spread, double feedback, double damping) {
    const int combLengths[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    const int allPassLengths[] = {556, 441, 341, 225};
    std::vector<Comb> combs;
    std::vector<AllPass> allPasses;
    for (const int n : combLengths) combs.emplace_back(size_t(n + spread));
    for (const int n : allPassLengths) allPasses.emplace_back(size_t(n + spread));
    for (float& sample : samples) {
        const double input = sample * 0.015;
        double out = 0;
        for (Comb& c : combs) out += c.run(input, feedback, damping);
        for (AllPass& a : allPasses) out = a.run(out);
        sample = float(out);
    }
}

}  // namespace

// Maps room size 0 to 1 onto feedback 0.7 to 0.98, below 1 so that the tail dies out; 0.82 gives
// 0.9296.
Reverb::Reverb(double roomSize, double damping_) : feedback(0.7 + 0.28 * roomSize), damping(damping_) {}

void Reverb::processChannel(std::vector<float>& samples, int spread) const {
    reverbChannel(samples, spread, feedback, damping);
}

void pingPongDelay(StereoBuffer& buffer, double delaySeconds, double feedback, double toneHz) {
    const size_t n = size_t(delaySeconds * sampleRate);
    std::vector<double> lineL(n, 0.0), lineR(n, 0.0);
    Filter toneL, toneR;
    size_t at = 0;
    for (size_t i = 0; i < buffer.frames(); ++i) {
        // Both echoes are read before either line is written, since each line takes the other's
        // old value. The input enters only the left line: with a 0.375 s delay, the first echo is
        // heard left, and the next comes right at 0.75 s, scaled by the feedback.
        const double echoL = lineL[at], echoR = lineR[at];
        const double inMono = 0.5 * (buffer.left[i] + buffer.right[i]);
        // The left line feeds the right one and back: echoes bounce across the stereo field.
        lineL[at] = toneL.lowpass(inMono + echoR * feedback, toneHz);
        lineR[at] = toneR.lowpass(echoL * feedback, toneHz);
        buffer.left[i] += float(echoL);
        buffer.right[i] += float(echoR);
        if (++at == n) at = 0;
    }
}
