#pragma once

#include "platform/base/export.h"
#include "platform/window/win32_types.h"

// The render window's procedure during a ride (the start puts it on the window):
// sizes, activation, the frame timers, keys and the mouse go to the render
// window object; everything else to the default procedure. Handled messages
// give 0.
MV2_EXPORT mv2::window::LRESULT MainWndProc(mv2::window::HWND hwnd, mv2::window::UINT message,
                                            mv2::window::WPARAM wParam, mv2::window::LPARAM lParam);
