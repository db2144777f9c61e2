// The frames, records and arithmetic of the text-command ergometers, the
// Brevix trainer, the h/p/cosmos treadmill and the Inside Ride treadmill.

#include "Ergolink/devices/brevix/brevix.h"
#include "Ergolink/devices/cateye/cateye.h"
#include "Ergolink/devices/hollmar/hollmar.h"
#include "Ergolink/devices/hpcosmos/hpcosmos.h"
#include "Ergolink/devices/insideride/inside_ride.h"
#include "Ergolink/devices/lode/lode.h"
#include "Ergolink/devices/velodyne/velodyne.h"
#include "testing/machines/brevix_sim.h"
#include "testing/machines/cateye_sim.h"
#include "testing/pty_machine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace ergolink;
using mv2::testing::Bytes;
using mv2::testing::hexBytes;

// Turns a text frame into bytes, so that it can be compared with hexBytes and a mismatch shows its
// control characters.
Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(HollmarRecords, FieldsAsTheirPatternReadsThem) {
    // With false the line has eight tab-separated fields: the second is the cadence, the fifth and
    // eighth are the two powers. The seventh is text and may hold a letter.
    const auto record = parseHollmarRecord("0\t60\t0\t0\t120\t0\tx\t110", false);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->cadence, 60);
    EXPECT_EQ(record->powerA, 120);
    EXPECT_EQ(record->powerB, 110);
    // The ES3 form has nine fields, with the cadence third and the power sixth.
    const auto es3 = parseHollmarRecord("1\t2\t24\t4\t5\t180\t7\t8\tok", true);
    ASSERT_TRUE(es3);
    EXPECT_EQ(es3->es3Cadence, 24);
    EXPECT_EQ(es3->es3Power, 180);
    // A number may have blanks before it and a sign, as %d reads it.
    const auto padded = parseHollmarRecord(" 80\t 65\t +0\t0\t 120\t0\tx\t 110 ", false);
    ASSERT_TRUE(padded);
    EXPECT_EQ(padded->heartRate, 80);
    EXPECT_EQ(padded->cadence, 65);
    EXPECT_EQ(padded->powerA, 120);
    EXPECT_EQ(padded->powerB, 110);
    // A negative number is passed on as it stands; the parser checks the form of a field, not its
    // range.
    EXPECT_EQ(parseHollmarRecord("0\t-60\t0\t0\t120\t0\tx\t110", false)->cadence, -60);

    const char* refused[] = {
        "0\t60\t0\t0\t120\t0\tx",          // seven fields
        "0\t60\t0\t0\t120\t0\tx\t110\t9",  // nine
        "0\t6a\t0\t0\t120\t0\tx\t110",     // a number that is none
        "0\t\t0\t0\t120\t0\tx\t110",       // an empty one
        "0\t- 60\t0\t0\t120\t0\tx\t110",   // a sign without its digits
    };
    for (const char* line : refused) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(parseHollmarRecord(line, false));
    }
    EXPECT_FALSE(parseHollmarRecord("0\t60\t0\t0\t120\t0\tx\t110", true)) << "ES3 has nine fields";
}

// The record begins before the first field's digits, counted from the line's end.
TEST(HollmarRecords, RecordStartsBeforeItsFirstField) {
    // The start is an index into the line. In the third case nine fields are there but eight are
    // wanted, so "7" and its tab are skipped and the record starts at 2, with the sign.
    const struct {
        const char* line;
        bool es3;
        size_t start;
    } cases[] = {
        {"80\t65\t0\t0\t120\t0\tx\t110", false, 0},
        {"\n 80\t65\t0\t0\t120\t0\tx\t110", false, 1},    // the blank before the number
        {"7\t-5\t65\t0\t0\t120\t0\tx\t110", false, 2},    // the sign; the field before is left
        {"ab y80 \t65\t0\t0\t120\t0\tx\t110", false, 3},  // a letter, which the pattern refuses
        {"1\t2\t24\t4\t5\t180\t7\t8\tok", true, 0},
        {"0\t60\t0\t0\t120\t0\tx", false, std::string_view::npos},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(hollmarRecordStart(c.line, c.es3), c.start);
    }
}

TEST(HollmarRecords, TreadmillPowerFollowsTheGrade) {
    struct Case {
        float grade;
        int watts;
    };
    // The power is 100 W plus 25 W per percent, with the grade held between -3 and 12: 2 % gives
    // 150, 12.5 % counts as 12 and gives 400, -5 % counts as -3 and gives 25. At 0.5 % the 112.5
    // is cut to 112. A grade that is not a number counts as level.
    const Case cases[] = {{0.0f, 100},  {2.0f, 150}, {12.0f, 400},
                          {12.5f, 400}, {-1.0f, 75}, {-3.0f, 25},
                          {-5.0f, 25},  {0.5f, 112}, {std::numeric_limits<float>::quiet_NaN(), 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grade);
        EXPECT_EQ(hollmarInclineWatts(c.grade), c.watts);
    }
}

TEST(HollmarRecords, CableButtonsThroughTheirWindow) {
    HollmarButtonWindow window;
    uint32_t timer = 0;
    // A press that is taken closes the window, which is why the same button gives 0 on the next
    // pass.
    EXPECT_EQ(window.take(timer, 50, 0, true, true), 0x20) << "DSR wins";
    EXPECT_EQ(window.take(timer, 50, 0, true, false), 0) << "the window is closed";
    // The closed pass above and these four, at 50 ms each, add up to the 250 ms.
    for (int pass = 0; pass < 4; ++pass) window.take(timer, 50, 0, false, false);
    EXPECT_EQ(window.take(timer, 50, 0, true, false), 0x40) << "open again after 250 ms";
    // The window is opened by hand so that only the pending code 0x40 can be what holds the new
    // press back.
    window.open = true;
    EXPECT_EQ(window.take(timer, 50, 0x40, false, true), 0) << "the last press is not taken yet";
}

TEST(LodeAnswers, UnitAndValue) {
    const auto answer = parseLodeAnswer("3,125");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->unit, 3);
    EXPECT_EQ(answer->value, 125);
    // Both numbers and the comma are required, and nothing may stand before or after them.
    for (const char* text : {"", "3", "3,", ",125", "3;125", "3,12x", "x3,125"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseLodeAnswer(text));
    }
}

TEST(CateyeRecords, TheCheckDecides) {
    const std::string good = mv2::testing::CateyeSim::record(150, 120, 85);
    const auto values = parseCateyeRecord(good);
    ASSERT_TRUE(values);
    EXPECT_EQ(values->watts, 150);
    EXPECT_EQ(values->heartRate, 120);
    EXPECT_EQ(values->cadence, 85);
    // The last argument makes the simulator's check wrong while the three values stay valid, so
    // only the check can refuse the record.
    EXPECT_FALSE(parseCateyeRecord(mv2::testing::CateyeSim::record(150, 120, 85, 1))) << "a wrong check";
    EXPECT_FALSE(parseCateyeRecord(good.substr(0, good.size() - 1))) << "no line end";
    EXPECT_FALSE(parseCateyeRecord("B1234\r")) << "too short for its fields";
    std::string letter = good;
    // One character changes and the rest of the record, its check included, stays as it was.
    letter[5] = 'x';
    EXPECT_FALSE(parseCateyeRecord(letter));
}

TEST(VelodyneProtocol, GradeCommandsAndAnswers) {
    // The place after G holds a minus sign or a blank, and the grade is held between -15 and 15.
    EXPECT_EQ(velodyneGradeCommand(-3.4f), "G-3.4\r");
    EXPECT_EQ(velodyneGradeCommand(20.0f), "G 15.0\r");
    EXPECT_EQ(velodyneGradeCommand(0.0f), "G 0.0\r");
    // A grade this close to zero goes out as plain 0.0 with the blank, without a minus sign.
    EXPECT_EQ(velodyneGradeCommand(-0.05f), "G 0.0\r");
    EXPECT_EQ(velodyneGradeCommand(-1e30f), "G-15.0\r");

    const auto reading = parseVelodyneAscii("120 25.3 0250\r");
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->heartRate, 120);
    EXPECT_FLOAT_EQ(reading->speed, 25.3f);
    EXPECT_EQ(reading->watts, 250);
    EXPECT_FALSE(parseVelodyneAscii("120 ab.c 0250\r"));
    // The line breaks off before the power and its carriage return, so nothing of it is taken.
    EXPECT_FALSE(parseVelodyneAscii("120 25.3"));
}

TEST(VelodyneProtocol, SpeedWindowSmoothsAndMendsADip) {
    VelodyneSpeedWindow window;
    // One reading of 30 spread over three slots gives 10; by the third reading the result is the
    // full 30.
    EXPECT_FLOAT_EQ(window.add(30.0f), 10.0f) << "the empty slots count as 0";
    window.add(30.0f);
    EXPECT_FLOAT_EQ(window.add(30.0f), 30.0f);
    window.add(30.0f);
    window.add(30.0f);
    window.add(20.0f);  // the dip is the newest yet
    EXPECT_FLOAT_EQ(window.add(30.0f), 30.0f);
    // The dip, now fourth, was more than 20 % below 30 and 30: it became 30.
    EXPECT_FLOAT_EQ(window.add(30.0f), 30.0f);
    EXPECT_FLOAT_EQ(window.add(30.0f), 30.0f);
}

TEST(BrevixProtocol, FramesAndReports) {
    // The two characters before the carriage return are the sum of the bytes before them, in hex:
    // 0x01 + 0x56 = 0x57, sent as "57".
    EXPECT_EQ(bytesOf(brevixCommandFrame("V")), hexBytes("01 56 35 37 0D"));
    EXPECT_TRUE(brevixReplyIsGood(mv2::testing::BrevixSim::reply("V0BRX00042")));
    EXPECT_FALSE(brevixReplyIsGood(mv2::testing::BrevixSim::reply("V0BRX00042", 1)));
    EXPECT_FALSE(brevixReplyIsGood("\x02V\r"));

    // The text has 44 characters, and the reply's framing adds four to make the 48 bytes of a
    // report. Level 03 follows the R, speed 0220 comes after ten characters that are not looked at
    // here, and heart rate 135 and power 0245 close it.
    const std::string text = "R03" + std::string(10, '0') + "0220" + std::string(20, '0') + "1350245";
    const auto report = parseBrevixReport(mv2::testing::BrevixSim::reply(text));
    ASSERT_TRUE(report);
    EXPECT_EQ(report->level, 3);
    // The speed field counts tenths of a km/h: 220 is 22.0 km/h, or about 13.66 mph.
    EXPECT_NEAR(report->speedMph, 220 * 0.0621f, 1e-4f);
    EXPECT_EQ(report->heartRate, 135);
    EXPECT_EQ(report->watts, 245);
    EXPECT_FALSE(parseBrevixReport(mv2::testing::BrevixSim::reply(text + "0"))) << "49 bytes are no report";
}

TEST(BrevixProtocol, DesiredLevelFromThePowerTable) {
    // Converts km/h to the mph the function takes, so that the cases can be written in the km/h of
    // the table's bands.
    const float kmh = 1.0f / 1.609344f;
    struct Case {
        float speedMph;
        int target, level;
    };
    // The level is one more than the number of entries in the speed's row that lie below the
    // target: three below 240 W give level 4. Equal entries do not count, so 2000 W held to 1039
    // in band 11 gives 7 and not 8.
    const Case cases[] = {
        {22 * kmh, 240, 4},   // row 4: 79, 118 and 201 lie below 240, 244 does not
        {22 * kmh, 244, 4},   // an equal entry stops the count
        {80 * kmh, 2000, 7},  // band 11; 2000 W counts as 1039, which is not below 1039
        {22 * kmh, 2000, 8},  // any other band: all seven below
        {0.01f, 500, 1},      // standing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(brevixDesiredLevel(c.speedMph, c.target), c.level);
    }
}

TEST(HPCosmosProtocol, FramesAndReplies) {
    // The check is the sum of the characters modulo 100 in two decimal digits: V, 0 and 0 are 86 +
    // 48 + 48 = 182, sent as 82.
    EXPECT_EQ(bytesOf(hpCosmosFrame("V00")), bytesOf("\x01V0082\x17"));
    // The frame reads E034.2 with check 16: the value 4.2 follows "E03", and the second decimal of
    // 4.25 is dropped. The value is held between 0.0 and 9.9, as the next two lines show.
    EXPECT_EQ(bytesOf(hpCosmosInclineFrame(4.25f)), hexBytes("01 45 30 33 34 2E 32 31 36 17"));
    EXPECT_EQ(hpCosmosInclineFrame(12.5f), hpCosmosFrame("E039.9"));
    EXPECT_EQ(hpCosmosInclineFrame(-2.0f), hpCosmosFrame("E030.0")) << "the incline has no sign";

    const auto speed = parseHPCosmosReply("\x01s013.5 73\x17");
    ASSERT_TRUE(speed);
    // The query letter is accepted in lower case and reported in upper case. The blank ends the
    // value, so the 73 after it is not part of the number.
    EXPECT_EQ(speed->query, 'S');
    EXPECT_FLOAT_EQ(speed->value, 3.5f);
    EXPECT_FALSE(parseHPCosmosReply("\x01X013.5\x17"));
    // The 80 is the checksum of "S01" (83 + 48 + 49 = 180), so it is taken as check digits and no
    // value is left.
    EXPECT_FALSE(parseHPCosmosReply("\x01S0180\x17")) << "no value before the check digits";
    EXPECT_FALSE(parseHPCosmosReply("\x01S013.5"));
    // Two digits before the ETB are check digits only when they are the frame's checksum.
    const struct {
        const char* frame;
        float value;
    } values[] = {
        {"\x01P0113025\x17", 130.0f},  // 25 is the sum of "P01130" modulo 100
        {"\x01P0113077\x17", 13077.0f}, {"\x01P01140\x17", 140.0f},     {"\x01S013.5\x17", 3.5f},
        {"\x01S013.530\x17", 3.5f},     {"\x01S0112.75km\x17", 12.75f},
    };
    for (const auto& c : values) {
        // The trace starts after the first byte, which is a control character.
        SCOPED_TRACE(c.frame + 1);
        const auto reply = parseHPCosmosReply(c.frame);
        ASSERT_TRUE(reply);
        EXPECT_FLOAT_EQ(reply->value, c.value);
    }
}

TEST(InsideRideProtocol, FramesAndReplies) {
    // The check is the low byte of the sum of the text and the closing 03, in hex: 0x11A + 0x03 =
    // 0x11D, sent as "1D".
    EXPECT_EQ(bytesOf(insideRideFrame("76E08")), hexBytes("02 37 36 45 30 38 03 31 44"));
    EXPECT_EQ(insideRideFrame("86E08").substr(7), "1E");
    EXPECT_EQ(insideRideFrame("0164002").substr(9), "60");
    // The incline travels as tenths of a percent in two hex digits: 3.5 % is 35, or 23 in hex. One
    // byte ends at FF, which is 25.5 %, and a negative incline goes out as 00.
    EXPECT_EQ(insideRideInclineFrame(3.5f), insideRideFrame("116A4022300"));
    EXPECT_EQ(insideRideInclineFrame(-2.0f), insideRideFrame("116A4020000"));
    EXPECT_EQ(insideRideInclineFrame(40.0f), insideRideFrame("116A402FF00")) << "at most 25.5 %";

    const std::string reply = insideRideFrame("2C01");
    // The four hex digits hold the low byte first: 2C 01 is 0x012C, or 300.
    EXPECT_EQ(insideRideDecode(reinterpret_cast<const uint8_t*>(reply.data()), int(reply.size())), 300);
    const uint8_t ack[] = {kInsideRideAck};
    // A lone acknowledgement is a good answer without a value, so it gives 0; -1 is kept for what
    // cannot be read.
    EXPECT_EQ(insideRideDecode(ack, 1), 0);
    const uint8_t other[] = {0x15};
    EXPECT_EQ(insideRideDecode(other, 1), -1);
    std::string garbled = reply;
    // Picks a digit that differs from the present one, so the check is wrong whatever it was.
    garbled.back() = garbled.back() == '0' ? '1' : '0';
    EXPECT_EQ(insideRideDecode(reinterpret_cast<const uint8_t*>(garbled.data()), int(garbled.size())), -1);
}

}  // namespace
