/*
 * Checks how the online client's host names, ports and URL are loaded from the registry, replaced
 * at run time and expanded. Loading starts from built-in defaults and takes over a setting only
 * when it is usable. The fixture keeps its registry in a temporary file, so the machine's own
 * settings play no part.
 */
#include "online/core/endpoints.h"

#include "platform/registry/registry.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

namespace mv2::online {
namespace {

class EndpointsTest : public testing::DataRootTest {
protected:
    // Creates the key the loader reads. A test that never calls this loads from a store without it
    // and so sees the defaults.
    registry::Key settings() {
        registry::Key k;
        EXPECT_EQ(registry::Key::create(registry::Hive::LocalMachine, OnlineEndpointsKey, k, store), registry::Success);
        return k;
    }
    registry::Store store{tempRoot.registryFile()};
};

TEST_F(EndpointsTest, DefaultsAreTheServicePorts) {
    const OnlineEndpoints e = OnlineLoadEndpoints(store);
    EXPECT_EQ(e.availabilityPort, 27900);
    EXPECT_EQ(e.masterPort, 27900);
    EXPECT_EQ(e.masterListPort, 28910);
    EXPECT_EQ(e.natNegPort, 27901);
    EXPECT_EQ(e.presencePort, 29900);
    EXPECT_EQ(e.searchPort, 29901);
    EXPECT_EQ(e.lanBroadcastAddress, "255.255.255.255");
    EXPECT_EQ(e.raceBindAddress, "") << "the race sockets take every interface";
    EXPECT_NE(e.motdUrl.find("/motd/motd.asp"), std::string::npos);
}

TEST_F(EndpointsTest, RegistryPointsTheClientAtOtherServers) {
    registry::Key k = settings();
    k.setString("PresenceHost", "127.0.0.1");
    k.setDword("PresencePort", 40123);
    k.setString("LanBroadcastAddress", "127.0.0.1");
    k.setString("RaceBindAddress", "127.0.0.78");
    k.setString("MasterListHost", "127.0.0.{n}");
    // Unusable values keep the defaults.
    k.setDword("SearchPort", 0);
    // Above 65535. Cut to 16 bits it would pass as port 4464, so the range must be checked on the
    // full value.
    k.setDword("NatNegPort", 70000);
    k.setString("MasterHost", "");
    // 300 characters exceed the length accepted for a host.
    k.setString("AvailabilityHost", std::string(300, 'h'));
    k.setString("MotdUrl", "http://127.0.0.1:40124/motd/motd.asp");
    const OnlineEndpoints e = OnlineLoadEndpoints(store);
    // Rejected values are compared with the defaults themselves, so the test does not repeat the
    // host names.
    const OnlineEndpoints d = OnlineDefaultEndpoints();
    EXPECT_EQ(e.presenceHost, "127.0.0.1");
    EXPECT_EQ(e.presencePort, 40123);
    EXPECT_EQ(e.lanBroadcastAddress, "127.0.0.1");
    EXPECT_EQ(e.raceBindAddress, "127.0.0.78");
    // The placeholder is stored as it is and filled only on expansion; the game name goes unused
    // here.
    EXPECT_EQ(OnlineExpandHost(e.masterListHost, "mv2ktrow", 1), "127.0.0.1");
    EXPECT_EQ(e.motdUrl, "http://127.0.0.1:40124/motd/motd.asp");
    EXPECT_EQ(e.searchPort, d.searchPort);
    EXPECT_EQ(e.natNegPort, d.natNegPort);
    EXPECT_EQ(e.masterHost, d.masterHost);
    EXPECT_EQ(e.availabilityHost, d.availabilityHost);
}

TEST_F(EndpointsTest, SetEndpointsReplaceTheCurrentOnes) {
    OnlineEndpoints e = OnlineDefaultEndpoints();
    e.natNegHost = "127.0.0.1";
    e.natNegPort = 41000;
    // The current endpoints are shared by the whole process, so the reset below also keeps this
    // change from reaching later tests.
    OnlineSetEndpoints(e);
    EXPECT_EQ(OnlineCurrentEndpoints().natNegPort, 41000);
    OnlineResetEndpoints();
    EXPECT_EQ(OnlineCurrentEndpoints().natNegPort, 27901);
}

TEST(OnlineExpandHost, FillsGameNameAndNumberLiterally) {
    EXPECT_EQ(OnlineExpandHost("{game}.ms{n}.example", "mv2ktrow", 7), "mv2ktrow.ms7.example");
    EXPECT_EQ(OnlineExpandHost("natneg{n}.example", "x", 3), "natneg3.example");
    // Format directives in a setting stay text.
    EXPECT_EQ(OnlineExpandHost("%s%n.{game}", "%d", 0), "%s%n.%d");
}

}  // namespace
}  // namespace mv2::online
