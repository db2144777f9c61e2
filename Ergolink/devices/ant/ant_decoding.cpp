/*
 * Turns sensor counters into rates and averages samples over a window of five. The decoders keep
 * the previous message's counters and work on the difference, so they must see the messages in
 * order. The averages skip entries of -1, and PushFirstFive drops the oldest entry for each new
 * one.
 */
#include "Ergolink/devices/ant/ant_decoding.h"

namespace ergolink::ant {

namespace {
constexpr int kWindow = 5;
constexpr double kTicksPerSecond = 1024.0;
}  // namespace

double RevolutionDecoder::update(uint16_t eventTime, uint16_t revolutions) {
    // The counters of a sensor start anywhere: the first message only sets the base.
    if (!primed_) {
        primed_ = true;
        lastTime_ = eventTime;
        lastRevolutions_ = revolutions;
        return -1;
    }
    // The cast to 16 bits carries the difference over a wrap: from 65530 to 4 is 10.
    const uint16_t dn = uint16_t(revolutions - lastRevolutions_);
    const uint16_t dt = uint16_t(eventTime - lastTime_);
    lastTime_ = eventTime;
    lastRevolutions_ = revolutions;
    if (dn != 0) {
        lastInterval_ = dt;
        staleCount_ = 0;
        if (dt == 0) return -1;
        rate_ = double(dn) / (double(dt) / kTicksPerSecond);
        return rate_;
    }
    ++staleCount_;
    // With 1024 ticks between the last revolutions the limit is 8, so the ninth message without a
    // new one sets the rate to 0.
    if (staleCount_ > (uint32_t(lastInterval_) * 8) / 1024) rate_ = 0;
    return rate_;
}

int HeartRateDecoder::update(uint8_t beatCount, uint8_t rate) {
    if (primed_ && beatCount == lastBeatCount_)
        freshness_ = uint16_t(freshness_ / 2);
    else
        freshness_ = 0x7FFF;
    primed_ = true;
    lastBeatCount_ = beatCount;
    heartRate_ = freshness_ == 0 ? 0 : rate;
    return heartRate_;
}

float ANTAverageSpeed(const float* ring) {
    float sum = 0;
    int n = 0;
    for (int i = 0; i < kWindow; ++i)
        if (ring[i] > -1.0f) sum += ring[i], ++n;
    return n ? sum / float(n) : 0.0f;
}

float ANTAverageInt(const int* ring) {
    long sum = 0;
    int n = 0;
    for (int i = 0; i < kWindow; ++i)
        if (ring[i] >= 0) sum += ring[i], ++n;
    return n ? float(sum) / float(n) : 0.0f;
}

void PushFirstFive(float* ring, float sample) {
    for (int i = 0; i + 1 < kWindow; ++i) ring[i] = ring[i + 1];
    ring[kWindow - 1] = sample;
}

void PushFirstFive(int* ring, int sample) {
    for (int i = 0; i + 1 < kWindow; ++i) ring[i] = ring[i + 1];
    ring[kWindow - 1] = sample;
}

}  // namespace ergolink::ant
