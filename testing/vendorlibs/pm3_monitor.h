#pragma once

// The Concept2 rowing monitor behind the stand-ins of its kit. The driver-interface
// stand-in (libPM3DDICP.so) holds the monitor and answers its CSAFE commands; the
// USB and CSAFE stand-ins reach it through these functions, which is why they need
// that library, as the kit's own do. A test steers the monitor through the same names
// (testing/vendorlibs/standin_control.h).
//
// CSAFE answers, one byte per word: a plain command's is its command, the count of its
// data bytes and the data (from word 2); a command wrapped in 0x1A is 0x1A, the count
// of what follows, the inner command, its data count and its data (from word 4).

#include <cstdint>

#define PM3_SIM extern "C" __attribute__((visibility("default")))

// Back to a monitor found under the PM4 name, ready, at rest.
PM3_SIM void PM3Sim_Reset();
// Monitors found under "Concept2 Performance Monitor 4 (PM4)" and "... 3 (PM3)".
PM3_SIM void PM3Sim_SetMonitors(int pm4, int pm3);
// What tkcmdsetDDI_init and tkcmdsetCSAFE_init_protocol return.
PM3_SIM void PM3Sim_SetInitResults(int16_t ddiInit, int16_t csafeInit);
// Pace in seconds per kilometre, stroke state, strokes per minute, beats per minute.
PM3_SIM void PM3Sim_SetRowing(uint16_t pace, uint8_t strokeState, uint16_t cadence, uint8_t heartRate);
// While rowing, every work-time answer is 1/100 s later than the one before.
PM3_SIM void PM3Sim_SetWorkTimeRunning(bool running);
// The next `count` commands fail (-1: every one); `emptyAnswers` makes them succeed
// with no words instead.
PM3_SIM void PM3Sim_FailCommands(int count, bool emptyAnswers);
// The kit's calls so far, one per line ("DDI_init", "DDI_discover Concept2 ...",
// "CSAFE_init_protocol 100", "USB_shutdown 0", ...), written into `text`.
PM3_SIM void PM3Sim_Calls(char* text, int size);
// CSAFE commands answered with this first command word.
PM3_SIM int PM3Sim_CommandCount(uint32_t firstWord);

// For the kit's stand-ins.
PM3_SIM void PM3Sim_NoteCall(const char* call);
PM3_SIM int16_t PM3Sim_Discover(const char* productName, uint16_t* count);
PM3_SIM int16_t PM3Sim_InitResult();
PM3_SIM int16_t PM3Sim_ProtocolResult();
// Answers one CSAFE command; the error of a failing command, else 0.
PM3_SIM int16_t PM3Sim_Answer(uint16_t commandWords, const uint32_t* command, uint16_t* responseWords,
                              uint32_t* response);
