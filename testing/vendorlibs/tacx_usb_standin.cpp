// Stand-in for the Tacx Fortius brake library (libTacxUSB.so): its eight names, and a
// brake whose data record a test sets. Written from what the equipment library expects
// of it: a brake number 1..20 from the allocation, 0 from a filled data record, the
// force it is sent.

#include <cstdint>
#include <cstring>
#include <mutex>

#define TACX extern "C" __attribute__((visibility("default")))

namespace {

struct Brake {
    std::mutex mutex;
    uint16_t number = 1;  // what the allocation answers
    int dataResult = 0;   // what a data read answers
    uint8_t record[32] = {};
    int16_t lastForce = 0;
    int forces = 0;
    int allocations = 0;
    int frees = 0;
};

Brake& brake() {
    static Brake b;
    return b;
}

void put16(uint8_t* at, uint16_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}

}  // namespace

// Steering the stand-in.
TACX void TacxSim_Reset() {
    Brake& b = brake();
    std::lock_guard lock(b.mutex);
    b.number = 1;
    b.dataResult = 0;
    std::memset(b.record, 0, sizeof b.record);
    b.lastForce = 0;
    b.forces = b.allocations = b.frees = 0;
}
TACX void TacxSim_SetAllocation(uint16_t number) {
    Brake& b = brake();
    std::lock_guard lock(b.mutex);
    b.number = number;
}
TACX void TacxSim_SetDataResult(int result) {
    Brake& b = brake();
    std::lock_guard lock(b.mutex);
    b.dataResult = result;
}
// Speeds in the brake's unit (x 0.0621 mph) on a level or climbing road and downhill.
TACX void TacxSim_SetRecord(uint16_t speed, uint16_t downhillSpeed, uint16_t power, uint16_t buttons, uint8_t cadence,
                            uint8_t heartRate, uint8_t steering) {
    Brake& b = brake();
    std::lock_guard lock(b.mutex);
    put16(b.record + 8, speed);
    put16(b.record + 12, downhillSpeed);
    put16(b.record + 14, power);
    put16(b.record + 22, buttons);
    b.record[26] = cadence;
    b.record[27] = heartRate;
    b.record[28] = steering;
}
TACX int16_t TacxSim_LastForce() {
    Brake& b = brake();
    std::lock_guard lock(b.mutex);
    return b.lastForce;
}
TACX int TacxSim_Forces() {
    Brake& b = brake();
    std::lock_guard lock(b.mutex);
    return b.forces;
}
TACX int TacxSim_Allocations() {
    Brake& b = brake();
    std::lock_guard lock(b.mutex);
    return b.allocations;
}
TACX int TacxSim_Frees() {
    Brake& b = brake();
    std::lock_guard lock(b.mutex);
    return b.frees;
}

// The library's own names.
TACX uint16_t TacxUSB_AllocBrake(int, int, int) {
    Brake& b = brake();
    std::lock_guard lock(b.mutex);
    ++b.allocations;
    return b.number;
}
TACX int TacxUSB_GetBrakeData(uint16_t number, uint8_t* record) {
    Brake& b = brake();
    std::lock_guard lock(b.mutex);
    if (number != b.number || b.dataResult != 0) return b.dataResult ? b.dataResult : -1;
    std::memcpy(record, b.record, sizeof b.record);
    return 0;
}
TACX void TacxUSB_SetBrakeForce(uint16_t, int16_t force) {
    Brake& b = brake();
    std::lock_guard lock(b.mutex);
    b.lastForce = force;
    ++b.forces;
}
TACX void TacxUSB_FreeBrake(uint16_t) {
    Brake& b = brake();
    std::lock_guard lock(b.mutex);
    ++b.frees;
}
TACX int TacxUSB_GetBrakeInfo(uint16_t, uint8_t*) { return 0; }
TACX uint16_t TacxUSB_GetDllVersion() { return 0x0100; }
TACX void TacxUSB_SetBrakePower(uint16_t, int16_t) {}
#ifndef TACX_STANDIN_WITHOUT_RESTART
TACX void TacxUSB_RestartBrake(uint16_t) {}
#endif
