// Loading 8.x text through the real parser into a gateway document, and the check that a
// section's 8.x text reads back (with the parser's own re-parse check) to the same text.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "IoFixture.h"
#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "tests/support/TestDocument.h"

namespace roundtrip {

inline std::unique_ptr<CFWCfg> LoadAt(const std::string& text, uint32_t firmware)
{
    FlushCfgMessages();
    return fltest::LoadDocument(text, {.firmware = firmware});
}

// The section's rows (no description) in 8.x or XML.
inline std::string SectionText(CFWCfg& doc, const char* section, int flags)
{
    return WriteSections(doc, flags | CFGWRITE_NO_DESCRIPTIONS, {section});
}

inline void ExpectRoundTrip(CFWCfg& doc, const char* section)
{
    CString text;
    int recheck = 0;
    ASSERT_EQ(1, doc.Write(text, 0, 4, "2024-05-06 07:08", &recheck));
    EXPECT_EQ(1, recheck) << doc.GetParserOutput().Str();
    auto again = LoadAt(text.Str(), doc.GetFirmwareVersion());
    EXPECT_EQ(SectionText(doc, section, 0), SectionText(*again, section, 0));
}

}  // namespace roundtrip
