#pragma once

// The USB bridge library of the Sculmare console (SiUSBXp) as this system calls it:
// loaded by name, all 22 functions bound by name; the module calls eight. Every call
// returns 0 on success.

#include <cstdint>
#include <initializer_list>

namespace ergolink::siusbxp {

inline constexpr const char* kLibrary = "SiUSBXp";

inline constexpr std::initializer_list<const char*> kFunctions = {
    "SI_GetNumDevices",  "SI_GetProductString", "SI_Open",           "SI_Close",          "SI_Read",
    "SI_Write",          "SI_DeviceIOControl",  "SI_FlushBuffers",   "SI_SetTimeouts",    "SI_GetTimeouts",
    "SI_CheckRXQueue",   "SI_SetBaudRate",      "SI_SetBaudDivisor", "SI_SetLineControl", "SI_SetFlowControl",
    "SI_GetModemStatus", "SI_SetBreak",         "SI_ReadLatch",      "SI_WriteLatch",     "SI_GetPartNumber",
    "SI_GetDLLVersion",  "SI_GetDriverVersion"};

using DeviceHandle = void*;

using GetNumDevicesFn = int (*)(uint32_t* count);
using OpenFn = int (*)(uint32_t device, DeviceHandle* handle);
using CloseFn = int (*)(DeviceHandle handle);
using ReadFn = int (*)(DeviceHandle handle, uint8_t* buffer, uint32_t size, uint32_t* read);
using WriteFn = int (*)(DeviceHandle handle, const uint8_t* buffer, uint32_t size, uint32_t* written);
using SetBaudRateFn = int (*)(DeviceHandle handle, uint32_t baud);
using SetTimeoutsFn = int (*)(uint32_t readMs, uint32_t writeMs);
using FlushBuffersFn = int (*)(DeviceHandle handle, uint8_t transmit, uint8_t receive);

}  // namespace ergolink::siusbxp
