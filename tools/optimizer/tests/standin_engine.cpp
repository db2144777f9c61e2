// Stands in for the engine library in the optimizer's tests, as the optimizer
// expects it to behave: the course data folder of course N of a sport is
// "<MV2_DATA_DIR>/Courses/BK2-00N/" (RN, RW); the build of a course writes its pack
// there, named MV2_STANDIN_PACK_NAME (none when that is unset); every build,
// conversion and end is appended as a line to MV2_STANDIN_ENGINE_RECORD.
#include "engine/core/app/MV2_Engine.h"
#include "platform/window/window_api.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

void record(const std::string& line) {
    if (const char* file = std::getenv("MV2_STANDIN_ENGINE_RECORD")) std::ofstream(file, std::ios::app) << line << "\n";
}

std::string courseFolder(int sport, int courseIndex) {
    const char* root = std::getenv("MV2_DATA_DIR");
    const char* letters = sport == 1 ? "RN" : sport == 2 ? "RW" : "BK";
    char name[16];
    std::snprintf(name, sizeof name, "%s2-%03d", letters, courseIndex + 1);
    return std::string(root ? root : ".") + "/Courses/" + name + "/";
}

int copyOut(const std::string& text, char* buffer, int size) {
    if (!buffer || size <= 0 || text.size() + 1 > static_cast<size_t>(size)) return ERANGE;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 0;
}

}  // namespace

using mv2::window::HWND;

int MV2EngineGetNumVidAdapters(HWND) { return 1; }
int MV2EngineGetNumResolutions(int) { return 0; }
int MV2EngineGetVidList(int, int, char**, bool) { return 0; }
int MV2EngineGet800x600Res(int, bool) { return 0; }
int MV2EngineGetNumSoundDevices() { return 0; }
int MV2EngineGetSoundDevices(char**) { return 0; }
int MV2EngineStart(HWND, HWND, const char*, int) { return 0; }
HWND MV2EngineStartUI(HWND host, HWND, int, int) { return host; }
bool MV2EngineDoGameLoop() { return false; }
int MV2EngineDoFileOpenDialog(const char*, const char*, const char*, uint32_t, char*) { return 2; }

int MV2EngineGenPlatformSpecificCourseFiles(int sport, int courseIndex, HWND window, int optimizeMode) {
    record("build " + std::to_string(sport) + " " + std::to_string(courseIndex) + " mode " +
           std::to_string(optimizeMode) + (window && mv2::window::isWindowVisible(window) ? " shown" : " hidden"));
    if (const char* pack = std::getenv("MV2_STANDIN_PACK_NAME")) {
        const std::string folder = courseFolder(sport, courseIndex);
        std::filesystem::create_directories(folder);
        std::ofstream(folder + pack, std::ios::binary) << "pack";
    }
    return 0;
}

int MV2EngineEndUI(bool deleteEngine) {
    record(std::string("end ") + (deleteEngine ? "1" : "0"));
    return 0;
}

int MV2EngineConvertMVPFiles(int sport, int courseIndex, const char* folder, HWND) {
    record("convert " + std::to_string(sport) + " " + std::to_string(courseIndex) + " " + folder);
    return 0;
}

int MV2EngineGetDataFolder(char* buffer, int) {
    const char* root = std::getenv("MV2_DATA_DIR");
    return copyOut(std::string(root ? root : ".") + "/", buffer, kMV2PathBufferSize);
}

int MV2EngineGetCourseDataFolder(char* buffer, int sport, int courseIndex) {
    const std::string folder = courseFolder(sport, courseIndex);
    std::filesystem::create_directories(folder);
    return copyOut(folder, buffer, kMV2PathBufferSize);
}
