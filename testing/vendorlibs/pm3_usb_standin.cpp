// Stand-in for the rowing monitor's USB command library (libPM3USBCP.so): its
// thirteen names; the equipment library calls only its shutdown.

#include "testing/vendorlibs/pm3_monitor.h"

#include <cstring>
#include <string>

#define USB extern "C" __attribute__((visibility("default")))
USB uint16_t tkcmdsetUSB_get_dll_version() { return 0x0100; }
USB void tkcmdsetUSB_get_error_name(int16_t, char* text, uint16_t size) {
    if (text && size) std::strncpy(text, "ERROR", size);
}
USB void tkcmdsetUSB_get_error_text(int16_t, char* text, uint16_t size) {
    if (text && size) std::strncpy(text, "stand-in error", size);
}
USB int16_t tkcmdsetUSB_init() { return 0; }
USB int16_t tkcmdsetUSB_set_feature(uint16_t, uint16_t) { return 0; }
USB int16_t tkcmdsetUSB_do_command(uint16_t) { return 0; }
USB int16_t tkcmdsetUSB_do_DDIcommand(uint16_t) { return 0; }
USB int16_t tkcmdsetUSB_echo(uint16_t) { return 0; }
USB int16_t tkcmdsetUSB_fw_version(uint16_t, char*, uint16_t) { return 0; }
USB int16_t tkcmdsetUSB_special(uint16_t) { return 0; }
USB int16_t tkcmdsetUSB_hw_version(uint16_t, char*, uint16_t) { return 0; }
USB int16_t tkcmdsetUSB_serial_number(uint16_t, char*, uint16_t) { return 0; }
USB int16_t tkcmdsetUSB_shutdown(uint16_t unit) {
    // The temporary string lives until the call returns, and PM3Sim_NoteCall appends the text to
    // its log before that.
    PM3Sim_NoteCall(("USB_shutdown " + std::to_string(unit)).c_str());
    return 0;
}
