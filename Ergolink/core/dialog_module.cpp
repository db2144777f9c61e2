/*
 * Connects the code that can show dialogs to the library's dialog services. The entries come
 * either from the program through useDialogModule or from a shared library opened at run time, and
 * install keeps them and passes them on. loadDialogModule then answers whether dialogs can be
 * shown now; when it says no, the console waits run without them.
 */
#include "Ergolink/core/dialog_module.h"

#include "Ergolink/core/debug_log.h"
#include "Ergolink/core/optional_services.h"
#include "platform/dynlib/dynlib.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace ergolink {

namespace {

// The module stays loaded for the life of the process once it is: forms it
// made may be pointed at until then.
mv2::DynLib& moduleLibrary() {
    static mv2::DynLib library;
    return library;
}

DialogModuleEntries g_entries;
// Set before the single attempt to bind the module file, so a failed attempt is not repeated on
// later calls.
bool g_tried = false;
bool g_given = false;  // entries handed in by the program

bool displayNamed() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    // An SDL driver counts as a display unless it is the dummy one; a variable set to an empty
    // value counts as unset.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return driver && *driver && std::strcmp(driver, "dummy") != 0;
}

// The module is installed beside the library; else the usual search.
std::string modulePath() {
    // The address of a function in this library leads to the file it was loaded from, and so to
    // its folder.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&loadDialogModule), &info) && info.dli_fname) {
        const std::filesystem::path beside =
            std::filesystem::path(info.dli_fname).parent_path() / ("lib" + std::string(kDialogModuleName) + ".so");
        std::error_code ec;
        if (std::filesystem::exists(beside, ec)) return beside.string();
    }
    return kDialogModuleName;
}

void install(const DialogModuleEntries& entries) {
    g_entries = entries;
    DialogServices& dialogs = optionalServices().dialogs;
    dialogs.runForm = entries.runForm;
    dialogs.messageBox = entries.messageBox;
}

bool bindModuleFile() {
    mv2::DynLib& library = moduleLibrary();
    if (!library.open(modulePath(), {kDialogModuleEntryName})) {
        DebugLog(("no dialog module: " + library.error()).c_str(), kCoreUnit, __LINE__, false, 0);
        return false;
    }
    DialogModuleEntries entries;
    const auto entry = library.function<DialogModuleEntry>(kDialogModuleEntryName);
    // The module must accept the version and supply runForm and hasDisplay; a missing messageBox
    // does not turn it away.
    if (!entry(&entries, kDialogModuleVersion) || !entries.runForm || !entries.hasDisplay) {
        DebugLog(("the dialog module " + library.path() + " does not serve this library").c_str(), kCoreUnit, __LINE__,
                 true, 0);
        return false;
    }
    install(entries);
    return true;
}

}  // namespace

void useDialogModule(const DialogModuleEntries* entries) {
    g_given = entries != nullptr;
    install(entries ? *entries : DialogModuleEntries{});
}

bool loadDialogModule() {
    // Entries from the program skip both the environment test and the module file.
    if (!g_given) {
        if (!displayNamed()) {
            ERGOLINK_LOG(kCoreUnit, "no display: the console waits run without dialogs");
            return false;
        }
        if (!g_tried) {
            g_tried = true;
            bindModuleFile();
        }
    }
    if (!g_entries.runForm || !g_entries.hasDisplay) return false;
    // Asked on every call, so a display that has come or gone since the binding is noticed.
    if (!g_entries.hasDisplay()) {
        ERGOLINK_LOG(kCoreUnit, "the display does not open: the console waits run without dialogs");
        return false;
    }
    ERGOLINK_LOG(kCoreUnit, "the console waits show their dialogs");
    return true;
}

}  // namespace ergolink
