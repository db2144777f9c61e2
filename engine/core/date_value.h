#pragma once

#include <cstdint>
#include <string>

// A calendar date held as year x 1000 + day of the year (1 January = 1), with its
// two texts, "mm-dd-yy" and "mm-dd-yyyy" for the separator '-'. Every year divisible
// by 4 is a leap year: the dates stored by the system were made that way.
class CDateValue {
public:
    // The value that stands for "no date yet": the constructor then formats nothing.
    static constexpr int32_t kNotSet = 1980001;

    explicit CDateValue(int32_t value = kNotSet, char separator = '-');

    // The arguments are not checked: a month outside 1..12 counts as December.
    void SetDate(int month, int day, int year);
    void SetToToday();

    int GetMonth() const;
    int GetDay() const;
    int GetYear() const;

    int32_t value() const { return value_; }
    const std::string& shortText() const { return shortText_; }
    const std::string& longText() const { return longText_; }

    // Day of the year of a date, as SetDate counts it.
    static int DayOfYear(int month, int day, int year);
    static bool IsLeapYear(int year) { return year % 4 == 0; }

private:
    void Format();
    int TextPart(int field) const;

    int32_t value_ = kNotSet;
    std::string shortText_;
    std::string longText_;
    char separator_ = '-';
};
