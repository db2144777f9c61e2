/*
 * Defines the process-wide session record, the exported data items beside it and the locks that
 * guard them. InitComStuff puts the record back to its defaults for a new session. It leaves the
 * serial settings such as g_nBaud alone, so these carry over.
 */
#include "Ergolink/core/live_record.h"

#include "Ergolink/core/hub_config.h"

#include <cstring>

ergolink::ComStuff g_ComStuff{};
ergolink::MultiComStuff g_MultiComStuff[ergolink::kMultiBikeEntries]{};
int g_nTurnRaw = 0;
int g_nLast10HRs[ergolink::kRingSize]{};
float g_fLast10Speeds[ergolink::kRingSize]{};
int g_nLast10Cadences[ergolink::kRingSize]{};
int g_nLast10Watts[ergolink::kRingSize]{};
int g_nLastGradeWritten = 0;
bool g_bDebugTurn = false;
int g_nBaud = 0;
int g_nParity = 0;
int g_nDataBits = 0;
int g_nStopBits = 0;
bool g_bCheckSpeed = false;
bool g_bCheckCadence = false;
bool g_bCheckSteering = false;
int g_nNumBytesRead = 0;
uint8_t g_BufferSpeed[ergolink::kCheckBufferSize]{};
uint8_t g_BufferCadence[ergolink::kCheckBufferSize]{};
uint8_t g_BufferSteering[ergolink::kCheckBufferSize]{};
bool g_bTesting = false;
bool g_bOKToWriteSendBuf = false;
bool g_bOKToReadSendBuf = false;
int g_nNumSendBytes = 0;
uint8_t g_SendBuf[ergolink::kCaptureBufferSize]{};
bool g_bOKToWriteRcvBuf = false;
int g_nNumRcvBytes = 0;
uint8_t g_RcvBuf[ergolink::kCaptureBufferSize]{};
bool g_bCalibratingSteering = false;
uint16_t g_usRawSteeringMaxLeft = 0;
uint16_t g_usRawSteeringCenter = 0;
uint16_t g_usRawSteeringMaxRight = 0;
uint16_t g_usRawSteeringScale = 0;
std::mutex* pCSSend = nullptr;
std::mutex* pCSRcv = nullptr;
std::mutex* pCSComStuff = nullptr;

namespace ergolink {

std::mutex g_csStats;
std::mutex g_csLoad;
std::mutex g_csGrade;

// Starts set, since no loop runs at load.
LoopStoppedFlag g_bLoopStopped{true};

Hub16_to_1Config g_Hub16_to_1Config{};

// The lock is built on the first call, so it can be used whatever the order in which static
// objects are initialised.
std::mutex& sendCaptureLock() {
    static std::mutex lock;
    return lock;
}

std::mutex& receiveCaptureLock() {
    static std::mutex lock;
    return lock;
}

std::mutex& comMsgLock() {
    static std::mutex lock;
    return lock;
}

void InitComStuff() {
    {
        // The record and the hub table are reset under one hold of the lock, so a statistics
        // reader that takes it does not meet a half-cleared table.
        std::lock_guard<std::mutex> stats(g_csStats);
        g_ComStuff = ComStuff{};
        for (MultiComStuff& entry : g_MultiComStuff) entry = MultiComStuff{};
    }
    g_ComStuff.bShowDialogs = false;
    g_bTesting = false;
    g_bCalibratingSteering = false;
    // Setting the flag also wakes a thread that is waiting for the loop to stop.
    g_bLoopStopped = true;
    g_ComStuff.hPort = kInvalidHandle;
    // Clearing raw bytes requires the block to stay a plain structure without constructors or
    // owning members. It also zeroes configRead.
    std::memset(&g_Hub16_to_1Config, 0, sizeof g_Hub16_to_1Config);
}

}  // namespace ergolink
