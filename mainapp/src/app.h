#pragma once

#include "mainapp/src/main_program.h"

#include <functional>

namespace mv2::mainapp {

// The application object: the start-up order around the shell (the skeleton,
// the command line, the splash, the menus' background, a dedicated server) and
// the end after the message loop.
class CMV2KTApp {
public:
    // Makes a dedicated server's window (dialog 2001 the Internet server, 2002 the
    // LAN administrator); null when it cannot be made.
    using ServerWindowMaker = std::function<mv2::window::HWND(int dialog)>;
    // Makes a dedicated server's online-session manager; false when it cannot be made.
    using OnlineStarter = std::function<bool()>;
    static constexpr int kInternetServerForm = 2001, kLanServerForm = 2002;

    CMV2KTApp(MainProgram& program, ServerWindowMaker makeServerWindow = {}, OnlineStarter startOnline = {});

    // False only when the program cannot start at all.
    bool InitInstance();
    // The message loop's exit code.
    int Run();

    // The splash picture of an edition, in the program's folder.
    static const char* SplashPicture(int edition);
    static constexpr int kSplashWidth = 660, kSplashHeight = 420;

private:
    void ApplyModeSwitches();
    void StartDedicatedServer();

    MainProgram& program_;
    ServerWindowMaker makeServerWindow_;
    OnlineStarter startOnline_;
    bool started_ = false;
    mv2::window::HWND mainWindow_ = nullptr;  // the frame's window: the render window
    mv2::window::HWND serverWindow_ = nullptr;
};

}  // namespace mv2::mainapp
