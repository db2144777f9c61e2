/*
 * Runs host lookups through start, poll and cancel, with the resolver and the allocation table
 * replaced by test hooks. A test starts a lookup, polls until a non-zero address comes back, and
 * checks that no allocation is left outstanding. The hooks are lambdas without captures, so they
 * share their state with the tests through namespace-scope atomics, which the lookup thread may
 * touch too. The fixture puts the table back after each test because the hooks would otherwise
 * outlive it.
 */
#include "online/core/host_lookup.h"

#include "online/core/memory.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace mv2::online {
namespace {

using namespace std::chrono_literals;

// Polls until the lookup is done, as a caller's tick would (bounded).
uint32_t finishWithin(HostLookup* lookup, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Zero stands for "still running", so INADDR_NONE also ends the poll. The record is freed
        // once an address is returned, and the pointer must not be used again.
        if (uint32_t address = FinishHostLookup(lookup)) return address;
        if (std::chrono::steady_clock::now() > end) return 0;
        std::this_thread::sleep_for(1ms);
    }
}

// Tests the predicate before the clock, so a condition that already holds succeeds even with a
// limit of zero.
template <typename Predicate>
bool waitFor(Predicate done, std::chrono::milliseconds limit = 5000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Allocations outstanding through the client's table, to see that every record is freed.
std::atomic<int> outstanding{0};

class HostLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = OnlineAllocTable();
        outstanding = 0;
        OnlineAllocTable().allocate = [](size_t n) -> void* {
            ++outstanding;
            return std::malloc(n);
        };
        OnlineAllocTable().release = [](void* p) {
            --outstanding;
            std::free(p);
        };
    }
    void TearDown() override {
        SetHostResolver(nullptr);
        OnlineAllocTable() = saved;
    }
    OnlineAllocPointers saved{};
};

TEST_F(HostLookupTest, ResolvesOnItsOwnThreadAndFreesTheRecord) {
    HostLookup* lookup = nullptr;
    ASSERT_EQ(StartHostLookup("localhost", &lookup), 0);
    ASSERT_NE(lookup, nullptr);
    EXPECT_EQ(finishWithin(lookup, 5000ms), htonl(INADDR_LOOPBACK));
    EXPECT_EQ(outstanding, 0);

    ASSERT_EQ(StartHostLookup("127.0.0.1", &lookup), 0);
    EXPECT_EQ(finishWithin(lookup, 5000ms), htonl(INADDR_LOOPBACK));
}

TEST_F(HostLookupTest, UnresolvableNameGivesInaddrNone) {
    SetHostResolver([](const char*) -> uint32_t { return INADDR_NONE; });
    HostLookup* lookup = nullptr;
    ASSERT_EQ(StartHostLookup("no.such.host", &lookup), 0);
    EXPECT_EQ(finishWithin(lookup, 5000ms), INADDR_NONE);
    EXPECT_EQ(outstanding, 0);
}

TEST_F(HostLookupTest, EndpointAddressTakesTheDottedFormBeforeTheResolver) {
    SetHostResolver([](const char* name) -> uint32_t {
        return std::string(name) == "natneg1.test" ? inet_addr("127.0.0.2") : INADDR_NONE;
    });
    // The hook knows one name only and would answer INADDR_NONE here, so this address can only
    // come from parsing the dotted text.
    EXPECT_EQ(ResolveEndpointAddress("127.0.0.9"), inet_addr("127.0.0.9"));
    EXPECT_EQ(ResolveEndpointAddress("natneg1.test"), inet_addr("127.0.0.2"));
    EXPECT_EQ(ResolveEndpointAddress("natneg2.test"), INADDR_NONE);
    EXPECT_EQ(ResolveEndpointAddress(""), INADDR_NONE);
}

// These two flags hold the resolver in place: it raises the first on entry and waits for the
// second, so the cancel arrives while the lookup is still running.
std::atomic<bool> resolverEntered{false};
std::atomic<bool> resolverMayReturn{false};

TEST_F(HostLookupTest, CancelledLookupRunsToItsEndAndIsDropped) {
    resolverEntered = false;
    resolverMayReturn = false;
    SetHostResolver([](const char*) -> uint32_t {
        resolverEntered = true;
        waitFor([] { return resolverMayReturn.load(); });
        return htonl(INADDR_LOOPBACK);
    });
    HostLookup* lookup = nullptr;
    ASSERT_EQ(StartHostLookup("slow.host", &lookup), 0);
    ASSERT_TRUE(waitFor([] { return resolverEntered.load(); }));
    EXPECT_EQ(FinishHostLookup(lookup), 0u);  // still running
    CancelHostLookup(lookup);
    EXPECT_GT(outstanding, 0);  // the thread still holds the record
    resolverMayReturn = true;
    // Nobody polls the record after a cancel. The thread frees it when the resolver returns, so
    // the count reaches zero a little later and has to be waited for.
    EXPECT_TRUE(waitFor([] { return outstanding.load() == 0; }));
}

std::atomic<int> allocationsAllowed{0};

TEST_F(HostLookupTest, FailedAllocationLeavesNothingBehind) {
    // Fail the record, then the copy of the name.
    for (int allowed : {0, 1}) {
        allocationsAllowed = allowed;
        OnlineAllocTable().allocate = [](size_t n) -> void* {
            // With 0 allowed the first request fails. With 1 allowed the first takes the count
            // from 1 to 0 and the second fails.
            if (allocationsAllowed-- <= 0) return nullptr;
            ++outstanding;
            return std::malloc(n);
        };
        // Starts from a non-null value, so the null check below proves that a failed start writes
        // the handle.
        HostLookup* lookup = reinterpret_cast<HostLookup*>(1);
        EXPECT_EQ(StartHostLookup("localhost", &lookup), -1);
        EXPECT_EQ(lookup, nullptr);
        EXPECT_EQ(outstanding, 0);
    }
}

}  // namespace
}  // namespace mv2::online
