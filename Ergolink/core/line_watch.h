#pragma once

// When a polling loop's machine counts as silent: nothing readable has come
// for longer than the machine's limit. What is told about it, and about input
// that cannot be read, goes through MachineNotices (once per spell).

#include "Ergolink/core/machine_notices.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace ergolink {

class LineWatch {
public:
    // `machine` names the machine in the texts ("Minoura"); silence counts once
    // nothing readable has come for more than `silenceMs`.
    LineWatch(const char* unit, const char* machine, uint32_t silenceMs)
        : notices_(unit, machine), silenceMs_(silenceMs) {}

    // The loop starts: silence is timed from here.
    void begin(uint32_t nowMs) { lastHeardMs_ = nowMs; }
    // The machine said something the loop could read.
    void heard(uint32_t nowMs);
    // Whether nothing readable has come for longer than the limit; the first
    // time in a spell it is told.
    bool quiet(uint32_t nowMs);
    // Input the loop could not read, with its bytes.
    void refused(const std::string& what, const void* bytes, size_t count);
    void refused(const std::string& what) { notices_.refused(what); }

private:
    MachineNotices notices_;
    uint32_t silenceMs_;
    uint32_t lastHeardMs_ = 0;
};

}  // namespace ergolink
