// Stand-in for the Zavrik bike driver library (libZavrik.so): its thirteen names and a
// bike a test sets up. Every value comes back through a pointer, as the equipment
// library expects of it.

#include <cstdint>
#include <mutex>
#include <vector>

// The C linkage keeps the names unmangled, so a program that loads the library can look them up as
// written. Default visibility exports them even in a build that hides symbols.
#define ZAVRIK extern "C" __attribute__((visibility("default")))

namespace {

// The bike's whole state, shared by both halves of the library: the ZavrikSim_ calls set it up and
// the Zavrik_ calls report it. Each exported function holds the mutex while it touches the fields.
// A new field needs its starting value here and again in ZavrikSim_Reset.
struct Bike {
    std::mutex mutex;
    int server = 1, device = 1, type = 1;
    bool resistance = true, heartRate = true, shift = true;
    double minimum = 0, maximum = 400;
    double cadence = 0, speed = 0, heartRateValue = 0, resistanceNow = 0;
    int direction = 1;
    int shiftBits = 0;
    bool shiftReading = false;
    // Grows by one entry per Zavrik_SetPedalResistance call until ZavrikSim_Reset clears it.
    std::vector<double> sent;
};

// The static is built once, on the first call, and every function then works on that same object.
Bike& bike() {
    static Bike b;
    return b;
}

}  // namespace

ZAVRIK void ZavrikSim_Reset() {
    Bike& b = bike();
    std::lock_guard lock(b.mutex);
    // Fields are put back one at a time, because a struct that holds a mutex cannot be assigned
    // from a fresh one.
    b.server = b.device = b.type = 1;
    b.resistance = b.heartRate = b.shift = true;
    b.minimum = 0;
    b.maximum = 400;
    b.cadence = b.speed = b.heartRateValue = b.resistanceNow = 0;
    b.direction = 1;
    b.shiftBits = 0;
    b.shiftReading = false;
    b.sent.clear();
}
ZAVRIK void ZavrikSim_SetStatus(int server, int device, int type) {
    Bike& b = bike();
    std::lock_guard lock(b.mutex);
    b.server = server;
    b.device = device;
    b.type = type;
}
ZAVRIK void ZavrikSim_SetSupported(bool resistance, bool heartRate, bool shift) {
    Bike& b = bike();
    std::lock_guard lock(b.mutex);
    b.resistance = resistance;
    b.heartRate = heartRate;
    b.shift = shift;
}
// The range is only reported, not enforced: with 0..400 set, a resistance of 500 is still recorded
// as 500.
ZAVRIK void ZavrikSim_SetRange(double minimum, double maximum) {
    Bike& b = bike();
    std::lock_guard lock(b.mutex);
    b.minimum = minimum;
    b.maximum = maximum;
}
ZAVRIK void ZavrikSim_SetPedalling(double cadence, int direction, double speed, double heartRate) {
    Bike& b = bike();
    std::lock_guard lock(b.mutex);
    b.cadence = cadence;
    b.direction = direction;
    b.speed = speed;
    b.heartRateValue = heartRate;
}
// One press (or none) that the next shift poll reports.
ZAVRIK void ZavrikSim_SetShift(bool reading, int bits) {
    Bike& b = bike();
    std::lock_guard lock(b.mutex);
    b.shiftReading = reading;
    b.shiftBits = bits;
}
// The resistances set so far, oldest first; returns how many there were.
ZAVRIK int ZavrikSim_Resistances(double* out, int size) {
    Bike& b = bike();
    std::lock_guard lock(b.mutex);
    // Copies at most `size` values but returns the full count. With five sent and a size of 3,
    // `out` gets the oldest three and the result is 5.
    for (int i = 0; i < size && i < int(b.sent.size()); ++i) out[i] = b.sent[size_t(i)];
    return int(b.sent.size());
}

ZAVRIK int Zavrik_GetServerStatus(int* v) {
    Bike& b = bike();
    std::lock_guard lock(b.mutex);
    *v = b.server;
    return 1;
}
ZAVRIK int Zavrik_GetDeviceStatus(int* v) {
    Bike& b = bike();
    std::lock_guard lock(b.mutex);
    *v = b.device;
    // The result says that the call worked; the status itself, good or bad, is in `*v`.
    return 1;
}
ZAVRIK int Zavrik_GetDeviceType(int* v) {
    Bike& b = bike();
    std::lock_guard lock(b.mutex);
    *v = b.type;
    return 1;
}
ZAVRIK int Zavrik_IsFunctionSupported(int code) {
    Bike& b = bike();
    std::lock_guard lock(b.mutex);
    // Three codes map to the flags a test sets, and another code counts as unsupported.
    if (code == 109) return b.resistance;
    if (code == 10000) return b.heartRate;
    if (code == 115) return b.shift;
    return 0;
}
ZAVRIK int Zavrik_GetPedalCadence(double* v) {
    Bike& b = bike();
    std::lock_guard lock(b.mutex);
    *v = b.cadence;
    return 1;
}
ZAVRIK int Zavrik_GetPedalResistance(double* v) {
    Bike& b = bike();
    std::lock_guard lock(b.mutex);
    *v = b.resistanceNow;
    return 1;
}
ZAVRIK int Zavrik_SetPedalResistance(double watts) {
    Bike& b = bike();
    std::lock_guard lock(b.mutex);
    b.sent.push_back(watts);
    // Read back by Zavrik_GetPedalResistance, so the bike seems to follow each command at once.
    b.resistanceNow = watts;
    return 1;
}
ZAVRIK int Zavrik_GetMinPedalResistance(double* v) {
    Bike& b = bike();
    std::lock_guard lock(b.mutex);
    *v = b.minimum;
    return 1;
}
ZAVRIK int Zavrik_GetMaxPedalResistance(double* v) {
    Bike& b = bike();
    std::lock_guard lock(b.mutex);
    *v = b.maximum;
    return 1;
}
ZAVRIK int Zavrik_GetPedalDirection(int* v) {
    Bike& b = bike();
    std::lock_guard lock(b.mutex);
    *v = b.direction;
    return 1;
}
ZAVRIK int Zavrik_GetHeartRate(double* v) {
    Bike& b = bike();
    std::lock_guard lock(b.mutex);
    *v = b.heartRateValue;
    return 1;
}
ZAVRIK int Zavrik_GetPedalSpeed(double* v) {
    Bike& b = bike();
    std::lock_guard lock(b.mutex);
    *v = b.speed;
    return 1;
}
ZAVRIK int Zavrik_GetPedalShiftStatus(int* v) {
    Bike& b = bike();
    std::lock_guard lock(b.mutex);
    *v = b.shiftBits;
    // Kept before the flag is cleared, since a poll uses the press up: the first returns 1 with
    // the bits, the next returns 0 with zero bits.
    const bool reading = b.shiftReading;
    b.shiftReading = false;
    b.shiftBits = 0;
    return reading;
}
