// The CSAFE machines as device modules.

#include "Ergolink/devices/csafe/csafe_module.h"

namespace ergolink {

namespace {

// The three modules share the CSAFE open, test and close and differ only in what is passed here. A
// null setLoad leaves a module without a load entry; only the treadmill passes one.
DeviceModule csafeModule(const char* name, int (*start)(), void (*loop)(), void (*setLoad)()) {
    DeviceModule module;
    module.name = name;
    module.open = &CSAFEOpen;
    module.test = &CSAFETest;
    module.start = start;
    module.loop = loop;
    module.setLoad = setLoad;
    module.close = &CSAFEClose;
    return module;
}

// Sets only the name and the start, the same basic start as kCsafeBasicModule; the rest keeps
// InlineMachine's defaults.
InlineMachine makerMachine() {
    InlineMachine machine;
    machine.name = "CSAFE (maker set-up)";
    machine.start = &CSAFEStartBasic;
    return machine;
}

}  // namespace

const DeviceModule kCsafe2Module = csafeModule("CSAFE-2", &CSAFEStart, &CSAFE2Loop, nullptr);
const DeviceModule kCsafeBasicModule = csafeModule("CSAFE bicycle", &CSAFEStartBasic, &CSAFELoop, nullptr);
const DeviceModule kCsafeTreadmillModule = csafeModule("CSAFE treadmill", &CSAFEStart, &CSAFELoop, &CSAFESetLoad);
const InlineMachine kCsafeMakerMachine = makerMachine();

}  // namespace ergolink
