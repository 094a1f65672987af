#pragma once
// Frame pipelining between the window's target and the offscreen target. A frame's window
// work (the composition and what is drawn over it) is fenced and flushed, not finished: the
// show goes on to the next frame's content on the offscreen target while the driver
// rasterises the window frame, and presents it at the latest point, just before the next
// frame draws into the window. Every command of the next frame that writes a texture the
// window frame samples (the scene image, the glows) first waits on that frame's fence; the fluid
// goes into a second texture instead (MainScene::uploadFluid). (Both targets now live in one GL
// context, whose commands the driver carries out in order anyway; the waits stay from the
// time each target had a context of its own.)
//
// Off until start(): then every call here does nothing, and the caller presents each frame
// at once as before. Without sync objects in the driver start() leaves it off.

#include <functional>

namespace pipeline {

// Presents the frame in flight: called with the window's target current, once the driver
// has finished that frame's window work. Given once, by start, with whatever it presents for.
using PresentFunction = std::function<void()>;

// With the window's target current: turns pipelining on when the driver offers sync objects
// (OpenGL 3.2 or ARB_sync). True when it is on.
bool start(const PresentFunction& present);
// Back to presenting each frame at once, for the tests; a frame in flight is presented first.
void stop();
bool active();

// With the window's target current, before the frame draws into the window for the first
// time: the frame in flight, if any, is presented.
void beginWindowFrame();

// With the window's target current, after the frame's last window command: the frame is
// fenced and flushed, and is now in flight. Nothing when no window frame was begun since the
// last one was sent (a frame only rehearsed). Without a fence (the driver refused one) the
// frame is finished and presented at once.
void sendWindowFrame();

// On any context, before a command that writes a texture the frame in flight samples: waits
// until the driver has finished that frame. At once when nothing is in flight, or the wait
// is already done.
void awaitWindowFrame();

// With the window's target current, at the end of the show or a turn without a frame: the
// frame in flight, if any, is presented. True when there was one.
bool presentSentFrame();

}  // namespace pipeline
