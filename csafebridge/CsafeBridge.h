#pragma once

// CsafeBridge: sixteen functions of the rowing monitor's CSAFE command library under
// plain names with the prefix MV2_, so that the equipment library binds them by name.
// Each passes its arguments unchanged to the function of the same name without the
// prefix and returns its result unchanged; the bridge keeps no state.
//
// The library loads only where the monitor's kit does: it needs libPM3CsafeCP.so (which
// needs libPM3DDICP.so), looked for in the bridge's own folder first, then where the
// system looks. Without the kit the load fails, as the equipment library expects.
//
// The Windows library was bound by ordinal, in the alphabetical order of the names:
//    1 MV2_tkcmdsetCSAFE_async_command          9 MV2_tkcmdsetCSAFE_get_logcard_state
//    2 MV2_tkcmdsetCSAFE_command               10 MV2_tkcmdsetCSAFE_get_logcard_status
//    3 MV2_tkcmdsetCSAFE_get_cmd_data_types    11 MV2_tkcmdsetCSAFE_get_status
//    4 MV2_tkcmdsetCSAFE_get_cmd_name          12 MV2_tkcmdsetCSAFE_init_protocol
//    5 MV2_tkcmdsetCSAFE_get_cmd_text          13 MV2_tkcmdsetCSAFE_read_logblk8
//    6 MV2_tkcmdsetCSAFE_get_dll_version       14 MV2_tkcmdsetCSAFE_register_asyncio
//    7 MV2_tkcmdsetCSAFE_get_error_name        15 MV2_tkcmdsetCSAFE_unregister_asyncio
//    8 MV2_tkcmdsetCSAFE_get_error_text        16 MV2_tkcmdsetCSAFE_write_logblk8

#include "csafebridge/pm3_csafe_cp.h"
#include "platform/base/export.h"

#include <cstdint>

MV2_EXPORT int16_t MV2_tkcmdsetCSAFE_async_command(uint16_t unit, uint16_t words, uint32_t* command, uint16_t timeout);
// Command words: one CSAFE byte each. On entry *responseWords is the capacity of
// `response`, on return the words filled.
MV2_EXPORT int16_t MV2_tkcmdsetCSAFE_command(uint16_t unit, uint16_t commandWords, uint32_t* command,
                                             uint16_t* responseWords, uint32_t* response);
MV2_EXPORT int16_t MV2_tkcmdsetCSAFE_get_cmd_data_types(uint8_t command, uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* d,
                                                        uint8_t* e);
MV2_EXPORT int16_t MV2_tkcmdsetCSAFE_get_cmd_name(uint8_t command, char* text, uint16_t size);
MV2_EXPORT int16_t MV2_tkcmdsetCSAFE_get_cmd_text(uint8_t command, char* text, uint16_t size);
MV2_EXPORT uint16_t MV2_tkcmdsetCSAFE_get_dll_version();
MV2_EXPORT void MV2_tkcmdsetCSAFE_get_error_name(int16_t error, char* text, uint16_t size);
MV2_EXPORT void MV2_tkcmdsetCSAFE_get_error_text(int16_t error, char* text, uint16_t size);
MV2_EXPORT int16_t MV2_tkcmdsetCSAFE_get_logcard_state(uint16_t unit, uint8_t* state);
MV2_EXPORT int16_t MV2_tkcmdsetCSAFE_get_logcard_status(uint16_t unit, uint8_t* status);
MV2_EXPORT uint8_t MV2_tkcmdsetCSAFE_get_status();
// 0: the CSAFE protocol is ready.
MV2_EXPORT int16_t MV2_tkcmdsetCSAFE_init_protocol(uint16_t timeout);
MV2_EXPORT int16_t MV2_tkcmdsetCSAFE_read_logblk8(uint16_t unit, uint32_t address, uint32_t length, uint8_t* data,
                                                  uint32_t* count);
MV2_EXPORT int16_t MV2_tkcmdsetCSAFE_register_asyncio(CsafeAsyncHandler handler, uint16_t unit);
MV2_EXPORT int16_t MV2_tkcmdsetCSAFE_unregister_asyncio();
MV2_EXPORT int16_t MV2_tkcmdsetCSAFE_write_logblk8(uint16_t unit, uint32_t address, uint8_t* data, uint32_t length);
