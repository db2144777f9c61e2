#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Every test program starts inside a temporary data root of its own, so that no
// test can read or write the settings of the user running it. Tests that need a
// clean root of their own create a TempDataRoot (or use DataRootTest).
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setenv("ALSOFT_DRIVERS", "null", 0);
    mv2::testing::TempDataRoot programRoot;
    return RUN_ALL_TESTS();
}
