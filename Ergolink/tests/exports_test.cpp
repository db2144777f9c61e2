// Loads libErgolink.so as a host does and binds every export by name.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>

namespace {

// The engine builds' import table: ordinals 1, 3, 4 and 6 to 80.
const char* const kFunctions[] = {
    "GetVersionInfo",
    "InitErgolink",
    "ShutdownErgolink",
    "MovantrisComStart",
    "MovantrisComRestart",
    "MovantrisComStop",
    "MovantrisGetEquipOKToStartCountdown",
    "MovantrisSetCalibratingSteering",
    "MovantrisGetSteeringCalibration",
    "MovantrisSetSteeringCalibration",
    "MovantrisClearHardwareID",
    "MovantrisGetHardwareID",
    "MovantrisSetHardwareID",
    "ComStuffSetParentHWND",
    "ComStuffSetSport",
    "ComStuffSetDeviceID",
    "ComStuffSetJoystickSteering",
    "ComStuffSetSteering",
    "ComStuffSetReverseSteering",
    "ComStuffSetCOMPort",
    "ComStuffSetWheelCir",
    "ComStuffSetTurnMultiplier",
    "ComStuffSetDeadZone",
    "ComStuffSetBodyWeight",
    "ComStuffSetAge",
    "ComStuffSetMaxHR",
    "ComStuffSetHeightInCM",
    "ComStuffSetGender",
    "ComStuffSetActivityLevel",
    "ComStuffEnableFirstbeat",
    "ComStuffSetExternalSteeringDevice",
    "ComStuffSetExternalHRDevice",
    "ComStuffSetHasGearButtons",
    "ComStuffSetKeyDownEvent",
    "ProcessExternalEquipStats",
    "NoDialogsContinueConnecting",
    "Get_16_to_1_Config",
    "Set_16_to_1_Config",
    "Add_16_to_1_BikeUsingAsciiID",
    "Add_16_to_1_BikeUsingHexID",
    "Remove_16_to_1_Bike",
    "Set16_to_1_BikeEnabled",
    "Get16_to_1_BikeEnabled",
    "Start16_to_1",
    "StartPollingBikes16_to_1",
    "Stop16_to_1",
    "GetEquipmentID",
    "MovantrisGetEquipCaps",
    "GetDeviceName",
    "GetDeviceShortName",
    "HLDXGetCommPorts",
    "HLDXSetGradeValue",
    "HLDXGetGradeValue",
    "HLDXSetSpeed",
    "HLDXGetNewDataFlag",
    "HLDXGetSpeed",
    "HLDXGetCadence",
    "HLDXGetHR",
    "HLDXGetWatts",
    "HLDXGetNoFeedbackLoopDebugWatts",
    "HLDXGetSmoothedWatts",
    "HLDXGetTurn",
    "HLDXSetTurn",
    "HLDXGetGear",
    "HLDXSetGear",
    "HLDXSetLeadRiderDist",
    "HLDXGetPowerRatio",
    "HLDXGetPedalingEfficiency",
    "HLDXGetUserPosition",
    "HLDXGetFirstBeatData",
    "HLDXGetButton",
    "HLDXSetButton",
    "HLDXSetCourseIsLoaded",
    "HLDXGetTestNUGSWatts",
    "MovantrisGetSpeedFromWatts",
    "MovantrisGetDraftingGrade",
    "GetComMsg",
    "SetComMsg",
};

// Data items 96 to 131 (the form pointers of the dialogs come with the dialogs).
const char* const kDataItems[] = {
    "g_ComStuff",
    "g_MultiComStuff",
    "g_nTurnRaw",
    "g_nLast10HRs",
    "g_fLast10Speeds",
    "g_nLast10Cadences",
    "g_nLast10Watts",
    "g_nLastGradeWritten",
    "g_bDebugTurn",
    "g_nBaud",
    "g_nParity",
    "g_nDataBits",
    "g_nStopBits",
    "g_bCheckSpeed",
    "g_bCheckCadence",
    "g_bCheckSteering",
    "g_nNumBytesRead",
    "g_BufferSpeed",
    "g_BufferCadence",
    "g_BufferSteering",
    "g_bTesting",
    "g_bOKToWriteSendBuf",
    "g_bOKToReadSendBuf",
    "g_nNumSendBytes",
    "g_SendBuf",
    "g_bOKToWriteRcvBuf",
    "g_nNumRcvBytes",
    "g_RcvBuf",
    "g_bCalibratingSteering",
    "g_usRawSteeringMaxLeft",
    "g_usRawSteeringCenter",
    "g_usRawSteeringMaxRight",
    "g_usRawSteeringScale",
    "pCSSend",
    "pCSRcv",
    "pCSComStuff",
};

// Loads the library for a test and releases it afterwards. The tests reach it only through dlsym,
// so a lookup depends on the exported name and not on the headers.
class LoadedLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW makes an unresolved function reference fail at this line, where dlerror can
        // name it, instead of at the first call. RTLD_LOCAL leaves the symbols out of the global
        // scope, so they are found through this handle.
        handle = dlopen(ERGOLINK_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
    }
    void TearDown() override {
        // TearDown runs even when the load failed, and then there is no handle to close.
        if (handle) dlclose(handle);
    }
    template <class F>
    F bind(const char* name) {
        // dlsym knows only the name. The type given by the caller is taken on trust, so a wrong
        // signature compiles and binds, and the call itself is then undefined.
        return reinterpret_cast<F>(dlsym(handle, name));
    }
    void* handle = nullptr;
};

TEST_F(LoadedLibrary, EveryExportBindsByName) {
    // Ordinals 1, 3 and 4 are three functions and 6 to 80 are 75 more, together 78. An entry
    // dropped from the table by mistake shows up here, where the loop below would just check one
    // name fewer.
    EXPECT_EQ(sizeof kFunctions / sizeof kFunctions[0], 78u);
    // EXPECT lets the loop go on after a missing name, so one run lists whatever does not bind.
    for (const char* name : kFunctions) EXPECT_NE(dlsym(handle, name), nullptr) << name;
    // A data item binds to its address, so this holds even for an item whose value is zero or a
    // null pointer.
    for (const char* name : kDataItems) EXPECT_NE(dlsym(handle, name), nullptr) << name;
}

// Goes beyond binding: the calls cover plain integers, a returned string, a 16-bit result and
// float arguments, so that a signature which does not fit is likely to show.
TEST_F(LoadedLibrary, CallsThroughTheBoundFunctions) {
    EXPECT_EQ(bind<int (*)()>("GetVersionInfo")(), 20010);
    EXPECT_EQ(bind<int (*)(int, int)>("GetEquipmentID")(0, 1), 27);
    // The string belongs to the library, so it may be read only while the handle is open.
    EXPECT_STREQ(bind<const char* (*)(int, int)>("GetDeviceName")(2, 2), "Concept II PM2+");
    EXPECT_EQ(bind<uint16_t (*)(int)>("MovantrisGetEquipCaps")(40), 0x1101);
    auto setGrade = bind<void (*)(float, int)>("HLDXSetGradeValue");
    auto getGrade = bind<float (*)(int)>("HLDXGetGradeValue");
    // The grade is set through one export and read back through another for the same index, which
    // shows that both work on the same state. 2.5 has an exact float form.
    setGrade(2.5f, 0);
    EXPECT_FLOAT_EQ(getGrade(0), 2.5f);
}

// The mangled name spells ergolink::StoreStats(float, int, int, int, int, int). It encodes the
// parameter types, so it has to follow the function if its signature changes.
TEST_F(LoadedLibrary, InternalsStayHidden) { EXPECT_EQ(dlsym(handle, "_ZN8ergolink10StoreStatsEfiiiii"), nullptr); }

}  // namespace
