#pragma once

#include "engine/riders/bike_kinds.h"

#include <vector>

namespace mv2::riders {

// The clips of a rider model and how fast they play. Times are seconds.

inline constexpr int kClipSlots = 20;  // clip indices 20 and above are never switched to

// Where a clip lies in its animation: its start time and its length. With separate
// files every clip starts at 0 and is as long as its own file; with all clips in one
// file (`oneFile`) they lie back to back by the sport's layout. A duration the model
// does not list reads as the first clip's.
struct ClipSpan {
    float start = 0;
    float length = 0;
};
ClipSpan ClipSpanOf(int sport, int index, const std::vector<float>& durations, bool oneFile);

// The name of a clip ("BIKE_ANIM_PEDALING", ...), "undefined" for an index or sport
// the table does not list.
const char* ClipName(int sport, int index);

// What the playback rate of a rider's clips depends on.
struct RateInputs {
    int sport = 0;
    VehicleKind kind = VehicleKind::RoadBike;
    int cadence = 0;  // cycles per minute handed over; 0 none
    float speed = 0, autoRideSpeed = 0;
    int animIndex = 0;
    int bikeIndex = 0;
    bool skatingMachine = false;  // the own skater on the skating machine
};
// The rate (cycles per minute, negative backwards) and the divisor that turn a frame
// time into clip time: t = rate x dt / divisor.
int PlaybackRate(const RateInputs& in);
float RateDivisor(const RateInputs& in);

// The rate at which a rider that is not driven by a machine's cadence plays, from
// its speeds (the animation choice hands it to the playback).
int RateFromSpeed(int sport, VehicleKind kind, float speed, float autoRideSpeed);

}  // namespace mv2::riders
