#pragma once

#include <cstdint>

namespace mv2::riders {

// The random numbers of the riders (start times of clips, drinking times, rubber-band
// targets, idle gestures). One generator serves every rider, as the C library's did:
// the rider of slot 0 seeds it from the clock when it is built. Tests put in a
// generator of their own so that a choice repeats.
class RiderRandom {
public:
    virtual ~RiderRandom() = default;
    // The next value, 0..32767.
    virtual int Next() = 0;
    // Seeds from the current time (a test generator may ignore it).
    virtual void SeedFromClock() = 0;

    // A value 0..n-1; 0 when n is not above 0, so that an empty range never divides.
    int Below(int n) { return n > 0 ? Next() % n : 0; }

    // The generator the riders use: the one set, else a process-wide default.
    static RiderRandom& Get();
    // Null puts the default back.
    static void Set(RiderRandom* random);
};

// The C library's linear congruential generator (values 0..32767), kept as the
// default so that sequences keep their familiar spread.
class LinearRiderRandom final : public RiderRandom {
public:
    explicit LinearRiderRandom(std::uint32_t seed = 1) : state_(seed) {}
    int Next() override;
    void SeedFromClock() override;
    void Seed(std::uint32_t seed) { state_ = seed; }

private:
    std::uint32_t state_;
};

}  // namespace mv2::riders
