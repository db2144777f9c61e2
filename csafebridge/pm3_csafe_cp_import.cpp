// The command library's names for the linker, as an import library gives them: the
// bridge is linked against this file, which takes the kit's library name
// (libPM3CsafeCP.so), so that the bridge records the kit as a library it needs. The
// file stays in the build tree, in a folder of its own, and is never installed or
// loaded: at run time the kit's own library answers. Should it ever be loaded, every
// call fails.

#include "csafebridge/pm3_csafe_cp.h"

#define MV2_IMPORT_NAME extern "C" __attribute__((visibility("default")))

namespace {
constexpr int16_t kNoKit = -1;
}

MV2_IMPORT_NAME int16_t tkcmdsetCSAFE_async_command(uint16_t, uint16_t, uint32_t*, uint16_t) { return kNoKit; }
MV2_IMPORT_NAME int16_t tkcmdsetCSAFE_command(uint16_t, uint16_t, uint32_t*, uint16_t* responseWords, uint32_t*) {
    if (responseWords) *responseWords = 0;
    return kNoKit;
}
MV2_IMPORT_NAME int16_t tkcmdsetCSAFE_get_cmd_data_types(uint8_t, uint8_t*, uint8_t*, uint8_t*, uint8_t*, uint8_t*) {
    return kNoKit;
}
MV2_IMPORT_NAME int16_t tkcmdsetCSAFE_get_cmd_name(uint8_t, char*, uint16_t) { return kNoKit; }
MV2_IMPORT_NAME int16_t tkcmdsetCSAFE_get_cmd_text(uint8_t, char*, uint16_t) { return kNoKit; }
MV2_IMPORT_NAME uint16_t tkcmdsetCSAFE_get_dll_version() { return 0; }
MV2_IMPORT_NAME void tkcmdsetCSAFE_get_error_name(int16_t, char* text, uint16_t size) {
    if (text && size) text[0] = '\0';
}
MV2_IMPORT_NAME void tkcmdsetCSAFE_get_error_text(int16_t, char* text, uint16_t size) {
    if (text && size) text[0] = '\0';
}
MV2_IMPORT_NAME int16_t tkcmdsetCSAFE_get_logcard_state(uint16_t, uint8_t*) { return kNoKit; }
MV2_IMPORT_NAME int16_t tkcmdsetCSAFE_get_logcard_status(uint16_t, uint8_t*) { return kNoKit; }
MV2_IMPORT_NAME uint8_t tkcmdsetCSAFE_get_status() { return 0; }
MV2_IMPORT_NAME int16_t tkcmdsetCSAFE_init_protocol(uint16_t) { return kNoKit; }
MV2_IMPORT_NAME int16_t tkcmdsetCSAFE_read_logblk8(uint16_t, uint32_t, uint32_t, uint8_t*, uint32_t*) { return kNoKit; }
MV2_IMPORT_NAME int16_t tkcmdsetCSAFE_register_asyncio(CsafeAsyncHandler, uint16_t) { return kNoKit; }
MV2_IMPORT_NAME int16_t tkcmdsetCSAFE_unregister_asyncio() { return kNoKit; }
MV2_IMPORT_NAME int16_t tkcmdsetCSAFE_write_logblk8(uint16_t, uint32_t, uint8_t*, uint32_t) { return kNoKit; }
