/*
 * Exercises DynLib against a small sample library whose folder comes from MV2_TEST_SAMPLE_DIR. The
 * tests cover loading by path and by bare name, the refusals, and how handles are shared and
 * moved. Some change the environment or the current directory, which belong to the whole process,
 * so they put back what they alter through LibraryPath or by hand.
 */
#include "platform/dynlib/dynlib.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace mv2 {
namespace {

using AddFn = int (*)(int, int);
using CountFn = int (*)();

std::string sampleDir() {
    const char* dir = std::getenv("MV2_TEST_SAMPLE_DIR");
    return dir ? dir : "";
}
std::string samplePath() { return sampleDir() + "/libDynlibSample.so"; }

// Sets MV2_LIBRARY_PATH for one test and restores the previous state.
class LibraryPath {
public:
    explicit LibraryPath(const std::string& value) {
        if (const char* old = std::getenv("MV2_LIBRARY_PATH")) old_ = old, had_ = true;
        setenv("MV2_LIBRARY_PATH", value.c_str(), 1);
    }
    ~LibraryPath() {
        if (had_)
            setenv("MV2_LIBRARY_PATH", old_.c_str(), 1);
        else
            unsetenv("MV2_LIBRARY_PATH");
    }

private:
    std::string old_;
    // Tells a variable that was set but empty from one that was not set at all.
    bool had_ = false;
};

TEST(DynLib, LoadsByPathAndBindsFunctionsByName) {
    DynLib lib;
    ASSERT_TRUE(lib.open(samplePath(), {"SampleAdd", "SampleCount"})) << lib.error();
    EXPECT_TRUE(lib.isOpen());
    EXPECT_EQ(lib.path(), samplePath());
    auto add = lib.function<AddFn>("SampleAdd");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(2, 40), 42);
    // Symbols outside the required list are still found, missing ones are null.
    EXPECT_EQ(lib.symbol("NoSuchFunction"), nullptr);
    lib.close();
    EXPECT_FALSE(lib.isOpen());
    EXPECT_EQ(lib.symbol("SampleAdd"), nullptr);
}

TEST(DynLib, RefusesWhenARequiredFunctionIsMissing) {
    DynLib lib;
    // SampleAdd resolves before SampleMissing fails, so the last check shows that the cached
    // address is dropped too.
    EXPECT_FALSE(lib.open(samplePath(), {"SampleAdd", "SampleMissing", "SampleCount"}));
    EXPECT_FALSE(lib.isOpen());
    EXPECT_NE(lib.error().find("SampleMissing"), std::string::npos) << lib.error();
    EXPECT_EQ(lib.function<AddFn>("SampleAdd"), nullptr);
}

TEST(DynLib, RefusesAMissingLibrary) {
    DynLib lib;
    EXPECT_FALSE(lib.open(sampleDir() + "/libNotThere.so"));
    EXPECT_FALSE(lib.isOpen());
    EXPECT_NE(lib.error().find("cannot load"), std::string::npos);
    // A bare name runs through the whole search before failing, while the empty name is refused
    // before any load.
    EXPECT_FALSE(lib.open("NotThereAnywhere"));
    EXPECT_FALSE(lib.open(""));
}

TEST(DynLib, FindsABareNameThroughTheLibraryPath) {
    // The search has to get past a folder that does not exist and an empty entry before it reaches
    // the right one.
    LibraryPath path("/nonexistent::" + sampleDir());
    DynLib lib;
    ASSERT_TRUE(lib.open("DynlibSample", {"SampleAdd"})) << lib.error();
    EXPECT_EQ(std::filesystem::path(lib.path()).filename(), "libDynlibSample.so");
}

TEST(DynLib, NeverLoadsABareNameFromTheCurrentDirectory) {
    unsetenv("MV2_LIBRARY_PATH");
    auto before = std::filesystem::current_path();
    // Stands in the very folder that holds the library, so a search of the current directory would
    // find it.
    std::filesystem::current_path(sampleDir());
    {
        // An empty entry in the path list must not mean "here" either.
        LibraryPath path(":");
        DynLib lib;
        EXPECT_FALSE(lib.open("DynlibSample"));
    }
    std::filesystem::current_path(before);
}

TEST(DynLib, TwoLoadsShareOneCopyAndMovesKeepItOpen) {
    DynLib first;
    ASSERT_TRUE(first.open(samplePath(), {"SampleCount"}));
    DynLib second;
    ASSERT_TRUE(second.open(samplePath(), {"SampleCount"}));
    int a = first.function<CountFn>("SampleCount")();
    int b = second.function<CountFn>("SampleCount")();
    // The counter lives in the library, so consecutive values through two objects prove that both
    // use one loaded copy.
    EXPECT_EQ(b, a + 1);

    DynLib moved(std::move(first));
    EXPECT_FALSE(first.isOpen());
    ASSERT_TRUE(moved.isOpen());
    // Drops one of the two references; the count going on from b shows the library was not
    // unloaded and reloaded.
    second.close();
    // The moved-to object still holds its own reference to the library.
    EXPECT_EQ(moved.function<CountFn>("SampleCount")(), b + 1);
}

}  // namespace
}  // namespace mv2
