#include "engine/core/ride_history_export.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>

namespace mv2::core {
namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr int32_t kSecondsPerDay = 86400;
constexpr double kFeetPerMile = 5280.0;
constexpr double kFeetPerKilometre = 3281.54;
constexpr float kTenthsKmhPerMph = 16.09344f;

// Whole part of a value, toward zero. Values that no int32 holds (a damaged
// sample loaded from a file) are pinned instead of being undefined.
int64_t truncated(double value) {
    if (std::isnan(value)) return 0;
    constexpr double lowest = std::numeric_limits<int32_t>::min();
    constexpr double highest = std::numeric_limits<int32_t>::max();
    return static_cast<int64_t>(std::trunc(value < lowest ? lowest : value > highest ? highest : value));
}

void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& out, const char* format, ...) {
    char line[128];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length > 0) out.append(line, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof line - 1));
}

void appendLine(std::string& out, const char* text) {
    out += text;
    out += kLineEnd;
}

// Heart rate, 0, speed and grade in tenths, power, cadence, altitude. The tenths are
// taken in float, the precision the values are kept in: in double, 2.3 mph (stored as
// 2.2999999523) would read 22 tenths where the rider saw 2.3.
void appendSample(std::string& out, const HistorySample& sample, bool metricUnits) {
    const float speedTenths = metricUnits ? sample.speed * kTenthsKmhPerMph : sample.speed * 10.0f;
    const float gradeTenths = sample.grade * 10.0f;
    appendf(out, "%d 0 %lld %d %d %lld %d", sample.heartRate, static_cast<long long>(truncated(speedTenths)),
            sample.power, sample.cadence, static_cast<long long>(truncated(gradeTenths)), sample.altitude);
    out += kLineEnd;
}

// The start of the ride on the 12-hour clock ("hh.mm.00"), then 1 for pm or 0 for am.
void appendStartTime(std::string& out, int32_t nowSecondsOfDay, int64_t rideSeconds) {
    int64_t start = (static_cast<int64_t>(nowSecondsOfDay) - rideSeconds) % kSecondsPerDay;
    if (start < 0) start += kSecondsPerDay;
    const long hour = static_cast<long>(start / 3600);
    const long minutes = static_cast<long>(start % 3600 / 60);
    const long clockHour = hour % 12 == 0 ? 12 : hour % 12;
    appendf(out, "%02ld.%02ld.%02ld", clockHour, minutes, 0L);
    out += kLineEnd;
    appendf(out, "%01d", hour >= 12 ? 1 : 0);
    out += kLineEnd;
}

}  // namespace

std::string FormatRideExport(const HistorySample& head, const HistorySample& tail, const _PersonalDataStruct& personal,
                             bool metricUnits, int32_t nowSecondsOfDay, float distanceFeet, float totalSeconds) {
    std::string out;
    const int64_t rideSeconds = truncated(totalSeconds);

    appendLine(out, "251");
    appendf(out, "%d", personal.SampleRate);
    out += kLineEnd;
    appendLine(out, "1");
    appendf(out, "%d %d", personal.HRHiTarget0, personal.HRHiTarget2);
    out += kLineEnd;
    appendf(out, "%d %d", personal.HRLoTarget0, personal.HRLoTarget2);
    out += kLineEnd;
    appendf(out, "%d 0", personal.HRHiTarget1);
    out += kLineEnd;
    appendf(out, "%d 0", personal.HRLoTarget1);
    out += kLineEnd;
    appendSample(out, head, metricUnits);
    appendStartTime(out, nowSecondsOfDay, rideSeconds);

    // One line each time the ride passes the next multiple of the sample rate.
    int64_t cadenceSum = head.cadence;
    int64_t cadenceCount = 1;
    int64_t n = 1;
    for (const HistorySample* sample = head.next; sample != nullptr; sample = sample->next) {
        if (truncated(sample->time) >= n * personal.SampleRate && sample->time < totalSeconds) {
            appendSample(out, *sample, metricUnits);
            cadenceSum += sample->cadence;
            ++cadenceCount;
            ++n;
        }
    }

    appendLine(out, "254");
    appendSample(out, tail, metricUnits);
    const long hundredths = static_cast<long>(truncated((totalSeconds - static_cast<double>(rideSeconds)) * 100.0));
    appendf(out, "%02lld.%02lld.%02lld.%02ld", static_cast<long long>(rideSeconds / 3600),
            static_cast<long long>(rideSeconds % 3600 / 60), static_cast<long long>(rideSeconds % 60), hundredths);
    out += kLineEnd;
    appendLine(out, "256");
    const double distance = distanceFeet / (metricUnits ? kFeetPerKilometre : kFeetPerMile);
    appendf(out, "%6.2f %d", distance, static_cast<int>(cadenceSum / cadenceCount));
    return out;
}

}  // namespace mv2::core
