#pragma once

#include "online/availability/availability.h"
#include "online/core/endpoints.h"
#include "online/core/host_lookup.h"
#include "online/core/online_clock.h"
#include "testing/online/availability_service.h"
#include "testing/online/master_list_service.h"
#include "testing/online/pumping_clock.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <functional>
#include <string>
#include <vector>

namespace mv2::online {

// The service for browsing tests: an availability endpoint that says "available",
// a master list found by name ("<game>.ms<n>.test") and a clock whose sleeps pump
// every simulated server, so that blocking calls meet their answers.
class BrowsingServiceTest : public ::testing::Test {
protected:
    static constexpr const char* secretKey = "Xy7pQ2";

    void SetUp() override {
        ASSERT_TRUE(master.ok());
        ASSERT_TRUE(availability.ok());
        OnlineSetClock(&clock);
        clock.onSleep([this] { pumpAll(); });
        askedNames().clear();
        // Masters are "<game>.ms<n>.test"; negotiation servers "natneg<n>.test" on 127.0.0.2..4.
        SetHostResolver([](const char* name) -> uint32_t {
            askedNames().push_back(name);
            const std::string n(name);
            if (n.find(".ms") != std::string::npos) return inet_addr("127.0.0.1");
            if (n.size() == 12 && n.rfind("natneg", 0) == 0 && n[6] >= '1' && n[6] <= '3') {
                return inet_addr(("127.0.0." + std::to_string(n[6] - '0' + 1)).c_str());
            }
            return INADDR_NONE;
        });
        OnlineEndpoints e = OnlineDefaultEndpoints();
        e.availabilityHost = "127.0.0.1";
        e.availabilityPort = availability.address().port;
        e.masterListHost = "{game}.ms{n}.test";
        e.masterListPort = master.port();
        e.lanBroadcastAddress = "127.0.0.1";
        e.natNegHost = "natneg{n}.test";
        OnlineSetEndpoints(e);
        AvailabilityCheckStart("mv2ktrow");
        while (AvailabilityCheckPoll() == AvailabilityWaiting) availability.pump();
        ASSERT_EQ(AvailabilityCheckResult(), AvailabilityAvailable);
    }
    void TearDown() override {
        OnlineSetClock(nullptr);
        OnlineResetEndpoints();
        SetHostResolver(nullptr);
    }

    static std::vector<std::string>& askedNames() {
        static std::vector<std::string> names;
        return names;
    }
    void pumpAll() {
        master.pump();
        for (auto& pump : pumps) pump();
    }

    testing::PumpingClock clock{50000};
    testing::MasterListService master{secretKey};
    testing::AvailabilityService availability;
    // Further simulated servers to pump with the master.
    std::vector<std::function<void()>> pumps;
};

}  // namespace mv2::online
