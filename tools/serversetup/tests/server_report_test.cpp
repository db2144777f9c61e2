/*
 * Runs the port probe on real loopback sockets against a simulated master and checks what the
 * probe reports about itself. FindFreeGamePort opens and ends its probe within the call, while
 * ProbeGameSpyPort leaves it open until EndPortProbe, so the callbacks can be asked in between.
 * The master sees heartbeats only when a test pumps it.
 */
#include "tools/serversetup/server_report.h"

#include "online/core/endpoints.h"
#include "online/core/online_clock.h"
#include "testing/fake_clock.h"
#include "testing/online/qrv1_master_service.h"
#include "testing/online/udp_endpoint.h"

#include <gtest/gtest.h>

#include <string>

namespace mv2::serversetup {
namespace {

using testing::Qrv1MasterService;
using testing::UdpEndpoint;

class PortProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(master.ok());
        online::OnlineSetClock(&clock);
        online::OnlineEndpoints e = online::OnlineDefaultEndpoints();
        e.launcherMasterHost = "127.0.0.1";
        e.launcherMasterPort = master.address().port;
        online::OnlineSetEndpoints(e);
    }
    void TearDown() override {
        // The clock and endpoints are shared by the whole process. Resetting them here, before the
        // members are destroyed, keeps the online code from holding a pointer to a dead clock.
        online::OnlineSetClock(nullptr);
        online::OnlineResetEndpoints();
    }
    testing::FakeClock clock{5000};
    Qrv1MasterService master;
};

TEST_F(PortProbeTest, TakenPortsAreSteppedOverByTenAndTheMasterHearsTheProbeLeave) {
    UdpEndpoint taken;
    ASSERT_TRUE(taken.ok());
    const int first = taken.address().port;
    UdpEndpoint alsoTaken("127.0.0.1", static_cast<uint16_t>(first + 10));

    const int port = FindFreeGamePort(first, "127.0.0.1");
    ASSERT_GT(port, first);
    EXPECT_EQ((port - first) % 10, 0);
    // Another program may hold first + 10, in which case this bind fails. Only when it succeeded
    // is the port known to be taken throughout, and the search must then reach first + 20 or
    // beyond.
    if (alsoTaken.ok()) {
        EXPECT_GE(port, first + 20);
    }
    // The probe let the port go again.
    EXPECT_TRUE(UdpEndpoint("127.0.0.1", static_cast<uint16_t>(port)).ok());

    master.pump(clock.milliseconds());
    ASSERT_EQ(master.heartbeats().size(), 1u);
    EXPECT_EQ(master.heartbeats()[0].text,
              "\\heartbeat\\" + std::to_string(port) + "\\gamename\\movantris\\statechanged\\2");
    EXPECT_EQ(serverReport().gameMode, "exiting");
}

TEST_F(PortProbeTest, TheProbeReportsItselfAsAPortTest) {
    int port = 0;
    for (int attempt = 0; attempt < 5 && port == 0; ++attempt) {
        // The unnamed endpoint closes at the end of this statement, before the probe binds.
        // Another program can grab the port in that gap, hence the five attempts.
        const int spare = UdpEndpoint().address().port;  // a port the system just had free
        if (ProbeGameSpyPort(spare, "127.0.0.1")) port = spare;
    }
    ASSERT_NE(port, 0);
    char text[1400] = {};
    ServerSetupBasicCallback(text, sizeof text, nullptr);
    EXPECT_STREQ(text, "\\gamename\\movantris\\gamever\\1.00\\location\\0");
    text[0] = '\0';
    ServerSetupInfoCallback(text, sizeof text, nullptr);
    EXPECT_EQ(std::string(text), "\\hostname\\Port Test\\hostport\\" + std::to_string(port) +
                                     "\\mapname\\no course\\gametype\\none\\numplayers\\2\\maxplayers\\3"
                                     "\\gamemode\\openplaying");
    // Starting from a non-empty text proves that the callback writes the empty string itself.
    text[0] = 'x';
    ServerSetupRulesCallback(text, sizeof text, nullptr);
    EXPECT_STREQ(text, "");
    ServerSetupPlayersCallback(text, sizeof text, nullptr);
    EXPECT_STREQ(text, "\\player_0\\\\player_1\\");
    EndPortProbe();
}

}  // namespace
}  // namespace mv2::serversetup
