// The file of protected setting values (the online passwords beside the registry
// file): read for a value, then read again and written back with a value stored.
#include "engine/core/protected_values.h"
#include "fuzz/fuzz_target.h"

#include <fstream>
#include <iterator>

namespace {
constexpr const char* kKey = "Software\\Trelvan\\Online";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const mv2::core::ProtectedValues values(mv2::fuzz::writeScratchFile("registry.protected", std::span(data, size)));
    values.Load(kKey, "Password");
    values.Store(kKey, "LastPassword", "sculler");
    return 0;
}

std::vector<mv2::fuzz::Bytes> mv2::fuzz::seeds() {
    const std::string file = scratchFolder() + "/seed.protected";
    const mv2::core::ProtectedValues values(file);
    values.Store(kKey, "Password", "row=fast\n");
    values.Store("Software\\Trelvan\\Voice", "Key", "");
    std::ifstream in(file, std::ios::binary);
    return {Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
}
