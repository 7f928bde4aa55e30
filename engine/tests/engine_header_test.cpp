// The engine header is included from a C translation unit; this links it.
#include <gtest/gtest.h>

extern "C" int EngineHeaderCompilesAsC(void);

TEST(EngineHeader, CompilesAsC) {
    EXPECT_EQ(EngineHeaderCompilesAsC(), 0);
}
