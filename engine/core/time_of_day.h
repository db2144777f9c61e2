#pragma once

#include <cstdint>
#include <string>

// A time of day, or a duration, in whole seconds, with its texts: "hh:mm:ss", "hh:mm"
// rounded to the nearest minute, and the 12-hour form "hh:mmpm". Hours are not
// wrapped, so a duration of 30 hours reads 30, and one of 100 hours or more keeps
// every digit.
class CTimeOfDay {
public:
    explicit CTimeOfDay(int32_t seconds = 0);
    virtual ~CTimeOfDay() = default;

    void Set(int32_t seconds, int32_t extra);
    void SetToNow();
    // The 12-hour text of the time, with or without its seconds; also kept.
    const std::string& GetAmPmText(bool withSeconds);

    int32_t seconds() const { return seconds_; }
    int32_t extra() const { return extra_; }
    const std::string& longText() const { return longText_; }
    const std::string& shortText() const { return shortText_; }
    const std::string& amPmText() const { return amPmText_; }

private:
    void Format();

    int32_t seconds_ = 0;
    std::string longText_;
    std::string shortText_;
    std::string amPmText_;
    int32_t extra_ = 0;
};
