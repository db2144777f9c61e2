#include "engine/core/form/engine_mp_services.h"
#include "engine/core/form/tests/form_fixture.h"
#include "engine/mp/mp_exports.h"
#include "online/core/endpoints.h"

#include <cstring>

namespace mv2::core::testing {
namespace {

using EngineMPServicesTest = FormTest;

TEST_F(EngineMPServicesTest, TheManagersChangesReachTheRecordsAndTheEnginesOwnStay) {
    EngineMPServices& services = EngineMPServices::Instance();
    game->GlobalData->GSHostPort = 27520;
    game->GlobalData->GSPlayerName = "Ann";
    mv2::mp::MPGlobalSettings& global = services.Global();
    EXPECT_EQ(global.GSHostPort, 27520);
    EXPECT_EQ(global.GSPlayerName, "Ann");

    global.GSHostPort = 31000;               // the manager opened another port
    global.LANServerMode = true;             // a value of the manager's own
    game->GlobalData->GSPlayerName = "Bea";  // the engine renamed the rider meanwhile
    services.Sync();
    EXPECT_EQ(game->GlobalData->GSHostPort, 31000);
    EXPECT_EQ(game->GlobalData->GSPlayerName, "Bea") << "a field the manager left alone keeps the engine's value";
    EXPECT_EQ(services.Global().GSPlayerName, "Bea");
    EXPECT_TRUE(services.Global().LANServerMode) << "the manager's own values stay with it";

    game->TurnValue = -40;
    mv2::mp::MPGameSettings& ride = services.Game();
    EXPECT_EQ(ride.steering, -40);
    ride.followedBike = 3;
    ride.ownMultiplayerSlot = 2;
    EXPECT_EQ(services.Game().bikeCount, game->GameData->NumBikes) << "a second request writes the first back";
    EXPECT_EQ(game->GameData->FollowedRider, 3);
    EXPECT_EQ(game->GameData->OwnSlot, 2);

    game->CourseData->Laps = 4;
    EXPECT_EQ(services.Course().laps, 4);
    game->CourseNameTable[0][5] = "Harbour Sprint";
    EXPECT_TRUE(services.ReadCourseDisplayName(0, 5));
    EXPECT_EQ(game->CourseData->DisplayName, "Harbour Sprint");
    EXPECT_FALSE(services.ReadCourseDisplayName(0, 6)) << "no such course";
    EXPECT_FALSE(services.ReadCourseDisplayName(7, 0));
}

// A hosted race reports to the online service: here to a loopback port where
// nothing listens.
void ReportToNoMaster() {
    mv2::online::OnlineEndpoints e = mv2::online::OnlineDefaultEndpoints();
    e.masterHost = "127.0.0.1";
    e.masterPort = 9;
    mv2::online::OnlineSetEndpoints(e);
}

TEST_F(EngineMPServicesTest, TheExportsHostARaceOnTheEnginesRecords) {
    ReportToNoMaster();
    mv2::mp::MPEndpoints endpoints;
    endpoints.bindAddress = "127.0.0.1";
    endpoints.anyClientPort = true;
    mv2::mp::SetMultiplayerContext(&EngineMPServices::Instance(), &clock, endpoints);
    game->GlobalData->GSHostPort = 0;  // any free port
    game->WriteRegistryGlobalData(true);

    ASSERT_TRUE(MV2EngineMPStartHost(true, false, nullptr, 0, 0));
    ASSERT_NE(mv2::mp::MV2MPManager::Instance(), nullptr);
    SyncMultiplayerRecords();
    EXPECT_GT(game->GlobalData->GSHostPort, 0) << "the port the host opened is the engine's setting now";
    EXPECT_TRUE(MV2EngineMPEnd());
    EXPECT_EQ(mv2::mp::MV2MPManager::Instance(), nullptr);
    mv2::mp::SetMultiplayerContext(&EngineMPServices::Instance(), &engineClock());
    mv2::online::OnlineResetEndpoints();
}

TEST_F(EngineMPServicesTest, TheEngineObjectKnowsTheHostPeerAndHandsQueriesToTheReporting) {
    uint8_t address[6] = {};
    const char query[] = {'\xFE', '\xFD', '\x09', 1, 2, 3, 4};
    EXPECT_FALSE(game->IsServer(address)) << "no session";
    EXPECT_FALSE(game->ServerProcessGameSpyMessages(0x0100007F, 4000, query, sizeof query, nullptr));

    ReportToNoMaster();
    mv2::mp::MPEndpoints endpoints;
    endpoints.bindAddress = "127.0.0.1";
    mv2::mp::SetMultiplayerContext(&EngineMPServices::Instance(), &clock, endpoints);
    game->GlobalData->GSHostPort = 0;
    game->WriteRegistryGlobalData(true);
    ASSERT_TRUE(MV2EngineMPStartHost(true, false, nullptr, 0, 0));
    SyncMultiplayerRecords();
    const mv2::net::SystemAddress own = mv2::mp::MV2MPManager::Instance()->HostPeer()->GetOwnAddress();
    std::memcpy(address, &own.binaryAddress, 4);
    std::memcpy(address + 4, &own.port, 2);
    EXPECT_TRUE(game->IsServer(address));
    const uint16_t otherPort = static_cast<uint16_t>(own.port + 1);
    std::memcpy(address + 4, &otherPort, 2);
    EXPECT_FALSE(game->IsServer(address)) << "the same IPv4 address with another port";

    EXPECT_FALSE(game->ServerProcessGameSpyMessages(0x0100007F, 4000, query, 0, nullptr));
    EXPECT_FALSE(game->ServerProcessGameSpyMessages(0x0100007F, 4000, query, 1, nullptr));
    const char other[] = {'\xFE', '\xFE', 0};
    EXPECT_FALSE(game->ServerProcessGameSpyMessages(0x0100007F, 4000, other, sizeof other, nullptr));
    EXPECT_TRUE(game->ServerProcessGameSpyMessages(0x0100007F, 4000, query, sizeof query, nullptr));

    EXPECT_TRUE(MV2EngineMPEnd());
    EXPECT_FALSE(game->IsServer(address));
    mv2::mp::SetMultiplayerContext(&EngineMPServices::Instance(), &engineClock());
    mv2::online::OnlineResetEndpoints();
}

}  // namespace
}  // namespace mv2::core::testing
