#pragma once

// The Concept2 PM3/PM4 kit as the equipment library binds it: the driver-interface
// library (PM3DDICP), the USB command library (PM3USBCP) and the CSAFE bridge
// (CsafeBridge, csafebridge/CsafeBridge.h), each loaded by name with every function
// of its list bound by name. Types follow the kit's widths on this system (short
// int16_t, unsigned short uint16_t, unsigned long uint32_t).

#include <cstdint>
#include <initializer_list>

namespace ergolink::pm3kit {

inline constexpr const char* kDriverLibrary = "PM3DDICP";
inline constexpr const char* kUsbLibrary = "PM3USBCP";
inline constexpr const char* kBridgeLibrary = "CsafeBridge";

inline constexpr std::initializer_list<const char*> kDriverFunctions = {
    "tkcmdsetDDI_get_dll_version", "tkcmdsetDDI_get_error_name",
    "tkcmdsetDDI_get_error_text",  "tkcmdsetDDI_init",
    "tkcmdsetDDI_discover_pm3s",   "tkcmdsetDDI_init_protocol",
    "tkcmdsetDDI_do_protocol",     "tkcmdsetDDI_set_feature",
    "tkcmdsetDDI_do_command",      "tkcmdsetDDI_echo",
    "tkcmdsetDDI_fw_version",      "tkcmdsetDDI_hw_version",
    "tkcmdsetDDI_serial_number",   "tkcmdsetDDI_status",
    "tkcmdsetDDI_special",         "tkcmdsetDDI_shutdown"};
inline constexpr std::initializer_list<const char*> kUsbFunctions = {
    "tkcmdsetUSB_get_dll_version", "tkcmdsetUSB_get_error_name",
    "tkcmdsetUSB_get_error_text",  "tkcmdsetUSB_init",
    "tkcmdsetUSB_set_feature",     "tkcmdsetUSB_do_command",
    "tkcmdsetUSB_do_DDIcommand",   "tkcmdsetUSB_echo",
    "tkcmdsetUSB_fw_version",      "tkcmdsetUSB_special",
    "tkcmdsetUSB_hw_version",      "tkcmdsetUSB_serial_number",
    "tkcmdsetUSB_shutdown"};
inline constexpr std::initializer_list<const char*> kBridgeFunctions = {
    "MV2_tkcmdsetCSAFE_get_dll_version", "MV2_tkcmdsetCSAFE_get_error_name", "MV2_tkcmdsetCSAFE_get_error_text",
    "MV2_tkcmdsetCSAFE_get_cmd_text",    "MV2_tkcmdsetCSAFE_get_cmd_name",   "MV2_tkcmdsetCSAFE_get_cmd_data_types",
    "MV2_tkcmdsetCSAFE_init_protocol",   "MV2_tkcmdsetCSAFE_read_logblk8",   "MV2_tkcmdsetCSAFE_command",
    "MV2_tkcmdsetCSAFE_get_status"};

// 0: ready.
using InitFn = int16_t (*)();
// Product name, first unit address, out: the monitors found. 0: success.
using DiscoverFn = int16_t (*)(const char* productName, uint16_t startAddress, uint16_t* count);
using ShutdownFn = int16_t (*)(uint16_t unit);
// 0: the CSAFE protocol is ready.
using InitProtocolFn = int16_t (*)(uint16_t timeout);
// Unit, command words (one CSAFE byte each), in: response capacity, out: words filled.
using CommandFn = int16_t (*)(uint16_t unit, uint16_t commandWords, uint32_t* command, uint16_t* responseWords,
                              uint32_t* response);

inline constexpr const char* kPm4Name = "Concept2 Performance Monitor 4 (PM4)";
inline constexpr const char* kPm3Name = "Concept2 Performance Monitor 3 (PM3)";

}  // namespace ergolink::pm3kit
