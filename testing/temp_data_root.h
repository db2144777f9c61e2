#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace mv2::testing {

// Points MV2_DATA_DIR and MV2_REGISTRY at a new temporary folder for its lifetime,
// and removes the folder afterwards. The previous values are restored.
class TempDataRoot {
public:
    TempDataRoot();
    ~TempDataRoot();
    TempDataRoot(const TempDataRoot&) = delete;
    TempDataRoot& operator=(const TempDataRoot&) = delete;

    const std::filesystem::path& path() const { return root_; }
    std::filesystem::path registryFile() const { return root_ / "registry.db"; }

    // Writes a file below the root (folders created as needed) and returns its path.
    std::filesystem::path writeFile(const std::string& relative, const std::string& content) const;

private:
    std::filesystem::path root_;
    std::string oldData_, oldRegistry_;
    bool hadData_ = false, hadRegistry_ = false;
};

// A fixture for tests that read or write settings or data files.
class DataRootTest : public ::testing::Test {
protected:
    TempDataRoot tempRoot;
};

}  // namespace mv2::testing
