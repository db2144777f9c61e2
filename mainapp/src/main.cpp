// MV2KTBike: the main program.
#include "mainapp/src/app.h"
#include "mainapp/src/command_line.h"
#include "mainapp/src/engine/engine_library.h"
#include "platform/window/window_system.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

using namespace mv2::mainapp;

// The menus until their pages exist: nothing is drawn over the engine's view and
// no input is taken.
class BlankMenus : public MenuInterface {
public:
    bool Start() override { return started_ = true; }
    void Stop() override { started_ = false; }
    bool IsStarted() const override { return started_; }
    void Update() override {}
    void RenderControls() override {}
    void ShowLoadingPage(int) override {}
    void SetUIFrozen(bool) override {}
    bool LayoutInGameItems(int, int) override { return true; }
    void ReleaseControlSurfaces() override {}
    void SendDataUpdate(const std::string&) override {}
    void InjectRequest(const std::string&) override {}
    void InjectMouseMove(int, int) override {}
    void InjectMouseDown(int) override {}
    void InjectMouseUp(int) override {}
    void InjectMouseWheel(int) override {}
    bool IsPointerOverMenu() const override { return false; }

private:
    bool started_ = false;
};

// The programs of the installation lie beside this one.
std::filesystem::path programFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() : self.parent_path();
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine line(std::vector<std::string>(argv + 1, argv + argc));
    if (line.help()) {
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    }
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
    candidates.push_back("MV2_Engine");
    bool loaded = false;
    for (const std::string& candidate : candidates) {
        if (std::filesystem::path(candidate).has_parent_path() && !std::filesystem::exists(candidate)) continue;
        if ((loaded = engine.load(candidate))) break;
    }
    if (!loaded) {
        std::fprintf(stderr, "MV2KTBike: the engine library cannot be loaded: %s\n", engine.error().c_str());
        return 1;
    }
    BlankMenus menus;
    MainProgram::Setup setup;
    setup.engine = &engine;
    setup.menus = &menus;
    setup.commandLine = line;
    setup.programFolder = programFolder();
    MainProgram program(std::move(setup));
    MainProgram::QuitOnSignals();
    CMV2KTApp app(program);
    if (!app.InitInstance()) return 1;
    return app.Run();
}
