#include "engine/core/ride_history_export.h"

#include "engine/core/ride_history.h"
#include "engine/core/tests/history_test_support.h"

#include <gtest/gtest.h>

namespace mv2::core::testing {
namespace {

// 20 s at four samples a second; every value moves with the sample so each line
// shows which sample it came from.
void recordFixtureRide(EIHistory& history) {
    for (int i = 0; i <= 80; ++i) {
        history.AddSample(scene::Matrix{}, 0, 10 + i * 0.25f, i * 0.25f, 100 + i, 80 + i / 4, 150 + i,
                          -1.25f + i * 0.125f, 300 + i);
    }
}

void setZones(_PersonalDataStruct& personal) {
    personal.SampleRate = 5;
    personal.HRHiTarget0 = 170;
    personal.HRHiTarget1 = 150;
    personal.HRHiTarget2 = 160;
    personal.HRLoTarget0 = 120;
    personal.HRLoTarget1 = 130;
    personal.HRLoTarget2 = 110;
}

class RideExportTest : public HistoryTest {};

TEST_F(RideExportTest, FixtureRideExportsExactly) {
    setZones(*game.PersonalData);
    EIHistory history;
    recordFixtureRide(history);
    history.SetTimeOfDaySource([] { return 14 * 3600 + 35 * 60 + 20; });

    ASSERT_EQ(history.Save("temp.m2p", 2.5f * 5280, 20.0f, 0), EIHistory::kSavedHistory | EIHistory::kSavedExport);
    const std::string expected =
        "251\r\n5\r\n1\r\n"
        "170 160\r\n120 110\r\n150 0\r\n130 0\r\n"
        "100 0 100 150 80 -12 300\r\n"  // the first sample; -1.25 % reads -12 tenths
        "02.35.00\r\n1\r\n"             // started at 2:35 pm, 20 s before the end
        "120 0 150 170 85 12 320\r\n"   // 5 s
        "140 0 200 190 90 37 340\r\n"   // 10 s
        "160 0 250 210 95 62 360\r\n"   // 15 s; the sample at 20 s is not before the end
        "254\r\n"
        "180 0 300 230 100 87 380\r\n"  // the last sample
        "00.00.20.00\r\n"
        "256\r\n"
        "  2.50 87";  // miles; the mean of 80, 85, 90 and 95
    EXPECT_EQ(readFile(dataFolder / "temp.raw"), expected);
}

TEST_F(RideExportTest, TenthsReadAsTheRiderSawThem) {
    // 2.3 mph and 0.7 % are stored as floats just below their decimal values.
    EIHistory history;
    for (int i = 0; i <= 8; ++i) history.AddSample(scene::Matrix{}, 0, 2.3f, i * 0.25f, 150, 80, 200, 0.7f, 300);
    history.SetTimeOfDaySource([] { return 12 * 3600; });
    ASSERT_EQ(history.Save("tenths.m2p", 100.0f, 2.0f, 0), EIHistory::kSavedHistory | EIHistory::kSavedExport);
    EXPECT_NE(readFile(dataFolder / "tenths.raw").find("\r\n150 0 23 200 80 7 300\r\n"), std::string::npos)
        << readFile(dataFolder / "tenths.raw");
}

struct ClockCase {
    int32_t now;
    float total;
    const char* startLines;
    const char* totalLine;
};

TEST(RideExportFormat, MetricUnitsAndTheStartTimeOnTheTwelveHourClock) {
    EIHistory history;
    history.AddSample(scene::Matrix{}, 0, 10.0f, 0, 90, 90, 0, 0, 0);  // 10 mph reads 160 tenths of km/h
    _PersonalDataStruct personal;

    const ClockCase cases[] = {
        {100, 3600.5f, "11.01.00\r\n1\r\n", "01.00.00.50\r\n"},             // back across midnight: 11:01 pm
        {9 * 3600 + 5 * 60, 1.5f, "09.04.00\r\n0\r\n", "00.00.01.50\r\n"},  // 9:04:59 am
        {120, 60.25f, "12.01.00\r\n0\r\n", "00.01.00.25\r\n"},              // hour 0 reads 12
        {12 * 3600 + 59, 5.0f, "12.00.00\r\n1\r\n", "00.00.05.00\r\n"},     // noon is pm
    };
    for (const ClockCase& c : cases) {
        const std::string text =
            FormatRideExport(*history.FirstSample(), *history.LastSample(), personal, true, c.now, 3281.54f, c.total);
        EXPECT_NE(text.find("90 0 160 0 90 0 0\r\n" + std::string(c.startLines)), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("254\r\n90 0 160 0 90 0 0\r\n") + c.totalLine + "256\r\n  1.00 90"),
                  std::string::npos)
            << text;
    }
}

}  // namespace
}  // namespace mv2::core::testing
