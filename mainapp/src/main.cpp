// MV2KTBike: the main program.
#include "mainapp/menus/menu_movies.h"
#include "mainapp/src/app.h"
#include "mainapp/src/command_line.h"
#include "mainapp/src/engine/engine_library.h"
#include "mainapp/src/frame/dialogs.h"
#include "mainapp/src/interface/engine_video_modes.h"
#include "mainapp/src/interface/library_interface_engine.h"
#include "mainapp/src/interface/mv2kt_interface.h"
#include "mainapp/src/menu_frame/menu_frame.h"
#include "mainapp/src/menu_frame/menu_script.h"
#include "mainapp/src/menu_frame/program_frame_host.h"
#include "mainapp/src/menu_frame/program_menus.h"
#include "mainapp/src/online/menu_online_bridge.h"
#include "mainapp/src/online/online_game_fields.h"
#include "mainapp/src/online/online_session_manager.h"
#include "mainapp/src/server/lan_server_form.h"
#include "mainapp/src/server/server_engine.h"
#include "mainapp/src/server/server_form.h"
#include "mainapp/src/server/server_online_menus.h"
#include "platform/dynlib/dynlib.h"
#include "platform/window/message_box.h"
#include "platform/window/window_system.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

using namespace mv2::mainapp;

// The programs of the installation lie beside this one.
std::filesystem::path programFolder() {
    // The link /proc/self/exe names the running program's file, so its parent is the installation
    // folder whatever folder the program was started from. The error_code form does not throw;
    // when the link cannot be read, the working folder stands in.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() : self.parent_path();
}

// The dedicated server's window: the LAN administrator or the Internet status
// window, on the engine library's functions.
class ServerWindows {
public:
    ServerWindows(EngineLibrary& engine, MainProgram& program) : engine_(engine), program_(program) {}

    // Binds the engine's server functions on the first call, fills the setup both windows share,
    // then makes the window `dialog` asks for. The result is null when binding fails, when there
    // is no settings record or when the form cannot be created. The form is kept in a member, so
    // its window outlives the call, and making the same kind again replaces the earlier form.
    mv2::window::HWND Make(int dialog) {
        // Opening and binding run until they succeed once: `bound_` stays false after a failure,
        // so the next call tries again, and a later window reuses the functions already bound.
        if (!bound_ && !(bound_ = library_.open(engine_.path()) && BindServerEngine(library_, functions_))) {
            std::fprintf(stderr, "MV2KTBike: the engine library lacks the server windows' functions\n");
            return nullptr;
        }
        ServerWindowSetup s;
        s.engine = &functions_;
        s.settings = engine_.GlobalData();
        s.programFolder = std::filesystem::current_path();
        s.sport = MainProgram::kBuildSport;
        s.onlineUpdate = [] {
            if (OnlineSessionManager* m = OnlineSessionManager::Instance()) m->Update();
        };
        s.onlineShutdown = [] { OnlineSessionManager::Destroy(); };
        // Setting the skeleton's quit flag ends the message loop, which then returns 0.
        s.quit = [this] { program_.skeleton().quit = true; };
        if (!s.settings) return nullptr;
        // kLanServerForm gives the LAN administrator; every other value falls through to the
        // Internet status window.
        if (dialog == CMV2KTApp::kLanServerForm) {
            lan_ = std::make_unique<MV2KTLANServerForm>(s);
            return lan_->Create() ? lan_->dialog()->hwnd() : nullptr;
        }
        MV2KTServerForm::Setup status;
        status.window = s;
        _CourseDataStruct course;
        // The status window shows the course by name, so the selected course's record is read
        // here, each time that window is made.
        engine_.ReadRegistryCourseData(&course);
        status.courseName = course.DisplayName;
        internet_ = std::make_unique<MV2KTServerForm>(status);
        return internet_->Create() ? internet_->dialog()->hwnd() : nullptr;
    }

private:
    EngineLibrary& engine_;
    MainProgram& program_;
    // Members are destroyed in reverse order: the two forms go first, then the functions their
    // setup points to, and the library last. Keep the library and functions declared above the
    // forms.
    mv2::DynLib library_;
    ServerEngine functions_;
    bool bound_ = false;
    std::unique_ptr<MV2KTLANServerForm> lan_;
    std::unique_ptr<MV2KTServerForm> internet_;
};

}  // namespace

int main(int argc, char** argv) {
    // The program's own name, argv[0], is left out; CommandLine gets only the arguments after it.
    CommandLine line(std::vector<std::string>(argv + 1, argv + argc));
    if (line.help()) {
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    }
    // Made before everything that uses windows and so destroyed after it. QuitOnSignals below must
    // also run later than this, because it replaces the signal handlers made here.
    mv2::window::WindowSystem windows(mv2::window::WindowSystem::Mode::Auto);
    // A rider who has a display but does not get it must learn why.
    if (!windows.hasDisplay() && (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")))
        std::fprintf(stderr, "MV2KTBike: the display cannot be opened (%s); running without one\n", SDL_GetError());
    // The engine library lies beside the program once installed, in its own folder
    // of the build tree, or wherever the library search finds it.
    EngineLibrary engine;
    std::vector<std::string> candidates = {(programFolder() / "libMV2_Engine.so").string()};
#ifdef MV2_ENGINE_BUILD_FOLDER
    candidates.push_back(MV2_ENGINE_BUILD_FOLDER "/libMV2_Engine.so");
#endif
    // A bare name leaves the choice of file to the library search. It comes last, so a copy beside
    // the program or in the build folder wins.
    candidates.push_back("MV2_Engine");
    bool loaded = false;
    for (const std::string& candidate : candidates) {
        // Candidates with a folder are skipped when the file is absent. The bare name has no
        // parent path and is tried whenever nothing before it loaded, so at least one load is
        // attempted before the error text is read.
        if (std::filesystem::path(candidate).has_parent_path() && !std::filesystem::exists(candidate)) continue;
        if ((loaded = engine.load(candidate))) break;
    }
    if (!loaded) {
        std::fprintf(stderr, "MV2KTBike: the engine library cannot be loaded: %s\n", engine.error().c_str());
        return 1;
    }
    // The menus: the program's movies on the menu host, drawn in the engine's frame.
    mv2::menuhost::MovieLibrary movies;
    mv2::menus::AddMenuMovies(movies);
    LibraryInterfaceEngine menuEngine(engine);
    // The menus are made before the program and the program before its menus' code, yet the
    // callbacks below need both. They capture these two pointers by reference and look at them
    // when called, so each must stay null until its object exists.
    MainProgram* programPointer = nullptr;
    ProgramMenus* programMenusPointer = nullptr;
    MV2KTInterface::Setup menuSetup;
    menuSetup.engine = &menuEngine;
    menuSetup.movies = &movies;
    menuSetup.flashDebug = line.flashDebug();
    menuSetup.developmentFolder = programFolder().string();
    menuSetup.showStopMessage = [&programPointer](const std::string& text) {
        // Before the program exists the box simply has no owner window.
        mv2::window::messageBox(programPointer ? programPointer->GetMainWindow() : nullptr, text, kProductName,
                                mv2::window::MB_OK | mv2::window::MB_ICONERROR);
    };
    menuSetup.closeSplash = [&programPointer] {
        if (programPointer) programPointer->splash.reset();
    };
    menuSetup.dispatch = [&programMenusPointer](const std::string& message) {
        if (programMenusPointer) programMenusPointer->dispatcher.DispatchFlashMessage(message);
    };
    menuSetup.applyCourseRecords = [&programMenusPointer] {
        if (programMenusPointer) programMenusPointer->MenusStarted();
        return true;
    };
    // Must come before the program, whose setup holds a pointer to it; being older, it is also
    // destroyed later.
    MV2KTInterface menus(std::move(menuSetup));
    MainProgram::Setup setup;
    setup.engine = &engine;
    setup.menus = &menus;
    setup.commandLine = line;
    setup.programFolder = programFolder();
    MainProgram program(std::move(setup));
    programPointer = &program;
    MainProgram::QuitOnSignals();
    // Nothing is opened here: the server functions are bound only when a server window is first
    // asked for.
    ServerWindows servers(engine, program);

    // The menus' code, the menu frame and the online service's front end on the
    // menus and the engine's race session.
    ProgramMenus programMenus(program, menus);
    if (!programMenus.load()) {
        std::fprintf(stderr, "MV2KTBike: the engine library lacks %s\n", programMenus.error().c_str());
        return 1;
    }
    // Set only after load() succeeded, so no menu message is dispatched through functions that
    // were not found.
    programMenusPointer = &programMenus;
    // Adapter and mode are read from the skeleton at each call instead of being copied now, since
    // a change of video mode can alter them.
    EngineVideoModes videoModes(engine, [&program] {
        return std::pair<int, int>{program.skeleton().subsystem, program.skeleton().videoMode};
    });
    programMenus.context.videoModes = &videoModes;
    MenuOnlineBridge onlineMenus(menus);
    ServerOnlineMenus serverOnlineMenus;  // a dedicated server has no menus
    OnlineGameFields onlineFields;
    // The online front end on the engine's race session, showing through `shown`.
    auto onlineContext = [&](OnlineMenus& shown) {
        // Built anew at each call, because the settings record and the main window are fetched at
        // that moment. The context points to locals of main, so the online manager that uses it
        // must be gone before they are.
        return OnlineContext{.menus = &shown,
                             .engine = &programMenus.race,
                             .settings = engine.GlobalData(),
                             .game = &onlineFields,
                             .window = program.GetMainWindow(),
                             .sport = MainProgram::kBuildSport};
    };
    ProgramFrameHost frameHost(program);
    MenuFrame::Setup frameSetup;
    frameSetup.host = &frameHost;
    frameSetup.menus = &menus;
    frameSetup.clock = &mv2::SystemClock::Instance();
    frameSetup.onlineStep = [&] {
        // The settings record exists once the program has read it at its start.
        if (!OnlineSessionManager::Peek()) OnlineSessionManager::SetContext(onlineContext(onlineMenus));
        if (OnlineSessionManager* online = OnlineSessionManager::Instance()) online->Update();
    };
    // The menus' code adds its own parts to the setup, so this has to precede the making of the
    // frame from it.
    programMenus.AddTo(frameSetup);
    MenuFrame frame(frameSetup);
    // Without a rider, a script makes the rider's choices.
    std::unique_ptr<ScriptedRun> scripted;
    // An empty file name means no script was asked for, and `scripted` stays null; a script that
    // cannot be started ends the program with exit code 1.
    if (const std::string file = line.menuScript(); !file.empty()) {
        std::string error;
        if (!(scripted = ScriptedRun::Start(file, program, programMenus, windows, error))) {
            std::fprintf(stderr, "MV2KTBike: the menu script: %s\n", error.c_str());
            return 1;
        }
    }
    // The script's answers are queued before the frame asks its questions.
    program.SetMenuFrame([&frame, &scripted] {
        if (scripted) scripted->script().MenuStep();
        frame.Idle();
    });
    auto startServerOnline = [&] {
        // A server start shows through `serverOnlineMenus`, so its context must be set before
        // Instance is called; the result tells the application whether there is a manager.
        OnlineSessionManager::SetContext(onlineContext(serverOnlineMenus));
        return OnlineSessionManager::Instance() != nullptr;
    };
    auto makeServerWindow = [&servers](int dialog) { return servers.Make(dialog); };
    CMV2KTApp app(program, makeServerWindow, startServerOnline);
    if (!app.InitInstance()) return 1;
    const int exitCode = app.Run();
    // Destroyed while the race session, the online fields and the menus its context points to
    // still exist; they go when main returns.
    OnlineSessionManager::Destroy();
    return exitCode;
}
