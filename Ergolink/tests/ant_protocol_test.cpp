/*
 * Checks the ANT code from the bottom up: framing of messages in a byte stream, decoding of sensor
 * counters into rates, the averaging windows, and finally the ANT_ calls against a simulated
 * stick. The first three need no device and feed values in directly. The last one sets up a
 * channel, lets the stick talk and inspects what the callbacks recorded, so its global pointer and
 * areas must outlive the connection.
 */
#include "Ergolink/devices/ant/ant_decoding.h"
#include "Ergolink/devices/ant/ant_dll.h"
#include "Ergolink/devices/ant/ant_messages.h"
#include "Ergolink/tests/ant_stick_sim.h"
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace ergolink::ant {
namespace {

TEST(AntMessages, EncodeAndReadBack) {
    auto bytes = EncodeMessage(kAssignChannel, {0x01, 0x00, 0x00});
    // The last byte is the XOR of all bytes before it, here 0xE4; the zero bytes leave it
    // unchanged.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0xA4, 0x03, 0x42, 0x01, 0x00, 0x00, 0xA4 ^ 0x03 ^ 0x42 ^ 0x01}));

    MessageReader reader;
    // Noise, a damaged message, then a good one split over two reads.
    std::vector<uint8_t> stream{0x00, 0x13};
    auto damaged = EncodeMessage(kOpenChannel, {0x02});
    // A flipped checksum makes the whole message invalid while its start, length and id still look
    // right.
    damaged.back() ^= 0xFF;
    stream.insert(stream.end(), damaged.begin(), damaged.end());
    auto good = EncodeMessage(kBroadcastData, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    // 5 of the 13 bytes go in now. The reader has to keep this tail, since next() finds nothing
    // yet and the other 8 bytes follow in the second append.
    stream.insert(stream.end(), good.begin(), good.begin() + 5);
    reader.append(stream.data(), stream.size());
    EXPECT_FALSE(reader.next());
    reader.append(good.data() + 5, good.size() - 5);
    auto m = reader.next();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->id, kBroadcastData);
    EXPECT_EQ(m->payload, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_FALSE(reader.next());
    // The two noise bytes alone would make 2, so more than 2 shows that bytes of the damaged
    // message were counted as well.
    EXPECT_GT(reader.dropped(), 2u);

    // A length beyond any message is not taken for one.
    std::vector<uint8_t> bogus{0xA4, 0xF0, 0x4E};
    auto after = EncodeMessage(kStartup, {0x20});
    bogus.insert(bogus.end(), after.begin(), after.end());
    reader.append(bogus.data(), bogus.size());
    m = reader.next();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->id, kStartup);
}

TEST(AntDecoding, WheelSpeedAndWrap) {
    RevolutionDecoder wheel;
    // A negative result means no sample, which keeps it distinct from 0, a sensor at rest.
    EXPECT_LT(wheel.update(1000, 500), 0);  // the first message only sets the base
    // Two revolutions in 1024 ticks: 2 per second; a 2096 mm wheel makes 15.09 km/h.
    double rate = wheel.update(2024, 502);
    EXPECT_DOUBLE_EQ(rate, 2.0);
    EXPECT_NEAR(rate * 2096 * 0.001 * 3.6, 15.09, 0.01);
    EXPECT_NEAR(rate * 2096 * 0.001 * 3.6 * 0.621, 9.37, 0.01);

    RevolutionDecoder wrap;
    wrap.update(65000, 65535);
    // The time wraps too: 65000 + 1024 - 65536 is 488. Both differences have to be taken modulo
    // 65536 to give 1024 ticks and 2 revolutions.
    EXPECT_DOUBLE_EQ(wrap.update(65000 + 1024 - 65536, 1), 2.0);  // 65535 -> 1 is 2 revolutions

    // No time between two counts gives no sample.
    EXPECT_LT(wrap.update(488, 3), 0);
}

TEST(AntDecoding, StoppedSensorFallsToZero) {
    RevolutionDecoder wheel;
    wheel.update(0, 0);
    EXPECT_GT(wheel.update(512, 1), 0);  // intervals of 0.5 s
    // Time and count both repeat, which is a sensor that may have stopped and not a missing
    // sample: four repeats still return a positive rate.
    for (int i = 1; i <= 4; ++i) EXPECT_GT(wheel.update(512, 1), 0) << i;
    EXPECT_EQ(wheel.update(512, 1), 0.0);  // the fifth message without a revolution
}

TEST(AntDecoding, HeartRateFadesAfterFifteenUnchangedMessages) {
    HeartRateDecoder strap;
    EXPECT_EQ(strap.update(7, 140), 140);
    // The strap keeps sending 140, so the decoder has to judge by the beat count, which stays at
    // 7.
    for (int i = 1; i <= 14; ++i) EXPECT_EQ(strap.update(7, 140), 140) << i;
    EXPECT_EQ(strap.update(7, 140), 0);
    EXPECT_EQ(strap.update(8, 141), 141);  // a new beat brings it back
}

TEST(AntDecoding, RingAverages) {
    float speeds[10];
    int cadences[10];
    // -1 marks an empty slot. Averages leave such slots out, and a window with nothing in it
    // averages to 0.
    std::fill(speeds, speeds + 10, -1.0f);
    std::fill(cadences, cadences + 10, -1);
    EXPECT_EQ(ANTAverageSpeed(speeds), 0.0f);
    EXPECT_EQ(ANTAverageInt(cadences), 0.0f);
    PushFirstFive(speeds, 9.0f);
    PushFirstFive(speeds, 11.0f);
    // Counting the three empty slots would give (9 + 11 - 3) / 5 = 3.4 instead of 10.
    EXPECT_FLOAT_EQ(ANTAverageSpeed(speeds), 10.0f);
    // Six values go into five slots, so the oldest, 90, drops out.
    for (int i = 0; i < 6; ++i) PushFirstFive(cadences, 90 + i);
    EXPECT_FLOAT_EQ(ANTAverageInt(cadences), 93.0f);  // 91..95
    EXPECT_EQ(cadences[5], -1);                       // only the first five are the window
}

// The library stand-in against a simulated stick.
struct Received {
    std::mutex mutex;
    std::vector<std::pair<int, int>> responses, events;
    // Entry i is the channel area as it stood when events[i] arrived; the area itself is reused
    // for later messages.
    std::vector<std::vector<uint8_t>> areas;
};
// The callbacks take no context argument, so they reach the test's record through this pointer.
// They use it unchecked: it must be set before they are registered and stay set until ANT_Close
// has returned.
Received* g_received = nullptr;
uint8_t g_responseArea[kAreaSize];
uint8_t g_channelArea[kAreaSize];

bool onResponse(uint8_t channel, uint8_t id) {
    std::lock_guard lock(g_received->mutex);
    g_received->responses.push_back({channel, id});
    return true;
}
bool onEvent(uint8_t channel, uint8_t event) {
    std::lock_guard lock(g_received->mutex);
    g_received->events.push_back({channel, event});
    // Copied inside the callback, before the next message can overwrite the area.
    g_received->areas.emplace_back(g_channelArea, g_channelArea + kAreaSize);
    return true;
}

TEST(AntDll, TalksToAStickOnItsSerialPort) {
    ergolink::testing::AntStickSim stick;
    mv2::registry::Key key;
    ASSERT_EQ(mv2::registry::Key::create(mv2::registry::Hive::LocalMachine, "SOFTWARE\\Trelvan\\Ergolink\\ANT", key),
              mv2::registry::Success);
    key.setString("StickDevice", stick.port.devicePath());
    EXPECT_EQ(StickDevicePath(0), stick.port.devicePath());

    Received received;
    g_received = &received;
    ASSERT_EQ(ANT_Init(0, 57600), 1);
    ANT_AssignResponseFunction(onResponse, g_responseArea);
    ANT_AssignChannelEventFunction(2, onEvent, g_channelArea);
    ASSERT_TRUE(ANT_AssignChannel(2, 0, 0));
    const uint8_t k[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ANT_SetNetworkKey(0, k);
    // 0x3039 has two different bytes, so a swapped byte order would show; it travels as 39 30.
    ANT_SetChannelId(2, 0x3039, 122, 1);
    ANT_SetChannelPeriod(2, 8102);
    ANT_SetChannelRFFreq(2, 57);
    ANT_OpenChannel(2);
    ASSERT_TRUE(stick.port.waitUntil([&] { return stick.channel(2).open; }));
    auto c = stick.channel(2);
    EXPECT_EQ(c.deviceNumber, 0x3039);
    EXPECT_EQ(c.deviceType, 122);
    EXPECT_EQ(c.period, 8102);
    EXPECT_EQ(c.frequency, 57);

    // Messages cut short reach no callback: their missing bytes are not read as zeros
    // (a response code 0 would read as success).
    stick.port.send(EncodeMessage(kChannelResponse, {5, kAssignChannel}));
    stick.port.send(EncodeMessage(kChannelId, {5, 0x39, 0x30}));
    stick.port.send(EncodeMessage(kBroadcastData, {2, 0x10, 0x20, 0x30}));
    // The channel asks for sensor 0x3039, and the simulated stick refuses to broadcast unless its
    // own sensor has that number.
    stick.setSensor(2, 0x3039);
    ASSERT_TRUE(stick.broadcast(2, {0, 0, 0, 0, 0x10, 0x20, 0x30, 0x40}));
    stick.radioEvent(2, 0x01);
    ANT_RequestMessage(2, kChannelId);
    // Takes the lock anew for each try, so the callbacks can add entries in between.
    auto seen = [&](auto pred) {
        return stick.port.waitUntil([&] {
            std::lock_guard lock(received.mutex);
            return pred();
        });
    };
    ASSERT_TRUE(seen([&] { return received.events.size() >= 2; }));
    ASSERT_TRUE(seen([&] {
        for (auto [ch, id] : received.responses)
            if (ch == 2 && id == kChannelId) return true;
        return false;
    }));
    {
        std::lock_guard lock(received.mutex);
        EXPECT_EQ(received.events[0], (std::pair<int, int>{2, kEventDataReceived}));
        // The channel number comes first, then the eight data bytes. The short broadcast on the
        // same channel came earlier, so finding the full one at index 0 shows that the short one
        // was dropped.
        EXPECT_EQ(received.areas[0], (std::vector<uint8_t>{2, 0, 0, 0, 0, 0x10, 0x20, 0x30, 0x40}));
        EXPECT_EQ(received.events[1], (std::pair<int, int>{2, 0x01}));  // radio event: search timeout
        // Every set-up call was answered through the response callback with 0x40.
        int answers = 0;
        for (auto [ch, id] : received.responses) {
            answers += id == kChannelResponse;
            EXPECT_NE(ch, 5) << "a message cut short reached the callback";
        }
        // Six calls are answered: assign, network key, channel ID, period, frequency and open.
        EXPECT_GE(answers, 6);
    }
    // The channel ID was requested last, so its reply is what the response area still holds:
    // channel, then the number with its low byte first.
    EXPECT_EQ(g_responseArea[0], 2);
    EXPECT_EQ(g_responseArea[1], 0x39);
    EXPECT_EQ(g_responseArea[2], 0x30);
    ANT_ResetSystem();
    ASSERT_TRUE(stick.port.waitUntil([&] { return stick.resets() == 1; }));
    // Closed before the pointer is cleared, as a late callback would still use it.
    ANT_Close();
    g_received = nullptr;
}

TEST(AntDll, NoStickFailsCleanly) {
    mv2::registry::Key key;
    mv2::registry::Key::create(mv2::registry::Hive::LocalMachine, "SOFTWARE\\Trelvan\\Ergolink\\ANT", key);
    key.setString("StickDevice", "/nonexistent/ant-stick");
    EXPECT_NE(ANT_Init(0, 57600), 1);
    EXPECT_FALSE(ANT_OpenChannel(0));  // nothing to send to
    // Closing after a failed ANT_Init has to be possible as well.
    ANT_Close();
}

}  // namespace
}  // namespace ergolink::ant
