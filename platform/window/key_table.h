#pragma once

// The keyboard as the Windows key messages describe it: a virtual-key code, the
// key's scan code of the PC keyboard (set 1) and whether it is an extended key.

#include <cstdint>

namespace mv2::window {

struct KeyCode {
    int vk = 0;  // 0: a key the message model has no code for
    int scan = 0;
    bool extended = false;
};

// The key an SDL scancode stands for. Letters take their code from the layout's
// key symbol (`sdlKeycode`, as SDL reports it), so the A key of the user's layout
// is 'A'; every other key is placed as on a US keyboard. The numeric keypad gives
// its digit codes with Num Lock on and the navigation codes without it.
KeyCode keyFromSdl(int sdlScancode, int sdlKeycode, bool numLock);

// The lParam of a key message: repeat count, scan code, extended bit, the Alt
// context bit, the previous key state and the transition bit.
uint32_t keyLParam(int repeat, int scan, bool extended, bool alt, bool previousDown, bool releasing);

// The character a key-down message translates to (0 for none), from the virtual
// key and the shift, control and caps-lock states, with the US layout's shifted
// punctuation.
int charFromKey(int vk, bool shift, bool control, bool capsLock);

}  // namespace mv2::window
