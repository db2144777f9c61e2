/*
 * Takes the 16-to-1 hub from single frames up to whole group rides. The first tests build commands
 * and parse configuration lines and bike records without a hub; the sessions run the library
 * against a simulated hub that sends its reports from the sleeps of the library's clock. A ride
 * needs a fixed order: connect, read the configuration, add bikes with a new read after each,
 * enable them, then start polling. A configuration read outside polling leaves the bikes disabled,
 * which is why enabling comes after the last read.
 */
#include "Ergolink/devices/trelvan/hub16_to_1.h"
#include "Ergolink/Ergolink.h"
#include "Ergolink/core/hub_config.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/physics.h"
#include "Ergolink/devices/trelvan/hub16_protocol.h"
#include "testing/com_port_map.h"
#include "testing/eventually.h"
#include "testing/machines/hub16_sim.h"
#include "testing/paced_clock.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

using namespace ergolink;
using mv2::testing::Bytes;
using mv2::testing::eventually;
using mv2::testing::hexBytes;
using mv2::testing::Hub16Sim;
using Id = Hub16Sim::Id;

// ---- the protocol's bytes -----------------------------------------------------

TEST(Hub16Protocol, CommandFrames) {
    const uint8_t id[3] = {0x12, 0x34, 0x56};
    // A frame starts with 02 and the command byte and ends with 03 0A. Slots count from 0 in the
    // library and from 1 on the wire, so slot 0 is sent as 01.
    EXPECT_EQ(hub16::registerFrame(1, 0, id), hexBytes("02 13 01 00 04 A3 12 34 56 03 0A"));
    EXPECT_EQ(hub16::registerFrame(0, 5, id), hexBytes("02 13 00 04 A3 12 34 56 03 0A")) << "no slot byte";
    // A sign digit, then the size in tenths of a percent as two hex digits: 180 is B4 and 25 is
    // 19. FF, or 25.5 %, is the most they can carry.
    const struct {
        int tenths;
        const char* wire;
    } grades[] = {
        {180, "02 16 00 04 A3 12 34 56 30 42 34 03 0A"},  // 18 %: '0', "B4"
        {-25, "02 16 00 04 A3 12 34 56 31 31 39 03 0A"},  // -2.5 %: '1', "19"
        {0, "02 16 00 04 A3 12 34 56 30 30 30 03 0A"},
        {-900, "02 16 00 04 A3 12 34 56 31 46 46 03 0A"},  // beyond two digits: FF
    };
    for (const auto& g : grades) EXPECT_EQ(hub16::gradeFrame(id, g.tenths), hexBytes(g.wire)) << g.tenths;
    // Location, network and unit go out as one ASCII digit each, here 1, 7 and 0.
    EXPECT_EQ(hub16::setConfigFrame(true, 7, false), hexBytes("02 10 31 37 30 03 0A"));
    // A removal names the slot, so 2 goes out as 03; the disable command below names the bike by
    // its ID instead.
    EXPECT_EQ(hub16::removeFrame(2), hexBytes("02 17 03 03 0A"));
    EXPECT_EQ(hub16::bikeFrame(hub16::kDisableBike, id), hexBytes("02 21 00 04 A3 12 34 56 03 0A"));
}

TEST(Hub16Protocol, ConfigurationLines) {
    const hub16::VersionLine v1 = hub16::parseVersionLine("Version 1 Bike Network: 3\n");
    EXPECT_EQ(v1.version, 1);
    EXPECT_EQ(v1.network, 2) << "bike networks count from 1";
    // A line that does not say Bike maps its network number another way: here 1 gives 3, not 0.
    const hub16::VersionLine other = hub16::parseVersionLine("HUB 2 network: 1\n");
    EXPECT_EQ(other.version, 2);
    EXPECT_EQ(other.network, 3);
    // The version is optional, so that an unreadable line is not mistaken for version 0, which
    // real hubs of this test have.
    EXPECT_FALSE(hub16::parseVersionLine("no separator\n").version.has_value());
    // The comparison ignores upper and lower case.
    EXPECT_TRUE(hub16::tokenContains("Location: US\n", "us"));
    EXPECT_FALSE(hub16::tokenContains("Location: EU\n", "us"));
    EXPECT_EQ(hub16::parseBikeCount("Bikes: 4\n"), 4);
    EXPECT_EQ(hub16::parseBikeCount("Bikes: 9999\n"), 16) << "no hub has more slots";

    const struct {
        const char* line;
        bool present, enabled;
        const char* text;
    } slots[] = {
        {"Slot 01: [0x12,0x34,0x56] Enabled 1\n", true, true, "12 34 56"},
        {"Slot 02: [0xa0,0x0b,0x01] Enabled 0\n", true, false, "A0 0B 01"},
        {"Slot 03: [0xFF,0xFF,0xFF] Enabled 0\n", false, false, "FF FF FF"},
    };
    // An ID of FF FF FF marks a slot without a bike. The text form is the same for any line: two
    // capital hex digits per byte, separated by spaces, even where the line has small letters.
    for (const auto& c : slots) {
        SCOPED_TRACE(c.line);
        const auto slot = hub16::parseSlotLine(c.line);
        ASSERT_TRUE(slot);
        EXPECT_EQ(slot->present, c.present);
        EXPECT_EQ(slot->enabled, c.enabled);
        EXPECT_EQ(slot->idText, c.text);
    }
    EXPECT_FALSE(hub16::parseSlotLine("Slot 04: 1]\n")) << "no ID before the bracket";
    EXPECT_FALSE(hub16::parseSlotLine("garbage\n"));
}

// Records of bike 12 34 56 (version 1) and of bike A0 0B 01 (version 0), with
// their fields from the speed unit on.
std::vector<uint8_t> bikeRecord(int version, const std::string& fields, const char* tail = "0000000\n") {
    // Version 1 carries the ID as three raw bytes, version 0 as six hex digits. The fields are
    // joined at run time because, within one literal, digits after \x56 would be read as part of
    // that escape.
    const std::string text = std::string(version >= 1 ? "R01\x12\x34\x56" : "R00001A00B01") + fields + tail;
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(Hub16Protocol, DataRecords) {
    // A unit digit, then three digits each for speed, cadence, power and heart rate: 0, 161, 085,
    // 250, 140.
    const std::vector<uint8_t> kmh = bikeRecord(1, "0161085250140");
    const auto a = hub16::parseRecord(kmh.data(), int(kmh.size()), 1);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->id[0], 0x12);
    EXPECT_EQ(a->id[2], 0x56);
    EXPECT_NEAR(a->speedMph, 10.003f, 0.001f) << "161 tenths of km/h";
    EXPECT_EQ(a->cadence, 85);
    EXPECT_EQ(a->power, 250);
    EXPECT_EQ(a->heartRate, 140);
    const std::vector<uint8_t> mph = bikeRecord(1, "x100085250140");
    EXPECT_FLOAT_EQ(hub16::parseRecord(mph.data(), int(mph.size()), 1)->speedMph, 10.0f) << "any other unit: mph";
    const std::vector<uint8_t> v0 = bikeRecord(0, "1100060120099");
    const auto b = hub16::parseRecord(v0.data(), int(v0.size()), 0);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->id[0], 0xA0);
    EXPECT_EQ(b->id[1], 0x0B);
    EXPECT_EQ(b->heartRate, 99);
    // 0x5 stands where three decimal digits belong; it must be read neither as hexadecimal 5 nor
    // as 0.
    const std::vector<uint8_t> garbage = bikeRecord(1, "01610x5250140");
    EXPECT_FALSE(hub16::parseRecord(garbage.data(), int(garbage.size()), 1)) << "a cadence that is no number";
    // The record ends inside the cadence. The parser has only the length to go by, for the vector
    // has no terminator.
    const std::vector<uint8_t> cut = bikeRecord(1, "016108", "\n");
    EXPECT_FALSE(hub16::parseRecord(cut.data(), int(cut.size()), 1));
}

// ---- sessions against the simulated hub -------------------------------------

// The paced clock, with the hub's rounds sent from every sleep once the time has
// moved: the bikes report on the library's own time, whatever the machine's load.
class PumpedClock final : public mv2::Clock {
public:
    uint32_t milliseconds() const override { return paced.milliseconds(); }
    uint64_t microseconds() const override { return paced.microseconds(); }
    // Time moves first and the hub is pumped with the new time, so a round that falls due during
    // the sleep is sent before the sleep returns.
    void sleepMs(uint32_t ms) override {
        paced.sleepMs(ms);
        // Loaded once, so that the pointer tested is the pointer used.
        if (Hub16Sim* h = hub.load()) h->pump(paced.milliseconds());
    }
    mv2::testing::PacedClock paced{10000};
    // Atomic because the library's loop sleeps on this clock while the test's own thread sets and
    // clears the pointer.
    std::atomic<Hub16Sim*> hub{nullptr};
};

// The first two IDs differ only in the last byte, so a match on fewer than three bytes would mix
// up their values.
const Id kBikes[4] = {{{0x12, 0x34, 0x56}}, {{0x12, 0x34, 0x57}}, {{0xA0, 0x0B, 0x01}}, {{0x20, 0x30, 0x40}}};
const Id kGap = {{0xFF, 0xFF, 0xFF}};

// A session with a simulated hub of the given version. SetUp prepares the library but does not
// connect, so a test can first load bikes into the hub.
template <int Version>
class HubSession : public mv2::testing::DataRootTest {
protected:
    // The clock is tied to the hub and installed before InitErgolink, so the library runs on it
    // from the start. The port map makes the hub's device path the first COM port, which is the
    // one chosen below.
    void SetUp() override {
        clock.paced.watch(hub.pty());
        clock.hub = &hub;
        setLibraryClock(&clock);
        ports.assign(1, hub.pty().devicePath());
        const char* data = std::getenv("MV2_DATA_DIR");
        prefix = std::string(data ? data : ".") + "/";
        InitErgolink(nullptr, prefix.c_str());
        ComStuffSetDeviceID(51);
        ComStuffSetCOMPort(1);
    }
    // The library is stopped and shut down first, because its loop sleeps on this clock; only then
    // are the clock and the hub taken apart.
    void TearDown() override {
        MovantrisComStop();
        ShutdownErgolink();
        setLibraryClock(nullptr);
        clock.hub = nullptr;
    }
    std::string log() const {
        std::ifstream in(prefix + "COMDebug.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Outside polling each call reads the hub again and leaves the bikes disabled; during polling
    // the enabled ones stay enabled. It uses EXPECT because ASSERT needs a function that returns
    // void.
    Hub16_to_1Config config() {
        Hub16_to_1Config c{};
        EXPECT_EQ(Get_16_to_1_Config(&c), 1);
        return c;
    }
    // A new bike list of `count` bikes, every one enabled, and the polling started.
    void rideWith(int count) {
        ASSERT_EQ(MovantrisComStart(true, true), 0);
        ASSERT_EQ(config().version, Version) << "the hub's version comes with its configuration";
        ASSERT_EQ(Set_16_to_1_Config(true, 2, true), 1);
        // Each add leaves the block to be read from the hub again.
        for (int j = 0; j < count; ++j) {
            ASSERT_EQ(Add_16_to_1_BikeUsingHexID(kBikes[j].b[0], kBikes[j].b[1], kBikes[j].b[2]), j);
            // -2 says that the configuration has to be read again after the last add, so no second
            // bike goes in before config() is called.
            EXPECT_EQ(Add_16_to_1_BikeUsingHexID(9, 9, 9), -2);
            ASSERT_EQ(config().numBikes, j + 1);
            hub.setReport(kBikes[j], report(j));
        }
        // Enabled only after the last add, because each config() in the loop above disabled the
        // bikes again.
        for (int j = 0; j < count; ++j) ASSERT_EQ(Set16_to_1_BikeEnabled(j, true), j);
        ASSERT_EQ(StartPollingBikes16_to_1(), 1);
    }
    // Bike j's report: 19.5 mph at 80 rpm, the virtual speed in gear 15, so that
    // the grade the bike gets is the road's; power and heart rate its own.
    static Hub16Sim::Report report(int j) { return {false, 195, 80, 150 + 10 * j, 120 + j}; }
    // The speed is left out, since the store holds the virtual speed and not the reported one.
    static bool reads(int j, const Hub16Sim::Report& r) {
        return HLDXGetCadence(j) == r.cadence && HLDXGetWatts(j) == r.power && HLDXGetHR(j) == r.heartRate;
    }
    // The grades stay in the order in which they reached the hub, so back() is the latest.
    std::vector<Hub16Sim::Grade> gradesOf(const Id& id) const {
        std::vector<Hub16Sim::Grade> out;
        for (const auto& g : hub.grades())
            if (g.id == id) out.push_back(g);
        return out;
    }

    // The order of these members matters: the hub is built with the address of the clock, so the
    // clock must exist before it and outlive it.
    PumpedClock clock;
    Hub16Sim hub{&clock, Version};
    mv2::testing::ComPortMap ports;
    std::string prefix;
};

using Hub = HubSession<1>;
using OldHub = HubSession<0>;

TEST_F(Hub, GroupSessionReadsEveryBikeAndGradesEachInItsOwnPeriod) {
    rideWith(4);
    // Power and heart rate differ from bike to bike, 170 W and 122 for bike 2, so values stored
    // under the wrong bike are noticed.
    ASSERT_TRUE(eventually(
        [&] { return reads(0, report(0)) && reads(1, report(1)) && reads(2, report(2)) && reads(3, report(3)); },
        20000));
    for (int j = 0; j < 4; ++j) {
        // The record store takes the virtual speed, from the cadence in gear 15.
        EXPECT_FLOAT_EQ(HLDXGetSpeed(j), SpeedFromCadence(80, 15)) << j;
        EXPECT_EQ(HLDXGetGear(j), 15);
    }
    // Each bike its own grade; the hub carries the grade at which the bike's own
    // speed asks the same power, held to 18 %.
    const float targets[4] = {1.05f, 4.05f, -3.05f, 25.0f};
    // The grades are cut to whole tenths: 1.05 % is 10.5 tenths and goes out as 10. The half tenth
    // leaves room for a small difference between the reported 19.5 mph and the virtual speed. 25 %
    // is held to 180.
    const int tenths[4] = {10, 40, -30, 180};
    for (int j = 0; j < 4; ++j) HLDXSetGradeValue(targets[j], j);
    // -9999 stands for no grade yet; it cannot be a real one, as the wire carries at most 255
    // tenths.
    const auto latest = [&](int j) {
        const auto g = gradesOf(kBikes[j]);
        return g.empty() ? -9999 : g.back().tenths;
    };
    ASSERT_TRUE(
        eventually([&] { return latest(0) == 10 && latest(1) == 40 && latest(2) == -30 && latest(3) == 180; }, 20000))
        << latest(0) << " " << latest(1) << " " << latest(2) << " " << latest(3);
    // The grades have settled by now; the next two seconds on the library's clock are for checking
    // their rhythm. They keep coming although the targets no longer change.
    const uint32_t from = clock.milliseconds();
    ASSERT_TRUE(eventually([&] { return clock.milliseconds() > from + 2000; }, 20000));
    for (int j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        const auto g = gradesOf(kBikes[j]);
        EXPECT_EQ(g.back().tenths, tenths[j]);
        // No bike waits for the others: each gets a grade about every 250 ms.
        int inWindow = 0;
        // Starts at 1 because each grade is compared with the one before it, which may lie just
        // outside the window.
        for (size_t k = 1; k < g.size(); ++k) {
            if (g[k].atMs < from) continue;
            ++inWindow;
            // The upper bound catches a bike that is passed over, the lower one a grade sent
            // before its period has run out.
            EXPECT_LT(g[k].atMs - g[k - 1].atMs, 600u);
            EXPECT_GT(g[k].atMs - g[k - 1].atMs, kHubGradePeriodMs);
        }
        // Two seconds at about 250 ms hold some eight grades; asking for four leaves room for
        // longer gaps.
        EXPECT_GE(inWindow, 4);
    }
}

TEST_F(Hub, SessionSurvivesASilentBikeAndARemovedOne) {
    rideWith(4);
    ASSERT_TRUE(eventually([&] { return reads(0, report(0)) && reads(3, report(3)); }, 20000));
    hub.setQuiet(kBikes[1], true);
    // The hub still answers for the other bikes, so only this bike's values fall to 0 and the log
    // names it by its ID.
    ASSERT_TRUE(
        eventually([&] { return HLDXGetCadence(1) == 0 && HLDXGetWatts(1) == 0 && HLDXGetSpeed(1) == 0.0f; }, 20000));
    EXPECT_NE(log().find("No data from hub bike 12 34 57"), std::string::npos);
    // The others ride on.
    hub.setReport(kBikes[2], {false, 195, 99, 300, 150});
    // New values are needed for this check: the old ones would still be there if the bike were no
    // longer read.
    ASSERT_TRUE(eventually([&] { return reads(2, {false, 195, 99, 300, 150}); }, 20000));
    EXPECT_TRUE(reads(0, report(0)));

    // A bike is removed between two pollings; the rest are enabled again.
    EXPECT_EQ(Remove_16_to_1_Bike(3), -3) << "not while the hub polls";
    // This stop ends the polling but keeps the connection, so bikes can be changed and polling
    // started again without another MovantrisComStart.
    EXPECT_EQ(Stop16_to_1(), 0);
    EXPECT_FALSE(hub.polling());
    EXPECT_EQ(HLDXGetCadence(0), 0) << "the stop leaves no values behind";
    EXPECT_EQ(Remove_16_to_1_Bike(3), 3);
    const Hub16_to_1Config c = config();
    EXPECT_EQ(c.numBikes, 3);
    // Slots count from 0, so three bikes without a gap end at slot 2.
    EXPECT_EQ(c.lastUsedSlot, 2);
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(Get16_to_1_BikeEnabled(j), 0) << "a configuration read leaves every bike disabled";
        ASSERT_EQ(Set16_to_1_BikeEnabled(j, true), j);
    }
    // Bike 1 reports again from here on, and the new polling has to pick it up although it had
    // been given up as silent before.
    hub.setQuiet(kBikes[1], false);
    ASSERT_EQ(StartPollingBikes16_to_1(), 1);
    ASSERT_TRUE(eventually([&] { return reads(0, report(0)) && reads(1, report(1)); }, 20000));
    EXPECT_EQ(HLDXGetCadence(3), 0) << "the removed bike stays at rest";
}

TEST_F(Hub, HubThatFallsSilentLeavesNoValues) {
    rideWith(2);
    ASSERT_TRUE(eventually([&] { return reads(0, report(0)) && reads(1, report(1)); }, 20000));
    hub.setQuiet(kBikes[0], true);
    hub.setQuiet(kBikes[1], true);
    // With no bike left reporting, the hub as a whole counts as not answering, which has its own
    // log line.
    ASSERT_TRUE(eventually([&] { return HLDXGetCadence(0) == 0 && HLDXGetCadence(1) == 0; }, 20000));
    EXPECT_EQ(HLDXGetHR(1), 0);
    EXPECT_NE(log().find("No answer from the 16-to-1 hub"), std::string::npos);
}

TEST_F(Hub, ConfigurationOfAHubWithAGap) {
    // The bikes are put straight into the simulated hub, without the library. The FF FF FF entry
    // takes up a slot but is no bike.
    hub.preload(kBikes[0], true);
    hub.preload(kGap, false);
    hub.preload(kBikes[2], true);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    // Cleared so that the frames searched for below can only come from calls made after this
    // point.
    hub.pty().clearReceived();
    Hub16_to_1Config c = config();
    EXPECT_EQ(c.configRead, 1);
    EXPECT_EQ(c.version, 1);
    EXPECT_EQ(c.network, 0);
    EXPECT_EQ(c.location, 0);
    EXPECT_EQ(c.pounds, 0);
    // Two bikes, yet the last used slot is 2: with a gap in the list the number of bikes does not
    // tell where it ends.
    EXPECT_EQ(c.numBikes, 2);
    EXPECT_EQ(c.lastUsedSlot, 2);
    EXPECT_STREQ(c.slots[0].idText, "12 34 56");
    EXPECT_EQ(c.slots[1].present, 0);
    EXPECT_STREQ(c.slots[1].idText, "FF FF FF");
    EXPECT_STREQ(c.slots[2].idText, "A0 0B 01");
    // Both bikes come out of the read disabled, the gap is left alone.
    const auto has = [&](const std::string& hex) {
        const Bytes all = hub.pty().received(), b = hexBytes(hex);
        return std::search(all.begin(), all.end(), b.begin(), b.end()) != all.end();
    };
    EXPECT_TRUE(has("02 21 00 04 A3 12 34 56 03 0A"));
    EXPECT_TRUE(has("02 21 00 04 A3 A0 0B 01 03 0A"));
    EXPECT_FALSE(has("02 21 00 04 A3 FF FF FF 03 0A"));
    // This bike was loaded as enabled, so the configuration read has switched it off in the hub
    // too.
    EXPECT_FALSE(hub.slots()[0].enabled);

    // The next bike fills the gap; one already there is refused and changes nothing.
    EXPECT_EQ(Add_16_to_1_BikeUsingAsciiID("12", "34", "57"), 1);
    EXPECT_TRUE(has("02 13 02 00 04 A3 12 34 57 03 0A"));
    c = config();
    EXPECT_EQ(c.numBikes, 3);
    EXPECT_STREQ(c.slots[1].idText, "12 34 57");
    // A0 0B 01 already sits in slot 2, so the answer is -3 and not a second entry.
    EXPECT_EQ(Add_16_to_1_BikeUsingHexID(0xA0, 0x0B, 0x01), -3);
    c = config();
    EXPECT_EQ(c.numBikes, 3);
    EXPECT_EQ(c.lastUsedSlot, 2);
    EXPECT_EQ(c.slots[3].present, 0) << "the staged slot is cleared again";

    // A refused registration inside the used range leaves a gap for the next one.
    hub.refuseRegistrations(true);
    ASSERT_EQ(Remove_16_to_1_Bike(1), 1);
    config();
    // The hub's NACK comes back to the caller as -4.
    EXPECT_EQ(Add_16_to_1_BikeUsingHexID(0x20, 0x30, 0x40), -4);
    EXPECT_NE(log().find("16-to-1: Register Bike returns: NACK"), std::string::npos);
    // The block is looked at directly, because config() would read the hub again and replace what
    // the failed add left in it.
    EXPECT_EQ(g_Hub16_to_1Config.slots[1].present, 0);
    EXPECT_STREQ(g_Hub16_to_1Config.slots[1].idText, "FF FF FF");
}

// The hub ends its '6' with an LF: what is left of one answer never passes
// for the next one.
TEST_F(Hub, WritesInARowAndAStartRightAfterAWrite) {
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    config();
    ASSERT_EQ(Set_16_to_1_Config(true, 2, true), 1);
    ASSERT_EQ(Set_16_to_1_Config(false, 12, false), 1) << "a second write right after the first";
    const Hub16_to_1Config c = config();
    // These are the values of the second write, so the second result was not just the rest of the
    // first answer. 12 does not fit one digit and became 9.
    EXPECT_EQ(c.location, 0);
    EXPECT_EQ(c.network, 9) << "held to the one digit the wire carries";
    ASSERT_EQ(Add_16_to_1_BikeUsingHexID(kBikes[0].b[0], kBikes[0].b[1], kBikes[0].b[2]), 0);
    config();
    ASSERT_EQ(Set16_to_1_BikeEnabled(0, true), 0);
    // No configuration read stands between this write and the start, so whatever is left of the
    // write's answer must not be taken for the answer to the start.
    ASSERT_EQ(Set_16_to_1_Config(true, 3, true), 1);
    EXPECT_EQ(StartPollingBikes16_to_1(), 1) << "a start right after a write";
    EXPECT_TRUE(hub.polling());
}

// With slot 15 in use, a new bike takes a gap that a removal left.
TEST_F(Hub, ANewBikeTakesAGapWhenTheLastSlotIsInUse) {
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    config();
    ASSERT_EQ(Set_16_to_1_Config(false, 0, false), 1);
    for (int j = 0; j < 16; ++j) {
        ASSERT_EQ(Add_16_to_1_BikeUsingHexID(0x30, 0x00, uint8_t(j)), j);
        config();
    }
    // -1 means that no slot is free. The ID is a new one, so this is no refusal of a duplicate.
    EXPECT_EQ(Add_16_to_1_BikeUsingHexID(0x31, 0x00, 0x00), -1) << "all sixteen slots hold bikes";
    config();
    ASSERT_EQ(Remove_16_to_1_Bike(3), 3);
    Hub16_to_1Config c = config();
    // Fifteen bikes remain, but slot 15 is still the last used one. There is no room behind it, so
    // the add has to look for the gap at slot 3.
    ASSERT_EQ(c.lastUsedSlot, 15);
    ASSERT_STREQ(c.slots[3].idText, "FF FF FF");
    EXPECT_EQ(Add_16_to_1_BikeUsingHexID(0x31, 0x00, 0x00), 3);
    c = config();
    EXPECT_EQ(c.numBikes, 16);
    EXPECT_STREQ(c.slots[3].idText, "31 00 00");
    // The configuration was read just before, so the list is known to be full again; an unread one
    // would give -2.
    EXPECT_EQ(Add_16_to_1_BikeUsingHexID(0x31, 0x00, 0x01), -1);
}

// The engine reads the block it is handed by these offsets; they are pinned
// here byte by byte, not through the library's own declaration.
TEST_F(Hub, ConfigurationBlockByTheEnginesOffsets) {
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    config();
    ASSERT_EQ(Set_16_to_1_Config(true, 7, true), 1);
    ASSERT_EQ(Add_16_to_1_BikeUsingAsciiID("12", "34", "56"), 0);
    config();
    ASSERT_EQ(Add_16_to_1_BikeUsingHexID(0xA0, 0x0B, 0x01), 1);
    config();
    // Only slot 1 is enabled, so that the two entries differ in this byte.
    ASSERT_EQ(Set16_to_1_BikeEnabled(1, true), 1);
    // The block is fetched while the hub polls, because a read outside polling would disable the
    // bike again.
    ASSERT_EQ(StartPollingBikes16_to_1(), 1);

    // 28 bytes ahead of the slots and 16 slots of 15 bytes: 28 + 240 = 268.
    uint8_t block[268];
    // Filled with a value that no check below expects, so that a byte the library leaves unwritten
    // shows up.
    std::memset(block, 0xEE, sizeof block);
    ASSERT_EQ(Get_16_to_1_Config(block), 1);
    // Put together byte by byte, lowest first, so the check depends neither on alignment nor on
    // the byte order of the machine that runs it.
    const auto int32At = [&](size_t at) {
        return int32_t(uint32_t(block[at]) | uint32_t(block[at + 1]) << 8 | uint32_t(block[at + 2]) << 16 |
                       uint32_t(block[at + 3]) << 24);
    };
    EXPECT_EQ(block[0], 1) << "configuration read";
    EXPECT_EQ(block[1], 1) << "polling";
    EXPECT_EQ(int32At(4), 1) << "version";
    EXPECT_EQ(block[8], 1) << "location US";
    EXPECT_EQ(int32At(12), 7) << "network";
    EXPECT_EQ(block[16], 1) << "pounds";
    EXPECT_EQ(int32At(20), 2) << "number of bikes";
    EXPECT_EQ(int32At(24), 1) << "last used slot";
    // These bytes fill the space between a one-byte flag and the next int32 at a multiple of four;
    // they have to be written as 0.
    for (size_t reserved : {2, 3, 9, 10, 11, 17, 18, 19}) EXPECT_EQ(block[reserved], 0) << reserved;
    const struct {
        size_t slot;
        uint8_t enabled;
        const char* text;
        uint8_t id[3];
    } slots[] = {{0, 0, "12 34 56", {0x12, 0x34, 0x56}}, {1, 1, "A0 0B 01", {0xA0, 0x0B, 0x01}}};
    for (const auto& slot : slots) {
        SCOPED_TRACE(slot.slot);
        // An entry is the present byte, the enabled byte, ten characters of text and three ID
        // bytes. Slot 1 starts at 28 + 15 = 43.
        const uint8_t* entry = block + 28 + 15 * slot.slot;
        EXPECT_EQ(entry[0], 1) << "present";
        EXPECT_EQ(entry[1], slot.enabled);
        EXPECT_STREQ(reinterpret_cast<const char*>(entry + 2), slot.text);
        // The text is eight characters long, so its terminator lies at offset 10, ahead of the ID
        // at 12.
        EXPECT_EQ(entry[2 + 8], 0) << "the text ends within its ten characters";
        EXPECT_EQ(Bytes(entry + 12, entry + 15), Bytes(slot.id, slot.id + 3));
    }
    EXPECT_EQ(block[28 + 15 * 2], 0) << "slot 2 holds no bike";
}

TEST_F(Hub, EmptyHubAndSlotsOutOfRange) {
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    // An unread configuration is reported ahead of a bad slot: slot 0 is empty and gives -2 here,
    // but -1 after the read.
    EXPECT_EQ(Add_16_to_1_BikeUsingHexID(1, 2, 3), -2) << "before the configuration is read";
    EXPECT_EQ(Set16_to_1_BikeEnabled(0, true), -2);
    EXPECT_EQ(Get16_to_1_BikeEnabled(0), -2);
    hub.pty().clearReceived();
    const Hub16_to_1Config c = config();
    EXPECT_EQ(c.numBikes, 0);
    EXPECT_EQ(c.lastUsedSlot, -1);
    // The query is the whole traffic, since an empty list leaves no bike to disable.
    EXPECT_EQ(hub.pty().received(), hexBytes("02 11 03 0A")) << "no disable commands";
    // Slot 0 is within the range but holds no bike, and gets the same -1 as the numbers outside
    // it.
    for (int slot : {-1, 0, 16, 1000, -70000}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(Remove_16_to_1_Bike(slot), -1);
        EXPECT_EQ(Set16_to_1_BikeEnabled(slot, true), -1);
        EXPECT_EQ(Get16_to_1_BikeEnabled(slot), -1);
    }
    ASSERT_EQ(Add_16_to_1_BikeUsingAsciiID("A0", "0B", "01"), 0) << "a whole reply with no bike is a configuration";
}

TEST_F(Hub, HubThatDoesNotAnswerGivesNoConfiguration) {
    ASSERT_EQ(MovantrisComStart(true, true), 0) << "the hub's test is its port";
    // The hub falls silent only after the connection is made. From here on the calls that need its
    // answer return 0, and two of them leave their reason in the log.
    hub.pty().setSilent(true);
    Hub16_to_1Config c{};
    EXPECT_EQ(Get_16_to_1_Config(&c), 0);
    EXPECT_EQ(Set_16_to_1_Config(false, 1, false), 0);
    EXPECT_EQ(StartPollingBikes16_to_1(), 0);
    EXPECT_NE(log().find("The 16-to-1 hub did not send its whole configuration"), std::string::npos);
    EXPECT_NE(log().find("16-to-1: Set Configuration did not return ACK!"), std::string::npos);
}

TEST_F(OldHub, VersionZeroRegistersWithoutSlotsAndSendsNoGrades) {
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    EXPECT_EQ(config().version, 0);
    ASSERT_EQ(Set_16_to_1_Config(false, 0, false), 1);
    hub.pty().clearReceived();
    ASSERT_EQ(Add_16_to_1_BikeUsingHexID(0xA0, 0x0B, 0x01), 0);
    // In contrast to version 1, no slot byte follows the 13.
    EXPECT_EQ(hub.commands().back(), hexBytes("02 13 00 04 A3 A0 0B 01 03 0A"));
    EXPECT_EQ(config().numBikes, 1);
    // Refused with -4 although slot 0 holds a bike.
    EXPECT_EQ(Remove_16_to_1_Bike(0), -4);
    ASSERT_EQ(Set16_to_1_BikeEnabled(0, true), 0);
    hub.setReport(kBikes[2], {true, 161, 70, 90, 100});
    // A target is set before the polling starts, so the missing grades below cannot come from a
    // missing target.
    HLDXSetGradeValue(5.0f, 0);
    ASSERT_EQ(StartPollingBikes16_to_1(), 1);
    ASSERT_TRUE(eventually([] { return HLDXGetCadence(0) == 70 && HLDXGetHR(0) == 100; }, 20000));
    // One second would hold about four grades for each bike on a version 1 hub.
    const uint32_t from = clock.milliseconds();
    ASSERT_TRUE(eventually([&] { return clock.milliseconds() > from + 1000; }, 20000));
    EXPECT_TRUE(hub.grades().empty());
}

}  // namespace
