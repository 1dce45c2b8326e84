// Every test of a program that links this runs with its own conversion installed on the test's
// thread (a fresh one per test, as the wizard's run has its own), and a message filed, or a number
// drawn, where no conversion is installed fails the test instead of being refused quietly. A test
// that means to provoke the refusal installs its own handler (CfgConversion_SetMisuseHandler).
#include <memory>

#include <gtest/gtest.h>

#include "cfgmodel/helpers/CfgConversion.h"

namespace {

void FailTheTest(const char* what, const char* text)
{
    ADD_FAILURE() << what << " was used where no conversion is installed" << (text ? ": " : "")
                  << (text ? text : "");
}

class ConversionPerTest : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override
    {
        m_previousHandler = CfgConversion_SetMisuseHandler(&FailTheTest);
        m_conversion = std::make_unique<CfgConversion>();
        m_scope = std::make_unique<CfgConversion::Scope>(*m_conversion);
    }
    void OnTestEnd(const testing::TestInfo&) override
    {
        m_scope.reset();
        m_conversion.reset();
        CfgConversion_SetMisuseHandler(m_previousHandler);
    }

private:
    std::unique_ptr<CfgConversion> m_conversion;
    std::unique_ptr<CfgConversion::Scope> m_scope;
    CfgConversionMisuseHandler m_previousHandler = nullptr;
};

const bool g_installed = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new ConversionPerTest);
    return true;
}();

}  // namespace
