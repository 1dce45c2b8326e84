// The conversion messages of the whole-configuration fixtures, and their hostile variants.
//
// Messages: while a fixture's XML is written, the sheet's sink receives exactly the ERROR,
// WARNING, INFO, TODO and IGNORED comments of that XML, in their order, and both are the
// reviewed list beside the fixture (fixtures/<name>.messages, one message a line; a message of
// several lines keeps its continuation lines). FL_UPDATE_GOLDENS=1 writes the lists anew.
//
// Hostile variants: names and free texts with quotes, markup, comment dashes, control
// characters and bytes above 127 where the 8.x grammar takes them. The written 8.x text reads
// back to the same entries (section, name and text of each), and the XML is well-formed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr const char* kDate = "2024-05-06 07:08";

std::string FixturePath(const std::string& name) { return fltest::SourceDir() + "/tests/cfgmodel/fixtures/" + name; }

struct Fixture {
    const char* name;
    uint32_t capabilities;
    uint32_t firmware;
    int flags;
    const char* folder = "";        // the datasource folder, under fixtures/; empty: none
    const char* idsGroupFile = "";  // under fixtures/; empty: none
};

// A gateway with VPN on 8.70 firmware, standalone; the hub and the security gateway with the
// capabilities their sections need (user authentication agents, XAUTH or IKEv2, ALGs, sensors).
constexpr Fixture kFixtures[] = {
    {"office.cfg", 0x11, 8700000, 0x102},
    {"office-hostile.cfg", 0x11, 8700000, 0x102},
    {"routing.cfg", 0x11, 8700000, 0x102},
    {"vpn-hub.cfg", 0x11 | 0x1e0, 8700000, 0x102, "certificates"},
    {"vpn-hub-hostile.cfg", 0x11 | 0x1e0 | 0x1000, 8700000, 0x102, "certificates"},
    {"security.cfg", 0x11 | 0xbc20c, 8700000, 0x102, "", "security-ids-groups.txt"},
    {"interface-sets.cfg", 0x11 | 0x1e0, 8700000, 0x102},
};

std::unique_ptr<CFWCfg> Load(const Fixture& fixture, const std::string& text, std::string& failure)
{
    const std::string folder = *fixture.folder ? FixturePath(fixture.folder) : std::string();
    auto doc = fltest::NewDocument(
        {.capabilities = fixture.capabilities, .firmware = fixture.firmware, .folder = folder.c_str()});
    doc->SetRemoteKey("5eb63bbbe01eeed093cb22bb8f5acdc3");
    if (*fixture.idsGroupFile)
        doc->SetIdsGroupFile(FixturePath(fixture.idsGroupFile).c_str());
    if (doc->Load(text.c_str()) != 1) {
        failure = doc->GetParserOutput().Str();
        return nullptr;
    }
    return doc;
}

class Sink : public ICfgMessageSink {
public:
    Sink() { SetCfgMessageSink(this); }
    ~Sink() override { SetCfgMessageSink(nullptr); }
    void OnConvertMessage(const char* text) override { texts.emplace_back(text); }
    std::vector<std::string> texts;
};

// The message comments of an XML text ("<!-- WARNING: ... -->" and the like), without the marks.
std::vector<std::string> MessageComments(const std::string& xml)
{
    static const char* const kKinds[] = {"ERROR: ", "WARNING: ", "INFO: ", "TODO: ", "IGNORED: "};
    std::vector<std::string> messages;
    for (size_t at = xml.find("<!-- "); at != std::string::npos; at = xml.find("<!-- ", at + 5)) {
        const size_t end = xml.find(" -->", at);
        if (end == std::string::npos)
            break;
        std::string body = xml.substr(at + 5, end - at - 5);
        // A message of several lines ends its comment on a line of its own.
        while (!body.empty() && (body.back() == '\n' || body.back() == '\r'))
            body.pop_back();
        for (const char* kind : kKinds) {
            if (body.rfind(kind, 0) == 0) {
                messages.push_back(body);
                break;
            }
        }
    }
    return messages;
}

std::string Lines(const std::vector<std::string>& messages)
{
    std::string text;
    for (const std::string& message : messages) {
        for (char c : message) {
            if (c != '\r')
                text += c;
        }
        text += '\n';
    }
    return text;
}

TEST(FixtureMessages, TheSinkGetsTheXmlsMessagesAndBothAreTheReviewedList)
{
    for (const Fixture& fixture : kFixtures) {
        SCOPED_TRACE(fixture.name);
        FlushCfgMessages();
        std::string failure;
        auto doc = Load(fixture, fltest::ReadFile(FixturePath(fixture.name)), failure);
        ASSERT_TRUE(doc) << failure;
        Sink sink;
        CString xml;
        ASSERT_EQ(1, doc->Write(xml, fixture.flags, 4, kDate, nullptr));
        std::vector<std::string> sheet;
        for (const std::string& text : sink.texts)
            sheet.emplace_back(XmlCommentText(CString(text.c_str())).Str());
        EXPECT_EQ(MessageComments(xml.Str()), sheet);
        std::string base(fixture.name);
        base.erase(base.rfind('.'));
        EXPECT_TRUE(fltest::Golden("tests/cfgmodel/fixtures/" + base + ".messages", Lines(sink.texts)));
    }
}

// Every entry of every section as "section<TAB>name<TAB>8.x text", in order; log receiver
// groups (the built-in ones too, whose members they are) left out.
std::vector<std::string> Entries(CFWCfg& doc)
{
    std::vector<std::string> entries;
    for (int i = 0; i < doc.GetSectionCount(); ++i) {
        CFWCfgSect* section = doc.GetSection(i);
        for (int j = 0; j < section->GetItemCount(); ++j) {
            CFWCfgItem* entry = section->GetItem(j);
            // Receiver groups are not written from 8.67 on, with a warning of their own.
            if (section->GetName() == "LOGHOSTS" && entry->IsGroup())
                continue;
            entries.push_back(std::string(section->GetName().Str()) + "\t" + entry->GetName().Str() + "\t" +
                              entry->GetCfgText().Str());
        }
    }
    return entries;
}

TEST(FixtureMessages, HostileTextsReadBackToTheSameEntries)
{
    for (const Fixture& fixture : kFixtures) {
        if (!std::string(fixture.name).ends_with("-hostile.cfg"))
            continue;
        SCOPED_TRACE(fixture.name);
        std::string failure;
        auto doc = Load(fixture, fltest::ReadFile(FixturePath(fixture.name)), failure);
        ASSERT_TRUE(doc) << failure;
        CString text;
        int recheck = 0;
        ASSERT_EQ(1, doc->Write(text, 0, 4, kDate, &recheck));
        EXPECT_EQ(1, recheck) << doc->GetParserOutput();
        auto again = Load(fixture, text.Str(), failure);
        ASSERT_TRUE(again) << failure;
        const std::vector<std::string> first = Entries(*doc);
        const std::vector<std::string> second = Entries(*again);
        EXPECT_EQ(first.size(), second.size());
        for (size_t i = 0; i < first.size() && i < second.size(); ++i) {
            EXPECT_EQ(first[i], second[i]) << "entry " << i;
        }
        CString xml;
        ASSERT_EQ(1, doc->Write(xml, fixture.flags, 4, kDate, nullptr));
        if (fltest::RequirePeerTool("xmllint")) {
            EXPECT_EQ("", fltest::XmlProblems(xml.Str()));
        }
        FlushCfgMessages();
    }
}

}  // namespace
