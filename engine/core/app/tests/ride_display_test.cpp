// What the heads-up display shows of a ride through the engine's start and frames,
// on the fake clock and the recording equipment library: the view of the ride the
// engine fills for the display each frame, and the pictures the camera writes.

#include "engine/core/app/tests/ride_display_fixture.h"
#include "engine/core/course_triggers.h"
#include "engine/core/form/engine_mp_services.h"
#include "engine/mp/mp_exports.h"
#include "engine/mp/tests/fake_mp_engine.h"
#include "engine/riders/ei_bike.h"
#include "online/core/endpoints.h"
#include "tools/coursegen/course_scripts.h"
#include "tools/coursegen/course_traffic.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace mv2::core::testing {
namespace {

using mv2::testing::recordingEquipment;

// The sample course with its scripts' two gates 120 ft apart: the first goal is
// typed out in the banner from the go, stays its 5 s and fades within 3 s more; the
// second gate's goal shows once the rider has gone through the first.
TEST_F(RideDisplayTest, TheGatesGoalsShowInTheTriggerBannerAndFadeAfterTheirTime) {
    ASSERT_TRUE(mv2::coursegen::writeCourseScripts(course.courseFolder, 2, 1, 1.5f));
    ASSERT_TRUE(mv2::coursegen::writeScriptProps(root.path(), course.courseFolder, 2, 120, 1));
    recordingEquipment().speed = 3;  // short of the first gate until the banner has faded
    ASSERT_EQ(MV2EngineStart(host, nullptr, nullptr, 0), 0);
    ASSERT_NE(engine()->TriggerManager, nullptr);
    form()->hudLayout = 0;  // the statistics at the top right, clear of the banner
    frames(4000, 250);      // the countdown
    ASSERT_TRUE(engine()->FrameTimer->running);

    // The first line of the banner's text box.
    const auto text = [&](const scene::Image& image) {
        EI2D& l = layer();
        return lightPixels(image, DisplayBox{50, l.bannerY + l.lineStep, l.bannerWidth - 100, l.lineStep});
    };
    frames(1500);
    const auto typed = screenshot();
    ASSERT_TRUE(typed);
    EXPECT_TRUE(hud().triggerManager);
    EXPECT_EQ(hud().goalText, "Ride through gate 1 of 2");
    EXPECT_EQ(hud().messageDuration, 5.0f);
    EXPECT_GT(engine()->TriggerManager->messageStart, 0) << "the display timed the message from the go";
    EXPECT_GT(text(*typed), 40) << "the goal is written in the banner";
    EXPECT_FALSE(hud().holdMessage);
    // The rest of what the frame carries of the ride: the rider the camera views, the
    // switches, the rider's clip, the course world's tree counts and camera.
    EXPECT_EQ(hud().riderView, 1);
    EXPECT_TRUE(hud().forwardCollisions);
    ASSERT_TRUE(hud().Rider(0));
    EXPECT_NE(hud().Rider(0)->animStateName.find("PEDALING"), std::string::npos) << hud().Rider(0)->animStateName;
    ASSERT_FALSE(hud().counters.empty()) << "the sample course's trees";
    EXPECT_FALSE(hud().counters[0].name.empty());
    EXPECT_GT(hud().counters[0].second, 0) << "trees loaded";
    EXPECT_LE(hud().counters[0].first, hud().counters[0].second) << "no more attached than loaded";
    const scene::V3d camera = hud().debugCameraPosition, rider = MV2Game::GetBike(0)->GetPosition();
    EXPECT_LT(std::hypot(camera.x - rider.x, camera.z - rider.z), 30.0f) << "the camera rides behind the rider";

    frames(7000, 250);  // 8.5 s after the go: past its 5 s and the 3 s of fading
    ASSERT_EQ(engine()->TriggerManager->currentTrigger, 0) << "still short of the first gate";
    const auto faded = screenshot();
    ASSERT_TRUE(faded);
    EXPECT_LT(text(*faded), text(*typed) / 10) << "the banner has faded";

    recordingEquipment().speed = 20;
    for (int frame = 0; frame < 100 && hud().goalText != "Ride through gate 2 of 2"; ++frame) frames(kFrameMs);
    ASSERT_EQ(hud().goalText, "Ride through gate 2 of 2") << "the first gate was passed";
    frames(2000);
    const auto second = screenshot();
    ASSERT_TRUE(second);
    EXPECT_GT(text(*second), 40) << "the next goal shows afresh";
}

// The machine's pause button holds the ride: the display asks for its Stop button or
// any other; another button lets the ride go on and the message goes.
TEST_F(RideDisplayTest, TheMachinesPauseShowsItsMessageUntilAnotherButton) {
    recordingEquipment().speed = 10;
    ASSERT_EQ(MV2EngineStart(host, nullptr, nullptr, 0), 0);
    frames(1000);
    const auto message = [&](const scene::Image& image) {
        EI2D& l = layer();
        return pixelsNear(
            image,
            DisplayBox{0, static_cast<float>(l.screenHeight) / 2, static_cast<float>(l.screenWidth), l.largeHeight},
            {0, 255, 0});
    };
    const auto riding = screenshot();
    ASSERT_TRUE(riding);
    EXPECT_FALSE(hud().machinePaused);

    recordingEquipment().buttons = {0x02};
    frames(1000);
    ASSERT_TRUE(engine()->GameData->Hold) << "the machine paused the ride";
    const auto paused = screenshot();
    ASSERT_TRUE(paused);
    EXPECT_TRUE(hud().machinePaused);
    EXPECT_GT(message(*paused), 100) << "the pause message shows";
    EXPECT_LT(message(*riding), message(*paused) / 10);

    recordingEquipment().buttons = {0x04};
    frames(1000);
    EXPECT_FALSE(engine()->GameData->Hold);
    const auto goingOn = screenshot();
    ASSERT_TRUE(goingOn);
    EXPECT_FALSE(hud().machinePaused);
    EXPECT_LT(message(*goingOn), message(*paused) / 10) << "the message went with the pause";
}

// A race the engine hosts, with a second rider on a station of its own: a
// multiplayer manager over loopback that joins, sends a few live states and falls
// silent. The rider list shows the rider's row while its states come; once the
// newest is more than a second old the row blinks, shown about four fifths of the
// time, and the frame carries the machine the rider's player entry reports.
class LateNetworkRider : public RideDisplayTest {
protected:
    LateNetworkRider() {
        online::OnlineEndpoints e = online::OnlineDefaultEndpoints();
        e.masterHost = "127.0.0.1";
        e.masterPort = 9;  // nothing listens: the host's race reports go nowhere
        online::OnlineSetEndpoints(e);
        endpoints.bindAddress = "127.0.0.1";
        endpoints.anyClientPort = true;
        endpoints.broadcastAddress = "127.0.0.1";
        mv2::mp::SetMultiplayerContext(&EngineMPServices::Instance(), &engineClock(), endpoints);
        storeSettings([](MV2Game& g) {
            g.GlobalData->GSHostPort = 0;  // any free port
            g.GlobalData->GSPlayerName = "Ann";
            g.GlobalData->GSPassword = "pedal";
            g.GlobalData->GSMaxPlayers = 8;
            g.PersonalData->NumInLeaderBoard = 0;
        });
        mv2::testing::recordingEquipment().deviceShortNames = {{3, "Spinner"}};
        remoteEngine.global.GSPlayerName = "Bea";
        remoteEngine.global.GSPassword = "pedal";
        remoteEngine.global.GSHostIP = "127.0.0.1";
        remoteEngine.global.GSEquipID = 3;
        remoteEngine.characters[0] = {"Bea", 1, 2};
    }
    ~LateNetworkRider() override {
        remote.reset();
        MV2EngineMPEnd();
        mv2::mp::SetMultiplayerContext(&EngineMPServices::Instance(), &engineClock());
        online::OnlineResetEndpoints();
    }
    // Both managers' passes until the condition holds (bounded in real time: the
    // peers deliver on threads of their own).
    bool pumpUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            if (mv2::mp::MV2MPManager* hosted = mv2::mp::MV2MPManager::Instance()) hosted->ProcessPackets();
            SyncMultiplayerRecords();
            if (remote) remote->ProcessPackets();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // Whether the row of the list's second line (rider slot 1) shows in a picture.
    bool secondRowShown(const scene::Image& image) {
        EI2D& l = layer();
        const float y = static_cast<float>(l.screenHeight - l.profileHeight) - 2 * l.largeHeight;
        return pixelsNear(image, DisplayBox{0, y, static_cast<float>(l.screenWidth), l.largeHeight + 2},
                          l.RiderColour(1)) > 20;
    }

    mv2::mp::MPEndpoints endpoints;
    mv2::mp::testing::FakeMPEngine remoteEngine;
    std::unique_ptr<mv2::mp::MV2MPManager> remote;
};

TEST_F(LateNetworkRider, ItsRowBlinksOnceItsStatesStopAndTheFrameNamesItsMachine) {
    ASSERT_TRUE(MV2EngineMPStartHost(true, true, nullptr, 0, 0));
    SyncMultiplayerRecords();
    mv2::mp::MV2MPManager& hosted = *mv2::mp::MV2MPManager::Instance();
    ASSERT_TRUE(pumpUntil([&] { return hosted.MySlot() == 0; })) << "the host's own rider took slot 0";
    remoteEngine.global.GSHostPort = engine()->GlobalData->GSHostPort;
    remote = std::make_unique<mv2::mp::MV2MPManager>(remoteEngine, engineClock(), endpoints);
    ASSERT_TRUE(remote->Start(false, true, "", 0, 0, false));
    ASSERT_TRUE(pumpUntil([&] { return remote->MySlot() == 1 && hosted.Records()[1].address != 0; }));

    ASSERT_EQ(MV2EngineStart(host, nullptr, nullptr, 0), 0);
    ASSERT_EQ(engine()->GameData->NumBikes, 2);
    EIBike* network = MV2Game::GetBike(1);
    ASSERT_TRUE(network && network->controlMode == BikeControlMode::Network);
    remoteEngine.PutOwnRider(1);
    remote->SendReady(0);
    for (int state = 1; state <= 5; ++state) {
        // The station sends on its own schedule as its clock goes on.
        remoteEngine.bikes[1].lapDistance = static_cast<float>(state);
        ASSERT_TRUE(pumpUntil([&] {
            clock.advanceMs(10);
            remote->SendOwnLiveState();
            return hosted.Records()[1].lapDistance == static_cast<float>(state);
        })) << "live state "
            << state;
        const auto fresh = screenshot();
        ASSERT_TRUE(fresh);
        ASSERT_TRUE(hud().Rider(1));
        EXPECT_FALSE(hud().Rider(1)->late);
        EXPECT_TRUE(secondRowShown(*fresh)) << "state " << state << ": the row shows while states come";
    }
    const EIHudRider& rider = *hud().Rider(1);
    EXPECT_EQ(rider.name, "Bea");
    EXPECT_EQ(rider.deviceShortName, "Spinner") << "the machine of the rider's player entry";
    EXPECT_EQ(rider.sessionDistance, 0);
    EXPECT_EQ(rider.latency, int64_t{hosted.Records()[1].ping}) << "the link's latency as the host measures it";
    // Every station of a loopback race is on the host's machine.
    EXPECT_TRUE(rider.hostMachine);

    frames(1100);  // silence
    ASSERT_TRUE(hud().Rider(1) && hud().Rider(1)->late);
    int shown = 0, hidden = 0;
    for (int frame = 0; frame < 24; ++frame) {
        const auto picture = screenshot(50);
        ASSERT_TRUE(picture);
        ++(secondRowShown(*picture) ? shown : hidden);
    }
    EXPECT_GT(hidden, 3) << "the row blinks";
    EXPECT_NEAR(static_cast<double>(shown) / (shown + hidden), 0.75, 0.1) << "shown 400 ms, hidden 100 ms and more";
}

}  // namespace
}  // namespace mv2::core::testing
