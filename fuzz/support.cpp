// Shared by every target in both builds: the seed writer and the scratch folder.
#include "fuzz/fuzz_target.h"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace mv2::fuzz {

namespace fs = std::filesystem;

namespace {
struct Scratch {
    fs::path path;
    Scratch() {
        // Files that a reader opens by name go to memory where the machine has it.
        const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        path = base / ("mv2_fuzz_" + std::to_string(::getpid()));
        fs::create_directories(path);
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};
}  // namespace

const std::string& scratchFolder() {
    static Scratch scratch;
    static const std::string path = scratch.path.string();
    return path;
}

std::string writeScratchFile(const std::string& name, std::span<const std::uint8_t> bytes) {
    const std::string path = scratchFolder() + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

}  // namespace mv2::fuzz

// With MV2_FUZZ_WRITE_SEEDS set to a folder, the target writes its seeds there
// (seed-000, seed-001, ...) and ends: fuzz/run.sh starts every corpus this way.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    namespace fs = std::filesystem;
    const char* folder = std::getenv("MV2_FUZZ_WRITE_SEEDS");
    if (!folder) return 0;
    fs::create_directories(folder);
    int index = 0;
    for (const mv2::fuzz::Bytes& seed : mv2::fuzz::seeds()) {
        char name[32];
        std::snprintf(name, sizeof name, "seed-%03d", index++);
        std::ofstream(fs::path(folder) / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
    }
    std::printf("wrote %d seeds to %s\n", index, folder);
    std::exit(0);
}
