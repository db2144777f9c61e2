// Stand-in for the rowing monitor's driver-interface library (libPM3DDICP.so): its
// sixteen names, and the monitor it finds (pm3_monitor.h).

#include "testing/vendorlibs/pm3_monitor.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Keeps one simulated monitor per process and puts two groups of exported functions in front of
// it: those with which a test sets and inspects it, and the driver-interface names a client loads.
// The PM3Sim functions each hold the monitor's mutex for as long as they use its state, and the
// driver-interface names reach that state only through them. The mutex is not recursive, so code
// that holds it must not call another PM3Sim function. Settings stay in force until changed or
// reset, and a command is answered from their values at that moment.
constexpr int16_t kCommandFailed = -3;

// These starting values are repeated in PM3Sim_Reset; a field added here needs a line there too,
// or its value carries over from one test to the next.
struct Monitor {
    std::mutex mutex;
    int pm4 = 1, pm3 = 0;
    int16_t ddiInit = 0, csafeInit = 0;
    uint16_t pace = 0;
    uint8_t strokeState = 1;
    uint16_t cadence = 0;
    uint8_t heartRate = 0;
    bool workTimeRunning = false;
    uint32_t workTime = 0;
    // Commands still to fail: a positive count runs down to 0, a negative one never changes.
    int failing = 0;
    bool emptyAnswers = false;
    std::string calls;
    // The first word of each command that passed the argument check, including those then made to
    // fail.
    std::vector<uint32_t> firstWords;
};

Monitor& monitor() {
    static Monitor m;
    return m;
}

// Fills an answer; false when the caller's capacity is too small for it.
bool fill(const std::vector<uint32_t>& words, uint16_t* responseWords, uint32_t* response) {
    // The count comes in as the caller's capacity and goes out as the words written; if the answer
    // does not fit, count and buffer stay untouched.
    if (words.size() > *responseWords) return false;
    std::copy(words.begin(), words.end(), response);
    *responseWords = uint16_t(words.size());
    return true;
}

}  // namespace

PM3_SIM void PM3Sim_Reset() {
    Monitor& m = monitor();
    std::lock_guard lock(m.mutex);
    m.pm4 = 1;
    m.pm3 = 0;
    m.ddiInit = m.csafeInit = 0;
    m.pace = 0;
    m.strokeState = 1;
    m.cadence = 0;
    m.heartRate = 0;
    m.workTimeRunning = false;
    m.workTime = 0;
    m.failing = 0;
    m.emptyAnswers = false;
    m.calls.clear();
    m.firstWords.clear();
}

PM3_SIM void PM3Sim_SetMonitors(int pm4, int pm3) {
    Monitor& m = monitor();
    std::lock_guard lock(m.mutex);
    m.pm4 = pm4;
    m.pm3 = pm3;
}

PM3_SIM void PM3Sim_SetInitResults(int16_t ddiInit, int16_t csafeInit) {
    Monitor& m = monitor();
    std::lock_guard lock(m.mutex);
    m.ddiInit = ddiInit;
    m.csafeInit = csafeInit;
}

PM3_SIM void PM3Sim_SetRowing(uint16_t pace, uint8_t strokeState, uint16_t cadence, uint8_t heartRate) {
    Monitor& m = monitor();
    std::lock_guard lock(m.mutex);
    m.pace = pace;
    m.strokeState = strokeState;
    m.cadence = cadence;
    m.heartRate = heartRate;
}

PM3_SIM void PM3Sim_SetWorkTimeRunning(bool running) {
    Monitor& m = monitor();
    std::lock_guard lock(m.mutex);
    // Stopping freezes the work time without clearing it, so a later start goes on from there.
    m.workTimeRunning = running;
}

PM3_SIM void PM3Sim_FailCommands(int count, bool emptyAnswers) {
    Monitor& m = monitor();
    std::lock_guard lock(m.mutex);
    m.failing = count;
    m.emptyAnswers = emptyAnswers;
}

PM3_SIM void PM3Sim_Calls(char* text, int size) {
    Monitor& m = monitor();
    std::lock_guard lock(m.mutex);
    if (size <= 0) return;
    std::strncpy(text, m.calls.c_str(), size_t(size) - 1);
    // strncpy leaves out the terminator when it cuts the text short, so it is set here.
    text[size - 1] = '\0';
}

PM3_SIM int PM3Sim_CommandCount(uint32_t firstWord) {
    Monitor& m = monitor();
    std::lock_guard lock(m.mutex);
    int n = 0;
    for (uint32_t w : m.firstWords) n += w == firstWord;
    return n;
}

PM3_SIM void PM3Sim_NoteCall(const char* call) {
    Monitor& m = monitor();
    std::lock_guard lock(m.mutex);
    m.calls += call;
    m.calls += '\n';
}

PM3_SIM int16_t PM3Sim_Discover(const char* productName, uint16_t* count) {
    Monitor& m = monitor();
    std::lock_guard lock(m.mutex);
    const std::string name = productName ? productName : "";
    m.calls += "DDI_discover " + name + "\n";
    int found = 0;
    // The match is exact. Any other name, a null one included, finds 0 monitors and still returns
    // 0, so the caller must look at the count.
    if (name == "Concept2 Performance Monitor 4 (PM4)") found = m.pm4;
    if (name == "Concept2 Performance Monitor 3 (PM3)") found = m.pm3;
    if (count) *count = uint16_t(found);
    return 0;
}

PM3_SIM int16_t PM3Sim_InitResult() {
    Monitor& m = monitor();
    std::lock_guard lock(m.mutex);
    return m.ddiInit;
}

PM3_SIM int16_t PM3Sim_ProtocolResult() {
    Monitor& m = monitor();
    std::lock_guard lock(m.mutex);
    return m.csafeInit;
}

PM3_SIM int16_t PM3Sim_Answer(uint16_t commandWords, const uint32_t* command, uint16_t* responseWords,
                              uint32_t* response) {
    Monitor& m = monitor();
    std::lock_guard lock(m.mutex);
    if (!command || !responseWords || !response || commandWords == 0) return kCommandFailed;
    // Noted before the failure check, so retries of a failing command are counted as well.
    m.firstWords.push_back(command[0]);
    if (m.failing != 0) {
        if (m.failing > 0) --m.failing;
        if (m.emptyAnswers) {
            *responseWords = 0;
            return 0;
        }
        return kCommandFailed;
    }
    std::vector<uint32_t> words;
    const uint32_t c = command[0];
    // The word count is tested first, which keeps the reads of command[1] and command[2] within
    // the command.
    if (c == 0x1A && commandWords == 3 && command[1] == 0x01) {
        std::vector<uint32_t> data;
        if (command[2] == 0xBF) data = {m.strokeState};
        if (command[2] == 0xA0) {
            // Advanced before it is read: the first running answer after a reset is 1, not 0.
            if (m.workTimeRunning) ++m.workTime;
            const uint32_t t = m.workTime;
            // Hours, minutes, seconds and hundredths: 372345 gives 1, 2, 3 and 45.
            data = {t / 360000, t / 6000 % 60, t / 100 % 60, t % 100, 0};
        }
        // An inner command matched by neither test above leaves the data empty.
        if (data.empty()) return kCommandFailed;
        // The outer count adds 2 for the inner command and its own count: stroke state 2 becomes
        // 0x1A, 3, 0xBF, 1, 2.
        words = {0x1A, uint32_t(data.size() + 2), command[2], uint32_t(data.size())};
        words.insert(words.end(), data.begin(), data.end());
    } else if (commandWords == 1 && c == 0xA6) {
        // Low byte first: pace 300 (0x012C) gives 0x2C, 0x01. The count of 3 includes the closing
        // 0x21.
        words = {0xA6, 3, uint32_t(m.pace & 0xFF), uint32_t(m.pace >> 8), 0x21};
    } else if (commandWords == 1 && c == 0xA7) {
        words = {0xA7, 3, uint32_t(m.cadence & 0xFF), uint32_t(m.cadence >> 8), 0x54};
    } else if (commandWords == 1 && c == 0xB0) {
        words = {0xB0, 1, m.heartRate};
    } else {
        return kCommandFailed;
    }
    return fill(words, responseWords, response) ? 0 : kCommandFailed;
}

// The driver interface's own names. The equipment library calls init, discover and
// shutdown; the others only have to be there.
#define DDI extern "C" __attribute__((visibility("default")))
DDI uint16_t tkcmdsetDDI_get_dll_version() { return 0x0100; }
DDI void tkcmdsetDDI_get_error_name(int16_t, char* text, uint16_t size) {
    if (text && size) std::strncpy(text, "ERROR", size);
}
DDI void tkcmdsetDDI_get_error_text(int16_t, char* text, uint16_t size) {
    if (text && size) std::strncpy(text, "stand-in error", size);
}
DDI int16_t tkcmdsetDDI_init() {
    // Noted before the result is fetched, so an init set to fail is listed too. Each call takes
    // the lock by itself.
    PM3Sim_NoteCall("DDI_init");
    return PM3Sim_InitResult();
}
DDI int16_t tkcmdsetDDI_discover_pm3s(const char* productName, uint16_t startAddress, uint16_t* count) {
    (void)startAddress;
    return PM3Sim_Discover(productName, count);
}
DDI int16_t tkcmdsetDDI_init_protocol(uint16_t) { return 0; }
DDI int16_t tkcmdsetDDI_do_protocol(uint16_t) { return 0; }
DDI int16_t tkcmdsetDDI_set_feature(uint16_t, uint16_t) { return 0; }
DDI int16_t tkcmdsetDDI_do_command(uint16_t) { return 0; }
DDI int16_t tkcmdsetDDI_echo(uint16_t) { return 0; }
DDI int16_t tkcmdsetDDI_fw_version(uint16_t, char*, uint16_t) { return 0; }
DDI int16_t tkcmdsetDDI_hw_version(uint16_t, char*, uint16_t) { return 0; }
DDI int16_t tkcmdsetDDI_serial_number(uint16_t, char*, uint16_t) { return 0; }
DDI int16_t tkcmdsetDDI_status(uint16_t) { return 0; }
DDI int16_t tkcmdsetDDI_special(uint16_t) { return 0; }
DDI int16_t tkcmdsetDDI_shutdown(uint16_t unit) {
    PM3Sim_NoteCall(("DDI_shutdown " + std::to_string(unit)).c_str());
    return 0;
}
