#pragma once
// The show runtime's spine: the start-up sequence and the per-frame driver.

#include "runtime/show_outcome.h"

struct ShowClock;
struct ShowRun;

// Starts the work of the start-up that needs no window (decoding the images) on threads of its
// own, so that it runs while the window and its GL contexts are made.
void prefetchStartUpAssets();

// Brings the show up once, right after the window's GL context exists: offscreen target,
// fragment-program check, film texture, the scene and its set-up, the music, the clock.
// A fatal problem ends the show before its first frame (status 1 for a file that cannot be
// loaded). A mesh that cannot be read lets the real-time show go on, failed (status 1).
[[nodiscard]] ShowOutcome runStartUp(ShowRun& run);

// One frame: clock, inputs, the scene's drawing (or only its advance, for frames before
// rehearsalEnd), the part jump, title, end of show, Esc fade, brightness lift. The show ends
// when its clock passes the end or the fade is complete.
[[nodiscard]] ShowOutcome runFrame(ShowRun& run, double rehearsalEnd);

// Esc: the fade-out begins at the current show time, unless it already runs.
void requestFade(ShowClock& clock);

// The viewer's seek: brings the show to the frame of a 60 fps capture nearest to target
// (clamped to the show) from the latest snapshot before it, draws that frame exactly as the
// capture would (after the few frames in full that settle the pictures that feed back) and
// moves the music there (held meanwhile). Returns the show time reached. Each frame drawn is sent to the frame
// pipeline; the caller decides which are presented.
double seekShow(ShowRun& run, double target);

// Stops the show's clock and the music where they are, or lets both go on from there.
void pauseShow(ShowRun& run, bool paused);

// Brings the show to a later time as the part jump does: the clock and the music moved there,
// the scene's clocks brought along by rehearsal frames in steps of a 60 fps show (none for a
// time before the clock).
void jumpShowTo(ShowRun& run, double time);

// While on, a real-time show's frames step its clock by exactly 1 / fps from where it stands,
// and read the spectrum of the track at that clock, as a capture's do, whatever time passes
// and wherever the music is; off, the next step is measured from then.
void setSteadyFrameStep(ShowRun& run, bool on);

// The rules of the frame driver, kept apart so that they can be checked on their own.

struct PointerPosition {
    double x = 0.0;
    double y = 0.0;
};
// The cursor in screen pixels mapped to the small signed range the scene reads.
PointerPosition mapCursor(int x, int y, bool fullscreen);

// A frame before the show time the drawn frames start at only advances the scene's clocks.
inline bool frameIsRehearsed(double showTime, double rehearsalEnd) { return showTime < rehearsalEnd; }

// The show ends on the first frame past 202.8 s (a single-precision constant).
constexpr float showEndTime = 202.8f;
inline bool showHasEnded(double time) { return time > showEndTime; }

// The Esc fade: 0 at its start, 1 after about 10 ms.
double fadeFactor(double time, double fadeStart);
int fadeVolume(double factor);   // trunc(255 - 255 x factor)
constexpr float fadeCompleteFactor = 0.999f;
inline bool fadeIsComplete(double factor) { return factor > fadeCompleteFactor; }

// The Esc fade's quad over the frame: each pixel becomes destination x (1 - factor).
void drawFadeQuad(double factor);

// The brightness lift: every pixel gains 0.018 in each channel. It sets its own projection and
// leaves the one the scene set.
void drawBrightnessLift();

// The show time the first frame jumps to for a startPart value (the time itself when the
// value names no jump).
double partJumpTime(int startPart, double time);

// Frames drawn in full before the frame a seek lands on: what the scene image and the glows
// carry over from earlier frames has settled by then.
constexpr int seekLeadInFrames = 30;

// The frame-rate floor of the timing log: 1 / max(step, 1e-5).
double loggedFrameRate(double step);
