#include "mainapp/src/server/server_engine.h"

#include "platform/dynlib/dynlib.h"

#include <gtest/gtest.h>

namespace mv2::mainapp {
namespace {

// The program finds every function of its server windows in the engine library.
TEST(ServerEngineBinding, EveryFunctionIsExportedByTheEngineLibrary) {
    mv2::DynLib library;
    ASSERT_TRUE(library.open(MV2_ENGINE_LIBRARY_PATH)) << library.error();
    ServerEngine engine;
    ASSERT_TRUE(BindServerEngine(library, engine));
    // Without a session the host-address check says no, and a recording can be made.
    EXPECT_FALSE(engine.IsServerAddress(0x0100007f, 27520));
    auto history = RaceHistory::Create(engine);
    ASSERT_NE(history, nullptr);
    history->AddSample(12.0f, 0.0f);
    history->AddSample(12.0f, 0.5f);
    history->Rewind();
    float speed = 0;
    int32_t a = 0, b = 0;
    history->StateAt(0.25f, speed, a, b);
    EXPECT_FLOAT_EQ(speed, 12.0f);
}

}  // namespace
}  // namespace mv2::mainapp
