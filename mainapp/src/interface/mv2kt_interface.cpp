/*
 * Runs the menus as movie controls over the engine's picture: one main control with id 0 and one
 * control for each configured in-game item. Start builds the manager and the controls and hands
 * the engine static callbacks, which reach the object through theInterface. From then on the
 * engine drives frames, input and drawing through those callbacks, while requests from the movies
 * go to setup_.dispatch and answers return through SendToFlash. The stopped_, frozen_ and ready_
 * flags and a null manager_ decide which of these calls do anything. Stop undoes Start, and Start
 * can then be called again.
 */
#include "mainapp/src/interface/mv2kt_interface.h"

#include "platform/gpu/camera.h"
#include "platform/menuhost/external_interface.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace mv2::mainapp {

using menuhost::FlashArguments;
using menuhost::FlashValue;
using menuhost::RWFlashControl;

namespace {

// The object the static engine callbacks work on; they are plain functions and carry no object of
// their own.
MV2KTInterface* theInterface = nullptr;

constexpr const char* kSendToActionScript = "sendToActionScript";
constexpr const char* kCallbackNames[] = {"OnButtonPressed", "sendToExternal"};
// Line values for log(). A nonzero one makes it name kSource as well, while 0 logs the bare text.
constexpr int kCreatingLine = 244, kPathLine = 258, kControlOkLine = 303, kNoPlayerLine = 382;

// The stored password is never copied to the debug log.
bool isPasswordMessage(const std::string& xml) {
    return xml.find("id='password'") != std::string::npos || xml.find("id=\"password\"") != std::string::npos;
}

// LoadInGameUIConfig takes a plain function pointer, which cannot carry an object, so the
// manager's log is found through current().
void logConfigLine(const std::string& text) {
    if (MV2KTInterface* i = MV2KTInterface::current()) {
        if (menuhost::HikariManager* m = i->manager()) m->log(text, nullptr, 0);
    }
}

}  // namespace

// The object made last becomes the current one.
MV2KTInterface::MV2KTInterface(Setup setup) : setup_(std::move(setup)) { theInterface = this; }

MV2KTInterface::~MV2KTInterface() {
    if (manager_) Stop();
    // A newer object may have taken the place already and must keep it. Once this is null, the
    // engine callbacks do nothing.
    if (theInterface == this) theInterface = nullptr;
}

MV2KTInterface* MV2KTInterface::current() { return theInterface; }

void MV2KTInterface::log(const std::string& text, int line) const {
    const char* source = line ? kSource : nullptr;
    if (setup_.log)
        setup_.log(text, source, line);
    else if (source)
        std::fprintf(stderr, "%s  File: %s, line: %d\n", text.c_str(), source, line);
    else
        std::fprintf(stderr, "%s", text.c_str());
}

std::string MV2KTInterface::moviePath() const {
    if (setup_.flashDebug) return setup_.developmentFolder + "/Flash_for_KT_UI/debug-bin";
    return setup_.engine->DataFolder() + "UI/row";
}

// ---- start and end ----

bool MV2KTInterface::Start() { return Start(setup_.engine->RenderCamera(), 0, 0); }

bool MV2KTInterface::Start(gpu::Camera* camera, int width, int height) {
    // A second Start without a Stop between them changes nothing and reports success.
    if (manager_) return true;
    frozen_ = false;
    if (!writer_) writer_ = std::make_unique<DataUpdateWriter>();
    stopped_ = false;
    progress_.reset();

    log("Creating Hikari", kCreatingLine);
    manager_ = std::make_unique<menuhost::HikariManager>(*setup_.movies, setup_.log,
                                                         setup_.clock ? *setup_.clock : SystemClock::Instance());
    log("Setting Hikari path", kPathLine);
    // The debug folder lies under the development folder; nothing changes the current folder for it.
    if (setup_.flashDebug)
        manager_->setPath(moviePath());
    else
        manager_->setFullyQualifiedPath(moviePath());

    InGameUIItem mainItem;
    mainItem.name = kMainItemName;
    mainItem.file = kMainMovie;
    // Without the main movie there are no menus: the player of the movies is missing.
    if (!setup_.movies->has(mainItem.file)) {
        if (setup_.closeSplash) setup_.closeSplash();
        if (setup_.showStopMessage)
            setup_.showStopMessage(std::string("Unable to find the Adobe Flash Player.  Please go to ") +
                                   kFlashPlayerSite + " and download the latest Adobe Flash Player.");
        log("ERROR: Unable to find the Adobe Flash Player!", kNoPlayerLine);
        // Stop also drops the manager, so a later Start tries again from the beginning rather than
        // returning early with true.
        Stop();
        return false;
    }
    log("Flash control is OK", kControlOkLine);
    setup_.engine->SetHikariFunctions(
        {&OnEngineFrame, &OnEngineUIRelease, &OnEngineCameraResized, &OnEngineShowInGameMenus},
        {&OnEnginePointerOverMenu, &OnEngineMouseMove, &OnEngineMouseDown, &OnEngineMouseUp});
    setup_.engine->SetPostRenderDraw(&OnPostRenderScene);

    RWFlashControl* mainControl = makeControl(mainItem, camera, width, height);
    mainControl->setTransparent(false, false);
    // Entered before the file is read, so an entry with id 0 in the file is skipped and cannot
    // replace the main menu.
    items_[0] = mainItem;
    itemControls_[0] = mainControl;

    // The result is not needed: without a readable file the menus run with the main item alone.
    LoadInGameUIConfig(setup_.engine->DataFolder() + "InGameUIConfig.xml", items_, &logConfigLine);
    // The map gives ascending ids, so controls_ holds the main control first and then the items by
    // id. SetInGameUIVisible relies on that order for its indexes.
    for (const auto& [id, item] : items_) {
        if (id == 0) continue;
        RWFlashControl* control = makeControl(item, camera, width, height);
        itemControls_[id] = control;
        control->setTransparent(true, true);
        // In-game items start hidden; SetInGameUIVisible or ShowInGameMenus shows them later.
        control->hide();
        control->clickable = item.clickable;
    }
    // Focus is given last, after the other controls have been made and loaded.
    mainControl->focus();
    return setup_.applyCourseRecords ? setup_.applyCourseRecords() : true;
}

// Makes a control, loads its movie, binds its callbacks and registers it with the manager. owned_
// keeps it alive; the pointers in controls_ and itemControls_ only refer to it and must be cleared
// together with owned_.
RWFlashControl* MV2KTInterface::makeControl(const InGameUIItem& item, gpu::Camera* camera, int width, int height) {
    owned_.push_back(
        std::make_unique<RWFlashControl>(*manager_, item.name, camera, width, height, menuhost::Position{}));
    RWFlashControl* control = owned_.back().get();
    control->load(item.file, *manager_);
    control->storeFlag(false);
    bindCallbacks(*control);
    manager_->setFlashControl(control);
    controls_.push_back(control);
    return control;
}

void MV2KTInterface::bindCallbacks(RWFlashControl& control) {
    for (const char* name : kCallbackNames) {
        // The handler captures this, so Stop unbinds both names before the controls go. Either
        // name ends in OnButtonPressed.
        control.bind(name, [this](menuhost::IFlashControl&, const FlashArguments& arguments) {
            return OnButtonPressed(arguments);
        });
    }
}

void MV2KTInterface::Stop() {
    // Set first, so that calls arriving while the controls are taken down turn back at their
    // stopped_ check.
    stopped_ = true;
    ready_ = false;
    std::this_thread::yield();
    for (RWFlashControl* control : controls_) {
        control->stop();
        for (const char* name : kCallbackNames) control->unbind(name);
    }
    // The manager lets go of the controls while they still exist. The plain pointers are cleared
    // before owned_ destroys the controls, and the manager goes after them because each control
    // was made with a reference to it.
    if (manager_) manager_->deleteControls();
    controls_.clear();
    itemControls_.clear();
    owned_.clear();
    items_.clear();
    // Only a started interface takes the draw callback away, so a repeated Stop leaves the
    // engine's setting alone.
    if (manager_) setup_.engine->SetPostRenderDraw(nullptr);
    manager_.reset();
    writer_.reset();
}

// ---- messages ----

FlashValue MV2KTInterface::OnButtonPressed(const FlashArguments& arguments) {
    // Each wide string argument is dispatched as a request of its own, and other types are passed
    // over. The movie gets an empty value back, as answers travel separately through SendToFlash.
    for (const FlashValue& argument : arguments) {
        if (argument.getType() == FlashValue::kWideString && setup_.dispatch) setup_.dispatch(argument.getString());
    }
    return FlashValue();
}

void MV2KTInterface::InjectRequest(const std::string& xml) {
    if (setup_.dispatch) setup_.dispatch(xml);
}

bool MV2KTInterface::SendToFlash(const std::string& xml) {
    // Messages are logged only until the menus are ready, and never one with the password id.
    if (!ready_ && !isPasswordMessage(xml)) log(xml + "\n", 0);
    return CallActionScript({FlashValue(xml, FlashValue::kWideString)});
}

// False means that the interface is stopped, there is no main control, or the movie answered with
// the text "failed". Any other answer, an empty one included, counts as delivered.
bool MV2KTInterface::CallActionScript(const FlashArguments& arguments) {
    if (stopped_ || !main()) return false;
    const FlashValue result = main()->callFunction(kSendToActionScript, arguments);
    return !(result.isText() && result.getString() == "failed");
}

void MV2KTInterface::ShowMessageBox(const std::string& message, int iconCode, const std::string& title) {
    SendToFlash(MessageBoxUpdate(message, iconCode, title));
}

// ---- the frame ----

void MV2KTInterface::Update() {
    if (stopped_ || frozen_ || !manager_) return;
    // The movies run from their start, as a player runs its movie by itself: the main
    // movie asks for its boot from its first frames. Until the menus are ready they
    // only run; the loading progress is for ready menus.
    if (!ready_) {
        manager_->update(true);
        return;
    }
    const LoadingProgressRelay::Step step = progress_.next(setup_.engine->LoadingProgress());
    // Sent before the manager's update, so the movie has the new value when its frame runs.
    if (step.update) SendToFlash(*step.update);
    manager_->update(step.menusAdvance);
}

void MV2KTInterface::ShowLoadingPage(int loading) {
    // Forgets the last ride's progress before the Update below asks the relay. Otherwise an old
    // value, such as 40 followed by 101, would stop the menus' time at once.
    progress_.reset();
    std::string page = "mainMenuPage";
    if (loading) {
        const std::string course = setup_.engine->ReadLoadingCourseName();
        SendToFlash(FormatStringDataUpdate("loadingCourseStatusText", "Loading " + course));
        // The relay starts at 0 and sends only changes, so it would not send this first 0 itself.
        SendToFlash(FormatIntDataUpdate("loadingCourseProgress", 0));
        page = "loadingCoursePage";
    }
    // The course text and the progress go out before the page is opened, so it does not first
    // appear with the last ride's values.
    SendToFlash(FormatStringDataUpdate("navigate", page));
    Update();
    RenderControls();
}

// Draws nothing itself: it makes sure the engine will call OnPostRenderScene and attaches the
// controls when the visible main control has no camera yet. The drawing happens in drawControls.
void MV2KTInterface::RenderControls() {
    if (stopped_ || frozen_ || !manager_ || !setup_.engine->EngineExists()) return;
    gpu::Camera* camera = setup_.engine->RenderCamera();
    if (!camera) return;
    // The engine object made anew (after its device was ended) draws the menus again.
    setup_.engine->SetPostRenderDraw(&OnPostRenderScene);
    RWFlashControl* mainControl = main();
    if (mainControl && mainControl->getVisibility() && !mainControl->attached()) LayoutInGameItems(camera, 0, 0);
}

// Called by the engine after each frame's scene. A visible main control is drawn alone; the
// in-game items get their turn only while it is hidden.
void MV2KTInterface::drawControls() {
    if (stopped_ || frozen_ || !manager_ || !setup_.engine->EngineExists() || !setup_.engine->RenderCamera()) return;
    RWFlashControl* mainControl = main();
    if (mainControl && mainControl->getVisibility()) {
        mainControl->DrawOverlay();
        return;
    }
    // Riding: the in-game items, in ascending id, take their input and are drawn.
    Update();
    // Negative because y grows downwards: a border of 168 pixels gives a shift of -168, which
    // moves items up.
    const int shift = -viewportBottomBorder();
    for (const auto& [id, control] : itemControls_) {
        if (id == 0 || !control->getVisibility()) continue;
        if (items_.at(id).relativeTo3DViewport) shiftInto3DView(*control, shift);
        control->DrawOverlay();
    }
}

int MV2KTInterface::viewportBottomBorder() const {
    // With the ride's display around it the 3D view is a band of the frame: the
    // render camera draws into a part of the main camera's raster.
    const gpu::Camera* camera = setup_.engine->RenderCamera();
    if (!camera || !camera->raster || !camera->raster->isSubRaster()) return 0;
    const gpu::Rect& band = camera->raster->rect();
    // In a frame 768 high, a band with y 0 and height 600 leaves 168 pixels below it. A band
    // reaching past the frame counts as no border.
    return std::max(0, camera->raster->top().height() - (band.y + band.h));
}

void MV2KTInterface::shiftInto3DView(RWFlashControl& control, int shift) {
    // The menus draw in the whole frame's pixels: an item placed on the window moves up
    // by the display's lower border to lie on the 3D view, and back without a border.
    if (control.verticalShift == shift) return;
    // verticalShift remembers the shift already applied, so only the difference is moved: from 0
    // to -168 moves by -168, and back to 0 moves by 168. Without it the item would creep further
    // on each frame.
    control.move(0, shift - control.verticalShift);
    control.verticalShift = shift;
    control.shifted = shift != 0;
}

// ---- pages and items ----

bool MV2KTInterface::LayoutInGameItems(int width, int height) {
    gpu::Camera* camera = setup_.engine->RenderCamera();
    // Without a camera nothing can be laid out yet; the first drawing does it.
    if (!camera) return true;
    return LayoutInGameItems(camera, width, height);
}

bool MV2KTInterface::LayoutInGameItems(gpu::Camera* camera, int width, int height) {
    if (!manager_) return false;
    for (const auto& [id, control] : itemControls_) {
        // Each id in itemControls_ must also be in items_, or at() throws; Start and Stop fill and
        // clear both. A width and height of 0 turn the whole placement into zeros.
        const ItemPlacement p = PlaceItem(items_.at(id), width, height);
        if (control->AttachToCamera(camera, p.width, p.height, {short(p.x), short(p.y)})) {
            // When a control was attached, focus goes back to the main control and the attached
            // one is marked for a full redraw.
            if (main()) main()->focus();
            control->invalidateTotally();
        }
    }
    return true;
}

void MV2KTInterface::bringForward(RWFlashControl& control) {
    control.show();
    control.focus();
    control.invalidateTotally();
}

// Switches between the ride's view and the main menu: true hides the main control and brings
// second() forward, false hides the controls at indexes 1 and 2 and brings the main one back.
// Either way frozen_ is cleared, so updating and drawing go on.
void MV2KTInterface::SetInGameUIVisible(bool show) {
    if (!manager_) return;
    if (show) {
        if (main()) main()->hide();
        if (second()) bringForward(*second());
    } else {
        for (size_t i = 1; i < 3 && i < controls_.size(); ++i) controls_[i]->hide();
        if (main()) bringForward(*main());
    }
    frozen_ = false;
}

// Shows one group and hides the other: with expand the items marked isMenu, without it the rest.
// The main control is left as it is.
void MV2KTInterface::ShowInGameMenus(bool expand) {
    for (const auto& [id, control] : itemControls_) {
        if (id == 0) continue;
        if (items_.at(id).isMenu == expand)
            control->show();
        else
            control->hide();
    }
}

// Only the surfaces are released; the controls stay alive and registered.
void MV2KTInterface::ReleaseControlSurfaces() {
    for (RWFlashControl* control : controls_) control->ReleaseSurfaces();
}

// ---- input ----

bool MV2KTInterface::IsPointOverUI() const { return manager_ && manager_->isPointOverHikari(mouseX_, mouseY_); }

bool MV2KTInterface::InjectMouseMoveAt(int x, int y) {
    // A stopped interface reports input as taken, one that is not ready yet reports it as not
    // taken. The button methods follow the same rule.
    if (stopped_) return true;
    if (!ready_ || !manager_) return false;
    // Kept before the event is passed on, as IsPointOverUI answers for this last position.
    mouseX_ = x;
    mouseY_ = y;
    if (manager_->injectMouseMove(short(x), short(y))) return true;
    // The main control gets the move only if the manager did not take it.
    return main() && main()->injectMouseMove(x, y);
}

bool MV2KTInterface::InjectMouseButtonDown(int button) {
    if (stopped_) return true;
    if (!ready_ || !manager_) return false;
    return manager_->injectMouseDown(button);
}

bool MV2KTInterface::InjectMouseButtonUp(int) {
    if (stopped_) return true;
    if (!ready_ || !manager_) return false;
    return manager_->injectMouseUp(0);
}

void MV2KTInterface::InjectWheel(bool up) {
    if (stopped_ || !ready_ || !manager_) return;
    manager_->injectMouseWheel(up ? 120 : -120);
}

void MV2KTInterface::InjectKeyEvent(unsigned message, unsigned long wParam, long lParam) {
    if (stopped_ || !ready_ || !manager_) return;
    manager_->injectKeyEvent(message, wParam, lParam);
}

// ---- the engine's callbacks ----

void MV2KTInterface::OnEngineFrame() {
    if (!theInterface) return;
    // Updating comes first, so progress messages reach the movies before the controls are attached
    // for drawing.
    theInterface->Update();
    theInterface->RenderControls();
}

void MV2KTInterface::OnEngineUIRelease() {
    if (theInterface) theInterface->ReleaseControlSurfaces();
}

// Lays the controls out again on the resized camera. The engine object is checked first, since the
// callback may come while there is none.
void MV2KTInterface::OnEngineCameraResized() {
    if (!theInterface || !theInterface->setup_.engine->EngineExists()) return;
    if (gpu::Camera* camera = theInterface->setup_.engine->RenderCamera())
        theInterface->LayoutInGameItems(camera, 0, 0);
}

// Nonzero shows the in-game items, zero the main menu.
void MV2KTInterface::OnEngineShowInGameMenus(int show) {
    if (theInterface) theInterface->SetInGameUIVisible(show != 0);
}

bool MV2KTInterface::OnEnginePointerOverMenu() { return theInterface && theInterface->IsPointOverUI(); }

void MV2KTInterface::OnEngineMouseMove(int x, int y) {
    if (theInterface) theInterface->InjectMouseMoveAt(x, y);
}

void MV2KTInterface::OnEngineMouseDown(int button) {
    if (theInterface) theInterface->InjectMouseButtonDown(button);
}

void MV2KTInterface::OnEngineMouseUp(int button) {
    if (theInterface) theInterface->InjectMouseButtonUp(button);
}

void MV2KTInterface::OnPostRenderScene(void*) {
    if (theInterface) theInterface->drawControls();
}

}  // namespace mv2::mainapp
