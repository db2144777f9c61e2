/*
 * Gives a test its own data folder by changing two environment variables, which the whole process
 * shares. Roots may be nested, but must end in reverse order, since each restores the values it
 * found.
 */
#include "testing/temp_data_root.h"

#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace mv2::testing {

namespace {
// `had` separates a variable that was unset from one set to an empty text, so restore() can unset
// it again.
void remember(const char* name, std::string& value, bool& had) {
    if (const char* v = std::getenv(name)) {
        value = v;
        had = true;
    }
}

void restore(const char* name, const std::string& value, bool had) {
    if (had)
        setenv(name, value.c_str(), 1);
    else
        unsetenv(name);
}
}  // namespace

TempDataRoot::TempDataRoot() {
    remember("MV2_DATA_DIR", oldData_, hadData_);
    remember("MV2_REGISTRY", oldRegistry_, hadRegistry_);
    std::string pattern = (std::filesystem::temp_directory_path() / "mv2-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `pattern` then holds the real folder name.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    setenv("MV2_DATA_DIR", root_.c_str(), 1);
    setenv("MV2_REGISTRY", registryFile().c_str(), 1);
}

TempDataRoot::~TempDataRoot() {
    std::error_code ec;
    // The error code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(root_, ec);
    restore("MV2_DATA_DIR", oldData_, hadData_);
    restore("MV2_REGISTRY", oldRegistry_, hadRegistry_);
}

std::filesystem::path TempDataRoot::writeFile(const std::string& relative, const std::string& content) const {
    std::filesystem::path p = root_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + p.string());
    return p;
}

}  // namespace mv2::testing
