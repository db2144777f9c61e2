/*
 * Builds the one table of function pointers through which the rest of the library reaches the
 * device modules. Most entries point straight at a module's function; the others are small lambdas
 * that adapt its arguments or turn its result into the success value the table promises. The table
 * is built on the first call of optionalServices and shared from then on.
 */
#include "Ergolink/core/optional_services.h"

#include "Ergolink/console/course_selection.h"
#include "Ergolink/console/csafe_id_form.h"
#include "Ergolink/devices/ant/ant_module.h"
#include "Ergolink/devices/csafe/csafe_module.h"
#include "Ergolink/devices/hid/hid_sensor_set.h"
#include "Ergolink/devices/powerjog/nurytec.h"
#include "Ergolink/devices/powerjog/powerjog.h"
#include "Ergolink/devices/skate/skate_sensor.h"
#include "Ergolink/devices/tacx/tacx_imagic.h"
#include "Ergolink/devices/tracker/orientation_tracker.h"
#include "Ergolink/devices/trelvan/hub16_to_1.h"
#include "Ergolink/heartrate/hr_analysis.h"

namespace ergolink {

// The static is initialised once, even when several threads make the first call together. Callers
// get a reference to it, so an entry changed later is seen by all of them.
OptionalServices& optionalServices() {
    // Each module of this build fills its entry here.
    static OptionalServices services = [] {
        // Every entry starts as null. dialogs.messageBox and dialogs.runForm are not filled below,
        // so they must be tested before a call.
        OptionalServices s;
        // SuuntoOpen reports success as 0, the table as true. Lambdas stored here cannot capture
        // anything, since they must convert to plain function pointers.
        s.heartRate.openSuunto = [] { return SuuntoOpen(true) == 0; };
        s.heartRate.closeSuunto = [] { SuuntoClose(); };
        s.heartRate.start = [] { HRAnalysisStart(); };
        s.heartRate.restart = [] { HRAnalysisStart(); };
        s.heartRate.update = [](int beat) { return HRAnalysisUpdate(beat); };
        s.ant.test = [](int open) { return ANTTest(open != 0); };
        s.ant.start = [] { return int(ANTStart()); };
        s.ant.close = ANTClose;
        s.ant.lastHeartRate = ANTGetHeartRate;
        s.ant.clearHardwareId = ANTClearDeviceNumber;
        s.ant.getHardwareId = ANTGetDeviceNumber;
        s.ant.setHardwareId = ANTSetDeviceNumber;
        s.csafe.machineState = [] { return g_nCsafeState; };
        s.csafe.startBasic = &CSAFEStartBasic;
        s.csafe.startFull = &CSAFEStart;
        s.console.resetConsolePhase = &resetConsolePhase;
        s.console.courseSelectNoDialog = &SelectCourseOnConsoleNoDialog;
        s.console.nurytecTest = &NurytecTest;
        s.console.powerjogTest = &PowerjogTest;
        s.dialogs.courseSelectForm = &SelectCourseOnConsole;
        s.dialogs.csafeUserIdForm = &CSAFEUserIdForm;
        s.skate.keyEvent = &SkateKeyDown;
        // Only a result of exactly 1 counts as open.
        s.tracker.open = [](int comPort) { return TrackerOpen(comPort) == 1; };
        // The record keeps the three readings as the tracker sent them.
        s.tracker.readAngles = [](int angles[3]) {
            float a1 = 0, a2 = 0, a3 = 0;
            // TrackerRead has to run first: it does the reading that trackerLastReadings then
            // hands out. Its three float results are dropped.
            TrackerRead(a1, a2, a3);
            const std::array<int, 3> readings = trackerLastReadings();
            for (int i = 0; i < 3; ++i) angles[i] = readings[i];
        };
        s.tracker.close = &TrackerClose;
        s.tacxHandlebar.test = &TacxIMagicTest;
        s.tacxHandlebar.writeCommand = [](int length, int value, int flag) {
            // The casts keep the low eight bits: 300 goes out as 44.
            TacxWriteCommand(length, static_cast<uint8_t>(value), static_cast<uint8_t>(flag));
        };
        s.tacxHandlebar.readSteering = &TacxReadSteering;
        s.tacxHandlebar.close = &TacxCloseHandlebar;
        s.hidSteering.open = HidSteeringOpen;
        s.hidSteering.readSteering = [](int) { return HidReadSteering(false); };
        // The same function reads and closes; the argument true selects closing.
        s.hidSteering.close = [] { HidReadSteering(true); };
        s.hub.readConfig = &Hub16_to_1ReadConfig;
        s.hub.writeConfig = &Hub16_to_1WriteConfig;
        s.hub.addBikeAscii = &Hub16_to_1AddBikeAscii;
        s.hub.addBikeHex = &Hub16_to_1AddBikeHex;
        s.hub.removeBike = &Hub16_to_1RemoveBike;
        s.hub.setBikeEnabled = &Hub16_to_1SetBikeEnabled;
        s.hub.getBikeEnabled = &Hub16_to_1GetBikeEnabled;
        s.hub.start = &Hub16_to_1Start;
        s.hub.startPolling = &Hub16_to_1StartPolling;
        s.hub.stop = &Hub16_to_1Stop;
        return s;
    }();
    return services;
}

}  // namespace ergolink
