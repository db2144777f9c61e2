#pragma once

#include "mainapp/src/interface/data_update_writer.h"
#include "mainapp/src/interface/in_game_ui_config.h"
#include "mainapp/src/interface/interface_engine.h"
#include "mainapp/src/interface/menu_messages.h"
#include "mainapp/src/menu_interface.h"
#include "platform/menuhost/hikari_manager.h"
#include "platform/menuhost/rw_flash_control.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mv2::mainapp {

// The program's bridge to its menu movies: it starts and stops the menu host, makes
// one control for the main movie and one for each in-game item of
// InGameUIConfig.xml, draws them over the 3D view, forwards the mouse and keys,
// carries messages both ways (to the movies through their function
// "sendToActionScript", from them through "sendToExternal" and "OnButtonPressed")
// and hands the engine the callbacks it calls during rides.
//
// The engine calls plain functions, so one interface is current at a time (the
// last made); user-interface thread only. Drawing happens inside the engine's
// frame (its post-render drawing): RenderControls run by the shell attaches the
// controls, the engine's frame then lays them over its picture.
class MV2KTInterface final : public MenuInterface {
public:
    struct Setup {
        InterfaceEngine* engine = nullptr;
        const menuhost::MovieLibrary* movies = nullptr;
        menuhost::DebugLogSink log;
        Clock* clock = nullptr;  // the system's when null
        // -flashdebug: the movies come from the debug folder under `developmentFolder`.
        bool flashDebug = false;
        std::string developmentFolder = ".";
        // The stop box of a start without the main movie, and the splash it closes first.
        std::function<void(const std::string& text)> showStopMessage;
        std::function<void()> closeSplash;
        // Each message the menus send the program.
        std::function<void(const std::string& message)> dispatch;
        // The menus' copies of the course records, filled at the end of a start.
        std::function<bool()> applyCourseRecords;
    };

    static constexpr const char* kSource = ".\\src\\MV2KTInterface";
    static constexpr const char* kMainItemName = "MainUI";
    static constexpr const char* kMainMovie = "TestShell.swf";
    static constexpr const char* kFlashPlayerSite = "http://www.adobe.com/go/getflashplayer";

    explicit MV2KTInterface(Setup setup);
    ~MV2KTInterface() override;
    MV2KTInterface(const MV2KTInterface&) = delete;
    MV2KTInterface& operator=(const MV2KTInterface&) = delete;
    static MV2KTInterface* current();

    // ---- start and end ----
    bool Start(gpu::Camera* camera, int width, int height);
    // ---- messages ----
    bool SendToFlash(const std::string& xml);
    bool CallActionScript(const menuhost::FlashArguments& arguments);
    void ShowMessageBox(const std::string& message, int iconCode, const std::string& title);
    // ---- pages and items ----
    bool LayoutInGameItems(gpu::Camera* camera, int width, int height);
    void ShowInGameMenus(bool expand) override;
    void SetInGameUIVisible(bool show);
    // ---- input ----
    bool IsPointOverUI() const;
    bool InjectMouseMoveAt(int x, int y);
    bool InjectMouseButtonDown(int button);
    bool InjectMouseButtonUp(int button);
    void InjectWheel(bool up);
    void InjectKeyEvent(unsigned message, unsigned long wParam, long lParam) override;

    // ---- state ----
    bool IsReady() const override { return ready_; }
    void SetReady() override { ready_ = true; }
    bool stopped() const { return stopped_; }
    bool frozen() const { return frozen_; }
    bool MainControlExists() const override { return main() != nullptr; }
    DataUpdateWriter* MessageWriter() { return writer_.get(); }
    const InGameUIItems& items() const { return items_; }
    // The main control first, then the in-game items' in ascending id.
    const std::vector<menuhost::RWFlashControl*>& controls() const { return controls_; }
    menuhost::HikariManager* manager() const { return manager_.get(); }

    // ---- the engine's callbacks ----
    static void OnEngineFrame();
    static void OnEngineUIRelease();
    static void OnEngineCameraResized();
    static void OnEngineShowInGameMenus(int show);
    static bool OnEnginePointerOverMenu();
    static void OnEngineMouseMove(int x, int y);
    static void OnEngineMouseDown(int button);
    static void OnEngineMouseUp(int button);
    // The engine's drawing over its frame: the controls shown are laid over it.
    static void OnPostRenderScene(void* engine);

    // ---- MenuInterface ----
    bool Start() override;
    void Stop() override;
    bool IsStarted() const override { return manager_ != nullptr; }
    void Update() override;
    void RenderControls() override;
    void ShowLoadingPage(int loading) override;
    void SetUIFrozen(bool frozen) override { frozen_ = frozen; }
    bool LayoutInGameItems(int width, int height) override;
    void ReleaseControlSurfaces() override;
    void SendDataUpdate(const std::string& xml) override { SendToFlash(xml); }
    void InjectRequest(const std::string& xml) override;
    void InjectMouseMove(int x, int y) override { InjectMouseMoveAt(x, y); }
    void InjectMouseDown(int button) override { InjectMouseButtonDown(button); }
    void InjectMouseUp(int button) override { InjectMouseButtonUp(button); }
    void InjectMouseWheel(int direction) override { InjectWheel(direction == 1); }
    bool IsPointerOverMenu() const override { return IsPointOverUI(); }

private:
    menuhost::RWFlashControl* main() const { return controls_.empty() ? nullptr : controls_.front(); }
    menuhost::RWFlashControl* second() const { return controls_.size() > 1 ? controls_[1] : nullptr; }
    void log(const std::string& text, int line) const;
    // The path the movies are named under.
    std::string moviePath() const;
    menuhost::RWFlashControl* makeControl(const InGameUIItem& item, gpu::Camera* camera, int width, int height);
    void bindCallbacks(menuhost::RWFlashControl& control);
    menuhost::FlashValue OnButtonPressed(const menuhost::FlashArguments& arguments);
    // The controls shown, laid over the frame being drawn.
    void drawControls();
    // The display's border below the 3D view during a ride (0 without one).
    int viewportBottomBorder() const;
    void shiftInto3DView(menuhost::RWFlashControl& control, int shift);
    // Shows, focuses and draws a control again as a whole.
    void bringForward(menuhost::RWFlashControl& control);

    Setup setup_;
    std::unique_ptr<menuhost::HikariManager> manager_;
    InGameUIItems items_;
    std::vector<std::unique_ptr<menuhost::RWFlashControl>> owned_;
    std::vector<menuhost::RWFlashControl*> controls_;
    std::map<int, menuhost::RWFlashControl*> itemControls_;  // by item id
    std::unique_ptr<DataUpdateWriter> writer_;
    LoadingProgressRelay progress_;
    bool stopped_ = true, ready_ = false, frozen_ = false;
    int mouseX_ = 0, mouseY_ = 0;
};

}  // namespace mv2::mainapp
