/*
 * Opens the engine library, looks up its functions by name and hands them out as one table of
 * pointers. Load has to succeed before the table is used, since until then its pointers are null.
 * Unload shuts the engine down, closes the library and empties the table again.
 */
#include "tools/optimizer/engine_library.h"

#include "engine/core/app/MV2_Engine.h"
#include "tools/common/program_start.h"

#include <cstdlib>

namespace mv2::optimizer {

bool EngineLibrary::Load() {
    if (loaded_) return true;
    // The library installed beside the program comes first.
    const std::filesystem::path beside = tools::OwnFolder() / "libMV2_Engine.so";
    std::error_code ec;
    // A library found beside the program is the only one tried: if it does not open, there is no
    // second attempt by name.
    const bool opened =
        std::filesystem::exists(beside, ec) ? library_.open(beside.string()) : library_.open("MV2_Engine");
    if (!opened) {
        error_ = library_.error();
        return false;
    }
    loaded_ = BindEngineEntryPoints();
    if (!loaded_) library_.close();
    return loaded_;
}

bool EngineLibrary::BindEngineEntryPoints() {
    EngineEntryPoints e;
    bool all = true;
    auto bind = [&](auto& slot, const char* name, bool required = true) {
        // The field's own pointer type becomes the function's signature, so the struct has to
        // agree with the engine's exports.
        slot = library_.function<std::remove_reference_t<decltype(slot)>>(name);
        if (!slot && required) {
            // Only the first missing name is kept for the message.
            if (all) error_ = std::string("the engine library lacks ") + name;
            all = false;
        }
    };
    bind(e.GetNumVidAdapters, "MV2EngineGetNumVidAdapters");
    bind(e.GetNumResolutions, "MV2EngineGetNumResolutions");
    bind(e.GetVidList, "MV2EngineGetVidList");
    bind(e.Get800x600Res, "MV2EngineGet800x600Res");
    bind(e.GetNumSoundDevices, "MV2EngineGetNumSoundDevices");
    bind(e.GetSoundDevices, "MV2EngineGetSoundDevices");
    bind(e.Start, "MV2EngineStart");
    bind(e.GenPlatformSpecificCourseFiles, "MV2EngineGenPlatformSpecificCourseFiles");
    bind(e.StartUI, "MV2EngineStartUI");
    bind(e.EndUI, "MV2EngineEndUI");
    bind(e.DoGameLoop, "MV2EngineDoGameLoop", false);
    bind(e.DoFileOpenDialog, "MV2EngineDoFileOpenDialog");
    bind(e.ConvertMVPFiles, "MV2EngineConvertMVPFiles");
    bind(e.GetDataFolder, "MV2EngineGetDataFolder");
    bind(e.GetCourseDataFolder, "MV2EngineGetCourseDataFolder");
    // An incomplete table never reaches entry_, so its pointers stay null after a failed bind.
    if (all) entry_ = e;
    return all;
}

void EngineLibrary::Unload() {
    if (!loaded_) return;
    // EndUI is code inside the library, so it has to run before the close.
    entry_.EndUI(true);
    library_.close();
    entry_ = {};
    loaded_ = false;
}

std::string EngineLibrary::CourseDataFolder(int sport, int courseIndex) const {
    if (!loaded_) return {};
    std::string buffer(kMV2PathBufferSize, '\0');
    if (entry_.GetCourseDataFolder(buffer.data(), sport, courseIndex) != 0) return {};
    // Cuts off the zero padding: a path of 12 characters leaves a string of length 12.
    buffer.resize(buffer.find('\0'));
    return buffer;
}

}  // namespace mv2::optimizer
