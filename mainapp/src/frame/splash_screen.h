#pragma once

#include "mainapp/src/frame/picture.h"
#include "platform/window/win32_types.h"

#include <filesystem>
#include <string>

namespace mv2::mainapp {

// The splash window of the program's start: a borderless topmost window centred
// on the screen that shows a picture file, until the program destroys it or,
// with a hide delay, until that time has passed. Style bits: 1 fade in, 2 fade out,
// 4 drop shadow, 0x20 close on any key or mouse button (the window layer draws no
// fades or shadows; the window shows and hides at once).
class CSplashScreenEx {
public:
    static constexpr int kFadeIn = 0x1, kFadeOut = 0x2, kDropShadow = 0x4, kCloseOnInput = 0x20;
    static constexpr const char* kClassName = "SplashScreenExClass";
    static constexpr uintptr_t kHideTimerId = 0;

    CSplashScreenEx();
    ~CSplashScreenEx();
    CSplashScreenEx(const CSplashScreenEx&) = delete;
    CSplashScreenEx& operator=(const CSplashScreenEx&) = delete;

    // Makes the window (hidden): owned by `parent`, with no hide delay when
    // `timeoutMs` is 0. False when the window cannot be made.
    bool Create(mv2::window::HWND parent, const std::string& text, int timeoutMs, int style);
    // Reads the picture file and places the window, `width` x `height`, centred on
    // the screen. False when the file cannot be read or holds no picture.
    bool SetBitmap(const std::filesystem::path& file, int width, int height);
    // Shows the window and draws it at once; arms the hide delay when there is one.
    void Show();
    void Hide();
    // Destroys the window (the object stays, without a window).
    void Destroy();

    mv2::window::HWND hwnd() const { return hwnd_; }
    const CGdiPlusPicture& picture() const { return picture_; }

private:
    static mv2::window::LRESULT windowProc(mv2::window::HWND hwnd, mv2::window::UINT message,
                                           mv2::window::WPARAM wParam, mv2::window::LPARAM lParam);
    mv2::window::LRESULT handle(mv2::window::UINT message, mv2::window::WPARAM wParam, mv2::window::LPARAM lParam);

    mv2::window::HWND hwnd_ = nullptr;
    mv2::window::HWND parent_ = nullptr;
    std::string text_;
    int style_ = 0;
    int hideDelayMs_ = 2000;
    CGdiPlusPicture picture_;
};

}  // namespace mv2::mainapp
