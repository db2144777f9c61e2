#pragma once

#include "engine/core/history_sample.h"
#include "engine/core/personal_data_struct.h"

#include <cstdint>
#include <string>

namespace mv2::core {

// The ride's text export (".raw") that training-log programs read: the rider's
// heart-rate zones, the first sample, one line per `SampleRate` seconds, the last
// sample, the ride's time, distance and average cadence. Lines end in CR LF on
// every platform, as those programs expect; no line end follows the last value.
// `head` starts the list of samples (linked by `next`) and `tail` ends it.
// `nowSecondsOfDay` is the local time of day at the end of the ride.
std::string FormatRideExport(const HistorySample& head, const HistorySample& tail, const _PersonalDataStruct& personal,
                             bool metricUnits, int32_t nowSecondsOfDay, float distanceFeet, float totalSeconds);

}  // namespace mv2::core
