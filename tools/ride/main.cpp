// mv2ride: rides a course through the engine library, as a host program does: it
// stores the ride's settings through the engine object, starts the ride on a window
// of its own (or headless), drives the machine (the speed keys, or a
// reference-protocol bike simulated on a pseudo-terminal), takes
// screenshots, ends the ride after the minutes asked for and prints what was ridden.

#include "Ergolink/Ergolink.h"
#include "engine/core/app/MV2_Engine.h"
#include "engine/core/mv2_game.h"
#include "engine/riders/ei_bike.h"
#include "platform/window/messages.h"
#include "platform/window/virtual_keys.h"
#include "platform/window/window_api.h"
#include "platform/window/window_system.h"
#include "tools/ride/ride_options.h"
#include "tools/ride/simulated_bike.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace mv2::window;
using mv2::ride::Machine;
using mv2::ride::RideOptions;

// The timer number links main, which sets the timer on the driver window and kills it, with
// driverProc, which answers that number and no other.
constexpr uintptr_t kDriverTimerId = 1;
constexpr uint32_t kDriverTickMs = 50;
constexpr float kKeyboardStepMph = 5;  // one Page Up
// The reference-protocol machines by sport (bike, run, row, pedal car); 0 none.
constexpr int kReferenceCodes[4] = {40, 119, 0, 0};
// This port number goes into the equipment settings, while main puts the simulated bike's device
// path into MV2_COMPORT_1. The number and the variable's suffix have to agree.
constexpr int kPort = 1;
constexpr float kFeetPerMile = 5280;

// What the driver keeps between its ticks.
struct Ride {
    RideOptions options;
    HWND renderWindow = nullptr;
    std::unique_ptr<mv2::ride::SimulatedBike> bike;
    std::chrono::steady_clock::time_point started{};
    // Set by the first tick that finds the engine's frame timer. Still false after the game loop,
    // it tells main that the ride did not start.
    bool riding = false;
    int keyPresses = 0;
    int screenshots = 0;
    double nextScreenshot = 0;
    // `ending` is set on the tick that asks for the last screenshot, `ended` one tick later when
    // Escape is posted.
    bool ending = false, ended = false;
    float distanceFeet = 0, seconds = 0;
};
// Global because the timer ticks reach driverProc with nothing but a window and message values.
// main must fill in the options, and the bike for a reference ride, before it sets the timer.
Ride g_ride;

// Wall-clock time since the first riding tick. It decides when screenshots and the end are due,
// whereas the printed result uses the engine's own race time.
double rideSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - g_ride.started).count();
}

// Copies the figures out while the ride runs, because printResult needs them after the game loop
// has ended. When the engine has no data the earlier figures stay. The last copy is made on the
// tick that sets `ending`.
void takeMeasure() {
    MV2Game* engine = MV2Game::GetInstance();
    const _GameStruct* game = MV2Game::GetGameData();
    if (!engine || !game || !engine->FrameTimer) return;
    g_ride.seconds = engine->FrameTimer->raceTime;
    if (const EIBike* own = game->OwnSlot >= 0 ? MV2Game::GetBike(game->OwnSlot) : nullptr)
        g_ride.distanceFeet = own->rideDistance;
}

// Only raises a flag for the engine to act on later. The counter counts requests, not files, and
// printResult uses it just to see whether there were any.
void requestScreenshot() {
    if (_GameStruct* game = MV2Game::GetGameData()) {
        game->ScreenshotRequest = true;
        ++g_ride.screenshots;
    }
}

void driveMachine() {
    const RideOptions& o = g_ride.options;
    switch (o.machine) {
        case Machine::Keyboard:
            // In a window the rider's own keys set the speed; headless, this program holds them.
            if (o.headless && g_ride.keyPresses * kKeyboardStepMph < o.speedMph) {
                // One press a tick until the presses, counted at 5 mph each, reach the speed asked
                // for: 20 mph takes 4 presses, 22 mph takes 5 and so aims at 25. A speed of 0
                // sends none.
                postMessage(g_ride.renderWindow, WM_KEYDOWN, VK_PRIOR, 1);
                ++g_ride.keyPresses;
            }
            break;
        // main creates the bike before the timer starts whenever this machine is chosen, so the
        // pointer is set here.
        case Machine::Reference: g_ride.bike->setSpeed(o.speedMph); break;
    }
}

// Every 50 ms while the ride runs: the machine, the screenshots and the end.
void driverTick() {
    MV2Game* engine = MV2Game::GetInstance();
    // Ticks that come before the engine has its frame timer do nothing, so loading is not counted
    // as riding. After `ended` the Escape key is not posted again.
    if (!engine || !engine->FrameTimer || g_ride.ended) return;
    if (!g_ride.riding) {
        g_ride.riding = true;
        g_ride.started = std::chrono::steady_clock::now();
        // The first screenshot falls due one full interval into the ride, not at its start.
        g_ride.nextScreenshot = g_ride.options.screenshotEverySeconds;
    }
    driveMachine();
    const double t = rideSeconds();
    // Tested before the end check below, so the end takes two ticks and the engine has about 50 ms
    // to serve the last screenshot request before Escape arrives. The LPARAM is that of a key
    // release: repeat count 1, with bits 30 and 31 set.
    if (g_ride.ending) {
        // The last screenshot was taken with the frame before; the ride ends now.
        postMessage(g_ride.renderWindow, WM_KEYUP, VK_ESCAPE, static_cast<LPARAM>(0xC0000001u));
        g_ride.ended = true;
        return;
    }
    takeMeasure();
    const int every = g_ride.options.screenshotEverySeconds;
    if (every > 0 && t >= g_ride.nextScreenshot) {
        requestScreenshot();
        // Adding to the due time, not to the present time, keeps the schedule even: with an
        // interval of 10, a shot taken at 10.04 s is still followed by one due at 20.
        g_ride.nextScreenshot += every;
    }
    if (t >= g_ride.options.minutes * 60) {
        if (every > 0) requestScreenshot();
        g_ride.ending = true;
    }
}

LRESULT driverProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && wParam == kDriverTimerId) {
        driverTick();
        return 0;
    }
    return defWindowProc(hwnd, message, wParam, lParam);
}

// The index of a machine in the sport's device list, or -1.
int deviceIndex(int sport, int code) {
    // The settings hold a machine's position in the list, not its code, hence this search. The
    // first match wins.
    for (int i = 0; i < 512; ++i)
        if (GetEquipmentID(sport, i) == code) return i;
    return -1;
}

// Reads all four groups of settings, changes the ones this ride decides and writes them back, so
// the other values read are kept. It must run before MV2EngineStart. On a false return nothing has
// been written.
bool storeSettings(const RideOptions& o) {
    MV2Game* engine = MV2Game::Instance();
    if (!engine) return false;
    engine->ReadRegistryGlobalData(-1);
    engine->ReadRegistryPersonalData(1);
    engine->ReadRegistryGameData();
    engine->ReadRegistryEquipmentData();
    _GameStruct& game = *engine->GameData;
    game.Sport = o.sport;
    // Courses count from 1 on the command line and from 0 in the engine: course 1 is CourseID 0.
    game.CourseID = o.course - 1;
    game.OwnSlot = 0;
    game.PreviewMode = false;
    game.ScreenRes = 0;  // the first adapter, in a window
    if (o.headless) game.Sound = 0;
    constexpr int kConstantGrade = 3;
    // This tests whether a grade was given, not its value, so `--grade 0` rides a constant flat
    // grade. Without the option, a constant grade left in the settings by an earlier ride is
    // switched off, or it would still replace the course's own.
    if (o.grade) {
        game.GradeType = kConstantGrade;
        game.ConstantGrade = *o.grade;
    } else if (game.GradeType == kConstantGrade) {
        game.GradeType = 0;
    }
    _EquipmentStruct& equipment = *engine->EquipData;
    int index = 0;  // the keyboard
    if (o.machine == Machine::Reference)
        index = kReferenceCodes[o.sport] ? deviceIndex(o.sport, kReferenceCodes[o.sport]) : -1;
    // Rowing and the pedal car have code 0, so a reference machine ends here for them without a
    // search. The check stands before the writes to leave the stored settings as they were.
    if (index < 0) {
        std::fprintf(stderr, "mv2ride: the equipment library has no such machine for this sport\n");
        return false;
    }
    equipment.EquipID = index;
    equipment.ComPort = kPort;
    engine->WriteRegistryGlobalData(true);
    engine->WriteRegistryPersonalData(true);
    engine->WriteRegistryGameData(true);
    engine->WriteRegistryEquipmentData(true);
    return true;
}

HWND makeWindow(const char* className, WNDPROC proc, const char* title, int width, int height) {
    registerClass({className, proc, 0});
    CreateWindowParams params;
    params.className = className;
    params.title = title;
    params.style = WS_OVERLAPPEDWINDOW;
    params.width = width;
    params.height = height;
    return createWindow(params);
}

// Works from the last takeMeasure: 1760 ft in 60 s is 0.33 mi in 1/60 h, an average of 20.0 mph.
// With no race time the average is given as 0 instead of dividing by zero.
void printResult() {
    const double miles = g_ride.distanceFeet / kFeetPerMile;
    const double hours = g_ride.seconds / 3600.0;
    const double average = hours > 0 ? miles / hours : 0;
    std::printf("ride: %.1f ft (%.2f mi) in %.1f s, average %.1f mph\n", g_ride.distanceFeet, miles, g_ride.seconds,
                average);
    if (g_ride.bike) {
        const std::vector<int> grades = g_ride.bike->grades();
        std::printf("reference bike: %zu grade frames", grades.size());
        // Grades are kept in tenths of a percent, so 25 prints as 2.5. back() needs the check for
        // an empty list.
        if (!grades.empty()) std::printf(", the last %.1f %%", grades.back() / 10.0);
        std::printf("\n");
    }
    if (const _GameStruct* game = MV2Game::GetGameData(); game && g_ride.screenshots > 0)
        std::printf("screenshots: %s%s-NNN.bmp\n", game->CourseFolder.c_str(), game->CourseFileName.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    const auto options = mv2::ride::ParseRideOptions(argc, argv, error);
    if (!options) {
        // Help that was asked for goes to the standard output with status 0; a wrong command line
        // goes to the error stream with status 2.
        const bool help = error == "help";
        if (!help) std::fprintf(stderr, "mv2ride: %s\n", error.c_str());
        std::fputs(mv2::ride::RideUsage(), help ? stdout : stderr);
        return help ? 0 : 2;
    }
    g_ride.options = *options;
    std::error_code ec;
    // Made absolute before the working folder changes, since a relative path would afterwards
    // point somewhere else.
    const std::filesystem::path data = std::filesystem::absolute(options->dataFolder, ec);
    if (!ec) std::filesystem::current_path(data, ec);
    if (ec) {
        std::fprintf(stderr, "mv2ride: cannot enter %s\n", options->dataFolder.c_str());
        return 1;
    }
    // The final 0 keeps an MV2_DATA_DIR that the caller has already set.
    setenv("MV2_DATA_DIR", data.c_str(), 0);

    if (options->machine == Machine::Reference) {
        g_ride.bike = std::make_unique<mv2::ride::SimulatedBike>();
        if (!g_ride.bike->ok()) {
            std::fprintf(stderr, "mv2ride: no pseudo-terminal for the simulated bike\n");
            return 1;
        }
        // The final 1 replaces any earlier value, so the port leads to this run's bike. It is set
        // before the engine starts.
        setenv("MV2_COMPORT_1", g_ride.bike->devicePath().c_str(), 1);
    }

    WindowSystem windows(options->headless ? WindowSystem::Mode::Headless : WindowSystem::Mode::Auto);
    if (!storeSettings(*options)) return 1;
    g_ride.renderWindow = makeWindow("MV2RideHost", defWindowProc, "Movantris 2 ride", 1024, 768);
    showWindow(g_ride.renderWindow, SW_SHOW);
    const HWND driver = makeWindow("MV2RideDriver", driverProc, "ride driver", 1, 1);
    // The timer may run before the engine does, because driverTick ignores ticks until the frame
    // timer exists.
    setTimer(driver, kDriverTimerId, kDriverTickMs);

    MV2EngineStart(g_ride.renderWindow, nullptr, nullptr, options->sport);
    while (MV2EngineDoGameLoop()) {}
    killTimer(driver, kDriverTimerId);
    if (!g_ride.riding) {
        std::fprintf(stderr, "mv2ride: the ride did not start (see Trelvan/*/debug.txt in %s)\n", data.c_str());
        MV2EngineEndUI(true);
        return 1;
    }
    // Comes before MV2EngineEndUI because it still reads the engine's game data for the screenshot
    // path.
    printResult();
    MV2EngineEndUI(true);
    destroyWindow(driver);
    return 0;
}
