// Which module serves which device code: one line per module. A code that is
// in neither table runs inline with only the loop frame (it opens as a serial
// port and sends nothing).

#include "Ergolink/core/device_module.h"
#include "Ergolink/core/inline_machine.h"
#include "Ergolink/devices/ant/ant_module.h"
#include "Ergolink/devices/computrainer/computrainer_machine.h"
#include "Ergolink/devices/csafe/csafe_module.h"
#include "Ergolink/devices/host/external_stats.h"
#include "Ergolink/devices/input/input_devices.h"
#include "Ergolink/devices/lat/lat_trainer.h"
#include "Ergolink/devices/reference/reference_machine.h"
#include "Ergolink/devices/sportsart/sportsart.h"
#include "Ergolink/devices/tunturi/tunturi.h"

#include <cstddef>
#include <initializer_list>

namespace ergolink {

namespace {

template <class Entry>
struct CodeEntry {
    std::initializer_list<int> codes;
    const Entry* entry;
};

const CodeEntry<DeviceModule> kModules[] = {
    {{8, 111}, &kCsafe2Module},
    {{11}, &kCsafeBasicModule},
    {{102, 121}, &kCsafeTreadmillModule},
    {{50, 122, 309}, &kSportsArtModule},
    {{36, 37}, &kTunturiModule},
    {{39}, &kLatModule},
    {{99, 199, 399, 499}, &kExternalStatsModule},
    {{38, 116, 205, 601}, &kAntModule},
    {{40}, &kBikeReferenceModule},
    {{119}, &kRunReferenceModule},
};

const CodeEntry<InlineMachine> kInlineMachines[] = {
    {{0}, &kKeyboardMachine},        {{27}, &kJoystickMachine},
    {{28}, &kGameBikeMachine},       {{5, 48}, &kComputrainerX41Machine},
    {{6}, &kComputrainerPC1Machine}, {{18, 106, 403}, &kCsafeMakerMachine},
};

template <class Entry, std::size_t N>
const Entry* findIn(const CodeEntry<Entry> (&table)[N], int code) {
    for (const CodeEntry<Entry>& row : table) {
        for (int c : row.codes) {
            if (c == code) return row.entry;
        }
    }
    return nullptr;
}

}  // namespace

const DeviceModule* findModule(int code) { return findIn(kModules, code); }

const InlineMachine* findInlineMachine(int code) { return findIn(kInlineMachines, code); }

}  // namespace ergolink
