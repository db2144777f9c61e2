#pragma once

// The device-module contract. Every machine with a protocol of its own is a
// module: up to six operations that the five dispatchers and the polling
// thread call by the device code. A module that leaves out set load or close
// gets the dispatcher's generic step.
//
//   open     caller's thread, from HLDXOpenPort after its prelude: fill in the
//            serial defaults and nPollMs while g_nBaud is 0, set the device
//            flags, open the connection (hPort, or its own handles). 0 or an error.
//   test     from HLDXTestConnection with 1 (console flows with 0): open
//            through HLDXOpenPort, shake hands, close through HLDXClosePort
//            when that fails. 0 when the machine answered.
//   start    from HLDXStart after the rings and check buffers are cleared: send
//            the start commands, set bOKToStartCountdown when the machine is
//            ready for the countdown, set bRunning. Non-zero on success.
//   loop     polling thread: passes while bRunning is set; StoreStats or
//            StoreMultiStats with the sentinels for what it does not measure;
//            load through its set load; button codes into byButton; sleep
//            nPollMs between passes; at the end set g_bLoopStopped and return.
//   set load from HLDXSetLoad: read the grade with HLDXGetGradeValue and send
//            it in the machine's form, skipping repeats.
//   close    from HLDXClosePort: goodbye, close the handles, hPort invalid.

namespace ergolink {

// What HLDXClosePort does for a module.
enum class ModuleClose {
    Module,          // the module's close (the generic port close when it has none)
    PortThenModule,  // the generic port close, then the module's close when a port was closed
    Nothing,         // nothing to close (host-pushed statistics, the USB sensor set)
};

struct DeviceModule {
    const char* name = "";
    int (*open)() = nullptr;
    int (*test)(int arg) = nullptr;
    int (*start)() = nullptr;
    void (*loop)() = nullptr;
    void (*setLoad)() = nullptr;
    void (*close)() = nullptr;
    // The generic loop runs after the module loop returns (the external
    // steering and heart rate keep being read until bRunning clears).
    bool genericLoopAfter = false;
    ModuleClose closeKind = ModuleClose::Module;
};

// The module of a device code, or null when the code is an inline machine.
const DeviceModule* findModule(int code);

// The machine family of a catalogue code whose module is not built yet, or
// null. Such a code must not connect: without its hand-shake any port that
// opens would pass for the machine.
const char* awaitedModuleFamily(int code);

}  // namespace ergolink
