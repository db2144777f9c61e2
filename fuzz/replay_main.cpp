// The main of a target built without libFuzzer (g++): it runs the target's own
// seeds (--seeds) and every file named, or in a folder named, once each, so the
// test suite replays the seeds and the regression files of past findings under
// the sanitizers of the ordinary build.
#include "fuzz/fuzz_target.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {
namespace fs = std::filesystem;

void run(const mv2::fuzz::Bytes& bytes) {
    // A null pointer for no bytes, as libFuzzer never passes one: a copy keeps reads past the end visible.
    const mv2::fuzz::Bytes copy = bytes;
    LLVMFuzzerTestOneInput(copy.empty() ? reinterpret_cast<const std::uint8_t*>("") : copy.data(), copy.size());
}

mv2::fuzz::Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
}  // namespace

int main(int argc, char** argv) {
    LLVMFuzzerInitialize(&argc, &argv);
    int inputs = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seeds") == 0) {
            for (const auto& seed : mv2::fuzz::seeds()) {
                run(seed);
                ++inputs;
            }
            continue;
        }
        std::vector<fs::path> files;
        if (fs::is_directory(argv[i])) {
            for (const auto& entry : fs::directory_iterator(argv[i]))
                if (entry.is_regular_file()) files.push_back(entry.path());
            std::sort(files.begin(), files.end());
        } else if (fs::exists(argv[i])) {
            files.push_back(argv[i]);
        }
        for (const auto& file : files) {
            run(readFile(file));
            ++inputs;
        }
    }
    std::printf("replayed %d inputs\n", inputs);
    return 0;
}
