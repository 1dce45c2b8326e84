// A program that carries no engine container: the engine does not start.
#include <gtest/gtest.h>

#include "validation/NodeEngineHost.h"

TEST(NodeEngineHostWithoutContainer, DoesNotStartAndStopsSafely) {
    EXPECT_FALSE(InitNodeEngine());
    EXPECT_EQ(ExitNodeEngine(), 0);
    EXPECT_STREQ(GetValidationLog(), "No errors");
}
