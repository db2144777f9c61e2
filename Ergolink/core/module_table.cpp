// Which module serves which device code: one line per module. A code that is
// in neither table runs inline with only the loop frame (it opens as a serial
// port and sends nothing).

#include "Ergolink/core/device_module.h"
#include "Ergolink/core/inline_machine.h"
#include "Ergolink/devices/ant/ant_module.h"
#include "Ergolink/devices/axiom/axiom_powertrain.h"
#include "Ergolink/devices/blackburn/exerscape.h"
#include "Ergolink/devices/brevix/brevix.h"
#include "Ergolink/devices/cateye/cateye.h"
#include "Ergolink/devices/computrainer/computrainer_machine.h"
#include "Ergolink/devices/concept2/pm2.h"
#include "Ergolink/devices/concept2/pm3_usb.h"
#include "Ergolink/devices/csafe/csafe_module.h"
#include "Ergolink/devices/cycleops/cycleops_trainer.h"
#include "Ergolink/devices/daum/daum_ergometer.h"
#include "Ergolink/devices/firstdegree/first_degree_rower.h"
#include "Ergolink/devices/hid/hid_bike.h"
#include "Ergolink/devices/hid/hid_sensor_set.h"
#include "Ergolink/devices/hollmar/hollmar.h"
#include "Ergolink/devices/host/external_stats.h"
#include "Ergolink/devices/hpcosmos/hpcosmos.h"
#include "Ergolink/devices/input/input_devices.h"
#include "Ergolink/devices/insideride/inside_ride.h"
#include "Ergolink/devices/kinetics/pulse_timing_sensors.h"
#include "Ergolink/devices/lat/lat_trainer.h"
#include "Ergolink/devices/lode/lode.h"
#include "Ergolink/devices/minoura/minoura.h"
#include "Ergolink/devices/peak/korvane_box.h"
#include "Ergolink/devices/peak/peak_sensors.h"
#include "Ergolink/devices/powerjog/nurytec.h"
#include "Ergolink/devices/powerjog/powerjog.h"
#include "Ergolink/devices/reference/reference_machine.h"
#include "Ergolink/devices/sculmare/sculmare.h"
#include "Ergolink/devices/skate/skate_sensor.h"
#include "Ergolink/devices/sportsart/sportsart.h"
#include "Ergolink/devices/tacx/tacx_fortius.h"
#include "Ergolink/devices/tacx/tacx_imagic.h"
#include "Ergolink/devices/trelvan/hub16_to_1.h"
#include "Ergolink/devices/trelvan/trelvan_sensors.h"
#include "Ergolink/devices/truefitness/true_treadmill.h"
#include "Ergolink/devices/tunturi/tunturi.h"
#include "Ergolink/devices/velodyne/velodyne.h"
#include "Ergolink/devices/waterrower/waterrower_serial.h"
#include "Ergolink/devices/waterrower/waterrower_usb.h"
#include "Ergolink/devices/wheelpulse/wheel_pulse_sensor.h"
#include "Ergolink/devices/woodway/woodway_curve.h"
#include "Ergolink/devices/zavrik/zavrik_bike.h"

#include <array>
#include <cstddef>
#include <initializer_list>

namespace ergolink {

namespace {

// One row of a lookup table, shared by both tables through the Entry type. The row owns nothing:
// it points at an entry that is defined with its module.
template <class Entry>
struct CodeEntry {
    // An initializer_list only refers to its numbers. They live as long as the row here because
    // the tables are namespace-scope objects; a row copied out of a function's local table would
    // be left with dangling codes.
    std::initializer_list<int> codes;
    const Entry* entry;
};

// The rows are searched from the top and the first match wins, so a code must stand in one row
// only; a second row with the same code would never be reached. No code is repeated here, nor
// shared with kInlineMachines, so the order of the rows has no effect on the result.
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
    {{1}, &kWheelPulseModule},
    {{23}, &kBlackburnModule},
    {{42}, &kKineticsModule},
    {{310}, &kRemvaroModule},
    {{301}, &kPm2Module},
    {{307}, &kWaterrowerUsbModule},
    {{308}, &kFirstDegreeModule},
    {{29, 30}, &kTacxIMagicModule},
    {{107}, &kPowerjogModule},
    {{115}, &kNurytecModule},
    {{43}, &kHidSensorSetModule},
    {{49, 117}, &kUsbHidBikeModule},
    {{32}, &kBrevixModule},
    {{112}, &kHPCosmosModule},
    {{35}, &kInsideRideModule},
    {{3, 31, 34}, &kAxiomModule},
    {{12, 114}, &kDaumModule},
    {{10}, &kCycleOpsModule},
    {{120}, &kWoodwayModule},
    {{52, 123, 311}, &kTrelvanSensorsModule},
    {{118}, &kSkateModule},
    {{41}, &kTacxFortiusModule},
    {{45, 46, 47}, &kZavrikModule},
    {{302}, &kPm3Module},
    {{306}, &kSculmareModule},
    {{51}, &kHub16_to_1Module},
};

// Same row form and same rule as kModules, but the entries are InlineMachine objects, so these
// codes are found through findInlineMachine and give null from findModule. Code 27, for example,
// gives kJoystickMachine here and nothing there.
const CodeEntry<InlineMachine> kInlineMachines[] = {
    {{0}, &kKeyboardMachine},
    {{27}, &kJoystickMachine},
    {{28}, &kGameBikeMachine},
    {{5, 48}, &kComputrainerX41Machine},
    {{6}, &kComputrainerPC1Machine},
    {{18, 106, 403}, &kCsafeMakerMachine},
    {{9, 44, 303}, &kPeakMachine},
    {{2}, &kKorvaneMachine},
    {{16}, &kMinouraMachine},
    {{109}, &kTrueTreadmillMachine},
    {{305}, &kWaterrowerSerialMachine},
    {{13, 33, 113, 304}, &kHollmarMachine},
    {{15}, &kLodeMachine},
    {{26}, &kCateyeMachine},
    {{24}, &kVelodyneMachine},
};

// Catalogue machines whose module is not built yet, one line per family. A
// family's module takes its line out of here when it joins the tables above.
struct AwaitedFamily {
    std::initializer_list<int> codes;
    // Handed out as a bare pointer by awaitedModuleFamily, so it should be a string literal or
    // other text that lives as long as the program.
    const char* family;
};

// Every family of the catalogue has its module now. A machine added to the
// catalogue before its module gets a line here (and the array its size).
const std::array<AwaitedFamily, 0> kAwaitedModules{};

// Taking the array by reference lets the compiler deduce N, so a new row needs neither a count nor
// an end marker.
template <class Entry, std::size_t N>
const Entry* findIn(const CodeEntry<Entry> (&table)[N], int code) {
    for (const CodeEntry<Entry>& row : table) {
        // Code 122 passes the rows {8, 111}, {11} and {102, 121} without a match and stops at the
        // second number of {50, 122, 309}, which gives kSportsArtModule.
        for (int c : row.codes) {
            if (c == code) return row.entry;
        }
    }
    // Null is the normal answer for a code without a row, negative codes included, so callers must
    // test the result before they use it.
    return nullptr;
}

}  // namespace

const DeviceModule* findModule(int code) { return findIn(kModules, code); }

const InlineMachine* findInlineMachine(int code) { return findIn(kInlineMachines, code); }

const char* awaitedModuleFamily(int code) {
    // With an array of size 0 the loop body does not run and the answer is null for every code.
    // std::array permits that size, which a plain array in standard C++ does not, so the loop can
    // stay as it is when a row is added.
    for (const AwaitedFamily& row : kAwaitedModules) {
        for (int c : row.codes) {
            if (c == code) return row.family;
        }
    }
    return nullptr;
}

}  // namespace ergolink
