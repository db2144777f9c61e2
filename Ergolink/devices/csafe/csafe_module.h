#pragma once

// The device module of the machines that speak CSAFE on a serial port:
// codes 8 (CSAFE-2 bicycle), 11 (CSAFE bicycle), 102 (CSAFE treadmill),
// 111 (CSAFE-2 stepper), 121 (SportsArt treadmill); the SportsArt machines
// 50, 122 and 309 share its connect steps. Source unit "CSAFE".

#include "Ergolink/core/device_module.h"
#include "Ergolink/core/inline_machine.h"
#include "Ergolink/devices/csafe/csafe_frame.h"

#include <cstdint>

namespace ergolink {

// The machine state as the connect logic last established it (1 also means
// that the user ID is awaited).
extern int g_nCsafeState;
// 1 = watch mode (the ID wait only polls), 2 = drive mode (it steps the machine).
extern int g_nCsafeIdMode;
// 0 ordinary start; 1 a loop asks for a restart; 2 the restart is past its set-up.
extern int g_nCsafeRestart;
// The last grade sent, in tenths of a percent; -1 = none.
extern int g_nCsafeLastGrade;

inline constexpr const char* kCsafeUnit = "CSAFE";

int CSAFEOpen();
// The steps of an open that the CSAFE machines and the LAT trainer share. The
// start: log the device in use under `unit`, clear the connect state and restart.
void beginCsafeOpen(const char* unit);
// When no serial settings were given (g_nBaud 0): poll every 100 ms, 9600 baud,
// no parity, 8 data bits, 1 stop bit.
void useCsafeSerialDefaults();
// Opens the port with reads and writes that wait up to 100 ms; 0 or the error.
int openCsafePort();
// Steps the machine (0 get status, 1 reset, 2 go Idle, 5 go InUse, 6 go
// Finished, 7 go Ready) and returns the state its reply shows.
int CSAFEGotoState(int state);
// Sends the empty frame and returns the machine state.
int CSAFEGetStatus();
// 0 ready, 2 no answer or cancelled, 100 user ID pending (the machine answers
// but is not ready yet; the no-dialog state is 901), 1 other failure, or the
// open error. Every result but 0 and 100 leaves the port closed.
int CSAFETest(int arg);
int CSAFEStart();
int CSAFEStartBasic();
void CSAFESetLoad();
void CSAFEClose();
// The user-ID wait at the console without a dialog: one step per call; 1 the
// user is known, 2 no answer, 99 still waiting.
int CSAFEEnterUserID();
// One tick of the user-ID form's timer: true when the wait is over. It only
// asks the console (the rider's number puts it in use); in drive mode it brings
// a console back to Ready, and waits while it is Idle.
bool CSAFEUserIdFormTick();

// Whether the machine sent a whole reply to any state or status command since
// the last reset: tells a silent line from a machine that answers "Error".
void resetCsafeAnswered();
bool csafeAnswered();

// Sends a frame; true when all of it was written.
bool csafeSend(const csafe::Bytes& frame);
// Sends a frame, waits and reads up to `count` reply bytes, which are dropped.
void csafeSendAndSkipReply(const csafe::Bytes& frame, uint32_t waitMs, int count = 10);
// The CSAFE grade value (tenths of a percent, 0..150 in steps of 5) of a grade.
int csafeGradeTenths(float grade);

// Speed of a 0xA5 answer (value, unit) in mph; nullopt for a unit the library
// does not read.
std::optional<float> csafeSpeedMph(int value, uint8_t unit);

void CSAFE2Loop();
void CSAFELoop();

extern const DeviceModule kCsafe2Module;          // 8, 111
extern const DeviceModule kCsafeBasicModule;      // 11
extern const DeviceModule kCsafeTreadmillModule;  // 102, 121
extern const InlineMachine kCsafeMakerMachine;    // 18, 106, 403

}  // namespace ergolink
