// Stands in for a program that a companion program starts, in their tests: writes the folder it runs
// in and every argument it was given (argv[0] first), each ended by a NUL, to the
// file that MV2_STANDIN_RECORD names, and ends.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    const char* record = std::getenv("MV2_STANDIN_RECORD");
    if (!record) return 3;
    const std::string partial = std::string(record) + ".part";
    {
        std::ofstream out(partial, std::ios::binary);
        out << std::filesystem::current_path().string() << '\0';
        for (int i = 0; i < argc; ++i) out << argv[i] << '\0';
    }
    // Whole or not at all: the test reads the record once it is there.
    std::rename(partial.c_str(), record);
    return 0;
}
