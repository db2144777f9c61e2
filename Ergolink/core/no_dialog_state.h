#pragma once

#include "Ergolink/core/shared_value.h"

namespace ergolink {

// The state of a connect that waits at the machine's console without dialogs.
enum NoDialogState {
    kNoDialogIdle = 0,
    kCsafeUserIdAfterTest = 901,
    kCsafeUserIdInBasicStart = 902,
    kConsoleConnectPending = 903,    // Powerjog or Nurytec treadmill
    kCourseSelectFullConnect = 904,  // the course selection asked for a full connect
    kCourseSelectPending = 905,
    kCsafeFullStartAgain = 912,
    kCsafeFullStartAgainLater = 922,
};

extern SharedValue<int> g_nNoDialogState;

// The CSAFE machines that wait for a user ID at the console.
inline bool isCsafeUserIdCode(int code) {
    return code == 8 || code == 50 || code == 111 || code == 121 || code == 122 || code == 309;
}

// Every machine that speaks CSAFE frames.
inline bool isCsafeCode(int code) { return isCsafeUserIdCode(code) || code == 11 || code == 102; }

}  // namespace ergolink
