// Each export is one call of its target: the compiler turns it into a tail jump, and
// nothing is converted, checked or logged on the way.

#include "csafebridge/CsafeBridge.h"

// Where a Windows library has its version resource: the file's version and
// description, for `strings` and the like.
__attribute__((used)) static const char kVersionInfo[] =
    "CsafeBridge.dll 2.2009.05.22 (2.2009.5.22): Movantris 2 DLL Wrapper for Concept2";

// The command pointer is handed on as it is and the bridge keeps no copy, so how long the words
// must stay valid during an asynchronous call is decided by the target alone.
int16_t MV2_tkcmdsetCSAFE_async_command(uint16_t unit, uint16_t words, uint32_t* command, uint16_t timeout) {
    return tkcmdsetCSAFE_async_command(unit, words, command, timeout);
}

int16_t MV2_tkcmdsetCSAFE_command(uint16_t unit, uint16_t commandWords, uint32_t* command, uint16_t* responseWords,
                                  uint32_t* response) {
    // The response length travels as a pointer, so the target writes straight into the caller's
    // variable. A caller that passes 100 in it can read 3 back, with no step here to carry the
    // value over.
    return tkcmdsetCSAFE_command(unit, commandWords, command, responseWords, response);
}

int16_t MV2_tkcmdsetCSAFE_get_cmd_data_types(uint8_t command, uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* d,
                                             uint8_t* e) {
    // The five outputs share one type, so the compiler would accept them in a wrong order; keep
    // them as a, b, c, d, e.
    return tkcmdsetCSAFE_get_cmd_data_types(command, a, b, c, d, e);
}

int16_t MV2_tkcmdsetCSAFE_get_cmd_name(uint8_t command, char* text, uint16_t size) {
    return tkcmdsetCSAFE_get_cmd_name(command, text, size);
}

int16_t MV2_tkcmdsetCSAFE_get_cmd_text(uint8_t command, char* text, uint16_t size) {
    return tkcmdsetCSAFE_get_cmd_text(command, text, size);
}

// The result is unsigned here, unlike the int16_t status of most exports: a target value of -2
// reads as 0xFFFE.
uint16_t MV2_tkcmdsetCSAFE_get_dll_version() { return tkcmdsetCSAFE_get_dll_version(); }

void MV2_tkcmdsetCSAFE_get_error_name(int16_t error, char* text, uint16_t size) {
    tkcmdsetCSAFE_get_error_name(error, text, size);
}

void MV2_tkcmdsetCSAFE_get_error_text(int16_t error, char* text, uint16_t size) {
    tkcmdsetCSAFE_get_error_text(error, text, size);
}

int16_t MV2_tkcmdsetCSAFE_get_logcard_state(uint16_t unit, uint8_t* state) {
    return tkcmdsetCSAFE_get_logcard_state(unit, state);
}

int16_t MV2_tkcmdsetCSAFE_get_logcard_status(uint16_t unit, uint8_t* status) {
    return tkcmdsetCSAFE_get_logcard_status(unit, status);
}

uint8_t MV2_tkcmdsetCSAFE_get_status() { return tkcmdsetCSAFE_get_status(); }

int16_t MV2_tkcmdsetCSAFE_init_protocol(uint16_t timeout) { return tkcmdsetCSAFE_init_protocol(timeout); }

int16_t MV2_tkcmdsetCSAFE_read_logblk8(uint16_t unit, uint32_t address, uint32_t length, uint8_t* data,
                                       uint32_t* count) {
    return tkcmdsetCSAFE_read_logblk8(unit, address, length, data, count);
}

// The caller's own function pointer is passed on, so replies go from the target to the handler
// without passing through the bridge.
int16_t MV2_tkcmdsetCSAFE_register_asyncio(CsafeAsyncHandler handler, uint16_t unit) {
    return tkcmdsetCSAFE_register_asyncio(handler, unit);
}

int16_t MV2_tkcmdsetCSAFE_unregister_asyncio() { return tkcmdsetCSAFE_unregister_asyncio(); }

// Here the data pointer comes before the length, while read_logblk8 takes the length first; the
// two calls cannot be edited by copying one from the other.
int16_t MV2_tkcmdsetCSAFE_write_logblk8(uint16_t unit, uint32_t address, uint8_t* data, uint32_t length) {
    return tkcmdsetCSAFE_write_logblk8(unit, address, data, length);
}
