/*
 * Turns SDL keys into virtual-key codes and PC scan codes, packs the lParam of key messages and
 * finds the character a virtual key types. The work is done by constant tables searched from the
 * top, with plain arithmetic for the runs of letters and keypad digits. The functions keep no
 * state: Num Lock, Shift, Control and Caps Lock are passed in by the caller, so the results depend
 * on the arguments alone.
 */
#include "platform/window/key_table.h"

#include "platform/window/virtual_keys.h"

#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_scancode.h>

#include <iterator>

namespace mv2::window {
namespace {

// One fixed translation, matched on the SDL scancode. The keypad digits and period are left out
// because their virtual key depends on Num Lock; kKeypad holds them.
struct KeyRow {
    int sdl;
    // The extended flag is needed to tell keys apart that share a scan code: Enter and keypad
    // Enter are both VK_RETURN with 0x1C, and only the flag differs.
    KeyCode key;
};

// Every key but the letters, by SDL scancode.
constexpr KeyRow kKeys[] = {
    {SDL_SCANCODE_1, {'1', 0x02, false}},
    {SDL_SCANCODE_2, {'2', 0x03, false}},
    {SDL_SCANCODE_3, {'3', 0x04, false}},
    {SDL_SCANCODE_4, {'4', 0x05, false}},
    {SDL_SCANCODE_5, {'5', 0x06, false}},
    {SDL_SCANCODE_6, {'6', 0x07, false}},
    {SDL_SCANCODE_7, {'7', 0x08, false}},
    {SDL_SCANCODE_8, {'8', 0x09, false}},
    {SDL_SCANCODE_9, {'9', 0x0A, false}},
    {SDL_SCANCODE_0, {'0', 0x0B, false}},
    {SDL_SCANCODE_RETURN, {VK_RETURN, 0x1C, false}},
    {SDL_SCANCODE_ESCAPE, {VK_ESCAPE, 0x01, false}},
    {SDL_SCANCODE_BACKSPACE, {VK_BACK, 0x0E, false}},
    {SDL_SCANCODE_TAB, {VK_TAB, 0x0F, false}},
    {SDL_SCANCODE_SPACE, {VK_SPACE, 0x39, false}},
    {SDL_SCANCODE_MINUS, {VK_OEM_MINUS, 0x0C, false}},
    {SDL_SCANCODE_EQUALS, {VK_OEM_PLUS, 0x0D, false}},
    {SDL_SCANCODE_LEFTBRACKET, {VK_OEM_4, 0x1A, false}},
    {SDL_SCANCODE_RIGHTBRACKET, {VK_OEM_6, 0x1B, false}},
    {SDL_SCANCODE_BACKSLASH, {VK_OEM_5, 0x2B, false}},
    {SDL_SCANCODE_NONUSHASH, {VK_OEM_5, 0x2B, false}},
    {SDL_SCANCODE_SEMICOLON, {VK_OEM_1, 0x27, false}},
    {SDL_SCANCODE_APOSTROPHE, {VK_OEM_7, 0x28, false}},
    {SDL_SCANCODE_GRAVE, {VK_OEM_3, 0x29, false}},
    {SDL_SCANCODE_COMMA, {VK_OEM_COMMA, 0x33, false}},
    {SDL_SCANCODE_PERIOD, {VK_OEM_PERIOD, 0x34, false}},
    {SDL_SCANCODE_SLASH, {VK_OEM_2, 0x35, false}},
    {SDL_SCANCODE_CAPSLOCK, {VK_CAPITAL, 0x3A, false}},
    {SDL_SCANCODE_F1, {VK_F1, 0x3B, false}},
    {SDL_SCANCODE_F2, {VK_F1 + 1, 0x3C, false}},
    {SDL_SCANCODE_F3, {VK_F1 + 2, 0x3D, false}},
    {SDL_SCANCODE_F4, {VK_F1 + 3, 0x3E, false}},
    {SDL_SCANCODE_F5, {VK_F1 + 4, 0x3F, false}},
    {SDL_SCANCODE_F6, {VK_F1 + 5, 0x40, false}},
    {SDL_SCANCODE_F7, {VK_F1 + 6, 0x41, false}},
    {SDL_SCANCODE_F8, {VK_F1 + 7, 0x42, false}},
    {SDL_SCANCODE_F9, {VK_F1 + 8, 0x43, false}},
    {SDL_SCANCODE_F10, {VK_F1 + 9, 0x44, false}},
    {SDL_SCANCODE_F11, {VK_F1 + 10, 0x57, false}},
    {SDL_SCANCODE_F12, {VK_F1 + 11, 0x58, false}},
    {SDL_SCANCODE_PRINTSCREEN, {VK_SNAPSHOT, 0x37, true}},
    {SDL_SCANCODE_SCROLLLOCK, {VK_SCROLL, 0x46, false}},
    {SDL_SCANCODE_PAUSE, {VK_PAUSE, 0x45, false}},
    {SDL_SCANCODE_INSERT, {VK_INSERT, 0x52, true}},
    {SDL_SCANCODE_HOME, {VK_HOME, 0x47, true}},
    {SDL_SCANCODE_PAGEUP, {VK_PRIOR, 0x49, true}},
    {SDL_SCANCODE_DELETE, {VK_DELETE, 0x53, true}},
    {SDL_SCANCODE_END, {VK_END, 0x4F, true}},
    {SDL_SCANCODE_PAGEDOWN, {VK_NEXT, 0x51, true}},
    {SDL_SCANCODE_RIGHT, {VK_RIGHT, 0x4D, true}},
    {SDL_SCANCODE_LEFT, {VK_LEFT, 0x4B, true}},
    {SDL_SCANCODE_DOWN, {VK_DOWN, 0x50, true}},
    {SDL_SCANCODE_UP, {VK_UP, 0x48, true}},
    {SDL_SCANCODE_NUMLOCKCLEAR, {VK_NUMLOCK, 0x45, true}},
    {SDL_SCANCODE_KP_DIVIDE, {VK_DIVIDE, 0x35, true}},
    {SDL_SCANCODE_KP_MULTIPLY, {VK_MULTIPLY, 0x37, false}},
    {SDL_SCANCODE_KP_MINUS, {VK_SUBTRACT, 0x4A, false}},
    {SDL_SCANCODE_KP_PLUS, {VK_ADD, 0x4E, false}},
    {SDL_SCANCODE_KP_ENTER, {VK_RETURN, 0x1C, true}},
    {SDL_SCANCODE_NONUSBACKSLASH, {VK_OEM_102, 0x56, false}},
    {SDL_SCANCODE_APPLICATION, {VK_APPS, 0x5D, true}},
    {SDL_SCANCODE_LCTRL, {VK_CONTROL, 0x1D, false}},
    {SDL_SCANCODE_LSHIFT, {VK_SHIFT, 0x2A, false}},
    {SDL_SCANCODE_LALT, {VK_MENU, 0x38, false}},
    {SDL_SCANCODE_LGUI, {VK_LWIN, 0x5B, true}},
    {SDL_SCANCODE_RCTRL, {VK_CONTROL, 0x1D, true}},
    {SDL_SCANCODE_RSHIFT, {VK_SHIFT, 0x36, false}},
    {SDL_SCANCODE_RALT, {VK_MENU, 0x38, true}},
    {SDL_SCANCODE_RGUI, {VK_RWIN, 0x5C, true}},
};

// The keypad's keys with Num Lock on and off; their scan codes do not change.
struct KeypadRow {
    int sdl;
    int scan;
    int digitVk;
    int navigationVk;
};
// These scan codes are the same as those of the separate navigation keys. With Num Lock off,
// keypad 7 gives VK_HOME and 0x47 just as Home does, but without the extended flag that Home has
// in kKeys.
constexpr KeypadRow kKeypad[] = {
    {SDL_SCANCODE_KP_7, 0x47, VK_NUMPAD7, VK_HOME},        {SDL_SCANCODE_KP_8, 0x48, VK_NUMPAD8, VK_UP},
    {SDL_SCANCODE_KP_9, 0x49, VK_NUMPAD9, VK_PRIOR},       {SDL_SCANCODE_KP_4, 0x4B, VK_NUMPAD4, VK_LEFT},
    {SDL_SCANCODE_KP_5, 0x4C, VK_NUMPAD5, VK_CLEAR},       {SDL_SCANCODE_KP_6, 0x4D, VK_NUMPAD6, VK_RIGHT},
    {SDL_SCANCODE_KP_1, 0x4F, VK_NUMPAD1, VK_END},         {SDL_SCANCODE_KP_2, 0x50, VK_NUMPAD2, VK_DOWN},
    {SDL_SCANCODE_KP_3, 0x51, VK_NUMPAD3, VK_NEXT},        {SDL_SCANCODE_KP_0, 0x52, VK_NUMPAD0, VK_INSERT},
    {SDL_SCANCODE_KP_PERIOD, 0x53, VK_DECIMAL, VK_DELETE},
};

// Scan codes of the letter keys A to Z by their US place.
constexpr int kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                 0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// The US layout's characters of the digit and punctuation keys, plain and shifted.
struct CharRow {
    int vk;
    // Keys that Shift does not change, such as Space, Enter and the keypad operators, carry the
    // same character twice.
    char plain, shifted;
};
// Letters and keypad digits have no row, as charFromKey works them out before it gets here. A
// virtual key without a row, such as an arrow, types nothing.
constexpr CharRow kChars[] = {
    {'1', '1', '!'},         {'2', '2', '@'},        {'3', '3', '#'},          {'4', '4', '$'},
    {'5', '5', '%'},         {'6', '6', '^'},        {'7', '7', '&'},          {'8', '8', '*'},
    {'9', '9', '('},         {'0', '0', ')'},        {VK_OEM_MINUS, '-', '_'}, {VK_OEM_PLUS, '=', '+'},
    {VK_OEM_4, '[', '{'},    {VK_OEM_6, ']', '}'},   {VK_OEM_5, '\\', '|'},    {VK_OEM_1, ';', ':'},
    {VK_OEM_7, '\'', '"'},   {VK_OEM_3, '`', '~'},   {VK_OEM_COMMA, ',', '<'}, {VK_OEM_PERIOD, '.', '>'},
    {VK_OEM_2, '/', '?'},    {VK_SPACE, ' ', ' '},   {VK_MULTIPLY, '*', '*'},  {VK_ADD, '+', '+'},
    {VK_SUBTRACT, '-', '-'}, {VK_DECIMAL, '.', '.'}, {VK_DIVIDE, '/', '/'},    {VK_RETURN, '\r', '\r'},
    {VK_BACK, '\b', '\b'},   {VK_TAB, '\t', '\t'},   {VK_ESCAPE, 27, 27},
};

}  // namespace

// Tries the layout's letter symbol first, then the letter's US place, then the keypad, then the
// other keys. On a French layout the key at the US Q place reports SDLK_a, so the result is
// virtual key 'A' with scan code 0x10, the one of the Q place: the code follows the layout and the
// scan code follows the position.
KeyCode keyFromSdl(int sdlScancode, int sdlKeycode, bool numLock) {
    if (sdlKeycode >= SDLK_a && sdlKeycode <= SDLK_z) {
        // The range test keeps the index inside the 26 entries of kLetterScan, since a layout can
        // put a letter on a key outside the US letter places.
        const KeyCode placed = sdlScancode >= SDL_SCANCODE_A && sdlScancode <= SDL_SCANCODE_Z
                                   ? KeyCode{0, kLetterScan[sdlScancode - SDL_SCANCODE_A], false}
                                   : KeyCode{};
        return {'A' + (sdlKeycode - SDLK_a), placed.scan, false};
    }
    // Reached when the symbol is no Latin letter, as with key code 0 or a Cyrillic layout.
    // SDL_SCANCODE_C with key code 0 gives 'C' and 0x2E.
    if (sdlScancode >= SDL_SCANCODE_A && sdlScancode <= SDL_SCANCODE_Z)
        return {'A' + (sdlScancode - SDL_SCANCODE_A), kLetterScan[sdlScancode - SDL_SCANCODE_A], false};
    for (const KeypadRow& row : kKeypad) {
        if (row.sdl == sdlScancode) return {numLock ? row.digitVk : row.navigationVk, row.scan, false};
    }
    for (const KeyRow& row : kKeys) {
        if (row.sdl == sdlScancode) return row.key;
    }
    // The zero virtual key tells the caller that no table knows the key.
    return {};
}

// Releasing the right Control key with a repeat count of 1 and Alt up gives 0xC11D0001: count 1,
// scan code 0x1D in bits 16 to 23, then bits 24, 30 and 31.
uint32_t keyLParam(int repeat, int scan, bool extended, bool alt, bool previousDown, bool releasing) {
    // The masks keep an oversized value out of the neighbouring fields; a repeat count above 65535
    // keeps its low 16 bits only.
    uint32_t l = static_cast<uint32_t>(repeat & 0xFFFF) | (static_cast<uint32_t>(scan & 0xFF) << 16);
    if (extended) l |= 1u << 24;
    if (alt) l |= 1u << 29;
    if (previousDown) l |= 1u << 30;
    if (releasing) l |= 1u << 31;
    return l;
}

// Letters come first because Control gives them a character of their own: Control with 'C' is 3,
// whatever Shift and Caps Lock say.
int charFromKey(int vk, bool shift, bool control, bool capsLock) {
    if (vk >= 'A' && vk <= 'Z') {
        if (control) return vk - 'A' + 1;
        // Shift and Caps Lock cancel each other: either one alone gives a capital, both together
        // give a small letter.
        return (shift != capsLock) ? vk : vk - 'A' + 'a';
    }
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return '0' + (vk - VK_NUMPAD0);
    if (control) return 0;
    for (const CharRow& row : kChars) {
        // Shift alone picks the column, so Caps Lock leaves '1' as '1'. The cast keeps the result
        // from going negative where char is signed.
        if (row.vk == vk) return static_cast<unsigned char>(shift ? row.shifted : row.plain);
    }
    return 0;
}

}  // namespace mv2::window
