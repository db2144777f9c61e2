#pragma once

// SDL's video for the process: started by the first window system that wants a
// display and kept until the process ends, with the GL library loaded. SDL unloads
// the GL driver with its last window otherwise, and a driver loaded again and again
// keeps memory each time.

namespace mv2::window::sdl_video {

// True when SDL's video runs (it is started on the first call).
bool acquire();
// Ends a wait for events from any thread.
void wake();

}  // namespace mv2::window::sdl_video
