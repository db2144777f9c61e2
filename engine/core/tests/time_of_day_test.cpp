/*
 * Checks how CTimeOfDay turns a count of seconds into clock texts, and how it treats negative
 * input and its extra number.
 */
#include "engine/core/time_of_day.h"

#include <gtest/gtest.h>

namespace {

// The short text rounds to the nearest minute: 3599 + 30 is 3629 seconds, shown as 01:00, and
// 86399 becomes 24:00. The am/pm text cuts seconds off instead and subtracts twelve hours just
// once, so 30 hours read 18:00pm.
TEST(CTimeOfDay, TextsOfTimesAndDurations) {
    struct Case {
        int32_t seconds;
        const char* longText;
        const char* shortText;
        const char* amPm;
        const char* amPmWithSeconds;
    } cases[] = {
        {45296, "12:34:56", "12:35", "12:34pm", "12:34:56pm"},
        {0, "00:00:00", "00:00", "12:00am", "12:00:00am"},
        {46800, "13:00:00", "13:00", "01:00pm", "01:00:00pm"},
        {3599, "00:59:59", "01:00", "12:59am", "12:59:59am"},
        {86399, "23:59:59", "24:00", "11:59pm", "11:59:59pm"},
        {29, "00:00:29", "00:00", "12:00am", "12:00:29am"},
        {30 * 3600, "30:00:00", "30:00", "18:00pm", "18:00:00pm"},
        {100 * 3600 + 61, "100:01:01", "100:01", "88:01pm", "88:01:01pm"},
        {-5, "00:00:00", "00:00", "12:00am", "12:00:00am"},
    };
    for (const Case& c : cases) {
        CTimeOfDay time(c.seconds);
        EXPECT_EQ(time.longText(), c.longText) << c.seconds;
        EXPECT_EQ(time.shortText(), c.shortText) << c.seconds;
        EXPECT_EQ(time.GetAmPmText(false), c.amPm) << c.seconds;
        EXPECT_EQ(time.GetAmPmText(true), c.amPmWithSeconds) << c.seconds;
        EXPECT_EQ(time.amPmText(), c.amPmWithSeconds);
    }
}

// A negative time becomes 0 without affecting the extra number, while SetToNow resets that number
// to 0.
TEST(CTimeOfDay, SetKeepsTheExtraNumber) {
    CTimeOfDay time;
    time.Set(-1, 7);
    EXPECT_EQ(time.seconds(), 0);
    EXPECT_EQ(time.extra(), 7);
    time.SetToNow();
    EXPECT_EQ(time.extra(), 0);
    EXPECT_LT(time.seconds(), 86400);
}

}  // namespace
