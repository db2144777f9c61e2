// Stand-in for the rowing monitor's CSAFE command library (libPM3CsafeCP.so): the
// names of csafebridge/pm3_csafe_cp.h and the three the bridge leaves out. Commands
// go to the monitor of the driver-interface stand-in (pm3_monitor.h). Every call is
// noted with its arguments, and a test may make every call return a result of its
// choosing, so that what passes through the bridge shows on both sides.

#include "csafebridge/pm3_csafe_cp.h"
#include "testing/vendorlibs/pm3_monitor.h"

#include <cstring>
#include <mutex>
#include <string>

#define CSAFE_SIM extern "C" __attribute__((visibility("default")))

namespace {

struct Calls {
    std::mutex mutex;
    std::string name;
    int64_t args[6] = {};
    bool forced = false;
    int16_t result = 0;
};

Calls& calls() {
    static Calls c;
    return c;
}

int64_t arg(const void* p) { return int64_t(reinterpret_cast<intptr_t>(p)); }
int64_t arg(int64_t v) { return v; }

// Notes a call; true (with the forced result in *result) when a test chose one.
template <class... Args>
bool note(const char* name, int16_t* result, Args... args) {
    Calls& c = calls();
    std::lock_guard lock(c.mutex);
    c.name = name;
    const int64_t values[] = {arg(args)..., 0};
    std::memset(c.args, 0, sizeof c.args);
    std::memcpy(c.args, values, sizeof(int64_t) * sizeof...(Args));
    *result = c.result;
    return c.forced;
}

}  // namespace

// Every later call returns `result` (a status call its low byte) instead of its own.
CSAFE_SIM void CsafeSim_ForceResult(bool on, int16_t result) {
    Calls& c = calls();
    std::lock_guard lock(c.mutex);
    c.forced = on;
    c.result = result;
}
// The last call's name (without the prefix) and up to six arguments, pointers as
// addresses.
CSAFE_SIM void CsafeSim_LastCall(char* name, int size, int64_t* args) {
    Calls& c = calls();
    std::lock_guard lock(c.mutex);
    if (size > 0) {
        std::strncpy(name, c.name.c_str(), size_t(size) - 1);
        name[size - 1] = '\0';
    }
    std::memcpy(args, c.args, sizeof c.args);
}

int16_t tkcmdsetCSAFE_async_command(uint16_t unit, uint16_t words, uint32_t* command, uint16_t timeout) {
    int16_t r;
    return note("async_command", &r, int64_t(unit), int64_t(words), command, int64_t(timeout)) ? r : 0;
}

int16_t tkcmdsetCSAFE_command(uint16_t unit, uint16_t commandWords, uint32_t* command, uint16_t* responseWords,
                              uint32_t* response) {
    int16_t r;
    if (note("command", &r, int64_t(unit), int64_t(commandWords), command, responseWords, response)) return r;
    if (unit != 0) return -2;
    return PM3Sim_Answer(commandWords, command, responseWords, response);
}

int16_t tkcmdsetCSAFE_get_cmd_data_types(uint8_t command, uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* d, uint8_t* e) {
    int16_t r;
    return note("get_cmd_data_types", &r, int64_t(command), a, b, c, d, e) ? r : 0;
}

int16_t tkcmdsetCSAFE_get_cmd_name(uint8_t command, char* text, uint16_t size) {
    int16_t r;
    if (note("get_cmd_name", &r, int64_t(command), text, int64_t(size))) return r;
    if (text && size) std::strncpy(text, "CMD", size);
    return 0;
}

int16_t tkcmdsetCSAFE_get_cmd_text(uint8_t command, char* text, uint16_t size) {
    int16_t r;
    if (note("get_cmd_text", &r, int64_t(command), text, int64_t(size))) return r;
    if (text && size) std::strncpy(text, "a command", size);
    return 0;
}

uint16_t tkcmdsetCSAFE_get_dll_version() {
    int16_t r;
    return note("get_dll_version", &r) ? uint16_t(r) : 0x0203;
}

void tkcmdsetCSAFE_get_error_name(int16_t error, char* text, uint16_t size) {
    int16_t r;
    note("get_error_name", &r, int64_t(error), text, int64_t(size));
}

void tkcmdsetCSAFE_get_error_text(int16_t error, char* text, uint16_t size) {
    int16_t r;
    note("get_error_text", &r, int64_t(error), text, int64_t(size));
}

int16_t tkcmdsetCSAFE_get_logcard_state(uint16_t unit, uint8_t* state) {
    int16_t r;
    return note("get_logcard_state", &r, int64_t(unit), state) ? r : 0;
}

int16_t tkcmdsetCSAFE_get_logcard_status(uint16_t unit, uint8_t* status) {
    int16_t r;
    return note("get_logcard_status", &r, int64_t(unit), status) ? r : 0;
}

uint8_t tkcmdsetCSAFE_get_status() {
    int16_t r;
    return note("get_status", &r) ? uint8_t(r) : 1;
}

int16_t tkcmdsetCSAFE_init_protocol(uint16_t timeout) {
    int16_t r;
    if (note("init_protocol", &r, int64_t(timeout))) return r;
    PM3Sim_NoteCall(("CSAFE_init_protocol " + std::to_string(timeout)).c_str());
    return PM3Sim_ProtocolResult();
}

int16_t tkcmdsetCSAFE_read_logblk8(uint16_t unit, uint32_t address, uint32_t length, uint8_t* data, uint32_t* count) {
    int16_t r;
    return note("read_logblk8", &r, int64_t(unit), int64_t(address), int64_t(length), data, count) ? r : 0;
}

int16_t tkcmdsetCSAFE_register_asyncio(CsafeAsyncHandler handler, uint16_t unit) {
    int16_t r;
    return note("register_asyncio", &r, reinterpret_cast<const void*>(handler), int64_t(unit)) ? r : 0;
}

int16_t tkcmdsetCSAFE_unregister_asyncio() {
    int16_t r;
    return note("unregister_asyncio", &r) ? r : 0;
}

int16_t tkcmdsetCSAFE_write_logblk8(uint16_t unit, uint32_t address, uint8_t* data, uint32_t length) {
    int16_t r;
    return note("write_logblk8", &r, int64_t(unit), int64_t(address), data, int64_t(length)) ? r : 0;
}

// The three the bridge does not pass on.
CSAFE_SIM int16_t tkcmdsetCSAFE_reset_erg_num() { return 0; }
CSAFE_SIM int16_t tkcmdsetCSAFE_set_datetime() { return 0; }
CSAFE_SIM int16_t tkcmdsetCSAFE_set_screen_state() { return 0; }
