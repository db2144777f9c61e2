#pragma once

// What a polling loop tells about a machine that falls silent or sends bytes
// it cannot read: a status text (SetComMsg) and a COMDebug.txt line the first
// time each of the two happens in a spell without good answers, and a line
// when the machine is heard again. A machine that keeps failing does not fill
// the log with a line per pass.

#include <cstdint>
#include <string>

namespace ergolink {

class MachineNotices {
public:
    // `unit` is the module's source unit in the log, `machine` the name that
    // the texts use ("PEAK sensors").
    MachineNotices(const char* unit, const char* machine) : unit_(unit), machine_(machine) {}

    // Nothing usable came for `silentMs`: the loop has stored zeros.
    void silent(uint32_t silentMs);
    // Bytes came that do not make an answer; `what` says how they were wrong.
    void refused(const std::string& what);
    // A good answer: the next failure is told again.
    void heard();

private:
    const char* unit_;
    const char* machine_;
    bool toldSilent_ = false;
    bool toldRefused_ = false;
};

// "80 12 ..." for a log line: at most `limit` bytes of what came.
std::string describeBytes(const uint8_t* bytes, int count, int limit = 16);

}  // namespace ergolink
