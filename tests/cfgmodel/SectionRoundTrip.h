// Loading 8.x text through the real parser into a gateway document, and the check that a
// section's 8.x text reads back (with the parser's own re-parse check) to the same text.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "IoFixture.h"
#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/helpers/CfgMessages.h"

namespace roundtrip {

inline std::unique_ptr<CFWCfg> LoadAt(const std::string& text, uint32_t firmware)
{
    FlushCfgMessages();
    auto doc = std::make_unique<CFWCfg>("gw", "192.0.2.1", 3, "2024-05-06 07:08", 0, 0x1, firmware, nullptr, "", nullptr);
    doc->CreateDefaultSections();
    EXPECT_EQ(1, doc->Load(text.c_str())) << doc->GetParserOutput().Str() << "\n" << text;
    return doc;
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
