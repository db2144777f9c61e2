/*
 * Checks the link between the engine's records and the multiplayer manager, both alone and with a
 * real host on the loopback address. Settings flow from the records to the manager's copies, and a
 * sync carries the manager's changes back. The hosting tests set the endpoints and the multiplayer
 * context, store the settings, start the host, and afterwards end it and restore the defaults.
 * That order matters because context and endpoints are shared by the whole process. Packets move
 * only when a test pumps the manager.
 */
#include "engine/core/form/engine_mp_services.h"
#include "engine/core/form/tests/form_fixture.h"
#include "engine/mp/mp_exports.h"
#include "online/core/endpoints.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace mv2::core::testing {
namespace {

using EngineMPServicesTest = FormTest;

// Both sides may change the same records between two syncs. Only fields the manager changed are
// written back: port 31000 reaches the engine, while the name Bea, set by the engine meanwhile, is
// not overwritten with the manager's older Ann.
TEST_F(EngineMPServicesTest, TheManagersChangesReachTheRecordsAndTheEnginesOwnStay) {
    EngineMPServices& services = EngineMPServices::Instance();
    game->GlobalData->GSHostPort = 27520;
    game->GlobalData->GSPlayerName = "Ann";
    game->GlobalData->LANServerMode = true;  // the program's command line asked for a LAN server
    mv2::mp::MPGlobalSettings& global = services.Global();
    EXPECT_EQ(global.GSHostPort, 27520);
    EXPECT_EQ(global.GSPlayerName, "Ann");
    EXPECT_TRUE(global.LANServerMode);

    global.GSHostPort = 31000;               // the manager opened another port
    // This value has no counterpart to be written to or refreshed from, so it must survive the
    // sync in the manager's own copy.
    global.LANServerCourseID = 4;            // a value of the manager's own
    game->GlobalData->GSPlayerName = "Bea";  // the engine renamed the rider meanwhile
    services.Sync();
    EXPECT_EQ(game->GlobalData->GSHostPort, 31000);
    EXPECT_EQ(game->GlobalData->GSPlayerName, "Bea") << "a field the manager left alone keeps the engine's value";
    EXPECT_EQ(services.Global().GSPlayerName, "Bea");
    EXPECT_EQ(services.Global().LANServerCourseID, 4) << "the manager's own values stay with it";

    game->TurnValue = -40;
    mv2::mp::MPGameSettings& ride = services.Game();
    EXPECT_EQ(ride.steering, -40);
    // Writing to the returned settings does not reach the engine at once. The next request for
    // them, or a sync, carries the values over.
    ride.followedBike = 3;
    ride.ownMultiplayerSlot = 2;
    EXPECT_EQ(services.Game().bikeCount, game->GameData->NumBikes) << "a second request writes the first back";
    EXPECT_EQ(game->GameData->FollowedRider, 3);
    EXPECT_EQ(game->GameData->OwnSlot, 2);

    game->CourseData->Laps = 4;
    EXPECT_EQ(services.Course().laps, 4);
    // The name is looked up by two indexes. An entry without a name and a first index of 7 both
    // give false.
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

// Goes through the exported functions as a host program would. The port starts at 0, and the
// number the host really opened must come back into the engine's record.
TEST_F(EngineMPServicesTest, TheExportsHostARaceOnTheEnginesRecords) {
    ReportToNoMaster();
    mv2::mp::MPEndpoints endpoints;
    endpoints.bindAddress = "127.0.0.1";
    endpoints.anyClientPort = true;
    mv2::mp::SetMultiplayerContext(&EngineMPServices::Instance(), &clock, endpoints);
    game->GlobalData->GSHostPort = 0;  // any free port
    // Each hosting test stores its settings with this call before it starts the host.
    game->WriteRegistryGlobalData(true);

    ASSERT_TRUE(MV2EngineMPStartHost(true, false, nullptr, 0, 0));
    ASSERT_NE(mv2::mp::MV2MPManager::Instance(), nullptr);
    // The opened port is known only to the manager until this sync writes it to the record.
    SyncMultiplayerRecords();
    EXPECT_GT(game->GlobalData->GSHostPort, 0) << "the port the host opened is the engine's setting now";
    EXPECT_TRUE(MV2EngineMPEnd());
    EXPECT_EQ(mv2::mp::MV2MPManager::Instance(), nullptr);
    // The fixture's clock lives no longer than the test, so the shared context goes back to the
    // engine's own clock.
    mv2::mp::SetMultiplayerContext(&EngineMPServices::Instance(), &engineClock());
    mv2::online::OnlineResetEndpoints();
}

// A host address is recognised only during a session and only when both IP and port match. Queries
// are refused without a session, when shorter than two bytes, or when they do not start with FE
// FD.
TEST_F(EngineMPServicesTest, TheEngineObjectKnowsTheHostPeerAndHandsQueriesToTheReporting) {
    // Six bytes: four for the IPv4 address and two for the port.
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
    // Address and port are copied as the peer stores them, with no byte swap, because IsServer
    // gets them in that form.
    std::memcpy(address, &own.binaryAddress, 4);
    std::memcpy(address + 4, &own.port, 2);
    EXPECT_TRUE(game->IsServer(address));
    // One port further on the same machine is another peer, so comparing the IP alone would
    // wrongly accept it.
    const uint16_t otherPort = static_cast<uint16_t>(own.port + 1);
    std::memcpy(address + 4, &otherPort, 2);
    EXPECT_FALSE(game->IsServer(address)) << "the same IPv4 address with another port";

    EXPECT_FALSE(game->ServerProcessGameSpyMessages(0x0100007F, 4000, query, 0, nullptr));
    // One byte is too short to hold the two leading bytes, so the length must be checked before
    // they are read.
    EXPECT_FALSE(game->ServerProcessGameSpyMessages(0x0100007F, 4000, query, 1, nullptr));
    const char other[] = {'\xFE', '\xFE', 0};
    EXPECT_FALSE(game->ServerProcessGameSpyMessages(0x0100007F, 4000, other, sizeof other, nullptr));
    EXPECT_TRUE(game->ServerProcessGameSpyMessages(0x0100007F, 4000, query, sizeof query, nullptr));

    EXPECT_TRUE(MV2EngineMPEnd());
    // The same address that matched above is refused once the session has ended.
    EXPECT_FALSE(game->IsServer(address));
    mv2::mp::SetMultiplayerContext(&EngineMPServices::Instance(), &engineClock());
    mv2::online::OnlineResetEndpoints();
}

// What the host program's voice callbacks were handed.
struct VoiceCalls {
    std::vector<std::pair<int, std::vector<uint8_t>>> packets;
    std::vector<std::vector<uint8_t>> lists;
    std::vector<std::pair<unsigned, std::string>> created;
    std::vector<unsigned> deleted;
};
// The callbacks are plain functions with no context argument, so what they record has to be
// reachable from anywhere. The record outlives a test and must be emptied at the start of one.
VoiceCalls& calls() {
    static VoiceCalls c;
    return c;
}
// The bytes are copied, so the record does not depend on the buffer after the callback returns.
void OnVoicePacket(int slot, unsigned char* data, unsigned int length) {
    calls().packets.push_back({slot, std::vector<uint8_t>(data, data + length)});
}
void OnPlayerList(unsigned char* data, unsigned int length) {
    calls().lists.push_back(std::vector<uint8_t>(data, data + length));
}
// A null name is recorded as empty text, because a std::string must not be built from null. The
// third argument is not recorded.
void OnCreatePlayer(unsigned int slot, char* name, char*) { calls().created.push_back({slot, name ? name : ""}); }
void OnDeletePlayer(unsigned int slot) { calls().deleted.push_back(slot); }

// A host whose user rides: its voice reaches the session through the engine object
// and comes back through the callbacks, unchanged.
TEST_F(EngineMPServicesTest, TheHostProgramsVoiceTravelsInTheSessionAndComesBackThroughItsCallbacks) {
    calls() = {};
    ::testing::internal::CaptureStderr();
    // No callback is registered yet, so the call must stay silent. The log line belongs to a call
    // that is really passed on.
    game->ProcessGameSpyCreatePlayer(3, const_cast<char*>("Nobody"), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "no callback, no line";

    // The callbacks are set before the host starts, so the creation of the own rider cannot be
    // missed.
    game->RegisterGameSpyVOIPCallback(&OnVoicePacket);
    game->RegisterGameSpyVOIPPlayerListCallback(&OnPlayerList);
    game->RegisterGameSpyVOIPCreatePlayerCallback(&OnCreatePlayer);
    game->RegisterGameSpyVOIPDeletePlayer(&OnDeletePlayer);
    ReportToNoMaster();
    mv2::mp::MPEndpoints endpoints;
    endpoints.bindAddress = "127.0.0.1";
    endpoints.anyClientPort = true;
    mv2::mp::SetMultiplayerContext(&EngineMPServices::Instance(), &clock, endpoints);
    game->GlobalData->GSHostPort = 0;
    game->GlobalData->GSVoice = 0;
    game->GlobalData->GSPlayerName = "Ann";
    game->WriteRegistryGlobalData(true);
    ASSERT_TRUE(MV2EngineMPStartHost(true, true, nullptr, 0, 0));
    // Each round handles the waiting packets, syncs the records and then asks the condition, so
    // the condition sees the newest state. It runs on real time, since the packets travel through
    // real sockets, and gives up with false after 5 seconds.
    auto pumpUntil = [](const std::function<bool()>& done, int ms = 5000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            // The manager is fetched anew each round and may be absent.
            if (mv2::mp::MV2MPManager* m = mv2::mp::MV2MPManager::Instance()) m->ProcessPackets();
            SyncMultiplayerRecords();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    };
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(pumpUntil([] { return !calls().created.empty(); })) << "the own rider's version names it";
    EXPECT_NE(
        ::testing::internal::GetCapturedStderr().find("------- MV2 RakNet: processing VOIP Create Player (0) 'Ann'\n"),
        std::string::npos);
    EXPECT_EQ(calls().created[0], std::make_pair(0u, std::string("Ann")));

    // The zero in the middle and the 250 show that the data goes by its length and as raw bytes;
    // text handling would cut it at the zero.
    unsigned char packet[] = {1, 2, 3, 0, 250};
    game->GameSpySendVOIP(0, false, packet, sizeof packet);
    ASSERT_TRUE(pumpUntil([] { return !calls().packets.empty(); }));
    EXPECT_EQ(calls().packets[0].first, 0) << "the sender's slot";
    EXPECT_EQ(calls().packets[0].second, std::vector<uint8_t>(packet, packet + sizeof packet));
    game->GameSpySendVOIP(5, false, packet, sizeof packet);  // bike 5 has no connection: nothing

    unsigned char list[] = {'A', 0, 'B'};
    game->GameSpySendPlayerList(list, sizeof list);
    ASSERT_TRUE(pumpUntil([] { return !calls().lists.empty(); }));
    EXPECT_EQ(calls().lists[0], std::vector<uint8_t>(list, list + sizeof list));
    // A condition that is never true makes this a plain 200 ms of pumping, time for a stray packet
    // to arrive before the count is checked. Its false result is expected and ignored.
    pumpUntil([] { return false; }, 200);
    EXPECT_EQ(calls().packets.size(), 1u) << "nothing from a bike without a connection";

    EXPECT_TRUE(MV2EngineMPEnd());
    // Sending after the end must be harmless, as the host program may still hand over voice when
    // the session is gone.
    game->GameSpySendVOIP(0, true, packet, sizeof packet);  // no session: nothing
    game->RegisterGameSpyVOIPCallback(nullptr);
    game->RegisterGameSpyVOIPPlayerListCallback(nullptr);
    game->RegisterGameSpyVOIPCreatePlayerCallback(nullptr);
    game->RegisterGameSpyVOIPDeletePlayer(nullptr);
    mv2::mp::SetMultiplayerContext(&EngineMPServices::Instance(), &engineClock());
    mv2::online::OnlineResetEndpoints();
}

}  // namespace
}  // namespace mv2::core::testing
