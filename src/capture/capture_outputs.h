#pragma once
// The outputs of a capture, one small type per kind: numbered PNG frames, one frame, a video,
// a contact sheet and the benchmark's figures. The capture (capture.cpp) draws the frames,
// decides which ones are kept and tells its output through begin, keep and finish; what is
// common to every kind (the span, the read-back, progress, interrupts, the pending files)
// stays there.

#include <memory>
#include <string>

#include "runtime/frame_layout.h"

struct RunOptions;
class CaptureProgress;

// The frames an output keeps, and their size.
struct CaptureSpan {
    double from = 0.0;   // the first show time kept
    double to = 0.0;     // the last show time kept
    int width = 0;       // of the frame written
    int height = 0;
};

// The frame in hand.
struct CapturedFrame {
    double showTime = 0.0;
    long long number = 0;   // k, at show time k / fps
    double auxValue = 0.0;  // the scene's own value, for labels
};

// How the capture ends: what the output's finish goes by.
struct CaptureEnd {
    bool interrupted = false;
    bool failed = false;     // a failure was already said (a frame could not be kept)
    long long kept = 0;      // frames kept
    double showTime = 0.0;   // of the last frame drawn
};

// Reads the frame just drawn, bottom row first, into room for width x height RGB pixels.
struct FrameSource {
    unsigned int framebuffer = 0;
    FrameLayout layout;
    void read(unsigned char* pixels) const;
};

class CaptureOutput {
public:
    virtual ~CaptureOutput() = default;

    // Before anything is opened: 0, or the exit status after a message on stderr when the
    // output cannot be written.
    virtual int prepare(const RunOptions& options) = 0;
    // The frames of the span are about to be drawn; returns how many it will keep.
    virtual long long begin(const RunOptions& options, const CaptureSpan& span, long long spanFrames) = 0;
    // The show time of the next frame it keeps.
    virtual double nextKeptTime(const CaptureSpan& span) const { return span.from; }
    // Every frame drawn, before the capture decides whether it keeps it.
    virtual void frameDrawn(double /*showTime*/, double /*rehearsalEnd*/) {}
    // Keeps the frame in hand; false, with the reason, when the capture cannot go on.
    virtual bool keep(const CapturedFrame& frame, const FrameSource& source, std::string& error) = 0;
    // Whether the frame just kept was its last.
    virtual bool isDone(const CapturedFrame& frame, const CaptureSpan& span, int fps) const;
    // Puts the output in place (whole, or not at all); false with the reason. The summary goes
    // to the progress line.
    virtual bool finish(const CaptureEnd& end, CaptureProgress& progress, std::string& error) = 0;
    // Whether each kept frame moves the progress bar (one frame does not).
    virtual bool showsProgress() const { return true; }
    // The frames that reached the output.
    virtual long long written(long long kept) const { return kept; }
    // The process ends under it: what is whole stays, the rest goes. Returns what the
    // message about it adds.
    virtual std::string cutOff() { return {}; }
};

// The output the options ask for, or null when they ask for none.
std::unique_ptr<CaptureOutput> makeCaptureOutput(const RunOptions& options);
