/*
 * Reports a machine's silence, unreadable data and recovery to the status text and the debug log.
 * A flag for each kind of trouble holds back repeats until heard() clears both.
 */
#include "Ergolink/core/machine_notices.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/debug_log.h"

#include <cstdio>

namespace ergolink {

void MachineNotices::silent(uint32_t silentMs) {
    if (toldSilent_) return;
    toldSilent_ = true;
    const std::string text = "No answer from the " + std::string(machine_);
    SetComMsg(text.c_str());
    const std::string line = text + " for " + std::to_string(silentMs) + " ms: its values are 0 until it answers";
    DebugLog(line.c_str(), unit_, __LINE__, false, 0);
}

void MachineNotices::refused(const std::string& what) {
    if (toldRefused_) return;
    toldRefused_ = true;
    const std::string text = "The " + std::string(machine_) + " sends data that cannot be read";
    SetComMsg(text.c_str());
    const std::string line = text + ": " + what;
    DebugLog(line.c_str(), unit_, __LINE__, false, 0);
}

void MachineNotices::heard() {
    // With nothing reported there is nothing to take back, so a loop can call this on every good
    // reading without flooding the log.
    if (!toldSilent_ && !toldRefused_) return;
    toldSilent_ = toldRefused_ = false;
    const std::string line = "The " + std::string(machine_) + " answers again";
    SetComMsg(line.c_str());
    DebugLog(line.c_str(), unit_, __LINE__, false, 0);
}

// With a limit of 2, the bytes 0A FF 10 become "0A FF ...". A count of 0 gives an empty text.
std::string describeBytes(const uint8_t* bytes, int count, int limit) {
    std::string text;
    for (int i = 0; i < count && i < limit; ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, i == 0 ? "%02X" : " %02X", bytes[i]);
        text += hex;
    }
    if (count > limit) text += " ...";
    return text;
}

}  // namespace ergolink
