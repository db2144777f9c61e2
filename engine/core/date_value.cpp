/*
 * Keeps a calendar date as one number, year * 1000 + day of the year, together with a short and a
 * long text. SetDate packs the number and Format unpacks it into both texts. The month, day and
 * year getters parse the long text, so it must be rebuilt whenever the number changes.
 */
#include "engine/core/date_value.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

constexpr int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

int monthLength(int month, int year) {
    switch (month) {
        case 2: return CDateValue::IsLeapYear(year) ? 29 : 28;
        case 4:
        case 6:
        case 9:
        case 11: return 30;
        default: return 31;
    }
}

}  // namespace

CDateValue::CDateValue(int32_t value, char separator) : separator_(separator) {
    if (value == kNotSet) return;
    value_ = value;
    Format();
}

// For 1 March 2024 this gives 59 + 1 + 1 = 61, which SetDate packs as 2024061. A month outside
// 1..12 counts as December.
int CDateValue::DayOfYear(int month, int day, int year) {
    int index = (month >= 1 && month <= 12) ? month - 1 : 11;
    int leapDay = (IsLeapYear(year) && index >= 2) ? 1 : 0;
    return kDaysBeforeMonth[index] + day + leapDay;
}

void CDateValue::SetDate(int month, int day, int year) {
    value_ = year * 1000 + DayOfYear(month, day, year);
    Format();
}

void CDateValue::SetToToday() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    SetDate(local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
}

void CDateValue::Format() {
    int year = value_ / 1000;
    int day = value_ % 1000;
    int month = 1;
    // December takes whatever is left, so a day beyond the year's end never walks
    // past the twelve months.
    while (month < 12 && day > monthLength(month, year)) {
        day -= monthLength(month, year);
        ++month;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%02d%c%02d%c%02d", month, separator_, day, separator_, std::abs(year % 100));
    shortText_ = text;
    std::snprintf(text, sizeof text, "%02d%c%02d%c%04d", month, separator_, day, separator_, year);
    longText_ = text;
}

// Field 0, 1 or 2 of the long text, split at the separator.
int CDateValue::TextPart(int field) const {
    size_t start = 0;
    for (int i = 0; i < field; ++i) {
        start = longText_.find(separator_, start);
        // A text with too few separators, an empty one included, yields 0.
        if (start == std::string::npos) return 0;
        ++start;
    }
    return std::atoi(longText_.c_str() + start);
}

int CDateValue::GetMonth() const { return TextPart(0); }
int CDateValue::GetDay() const { return TextPart(1); }
int CDateValue::GetYear() const { return TextPart(2); }
