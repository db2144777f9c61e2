// The render window's command tables: keys, touch regions, the mouse, activation
// and size changes. The handlers only set the form's request fields (and a few
// settings); the frame tick acts on them.

#include "Ergolink/Ergolink.h"
#include "engine/core/engine_start_state.h"
#include "engine/core/form/form_rider_services.h"
#include "engine/core/form/movantris_form.h"
#include "engine/core/form/ride_tick.h"
#include "engine/core/mv2_game.h"
#include "engine/core/sound_slots.h"
#include "engine/mp/mp_manager.h"
#include "engine/world/ei_camera.h"
#include "engine/world/engine_implementation.h"
#include "platform/window/window_api.h"

#include <algorithm>

namespace {

using namespace mv2::window;
using mv2::core::isKeyWord;
using mv2::core::keypadPress;
using mv2::core::keypadRelease;

constexpr float kKeyboardSpeedStep = 5.0f;  // mph per Page Up or Page Down
constexpr float kKeyboardSpeedLimit = 500.0f;
constexpr int kHeartRateStep = 5;
constexpr int kHeartRateLimit = 200;
constexpr int kCardOutSoundSlot = 21;
constexpr int kSkatingStyle = 102;

// Scan codes of the keypad keys that share their virtual-key codes with others.
constexpr int kScanKeypadPlus = 0x4E, kScanKeypadMinus = 0x4A, kScanKeypad1 = 0x4F, kScanKeypad3 = 0x51,
              kScanKeypad4 = 0x4B, kScanKeypad6 = 0x4D, kScanKeypadStar = 0x37;

// The second code each letter's handler takes: the letter's lower-case character
// code, which the keypad and some function keys share.
constexpr int sharedCode(char letter) { return letter + 32; }

// Device type 0 stands for riding without a machine; it is the condition for the keyboard speed
// keys and several of the letter commands below.
bool noMachine() { return mv2::core::engineStart().deviceType == 0; }

bool exhibitMode() {
    const _GlobalDataStruct* global = MV2Game::GetGlobalData();
    return global && global->KardosaMode;
}

// The speed keys and the restart are ignored until the engine has a frame timer.
bool frameTimerExists() {
    const MV2Game* engine = MV2Game::GetInstance();
    return engine && engine->FrameTimer;
}

bool ridersExist() { return MV2Game::GetBikes() != nullptr; }

// The user's own bike while it lies crashed with its ragdoll out, else null.
EIBike* ownBikeWithRagdoll() {
    // A result that is not null also proves that `FormRiderServices::Get()` is not null, and
    // callers use the service without testing it again. Keep that check if this is changed.
    const _GameStruct* game = MV2Game::GetGameData();
    FormRiderServices* riders = FormRiderServices::Get();
    if (!game || !riders || !ridersExist() || game->OwnSlot < 0) return nullptr;
    EIBike* bike = MV2Game::GetBike(game->OwnSlot);
    return bike && riders->RagdollActive(*bike) ? bike : nullptr;
}

void releaseOwnRagdollDrag() {
    if (EIBike* bike = ownBikeWithRagdoll()) FormRiderServices::Get()->ReleaseDraggedBody(*bike);
}

// The multiplayer manager when this engine hosts the race, else null.
mv2::mp::MV2MPManager* hostingManager() {
    // Null covers both a ride with no manager and a client in someone else's race. Code that must
    // tell these apart asks for the manager itself, as the restart key does.
    mv2::mp::MV2MPManager* manager = mv2::mp::MV2MPManager::Instance();
    return manager && manager->HostPeer() ? manager : nullptr;
}

mv2::gpu::Camera* renderCamera() {
    EngineImplementation* device = EngineImplementation::GetInstance();
    return device && device->camera ? device->camera->GetRwCamera() : nullptr;
}

}  // namespace

// Steps through 0, 1, 2, 10, 11, 12 and back to 0. From 2 the next value 3 falls in the skipped
// range and becomes 10; from 12 the next value 13 wraps to 0. A stored value inside the gap, such
// as 5, also moves on to 10.
int mv2::core::NextPointOfView(int pov) {
    const int next = pov + 1;
    if (next > 12) return 0;
    if (next >= 3 && next <= 9) return 10;
    return next;
}

void CMovantrisForm::StepHudLayout() {
    // Cycles 0, 1, 2, 0; the exhibit keeps its layout.
    if (!exhibitMode()) hudLayout = (hudLayout + 1) % 3;
}

void CMovantrisForm::StepPointOfView() {
    if (_CourseDataStruct* course = MV2Game::GetCourseData()) course->POV = mv2::core::NextPointOfView(course->POV);
}

void CMovantrisForm::StepFollowedRider() {
    _GameStruct* game = MV2Game::GetGameData();
    if (!noMachine() || !MV2Game::GetInstance() || !game) return;
    // `FollowedRider` is a slot number plus one, with 0 for nobody, so its present value is also
    // the slot to try next. With bikes in slots 0 and 1 it goes 0, 1, 2, 0. The first empty slot
    // ends the cycle, so a bike beyond a gap is not reached. The limit is tested before the
    // lookup, so slot 32 is never asked for.
    const int next = game->FollowedRider;
    if (ridersExist() && next < 32 && MV2Game::GetBike(next))
        game->FollowedRider = next + 1;
    else
        game->FollowedRider = 0;
}

void CMovantrisForm::ToggleOrbitHeld() {
    // Letting go of the hold also stops a running orbit. Taking the hold does not start one; that
    // needs the separate orbit key or touch region.
    if (orbitHeld) {
        orbitHeld = false;
        orbiting = false;
    } else {
        orbitHeld = true;
    }
}

void CMovantrisForm::OnKeyDown(int vk, LPARAM lParam) {
    // The equipment library hears of each key press before the check for the game record, so it is
    // told even when the window itself ignores the key.
    ComStuffSetKeyDownEvent(vk, static_cast<int>(static_cast<uint32_t>(lParam) & 0xFFF0));
    auto& start = mv2::core::engineStart();
    _GameStruct* game = MV2Game::GetGameData();
    _GlobalDataStruct* global = MV2Game::GetGlobalData();
    const _EquipmentStruct* equipment = MV2Game::GetEquipData();
    const _CourseDataStruct* course = MV2Game::GetCourseData();
    if (!game) return;
    // In the exhibit with equipment 0, Page Up and Page Down change the heart rate instead of the
    // speed.
    const bool exhibitHeartRate = exhibitMode() && equipment && equipment->EquipID == 0;
    switch (vk) {
        case VK_SHIFT: start.shiftHeld = true; break;
        case VK_SPACE: game->ScreenshotRequest = true; break;
        case VK_PRIOR:
            if (!frameTimerExists()) break;
            if (exhibitHeartRate) {
                game->HeartRate = std::min(game->HeartRate + kHeartRateStep, kHeartRateLimit);
            } else if (noMachine()) {
                // The step is capped, so 498 becomes 500 and not 503. `coastTarget` is set to the
                // same value so that the two do not drift apart on the way up.
                speedInput = std::min(speedInput + kKeyboardSpeedStep, kKeyboardSpeedLimit);
                coastTarget = speedInput;
            }
            break;
        case VK_NEXT:
            if (!frameTimerExists()) break;
            if (exhibitHeartRate) {
                game->HeartRate = std::max(game->HeartRate - kHeartRateStep, 0);
            } else if (noMachine()) {
                // For the skating style only the coasting target drops and `speedInput` is left
                // alone here. Other styles lower `speedInput` directly and leave the target. Both
                // stop at 0.
                if (course && course->CharStyle == kSkatingStyle)
                    coastTarget = std::max(coastTarget - kKeyboardSpeedStep, 0.0f);
                else
                    speedInput = std::max(speedInput - kKeyboardSpeedStep, 0.0f);
            }
            break;
        case VK_END:
            if (noMachine()) speedInput = coastTarget = 0;
            // End also wakes the user's own crashed ragdoll, but only while some rider is being
            // followed.
            if (game->FollowedRider > 0)
                if (EIBike* bike = ownBikeWithRagdoll()) FormRiderServices::Get()->WakeRagdoll(*bike);
            break;
        case VK_HOME:
            if (frameTimerExists() && noMachine()) speedInput = coastTarget = kKeyboardSpeedLimit;
            break;
        case VK_LEFT:
            // While `TurnLeftButton` is set, the arrow key neither sets this flag here nor clears
            // it on release. The right arrow works the same way with its own button.
            if (!game->TurnLeftButton) turnLeftKey = true;
            break;
        case VK_UP:
            if (frameTimerExists()) speedUpKey = true;
            break;
        case VK_RIGHT:
            if (!game->TurnRightButton) turnRightKey = true;
            break;
        case VK_DOWN:
            if (frameTimerExists()) speedDownKey = true;
            break;
        case '1':
        case '2':
        case '3':
            // Shift with 1, 2 or 3 selects strategy 0, 1 or 2. The comparison keeps a held,
            // repeating key from writing the registry again and again.
            if (start.shiftHeld && global && global->nInactivityTimeoutStrategy != vk - '1') {
                global->nInactivityTimeoutStrategy = vk - '1';
                MV2Game::GetInstance()->WriteRegistryGlobalData(false);
            }
            break;
        case VK_ADD:
            // This virtual-key code, 107, is also the character code of a lower-case k, so the
            // scan code in the key word has to confirm that the keypad's plus was pressed.
            if (isKeyWord(lParam, keypadPress(kScanKeypadPlus)) && frameTimerExists()) speedUpKey = true;
            break;
        case VK_SUBTRACT:
            if (isKeyWord(lParam, keypadPress(kScanKeypadMinus)) && frameTimerExists()) speedDownKey = true;
            break;
        default: break;
    }
}

// Collects digits until Return and compares them with the exhibit's exit code. `typedLength` is
// the real length of the entry; `typedCode` may hold the previous entry until the next one begins.
void CMovantrisForm::KeyUpExitCode(int vk) {
    auto& start = mv2::core::engineStart();
    const _GlobalDataStruct* global = MV2Game::GetGlobalData();
    if (vk == VK_RETURN) {
        const std::string typed = start.typedCode.substr(0, start.typedLength);
        // The finished entry stays readable after Return, while the zero length marks it as
        // complete. The next key other than Return clears it.
        start.typedCode = typed;
        start.typedLength = 0;
        // Return with no digits before it is never taken as a match.
        if (!typed.empty() && global && typed == global->KardosaDefaultBarcode) {
            SoundPlaySlot(kCardOutSoundSlot, 0);
            // With `exitCodeCheck` set, a matching code plays the sound but does not request the
            // end here.
            if (!start.exitCodeCheck) endRequested = true;
        }
        return;
    }
    if (start.typedLength == 0) start.typedCode.clear();
    // Digits beyond the limit are dropped, so Return then compares only the first `kMaxTypedCode`
    // of them. For the digit keys the virtual-key code equals the character, which makes the cast
    // below valid.
    if (vk >= '0' && vk <= '9' && start.typedLength < mv2::core::kMaxTypedCode) {
        start.typedCode.resize(start.typedLength);
        start.typedCode.push_back(static_cast<char>(vk));
        ++start.typedLength;
    }
}

void CMovantrisForm::OnKeyUp(int vk, LPARAM lParam) {
    auto& start = mv2::core::engineStart();
    _GameStruct* game = MV2Game::GetGameData();
    _GlobalDataStruct* global = MV2Game::GetGlobalData();
    if (!game) return;
    // The four arrow codes are consecutive (left, up, right, down), so one range test covers them.
    const bool arrowOrEscape = vk == VK_ESCAPE || (vk >= VK_LEFT && vk <= VK_DOWN);
    // While exit codes are being read, every key but Escape and the arrows belongs to the code
    // entry. This must come before the switch, or typed digits and Return would also act as ride
    // commands.
    if (global && global->KardosaMode && global->KardosaCheckScannerForExit && !arrowOrEscape) {
        KeyUpExitCode(vk);
        return;
    }
    const bool orbitOrPeloton = orbitHeld || (global && global->PelotonMode);
    switch (vk) {
        case VK_BACK:
        case VK_ESCAPE:
            endRequested = true;
            start.shiftHeld = false;
            break;
        case VK_TAB: StepHudLayout(); break;
        case VK_RETURN: lookBackRequest = true; break;
        case VK_SHIFT: start.shiftHeld = false; break;
        case VK_LEFT:
            if (!game->TurnLeftButton) turnLeftKey = false;
            break;
        // Cleared without asking for the frame timer, unlike the press, so a release is not lost.
        case VK_UP: speedUpKey = false; break;
        case VK_RIGHT:
            if (!game->TurnRightButton) turnRightKey = false;
            break;
        case VK_DOWN: speedDownKey = false; break;
        case '0':
            if (orbitOrPeloton) orbiting = !orbiting;
            break;
        case 'A':
        case sharedCode('A'):
            // Code 97 is both a lower-case a and keypad 1, so a keypad 1 release is filtered out
            // by its scan code. C and D below do the same for keypad 3 and 4.
            if (vk == sharedCode('A') && isKeyWord(lParam, keypadRelease(kScanKeypad1))) break;
            if (noMachine()) alphaTestSwitch = !alphaTestSwitch;
            break;
        case 'C':
        case sharedCode('C'):
            if (vk == sharedCode('C') && isKeyWord(lParam, keypadRelease(kScanKeypad3))) break;
            // A host outside a GameSpy launch requests a course; the world switch is reached only
            // when this condition fails and no machine is in use.
            if (global && !global->GSGameSpyLaunched && hostingManager())
                courseRequest = 99;
            else if (noMachine())
                courseWorldSwitch = !courseWorldSwitch;
            break;
        case 'D':
        case sharedCode('D'):
            if (vk == sharedCode('D') && isKeyWord(lParam, keypadRelease(kScanKeypad4))) break;
            if (noMachine() && start.shiftHeld) debugDisplay = !debugDisplay;
            break;
        case 'F':
        case sharedCode('F'):
            // Here the shared keypad key has its own job: keypad 6 steps the point of view, while
            // the letter toggles steering.
            if (vk == sharedCode('F') && isKeyWord(lParam, keypadRelease(kScanKeypad6))) {
                StepPointOfView();
                break;
            }
            if (noMachine() && game->Sport != 2) {
                steeringOff = !steeringOff;
                // The game record's `Steering` is kept as the opposite of `steeringOff`; change
                // both together.
                game->Steering = !steeringOff;
            }
            break;
        case 'I':
        case sharedCode('I'): StepFollowedRider(); break;
        case sharedCode('J'):
            // Code 106 is the keypad star. Unlike the 0 key, it needs the orbit hold and does not
            // accept peloton mode instead.
            if (isKeyWord(lParam, keypadRelease(kScanKeypadStar)) && orbitHeld) orbiting = !orbiting;
            break;
        case 'L':
        case sharedCode('L'):
            if (noMachine()) lookBackLeftRequest = true;
            break;
        case sharedCode('M'):
            // The keypad minus arrives here under code 109, the same value as `VK_SUBTRACT`, so
            // this is the release that ends the press handled in `OnKeyDown()`.
            if (isKeyWord(lParam, keypadRelease(kScanKeypadMinus))) speedDownKey = false;
            break;
        case 'O':
        case sharedCode('O'): ToggleOrbitHeld(); break;
        case 'R':
        case sharedCode('R'):
            if (noMachine()) lookBackRightRequest = true;
            break;
        case 'S':
        case sharedCode('S'):
            if (!frameTimerExists()) break;
            // Without a manager the restart is purely local. A host first tells the others and
            // then goes on to restart its own ride below.
            if (mv2::mp::MV2MPManager* manager = mv2::mp::MV2MPManager::Instance()) {
                if (!manager->HostPeer()) break;  // a client leaves the restart to its host
                manager->HostSendRestart(-1.0f);
            }
            // Keyboard speed is cleared so that it does not carry over into the restarted ride.
            speedInput = coastTarget = 0;
            game->FreeCameraDistance = 0.0f;
            restartRequest = true;
            break;
        case 'U':
        case sharedCode('U'):
            if (global && global->PelotonDemo) global->PelotonRegroup = true;
            break;
        case 'V':
        case sharedCode('V'): StepPointOfView(); break;
        case 'X': {
            // A reference into the shared tick state, so the toggle takes effect there;
            // `FillHudFrame()` reads the same flag for the display.
            bool& enabled = mv2::core::rideTickGlobals().ForwardCollisionsEnabled;
            enabled = !enabled;
            break;
        }
        case VK_ADD:
            if (isKeyWord(lParam, keypadRelease(kScanKeypadPlus))) speedUpKey = false;
            break;
        default: break;
    }
}

// Gives touch regions the same actions as the keys. Numbers with no case, 3 and 5 among them, do
// nothing.
void CMovantrisForm::OnTouchRegion(int region) {
    const _GlobalDataStruct* global = MV2Game::GetGlobalData();
    switch (region) {
        case 0: StepHudLayout(); break;
        case 1: lookBackRequest = true; break;
        case 2: ToggleOrbitHeld(); break;
        case 4:
            if (orbitHeld || (global && global->PelotonMode)) orbiting = !orbiting;
            break;
        case 6: StepFollowedRider(); break;
        case 7: StepPointOfView(); break;
        case 8: endRequested = true; break;
        default: break;
    }
}

void CMovantrisForm::OnMouseMove(int x, int y) {
    const _GameStruct* game = MV2Game::GetGameData();
    if (!active || !game || game->CourseID < 0 || game->OwnSlot < 0 || !ridersExist()) return;
    // A move without the button held lets go of any dragged body, which also covers a button
    // release that this window did not receive.
    if (!mouseDrag) {
        releaseOwnRagdollDrag();
        return;
    }
    if (EIBike* bike = ownBikeWithRagdoll();
        bike && FormRiderServices::Get()->DragBodyWithMouse(*bike, renderCamera(), x, y)) {
        // When a body is dragged the reference point follows the mouse. In the other branch it
        // stays put and the drag is the distance from it: a reference of 100 and a mouse at 90
        // give `dragDX` = 10.
        mouseX = x;
        mouseY = y;
    } else if (x != mouseX || y != mouseY) {
        dragDX = mouseX - x;
        dragDY = mouseY - y;
    }
}

void CMovantrisForm::OnLeftButtonDown(int x, int y) {
    const _GameStruct* game = MV2Game::GetGameData();
    MV2Game* engine = MV2Game::GetInstance();
    auto& start = mv2::core::engineStart();
    if (!game || !engine || game->CourseID < 0) return;
    // While a rider is followed or steering is off, a click counts as a touch on the region under
    // it; otherwise it begins a drag.
    if (game->FollowedRider > 0 || steeringOff) {
        OnTouchRegion(engine->GetTouchscreenRegion(makeLParam(x, y)));
    } else {
        // A negative count means the cursor is hidden. Asking only in that case keeps repeated
        // clicks from raising the count further.
        if (!exhibitMode() && start.cursorCount < 0) start.cursorCount = showCursor(true);
        // The pair -1, -1 means no reference point yet. Setting it to the click makes the
        // comparison below find no movement, so a drag does not begin with a jump.
        if (mouseX == -1 && mouseY == -1) {
            mouseX = x;
            mouseY = y;
        }
        if (x != mouseX || y != mouseY) {
            dragDX = mouseX - x;
            dragDY = mouseY - y;
        }
    }
    mouseDrag = true;
}

void CMovantrisForm::OnLeftButtonUp() {
    const _GameStruct* game = MV2Game::GetGameData();
    auto& start = mv2::core::engineStart();
    if (game && game->CourseID >= 0 && game->OwnSlot >= 0 && ridersExist()) {
        releaseOwnRagdollDrag();
    } else if (game && game->ScreenRes % 100 > 0 && start.cursorCount >= 0) {
        start.cursorCount = showCursor(false);
    }
    mouseDrag = false;
    // Back to the unset mark that `OnLeftButtonDown()` tests for, so the next drag measures from
    // its own click.
    mouseX = mouseY = -1;
    dragDX = dragDY = 0;
}

void CMovantrisForm::OnRightButtonUp() {
    const _GameStruct* game = MV2Game::GetGameData();
    if (game && game->CourseID >= 0 && !exhibitMode()) endRequested = true;
}

void CMovantrisForm::OnActivate(bool becameActive) {
    const auto& start = mv2::core::engineStart();
    // The end of a ride stops frames from the timer, but not before its first frame.
    const bool framesWanted = !endRequested || firstFrame;
    // In a ride, a window that loses activation gets a timer to keep frames coming, and the timer
    // is removed when activation returns. Interface mode uses neither.
    if (!start.uiMode && framesWanted) {
        if (becameActive)
            killTimer(start.renderWindow, mv2::core::kInactiveFrameTimerId);
        else
            setTimer(start.renderWindow, mv2::core::kInactiveFrameTimerId, mv2::core::kInactiveFrameTimerMs);
    }
    active = becameActive;
    if (start.uiMode && start.companionWindow) showWindow(start.companionWindow, becameActive ? SW_SHOW : SW_HIDE);
}

void CMovantrisForm::OnSize(int width, int height) {
    MV2Game* engine = MV2Game::GetInstance();
    const _GameStruct* game = MV2Game::GetGameData();
    EngineImplementation* device = EngineImplementation::GetInstance();
    auto& start = mv2::core::engineStart();
    // Raised for the whole resize and lowered on the last line. There is no early return in
    // between, and adding one would leave it set.
    noRenderResize = true;
    // Minimising a window reports a size of 0 by 0, which must not reach the camera or the device.
    if (engine && game && device && device->camera && width > 0 && height > 0) {
        if (game->ScreenRes % 100 > 0) {
            if (start.uiMode) {
                // Interface mode is switched off just for this one render and restored straight
                // after it, whether or not `PrepRender()` succeeds.
                start.uiMode = false;
                if (PrepRender()) FinalizeRender(0, nullptr);
                start.uiMode = true;
            } else {
                device->camera->ResizeRwCamera(nullptr, -1, -1);
            }
        } else {
            // With a frame timer the first argument grows with the height in whole numbers: 768
            // gives 1536 / 15 = 102, plus 5 makes 107.
            if (engine->FrameTimer)
                device->ResizeToWindow(2 * height / 15 + 5, 100);
            else
                device->ResizeToWindow(-1, -1);
            engine->ResizeWindow();
        }
    }
    noRenderResize = false;
}

void CMovantrisForm::OnSizing(Rect* rect) {
    const MV2Game* engine = MV2Game::GetInstance();
    noRenderSizing = true;
    if (engine && engine->FrameTimer && rect) {
        // Windows runs its own message loop while a border is dragged, so a frame is made by hand
        // here to keep the ride moving. `noRenderSizing` is raised beforehand so that it is set
        // during that frame.
        DoFrame(static_cast<int>(mv2::core::kRideFrameTimerId));
        // Only the size is applied: the flags make the call ignore the zero position and the
        // window order argument.
        setWindowPos(mv2::core::engineStart().renderWindow, HWND_NOTOPMOST, 0, 0, rect->width(), rect->height(),
                     SWP_NOMOVE | SWP_NOZORDER);
    }
    noRenderSizing = false;
}
