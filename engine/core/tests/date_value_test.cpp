#include "engine/core/date_value.h"

#include <gtest/gtest.h>

namespace {

TEST(CDateValue, DatesAndTheirTexts) {
    struct Case {
        int month, day, year;
        int32_t value;
        const char* shortText;
        const char* longText;
    } cases[] = {
        {2, 29, 2024, 2024060, "02-29-24", "02-29-2024"},  {12, 31, 2023, 2023365, "12-31-23", "12-31-2023"},
        {12, 31, 2024, 2024366, "12-31-24", "12-31-2024"}, {1, 1, 2000, 2000001, "01-01-00", "01-01-2000"},
        {3, 1, 1900, 1900061, "03-01-00", "03-01-1900"},   // every fourth year is a leap year
        {13, 5, 2023, 2023339, "12-05-23", "12-05-2023"},  // an unknown month counts as December
    };
    for (const Case& c : cases) {
        CDateValue date;
        date.SetDate(c.month, c.day, c.year);
        EXPECT_EQ(date.value(), c.value);
        EXPECT_EQ(date.shortText(), c.shortText);
        EXPECT_EQ(date.longText(), c.longText);
    }
}

TEST(CDateValue, FormatsStoredValues) {
    CDateValue march(2023060);
    EXPECT_EQ(march.longText(), "03-01-2023");
    EXPECT_EQ(march.GetMonth(), 3);
    EXPECT_EQ(march.GetDay(), 1);
    EXPECT_EQ(march.GetYear(), 2023);

    // A day beyond the year's end stays in December instead of walking past the months.
    CDateValue beyond(2023400);
    EXPECT_EQ(beyond.GetMonth(), 12);
    EXPECT_EQ(beyond.GetDay(), 400 - 334);
    EXPECT_EQ(beyond.GetYear(), 2023);

    CDateValue notSet(CDateValue::kNotSet, '/');
    EXPECT_EQ(notSet.longText(), "");
    notSet.SetDate(7, 4, 1999);
    EXPECT_EQ(notSet.longText(), "07/04/1999");
}

}  // namespace
