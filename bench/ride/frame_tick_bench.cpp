// One ride frame of the sample course with 32 riders (computer riders by power, by
// speed and with the user, and pacers replaying a recorded ride), without drawing:
// the frame tick's machine reads, ride flow, rider updates, physics and places. The
// reference is the bare part of it, the 32 riders' own updates of the same frame.
// Frames are 16 ms of the engine's clock apart, whatever the machine's speed.
#include "bench/side_by_side.h"
#include "engine/core/course_description.h"
#include "engine/core/engine_clock.h"
#include "engine/core/engine_start_state.h"
#include "engine/core/form/movantris_form.h"
#include "engine/core/mv2_game.h"
#include "engine/core/ride_history.h"
#include "engine/riders/ei_bike.h"
#include "engine/world/engine_implementation.h"
#include "testing/fake_clock.h"
#include "tools/coursegen/course_generator.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace {
namespace fs = std::filesystem;

constexpr int kRiders = 32;
constexpr uint64_t kFrameMs = 16;  // a 60 Hz frame: the physics steps the same time every frame

// A recorded ride of a minute at 18 mph along the course's start, for the pacers.
void writePacerRide(const fs::path& dataFolder) {
    EIHistory history;
    mv2::scene::Matrix at;
    for (int i = 0; i <= 240; ++i) {
        at.pos.z = static_cast<float>(i) * 0.25f * 26.4f;
        history.AddSample(at, 0, 18.0f, static_cast<float>(i) * 0.25f, 120, 90, 200, 0, 1000);
    }
    fs::create_directories(dataFolder / "Pacers");
    history.Save((dataFolder / "Pacers" / "ride.m2p").string(), 1584, 60, 0);
}

class SampleRide {
public:
    SampleRide() {
        char pattern[] = "/tmp/mv2-tick-bench-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("no temporary folder");
        root_ = pattern;
        setenv("MV2_DATA_DIR", root_.c_str(), 1);
        previousFolder_ = fs::current_path();
        if (mv2::coursegen::generateCourse({root_, 1, "Demo Loop", 0}).courseId.empty())
            throw std::runtime_error("the sample course was not written");
        fs::current_path(root_);
        writePacerRide(root_);

        engine_.ReadRegistryGlobalData(-1);
        engine_.ReadRegistryPersonalData(1);
        engine_.ReadRegistryGameData();
        engine_.ReadRegistryEquipmentData();
        engine_.CharacterData = std::make_unique<CharacterBlock>();
        engine_.CourseData = std::make_unique<_CourseDataStruct>();
        _GameStruct& game = *engine_.GameData;
        game.Sport = 0;
        game.CourseID = 0;
        game.OwnSlot = 0;
        engine_.GlobalData->LockFrameRate = 0;
        for (int i = 1; i < kRiders; ++i) {
            _CharacterDataStruct& r = (*engine_.CharacterData)[static_cast<std::size_t>(i)];
            r.Pacer = true;
            r.Name = "Rider";
            if (i % 4 == 0)
                r.Power = 150 + i;  // by power
            else if (i % 4 == 1)
                r.Speed = 150 + i;  // 15 mph and more
            else if (i % 4 == 2)
                r.Speed = 999;  // with the user
            else
                r.File = ".\\Pacers\\ride.m2p";  // a recorded ride
        }

        EngineImplementation* device = MV2Game::GetEI();
        if (!device->EnumDisplayAdaptersAndResolutions(false, true)) throw std::runtime_error("no adapter");
        const auto* modes = device->GetVideoResolutions(0);
        if (!modes || modes->empty() || !device->InitializeAndStart(0, modes->front().c_str(), true))
            throw std::runtime_error("the device did not start");
        if (!ReadCourseDescription(engine_.CourseData.get(), &game, 0, 0))
            throw std::runtime_error("no course description");
        engine_.SetCourseDataAndLoadFiles();
        if (!engine_.Terrain || game.NumBikes != kRiders) throw std::runtime_error("the riders were not made");

        mv2::core::setEngineClock(&clock_);
        engine_.EquipmentStatus = 1;  // the keyboard: no machine to read
        mv2::core::engineStart().keyboardSpeed = true;
        engine_.FrameTimer = std::make_unique<FrameTimer>(false, clock_);
        engine_.FrameTimer->Restart();
        engine_.FrameTimer->Start();
        form_ = std::make_unique<CMovantrisForm>();
        form_->rideTimerArmed = true;
        form_->countdownAllowed = form_->countdownStarted = true;
        form_->noRenderResize = true;  // the frame without its drawing
        form_->speedInput = 20;
    }
    ~SampleRide() {
        form_.reset();
        engine_.Shutdown(false);
        mv2::core::setEngineClock(nullptr);
        fs::current_path(previousFolder_);
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // One frame; the frame tick itself moves the frame timer on.
    void tick() {
        clock_.advanceMs(kFrameMs);
        form_->DoFrame(101);
    }
    // The riders' own part of a frame: each rider's update.
    void riderUpdates() {
        const FrameTimer* timer = engine_.FrameTimer.get();
        EIBike* own = MV2Game::GetBike(0);
        for (int i = 0; i < kRiders; ++i)
            if (EIBike* bike = MV2Game::GetBike(i)) bike->Update(timer, 20, 0, 1, false, own->courseDistance, nullptr);
    }

private:
    fs::path root_, previousFolder_;
    mv2::testing::FakeClock clock_{100000};
    MV2Game engine_;
    std::unique_ptr<CMovantrisForm> form_;
};

void BM_FrameTick32Riders(benchmark::State& state) {
    static SampleRide ride;
    mv2::bench::runSideBySide(
        state, 10, [] { ride.tick(); }, [] { ride.riderUpdates(); });
}
BENCHMARK(BM_FrameTick32Riders)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
