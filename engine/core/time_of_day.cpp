/*
 * Turns a count of seconds into clock texts. Set clamps and stores the count, then rebuilds the
 * long and short texts at once, so those two follow each change. The am/pm text is built only when
 * GetAmPmText is called and keeps its previous value after a later Set.
 */
#include "engine/core/time_of_day.h"

#include <cstdio>
#include <ctime>

namespace {

std::string twoDigits(long value) {
    char text[24];
    std::snprintf(text, sizeof text, "%02ld", value);
    return text;
}

struct Clock {
    long h, m, s;
};

Clock split(int32_t seconds) {
    long h = seconds / 3600;
    long m = (seconds - 3600 * h) / 60;
    return {h, m, seconds - 3600 * h - 60 * m};
}

}  // namespace

CTimeOfDay::CTimeOfDay(int32_t seconds) { Set(seconds, 0); }

void CTimeOfDay::Set(int32_t seconds, int32_t extra) {
    seconds_ = seconds < 0 ? 0 : seconds;
    extra_ = extra;
    Format();
}

void CTimeOfDay::SetToNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    Set(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec, 0);
}

void CTimeOfDay::Format() {
    auto [h, m, s] = split(seconds_);
    longText_ = twoDigits(h) + ":" + twoDigits(m) + ":" + twoDigits(s);
    // Half a minute or more rounds up, carrying into the hour.
    long shortH = h, shortM = m + (s >= 30 ? 1 : 0);
    // One carry is enough, as m is at most 59: 3599 seconds split into 0, 59 and 59, shortM
    // becomes 60 and the short text reads 01:00.
    if (shortM == 60) {
        shortM = 0;
        ++shortH;
    }
    shortText_ = twoDigits(shortH) + ":" + twoDigits(shortM);
}

const std::string& CTimeOfDay::GetAmPmText(bool withSeconds) {
    auto [h, m, s] = split(seconds_);
    const char* suffix = h < 12 ? "am" : "pm";
    // 0 seconds give 12:00am, 43200 give 12:00pm and 46800 give 01:00pm.
    long shown = h > 12 ? h - 12 : (h == 0 ? 12 : h);
    amPmText_ = twoDigits(shown) + ":" + twoDigits(m);
    if (withSeconds) amPmText_ += ":" + twoDigits(s);
    amPmText_ += suffix;
    return amPmText_;
}
