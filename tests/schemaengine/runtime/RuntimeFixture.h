// A test fixture that starts the engine runtime, captures the engine's messages and, at the
// end of every test, checks that no engine object or memory block was left alive.
#pragma once

#include <gtest/gtest.h>

#include <string>

class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Everything the engine printed since the test started.
    static const std::string& Messages();
    static void ClearMessages();
};
