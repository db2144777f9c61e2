#pragma once

// The library's one process-wide session record and the data items beside it.
// The host never reads these directly: everything goes through the exports of
// Ergolink.h. Device modules read the configuration fields freely, publish
// statistics only through StoreStats / StoreMultiStats, and read the target
// grade only through HLDXGetGradeValue.

#include "Ergolink/core/loop_stopped_flag.h"
#include "Ergolink/core/shared_value.h"
#include "platform/base/export.h"

#include <cstdint>
#include <mutex>

namespace ergolink {

// An open port or device: a file descriptor, or -1 when none is open.
using Handle = intptr_t;
inline constexpr Handle kInvalidHandle = -1;

inline constexpr int kComMsgSize = 104;
inline constexpr int kFirstBeatValues = 7;
inline constexpr int kMultiBikeEntries = 32;
inline constexpr int kRingSize = 10;
inline constexpr int kCheckBufferSize = 20;
inline constexpr int kCaptureBufferSize = 10000;

// The last joystick reading: X, Y, Z positions 0..65535 and the button bits.
struct JoyInfo {
    uint32_t x = 0, y = 0, z = 0;
    uint32_t buttons = 0;
};

// Fields in the order the library has always kept them. Default values are the
// zeroed record that InitComStuff starts every session from.
struct ComStuff {
    void* hParentWnd = nullptr;
    SharedValue<bool> bRunning;  // the polling loop runs while set
    int nDeviceType = 0;         // EquipmentCode
    int nSport = 0;              // 0 bike, 1 run, 2 row, 3 other
    int nComPort = 0;            // 1 upward
    Handle hPort = kInvalidHandle;
    Handle hHidWrite = kInvalidHandle;
    Handle hHidRead = kInvalidHandle;
    int nPollMs = 0;
    bool bHasHR = false;
    bool bHasCadence = false;
    bool bHasPower = false;
    bool bSteering = false;
    bool bButtonEvent = false;
    float fWheelCirc = 0;
    float fTurnMultiplier = 0;
    int nDeadZone = 0;
    bool bReverseSteering = false;
    uint32_t dwNow = 0;
    uint32_t dwLastPass = 0;
    int nNoDataTimeoutMs = 0;
    SharedValue<bool> bCourseLoaded;
    uint8_t pm3Private[2] = {};  // PM3 and Tacx i-Magic modules
    bool bButtonToggle = false;
    uint8_t cycleOpsPrivate = 0;
    bool bTakesLoad = false;
    // Live statistics: g_csStats guards them (fGrade: g_csGrade).
    float fSpeed = 0;
    float fGrade = 0;
    int nTurn = 0;
    int nSteerOffset = 0;  // 999: take the next raw reading as centre
    int nCadence = 0;
    int nHR = 0;
    int nWatts = 0;
    int nFixedWatts = 0;
    int nGear = 0;
    // Rider data.
    int nWeightLb = 0;
    int nWeightKg = 0;
    bool bWeightInKg = false;
    int nAge = 0;
    int nMaxHR = 0;
    int nHeightCm = 0;
    int nGender = 0;
    int nActivityLevel = 0;
    int nTargetLow = 0;
    int nTargetHigh = 0;
    uint8_t byButton = 0;
    bool bNewData = false;
    uint32_t dwElapsedMs = 0;
    float fDistance = 0;
    bool bJoystickSteering = false;
    bool bJoystickInput = false;
    int nJoystickId = 0;
    JoyInfo joyInfo;
    bool bTrackerEnabled = false;
    int trackerPrivate[3] = {};
    int nPeakCalibration = 0;
    int nLeadRiderDist = 0;
    // Written by the LAT module's loop, read by the host without a lock.
    SharedValue<int> nPowerRatio;
    SharedValue<int> nPedalingEfficiency;
    SharedValue<int> nUserPosition;
    int nConsoleCourseSelect = 0;
    int powerjogPrivate = 0;
    bool bHasGearButtons = false;
    bool bFirstbeat = false;
    int32_t FirstBeatData[kFirstBeatValues] = {};  // guarded by g_csStats
    int tacxPrivate = 0;
    bool bUsePowerModel = false;
    bool bShowDialogs = false;
    int wCaps = 0;
    int nExtSteeringDevice = 0;  // 0 none, 1 joystick, 2 Tacx handlebar, 3 USB HID steering
    Handle hExtSteering = kInvalidHandle;
    int nExtHRDevice = 0;  // 0 none, 1 Suunto belt, 2 ANT
    Handle hExtHR = kInvalidHandle;
    SharedValue<bool> bOKToStartCountdown;
    uint32_t nButtonTimer = 0;
    int skatePrivate[4] = {};
    char szComMsg[kComMsgSize] = {};  // guarded by pCSComStuff
};

// Per-bike live statistics of the 16-to-1 hub.
struct MultiComStuff {
    float fSpeed = 0;
    float fGrade = 0;
    int nTurn = 0;
    int nCadence = 0;
    int nHR = 0;
    int nWatts = 0;
    int nGear = 0;
    int nDebugWatts = 0;
    uint8_t byButton = 0;
    uint8_t bNewData = 0;
};

// The three statistics locks. No operation holds two at once; an operation
// that needs the grade and the load bytes takes the grade first and releases
// it before it takes g_csLoad.
extern std::mutex g_csStats;  // live statistics of g_ComStuff and g_MultiComStuff
extern std::mutex g_csLoad;   // the Computrainer load bytes
extern std::mutex g_csGrade;  // target grades

// Locks of the capture buffers and the status text. They exist for the life of
// the library; the exported pointers pCSSend, pCSRcv and pCSComStuff point at
// them only between InitErgolink and MovantrisComStop, as callers expect.
std::mutex& sendCaptureLock();
std::mutex& receiveCaptureLock();
std::mutex& comMsgLock();

// A polling loop is not running. Set at library load, by InitComStuff, by the
// open and start steps on entry and by every loop when it ends; cleared just
// before the polling thread is resumed.
extern LoopStoppedFlag g_bLoopStopped;

// Zeroes the live record and the hub table, clears the dialogs, capture and
// calibration switches, sets the loop-stopped flag, closes nothing (hPort is
// made invalid) and zeroes the hub's configuration block.
void InitComStuff();

// Whether a bike index addresses the main record (0) or a hub table entry.
inline bool isHubBike(int bike) { return bike >= 1 && bike < kMultiBikeEntries; }
inline bool isValidBike(int bike) { return bike == 0 || isHubBike(bike); }

}  // namespace ergolink

// Exported data items. No host imports them; diagnostics and tests may.
MV2_EXPORT ergolink::ComStuff g_ComStuff;
MV2_EXPORT ergolink::MultiComStuff g_MultiComStuff[ergolink::kMultiBikeEntries];
MV2_EXPORT int g_nTurnRaw;
MV2_EXPORT int g_nLast10HRs[ergolink::kRingSize];
MV2_EXPORT float g_fLast10Speeds[ergolink::kRingSize];
MV2_EXPORT int g_nLast10Cadences[ergolink::kRingSize];
MV2_EXPORT int g_nLast10Watts[ergolink::kRingSize];
MV2_EXPORT int g_nLastGradeWritten;
MV2_EXPORT bool g_bDebugTurn;
// Serial settings: 0 baud means "use the device's defaults".
MV2_EXPORT int g_nBaud;
MV2_EXPORT int g_nParity;  // 0 none, 1 odd, 2 even
MV2_EXPORT int g_nDataBits;
MV2_EXPORT int g_nStopBits;  // 1 or 2
// Check buffers of the PEAK sensor machines.
MV2_EXPORT bool g_bCheckSpeed;
MV2_EXPORT bool g_bCheckCadence;
MV2_EXPORT bool g_bCheckSteering;
MV2_EXPORT int g_nNumBytesRead;
MV2_EXPORT uint8_t g_BufferSpeed[ergolink::kCheckBufferSize];
MV2_EXPORT uint8_t g_BufferCadence[ergolink::kCheckBufferSize];
MV2_EXPORT uint8_t g_BufferSteering[ergolink::kCheckBufferSize];
// Capture of the bytes sent and received, for diagnostics (off unless g_bTesting).
MV2_EXPORT bool g_bTesting;
MV2_EXPORT bool g_bOKToWriteSendBuf;
MV2_EXPORT bool g_bOKToReadSendBuf;
MV2_EXPORT int g_nNumSendBytes;
MV2_EXPORT uint8_t g_SendBuf[ergolink::kCaptureBufferSize];
MV2_EXPORT bool g_bOKToWriteRcvBuf;
MV2_EXPORT int g_nNumRcvBytes;
MV2_EXPORT uint8_t g_RcvBuf[ergolink::kCaptureBufferSize];
// Steering calibration of the raw-steering modules.
MV2_EXPORT bool g_bCalibratingSteering;
MV2_EXPORT uint16_t g_usRawSteeringMaxLeft;
MV2_EXPORT uint16_t g_usRawSteeringCenter;
MV2_EXPORT uint16_t g_usRawSteeringMaxRight;
MV2_EXPORT uint16_t g_usRawSteeringScale;
MV2_EXPORT std::mutex* pCSSend;
MV2_EXPORT std::mutex* pCSRcv;
MV2_EXPORT std::mutex* pCSComStuff;
