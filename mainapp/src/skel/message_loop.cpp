// The message loop of the menu and the ride modes.
#include "mainapp/src/main_program.h"

#include "platform/window/window_api.h"

#include <atomic>
#include <csignal>

namespace mv2::mainapp {

using namespace mv2::window;

namespace {
// A server-only program has no frames to run: it waits this long for a message.
constexpr uint32_t kServerOnlyWaitMs = 10;
// A ride waits for its next message, the frame timer's at the latest.
constexpr uint32_t kRideWaitMs = 100;
std::atomic<bool> quitSignalled{false};
void onQuitSignal(int) { quitSignalled = true; }
}  // namespace

void MainProgram::QuitOnSignals() {
    std::signal(SIGTERM, onQuitSignal);
    std::signal(SIGINT, onQuitSignal);
}

int MainProgram::RunMessageLoop() {
    int exitCode = 0;
    while (!skeleton_.quit) {
        // A signal to end is a quit message, as closing the window is.
        if (quitSignalled.exchange(false)) postQuitMessage(0);
        Msg msg;
        if (state_.RideActive) {
            if (!peekMessage(msg, nullptr, 0, 0, PM_REMOVE)) {
                waitMessage(kRideWaitMs);
                continue;
            }
            if (msg.message == kRideEndedMessage) {
                killTimer(skeleton_.window, kRideTimerId);
                state_.MenusActive = false;
                state_.RideActive = false;
                ReturnFromRide();
                setWindowProc(skeleton_.window, RwMainWndProc);
                MarkReturnFromRide();
                skeleton_.quit = false;
                continue;
            }
            if (msg.message == WM_QUIT) {
                // The program ends during a ride: the ride ends first and hands the
                // window back, so the menus' end finds the engine in menu mode.
                killTimer(skeleton_.window, kRideTimerId);
                state_.RideActive = false;
                ReturnFromRide();
                setWindowProc(skeleton_.window, RwMainWndProc);
                exitCode = static_cast<int>(msg.wParam);
                break;
            }
            translateMessage(msg);
            dispatchMessage(msg);
            continue;
        }
        if (peekMessage(msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                killTimer(nullptr, kMenuTimerId);
                exitCode = static_cast<int>(msg.wParam);
                break;
            }
            translateMessage(msg);
            dispatchMessage(msg);
            continue;
        }
        if (skeleton_.windowReady)
            RsEventHandler(rsIDLE, nullptr);
        else
            waitMessage(kServerOnlyWaitMs);
    }
    if (!commandLine().serverOnly()) {
        skeleton_.windowReady = false;
        RsEventHandler(rsRWTERMINATE, nullptr);
        if (skeleton_.window) {
            setWindowProc(skeleton_.window, defWindowProc);
            destroyWindow(skeleton_.window);
            skeleton_.window = nullptr;
        }
        RsEventHandler(rsTERMINATE, nullptr);
    }
    return exitCode;
}

}  // namespace mv2::mainapp
