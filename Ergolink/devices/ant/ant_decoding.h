#pragma once

// Decoding of the ANT+ sensor broadcasts: bicycle speed and cadence from counts of
// revolutions and their event times, heart rate with a freshness test.

#include <cstdint>

namespace ergolink::ant {

// Revolutions and their event time (1/1024 s), both 16-bit counters that wrap.
class RevolutionDecoder {
public:
    // The rate for this message in revolutions per second, or a negative value when
    // the message gives no sample (the first one, or new revolutions in no time).
    // A sensor that stops turning reads 0 after a few intervals' worth of messages.
    double update(uint16_t eventTime, uint16_t revolutions);
    double rate() const { return rate_; }
    void reset() { *this = RevolutionDecoder(); }

private:
    bool primed_ = false;
    uint16_t lastTime_ = 0;
    uint16_t lastRevolutions_ = 0;
    uint16_t lastInterval_ = 0;
    uint32_t staleCount_ = 0;
    double rate_ = 0;  // revolutions per second
};

// Heart rate from a strap: a beat count that stops changing fades the rate to 0.
class HeartRateDecoder {
public:
    int update(uint8_t beatCount, uint8_t rate);
    int heartRate() const { return heartRate_; }
    void reset() { *this = HeartRateDecoder(); }

private:
    bool primed_ = false;
    uint8_t lastBeatCount_ = 0;
    uint16_t freshness_ = 0;
    int heartRate_ = 0;
};

// Mean of the valid entries among the first five of a ring: floats above -1, ints 0 or
// more; 0 when none is valid.
float ANTAverageSpeed(const float* ring);
float ANTAverageInt(const int* ring);
// Moves the first five entries down by one and puts the sample in the fifth.
void PushFirstFive(float* ring, float sample);
void PushFirstFive(int* ring, int sample);

}  // namespace ergolink::ant
