#pragma once
// Frame pipelining between the window's context and the offscreen context. A frame's window
// work (the composition and what is drawn over it) is fenced and flushed, not finished: the
// show goes on to the next frame's content on the offscreen context while the driver
// rasterises the window frame, and presents it at the latest point, just before the next
// frame draws into the window. Every command of the next frame that writes a texture the
// window frame samples (the scene image, the glows) first waits on that frame's fence, so each
// context sees exactly the commands it would see without pipelining; the fluid goes into a
// second texture instead (MainScene::uploadFluid). (Mesa's
// software rasteriser also holds such a write back until the other context's frame is done;
// a driver need not, and the fence is what the program relies on.)
//
// Off until start(): then every call here does nothing, and the caller presents each frame
// at once as before. Without sync objects in the driver start() leaves it off.

namespace pipeline {

// Presents the frame in flight: called with the window's context current, once the driver
// has finished that frame's window work.
using PresentFunction = void (*)();

// With the window's context current: turns pipelining on when the driver offers sync objects
// (OpenGL 3.2 or ARB_sync). True when it is on.
bool start(PresentFunction present);
// Back to presenting each frame at once, for the tests; a frame in flight is presented first.
void stop();
bool active();

// With the window's context current, before the frame draws into the window for the first
// time: the frame in flight, if any, is presented.
void beginWindowFrame();

// With the window's context current, after the frame's last window command: the frame is
// fenced and flushed, and is now in flight. Nothing when no window frame was begun since the
// last one was sent (a frame only rehearsed). Without a fence (the driver refused one) the
// frame is finished and presented at once.
void sendWindowFrame();

// On any context, before a command that writes a texture the frame in flight samples: waits
// until the driver has finished that frame. At once when nothing is in flight, or the wait
// is already done.
void awaitWindowFrame();

// With the window's context current, at the end of the show or a turn without a frame: the
// frame in flight, if any, is presented. True when there was one.
bool presentSentFrame();

}  // namespace pipeline
