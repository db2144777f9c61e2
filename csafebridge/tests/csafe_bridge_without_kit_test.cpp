// Without the monitor's kit beside it (or anywhere the system looks), the bridge does
// not load: the equipment library's load of it fails, as it expects.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace {

TEST(CsafeBridgeWithoutKit, TheBridgeDoesNotLoad) {
    void* bridge = dlopen(CSAFE_BRIDGE_FILE, RTLD_NOW | RTLD_LOCAL);
    const char* why = dlerror();
    EXPECT_EQ(bridge, nullptr);
    ASSERT_TRUE(why);
    EXPECT_NE(std::string(why).find("libPM3CsafeCP.so"), std::string::npos) << why;
    if (bridge) dlclose(bridge);
}

}  // namespace
