#pragma once

// The functions of the rowing monitor's CSAFE command library (PM3CsafeCP) as this
// system declares them. The kit gives them only under decorated names, so the equipment
// library reaches them through CsafeBridge (CsafeBridge.h). The kit's types map to this
// system's widths: short is int16_t, unsigned short uint16_t, unsigned char uint8_t and
// unsigned long (32 bits on the kit's system) uint32_t.

#include <cstdint>

extern "C" {

// The asynchronous reply handler of register_asyncio: unit, reply words, word count,
// and two status values.
using CsafeAsyncHandler = void (*)(uint16_t, uint32_t*, uint16_t, int16_t, int16_t);

int16_t tkcmdsetCSAFE_async_command(uint16_t unit, uint16_t words, uint32_t* command, uint16_t timeout);
int16_t tkcmdsetCSAFE_command(uint16_t unit, uint16_t commandWords, uint32_t* command, uint16_t* responseWords,
                              uint32_t* response);
int16_t tkcmdsetCSAFE_get_cmd_data_types(uint8_t command, uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* d, uint8_t* e);
int16_t tkcmdsetCSAFE_get_cmd_name(uint8_t command, char* text, uint16_t size);
int16_t tkcmdsetCSAFE_get_cmd_text(uint8_t command, char* text, uint16_t size);
uint16_t tkcmdsetCSAFE_get_dll_version();
void tkcmdsetCSAFE_get_error_name(int16_t error, char* text, uint16_t size);
void tkcmdsetCSAFE_get_error_text(int16_t error, char* text, uint16_t size);
int16_t tkcmdsetCSAFE_get_logcard_state(uint16_t unit, uint8_t* state);
int16_t tkcmdsetCSAFE_get_logcard_status(uint16_t unit, uint8_t* status);
uint8_t tkcmdsetCSAFE_get_status();
int16_t tkcmdsetCSAFE_init_protocol(uint16_t timeout);
int16_t tkcmdsetCSAFE_read_logblk8(uint16_t unit, uint32_t address, uint32_t length, uint8_t* data, uint32_t* count);
int16_t tkcmdsetCSAFE_register_asyncio(CsafeAsyncHandler handler, uint16_t unit);
int16_t tkcmdsetCSAFE_unregister_asyncio();
int16_t tkcmdsetCSAFE_write_logblk8(uint16_t unit, uint32_t address, uint8_t* data, uint32_t length);

}  // extern "C"
