#pragma once

namespace mv2::mainapp {

// The skeleton's numbered events; the menu frame's queued events use the same numbers.
enum RsEvent : int {
    rsCAMERASIZE = 0,  // argument: the new rectangle, or null
    rsINPUTDEVICEATTACH = 4,
    rsLEFTBUTTONDOWN = 5,
    rsLEFTBUTTONUP = 6,
    rsMOUSEMOVE = 7,
    rsMOUSEWHEELMOVE = 8,
    rsRIGHTBUTTONDOWN = 11,
    rsRIGHTBUTTONUP = 12,
    rsRWINITIALIZE = 13,  // argument: the render window
    rsRWTERMINATE = 14,   // argument: a bool (true when null), whether the engine object goes too
    rsSELECTDEVICE = 15,
    rsINITIALIZE = 16,
    rsTERMINATE = 17,
    rsIDLE = 18,
    rsKEYDOWN = 19,
    rsKEYUP = 20,
    rsQUITAPP = 21,
    rsCHANGEVIDEOMODE = 31,
    rsENTERRIDEMODE = 32,
    rsMAINMENU = 33,
    rsLIVERACINGPAGE = 34,
    rsENTERRIDEMODENEXTFRAME = 35,
    rsNOEVENT = 36,
};

enum RsEventStatus : int { rsEVENTERROR = 0, rsEVENTPROCESSED = 1, rsEVENTNOTPROCESSED = 2 };

// What the mouse events carry.
struct RsMouseStatus {
    float x = 0, y = 0;
    float dx = 0, dy = 0;
    bool shift = false, control = false;
    int wheelDirection = 0;  // event 8: 1 away from the user, 0 toward
};

// What the key events carry.
struct RsKeyStatus {
    int scanCode = 0;  // plus 128 for an extended key
    int keyCode = 0;
};

}  // namespace mv2::mainapp
