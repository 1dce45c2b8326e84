// A gateway's document for the model's tests: made with its default sections and, for most
// tests, loaded from 8.x text. Only what a test varies is named at the call, e.g.
// `fltest::LoadDocument(text, {.capabilities = 0x11, .firmware = 8600000})`; the identity
// fields keep a plain gateway's values. Header only: it works over the real parser and over
// the parser fake alike.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "cfgmodel/core/CFWCfg.h"

namespace fltest {

// The document's constructor arguments, in the order a test names them most (designated
// initializers must follow it); extra capabilities are left out, no loaded document uses them.
struct DocSpec {
    uint32_t capabilities = 0x1;
    uint32_t firmware = 8700000;
    const char* folder = "";
    CFWCfg* parent = nullptr;
    int domain = 0;
    uint32_t configVersion = 3;
    const char* name = "gw";
    const char* address = "192.0.2.1";
    const char* lastModified = "2024-05-06 07:08";
};

// The document with its default sections, nothing loaded: for a test that sets something
// before the load or checks the load's answer itself.
inline std::unique_ptr<CFWCfg> NewDocument(const DocSpec& spec = {})
{
    auto doc = std::make_unique<CFWCfg>(spec.name, spec.address, spec.configVersion, spec.lastModified, spec.domain,
                                        spec.capabilities, spec.firmware, nullptr, spec.folder, spec.parent);
    doc->CreateDefaultSections();
    return doc;
}

// The document loaded from the 8.x text; a load that does not answer 1 fails the test (not
// fatally) with the parser's report and the text.
inline std::unique_ptr<CFWCfg> LoadDocument(const std::string& text, const DocSpec& spec = {})
{
    auto doc = NewDocument(spec);
    EXPECT_EQ(1, doc->Load(text.c_str())) << doc->GetParserOutput().Str() << "\n" << text;
    return doc;
}

}  // namespace fltest
