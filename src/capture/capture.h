#pragma once
// Capture mode: the window frame is drawn into a framebuffer object of the window's context
// and read back from there, one frame per fixed clock step.

#include <string>

#include "runtime/show_outcome.h"

struct RunOptions;
struct ShowRun;

// Checks and prepares the output of the run's options before anything is opened: the names
// are tried for creation. The run's capture is made here. Returns 0, or the exit status after
// a message on stderr when the capture cannot be written.
int prepareCapture(ShowRun& run);

// An output file a capture or a join writes: refused (false, said on stderr) when it exists
// without force, is no regular file, or its folder cannot take a new file.
bool prepareOutputFile(const std::string& path, bool force);

// --force into a folder of an earlier capture: its frame_*.png files go, so that none of them
// is mistaken for one of this run's. Nothing else in the folder is touched. False with the
// reason when one cannot be removed.
bool removeEarlierFrames(const std::string& folder, std::string& problem);

// The number of frames a --capture or --video of the options' span writes.
long long spanFrameCount(const RunOptions& options);

// The most parts the options' span can be cut into: one per frame, for a video one per
// segment (video_encoder.h).
long long spanPartLimit(const RunOptions& options);

// In the window's context, right after it is made current: the framebuffer the picture is
// drawn into from now on; the frames written are the run's layout's. The capture keeps the
// run's options as they are now (and is made, when prepareCapture has not). False when the
// driver cannot make it.
bool openCaptureTarget(ShowRun& run);

// The lead-in rule: the frames of a capture from two seconds before the next frame it keeps are
// drawn in full, so that what the pictures carry over from frame to frame has settled; the
// frames before that only advance the scene's clocks (frameIsRehearsed). The show time the
// drawn frames start at.
double leadInStart(double nextKeptTime);

// The run's lead-in start: its capture's next kept frame's. Minus infinity outside capture mode.
double rehearsalEndTime(const ShowRun& run);

// After each drawn frame, in place of the buffer swap: reads the frame back and writes it
// when it lies in the captured span. The show ends after the span's last frame (status 0),
// when a frame cannot be kept (status 1, said on stderr), or after an interrupt, once the frame
// in hand is out (130 or 143).
[[nodiscard]] ShowOutcome presentCapturedFrame(ShowRun& run);

// Finishes writing: every output is put in place whole, or not at all. Returns 0, or 1 when
// some output could not be written (said on stderr, with the file and the reason). After an
// interrupt it says how far the capture came. Safe to call more than once, and without a capture.
int finishCapture(ShowRun& run);
