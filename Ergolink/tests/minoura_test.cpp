/*
 * Checks the Minoura support first as plain conversions, a 7-byte record into values and a grade
 * into a load byte, and then in whole sessions with a simulated trainer. In a session
 * MovantrisComStart does the hand-shake, records from the trainer surface in the HLDXGet
 * functions, and a grade set by the host travels back as a load byte. Records take effect some
 * time after they are sent, so a test waits for one value and then reads the others.
 */
#include "Ergolink/devices/minoura/minoura.h"
#include "Ergolink/Ergolink.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/tests/debug_log_text.h"
#include "Ergolink/tests/serial_machine_session.h"
#include "platform/serial/port_handles.h"
#include "testing/machines/minoura_sim.h"

#include <gtest/gtest.h>

namespace {

using namespace ergolink;
using mv2::testing::eventually;
using mv2::testing::hexBytes;

TEST(MinouraFrames, RecordAndLoadByte) {
    const mv2::testing::Bytes record = hexBytes("20 64 00 8C 5A 00 00");
    // Byte 0 is the speed in steps of 0.621: 0x20 is 32, and 32 x 0.621 = 19.872. Then come two
    // bytes of watts, the heart rate (0x8C = 140) and the cadence (0x5A = 90).
    const MinouraRecord r = decodeMinouraRecord(record.data());
    EXPECT_FLOAT_EQ(r.speed, 19.872f);
    EXPECT_EQ(r.watts, 100);
    EXPECT_EQ(r.heartRate, 140);
    EXPECT_EQ(r.cadence, 90);
    EXPECT_EQ(decodeMinouraRecord(hexBytes("00 2C 01 00 00 00 00").data()).watts, 300) << "low byte first";

    // The load is a signed byte in tenths, held within 12 either way: 8.5 gives 85 = 0x55, 40 is
    // cut to 120 = 0x78, -15 to -120 = 0x88. -0.35 gives -3.5, which becomes -3 = 0xFD.
    const struct {
        float grade;
        uint8_t byte;
    } loads[] = {{8.5f, 0x55}, {-15.0f, 0x88}, {12.0f, 0x78}, {40.0f, 0x78}, {-0.35f, 0xFD}, {0.0f, 0x00}};
    for (const auto& c : loads) {
        SCOPED_TRACE(c.grade);
        EXPECT_EQ(minouraLoadByte(c.grade), c.byte);
    }
}

class Minoura : public fakes::SerialMachineSession<mv2::testing::MinouraSim> {
protected:
    void SetUp() override {
        SerialMachineSession::SetUp();
        ComStuffSetSport(0);
        ComStuffSetDeviceID(GetEquipmentID(0, 29));
        ComStuffSetCOMPort(1);
        ComStuffSetBodyWeight(165, false);
    }
};

TEST_F(Minoura, RecordsReachTheGettersAndTheGradeGoesOut) {
    ASSERT_EQ(g_ComStuff.nDeviceType, 16);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    // 165 x 0.4536 = 74.8, rounded to 75.
    EXPECT_EQ(machine.weightKg(), 75) << "165 lb as kilograms";
    machine.sendRecord(hexBytes("20 64 00 8C 5A 00 00"));
    ASSERT_TRUE(eventually([] { return HLDXGetWatts(0) == 100; }));
    EXPECT_FLOAT_EQ(HLDXGetSpeed(0), 19.872f);
    EXPECT_EQ(HLDXGetHR(0), 140);
    EXPECT_EQ(HLDXGetCadence(0), 90);

    HLDXSetGradeValue(8.5f, 0);
    EXPECT_TRUE(eventually([&] {
        const auto loads = machine.loads();
        return !loads.empty() && loads.back() == 0x55;
    }));
}

// The open sets DTR and RTS by the attempt: off, then on.
TEST_F(Minoura, SecondAttemptOpensWithTheOtherLineLevels) {
    machine.answerAttempt(2);
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    EXPECT_EQ(machine.handshakes(), 2);
    // Looked up through the session's own handle, so the levels are those of the port left open by
    // the successful attempt.
    const mv2::serial::SerialPort* port = mv2::serial::PortFromHandle(g_ComStuff.hPort);
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(port->dtr());
    EXPECT_TRUE(port->rts());
}

TEST_F(Minoura, SilentTrainerDoesNotConnect) {
    machine.answerAttempt(0);
    EXPECT_EQ(MovantrisComStart(true, true), 102);
    // With no attempt answered, the start gives up after three hand-shakes and must leave no port
    // handle behind.
    EXPECT_EQ(machine.handshakes(), 3);
    EXPECT_EQ(g_ComStuff.hPort, kInvalidHandle);
    EXPECT_TRUE(fakes::logHas(prefix, "did not answer its hand-shake"));
}

// A record cut off halfway is dropped, so the next one is read from its first byte;
// a trainer that falls silent stands.
TEST_F(Minoura, BrokenRecordsAndSilenceLeaveNoValues) {
    ASSERT_EQ(MovantrisComStart(true, true), 0);
    machine.sendRecord(hexBytes("20 64 00"));
    // The wait keeps the two records apart. Sent back to back, the first seven bytes would be 20
    // 64 00 10 C8 00 78 and would read as a heart rate of 16.
    ASSERT_TRUE(eventually([&] { return fakes::logHas(prefix, "cannot be read: an incomplete record: 20 64 00"); }));
    machine.sendRecord(hexBytes("10 C8 00 78 50 00 00"));
    ASSERT_TRUE(eventually([] { return HLDXGetWatts(0) == 200; }));
    EXPECT_FLOAT_EQ(HLDXGetSpeed(0), 9.936f);
    EXPECT_EQ(HLDXGetHR(0), 120);

    // Nothing more is sent from here on, so the 200 W can only go away through the library's own
    // handling of silence.
    ASSERT_TRUE(eventually([] { return HLDXGetWatts(0) == 0; }));
    EXPECT_FLOAT_EQ(HLDXGetSpeed(0), 0.0f);
    EXPECT_EQ(HLDXGetHR(0), 0);
    EXPECT_TRUE(eventually([&] { return fakes::logHas(prefix, "No answer from the Minoura"); }));
}

}  // namespace
