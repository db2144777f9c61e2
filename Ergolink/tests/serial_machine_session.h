#pragma once

// A session of the library against a simulated machine on a pseudo-terminal, as
// the tests of the serial machines run it: a paced library clock that watches the
// machine's line, COM1 mapped to the machine, a joystick that stays centred, and
// the library set up on the data folder before each test and stopped and shut
// down after it. `Base` gives the data folder: a fresh one for each test
// (DataRootTest), or the test program's own (::testing::Test), for tests that
// write the registry the library reads.

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/library_clock.h"
#include "Ergolink/tests/fake_joystick.h"
#include "testing/com_port_map.h"
#include "testing/eventually.h"
#include "testing/paced_clock.h"
#include "testing/pty_machine.h"
#include "testing/temp_data_root.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace ergolink::fakes {

template <class Machine, class Base = mv2::testing::DataRootTest>
class SerialMachineSession : public Base {
protected:
    void SetUp() override {
        clock.watch(machine.pty());
        setLibraryClock(&clock);
        ports.assign(1, machine.pty().devicePath());
        const char* data = std::getenv("MV2_DATA_DIR");
        prefix = std::string(data ? data : ".") + "/";
        InitErgolink(nullptr, prefix.c_str());
    }
    void TearDown() override {
        clock.release();
        MovantrisComStop();
        ShutdownErgolink();
        setLibraryClock(nullptr);
    }
    // Waits (bounded) until the machine has read and answered every byte the library
    // wrote: a call returns once its last bytes are on the line, not at the machine.
    bool machineCaughtUp() {
        return machine.pty().waitUntil([&] { return machine.pty().idle(); });
    }
    // Whether the library has sent these bytes in a row.
    bool sent(const mv2::testing::Bytes& wire) {
        const mv2::testing::Bytes all = machine.pty().received();
        return std::search(all.begin(), all.end(), wire.begin(), wire.end()) != all.end();
    }

    mv2::testing::PacedClock clock{10000};
    Machine machine{&clock};
    FakeJoystick stick;
    mv2::testing::ComPortMap ports;
    std::string prefix;  // the data folder as the library was given it
};

}  // namespace ergolink::fakes
