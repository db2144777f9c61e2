#pragma once

#include <array>
#include <cstdint>

// Exercise intensity from heart rate, respiration rate and the trend of the heart-rate
// load: a small network of five hidden units with logistic activations, in 16.16.
namespace mv2::heartrate {

// The logistic function 1 / (1 + e^-x) in 16.16, by table for |x| up to 4.
int32_t Logistic(int64_t x);

// Inputs x0..x3 in 16.16; result 0..65536.
int32_t IntensityNetwork(const std::array<int32_t, 4>& x);

// Intensity in percent from heart rate h and respiration rate r (whole numbers), their
// scales, and the heart-rate load two steps ago (e), one step ago (f) and now (g).
int32_t EstimateIntensity(int32_t h, int32_t r, int32_t hmax, int32_t rmax, int32_t e, int32_t f, int32_t g);

}  // namespace mv2::heartrate
