// The validation refuses every reference to an object the gateway does not have. For each
// configuration of the acceptance table, each element kind of its converted text and each of
// the kind's attributes that the gateway schema types as a reference to an object, the first
// enabled element's value (one item of a list) is replaced by a name nothing defines: the
// validation must disable that element, naming the property and the text. The list of
// references comes from the engine's own schema, so a class or property added later is covered
// without a word here.
//
// A reference with addByRef is left out: a text no object carries is its literal (an address,
// a DNS name, an inline object), not a name that is missing.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/NodeParser.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/NodeClassProperty.h"
#include "schemaengine/schema/NodeClassPropertyRef.h"
#include "tests/support/TestSupport.h"
#include "tests/validation/ConvertAndValidate.h"
#include "validation/NodeEngineHost.h"

namespace {

constexpr const char* kMissing = "nosuchzz";

// One start tag of the converted text: where it stands and its attributes in order.
struct Tag {
    size_t at = 0, length = 0;
    std::string element;
    std::vector<std::pair<std::string, std::string>> attributes;
    bool disabled = false;
};

std::vector<Tag> StartTags(const std::string& xml) {
    // The converter escapes '>' and quotes in values, so a start tag ends at its first '>'.
    static const std::regex tag(R"re(<([A-Za-z_][\w.]*)((?:\s+[\w.:]+\s*=\s*"[^"]*")*)\s*/?>)re");
    static const std::regex attribute(R"re(([\w.:]+)\s*=\s*"([^"]*)")re");
    std::vector<Tag> tags;
    for (std::sregex_iterator it(xml.begin(), xml.end(), tag), end; it != end; ++it) {
        Tag found;
        found.at = static_cast<size_t>(it->position(0));
        found.length = static_cast<size_t>(it->length(0));
        found.element = (*it)[1].str();
        const std::string list = (*it)[2].str();
        for (std::sregex_iterator a(list.begin(), list.end(), attribute); a != end; ++a) {
            found.attributes.emplace_back((*a)[1].str(), (*a)[2].str());
            found.disabled = found.disabled || ((*a)[1].str() == "disabled" && (*a)[2].str() == "1");
        }
        tags.push_back(std::move(found));
    }
    return tags;
}

// The reference properties of the gateway schema's classes, as the engine reads them: per
// element name, the attribute names that name an object (without addByRef), each with whether
// it holds a list.
class SchemaReferences {
public:
    SchemaReferences(const std::string& xml, bool clusterMember, bool ikev2) {
        m_document = new NodeSet();
        SetFeatureOptions(m_document, clusterMember, ikev2);
        RefPtr<NodeParser> parser = NodeParser::FromText(String::New("converted"), String::New(xml.c_str()));
        m_loaded = m_document->LoadXml(parser);
    }
    ~SchemaReferences() { m_document = nullptr; }
    bool Loaded() const { return m_loaded; }

    // -1: not a reference to an object; 0: a single reference; 1: a list.
    int Kind(const std::string& element, const std::string& attribute) {
        RefPtr<String> name = String::New(element.c_str());
        NodeClass* nodeClass = m_document->FindNodeClassByName(name);
        if (nodeClass == nullptr) {
            return -1;
        }
        RefPtr<String> property = String::New(attribute.c_str());
        NodeClassProperty* definition = nodeClass->FindProperty(property);
        const auto* reference = definition != nullptr ? NodeClassPropertyRef::Cast(definition) : nullptr;
        if (reference == nullptr || !definition->IsReferenceDefinition() || reference->get_AddByRef()) {
            return -1;
        }
        return definition->IsMultiValued() ? 1 : 0;
    }

private:
    RefPtr<NodeSet> m_document;
    bool m_loaded = false;
};

// The blocks of a report that disable an object, each as one text.
std::vector<std::string> DisabledBlocks(const std::string& report) {
    std::vector<std::string> blocks;
    std::istringstream lines(report);
    std::string block;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.rfind("INFO: ", 0) == 0 || line.rfind("ERROR: ", 0) == 0) {
            if (!block.empty()) {
                blocks.push_back(block);
            }
            block = line.find(" was disabled because it contains errors") != std::string::npos ? line : "";
        } else if (!block.empty()) {
            block += "\n" + line;
        }
    }
    if (!block.empty()) {
        blocks.push_back(block);
    }
    return blocks;
}

// A block disabling an object of the element's class for the missing name in the property.
bool Names(const std::string& block, const std::string& element, const std::string& attribute) {
    return block.rfind("INFO: " + element + " ", 0) == 0 &&
           block.find("In property " + attribute + ":") != std::string::npos &&
           block.find(std::string("\"") + kMissing + "\" is not a valid path") != std::string::npos;
}

// The value with its first item (a list's items are separated by ",") replaced by the name.
std::string WithFirstItemReplaced(const std::string& value, bool list) {
    if (!list) {
        return kMissing;
    }
    const size_t comma = value.find(',');
    return comma == std::string::npos ? std::string(kMissing) : kMissing + value.substr(comma);
}

class ReferenceRefusalTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(InitNodeEngine()); }
    void TearDown() override { EXPECT_EQ(ExitNodeEngine(), 0); }
};

TEST_F(ReferenceRefusalTest, EveryReferenceToAMissingObjectDisablesItsElement) {
    std::set<std::string> files;
    size_t checked = 0;
    for (const fltest::AcceptanceRow& row : fltest::AcceptanceTable()) {
        // One row per configuration: the roles and write flags change values, not references.
        if (!files.insert(row.file).second) {
            continue;
        }
        SCOPED_TRACE(row.file);
        const std::string text = fltest::ReadFile(fltest::SourceDir() + "/tests/" + row.file);
        const fltest::ConvertOutcome base = fltest::ConvertAndValidate(text, row.gateway);
        ASSERT_TRUE(base.written) << base.parserOutput;
        // The object kinds the schema carries, from a document of this text with these options.
        std::vector<Tag> tags = StartTags(base.xml);
        std::map<std::pair<std::string, std::string>, int> kinds;
        {
            SchemaReferences schema(base.xml, row.gateway.clusterMember, base.ikev2);
            ASSERT_TRUE(schema.Loaded());
            for (const Tag& tag : tags) {
                for (const auto& [attribute, value] : tag.attributes) {
                    kinds.emplace(std::make_pair(tag.element, attribute), schema.Kind(tag.element, attribute));
                }
            }
        }
        // The first enabled element of each kind giving the reference a value.
        std::set<std::pair<std::string, std::string>> done;
        for (const Tag& tag : tags) {
            if (tag.disabled) {
                continue;
            }
            for (const auto& [attribute, value] : tag.attributes) {
                const auto key = std::make_pair(tag.element, attribute);
                const int kind = kinds.at(key);
                if (kind < 0 || value.empty() || done.count(key)) {
                    continue;
                }
                const std::string label = tag.element + "." + attribute + " of \"" +
                                          base.xml.substr(tag.at, std::min<size_t>(tag.length, 160)) + "\"";
                std::string changed = base.xml.substr(tag.at, tag.length);
                const std::string was = " " + attribute + "=\"" + value + "\"";
                const size_t place = changed.find(was);
                ASSERT_NE(place, std::string::npos) << label;
                changed.replace(place, was.size(),
                                " " + attribute + "=\"" + WithFirstItemReplaced(value, kind == 1) + "\"");
                const std::string xml = base.xml.substr(0, tag.at) + changed + base.xml.substr(tag.at + tag.length);
                const ValidationReport report =
                    ValidateConvertedConfig(xml.c_str(), row.gateway.clusterMember, base.ikev2, nullptr);
                ASSERT_TRUE(report.loaded) << label << "\n" << report.log;
                done.insert(key);
                ++checked;
                bool refused = false;
                for (const std::string& block : DisabledBlocks(report.log)) {
                    refused = refused || Names(block, tag.element, attribute);
                }
                EXPECT_TRUE(refused) << label << " is not refused:\n" << report.log;
            }
        }
    }
    EXPECT_GT(checked, 0u);
}

// References that add objects by reference are left out of the sweep above, but the inline
// object they make may itself name an object: a part of it that names nothing is named, not
// another part that made an object of its own. Each row changes one value of a converted
// configuration of the acceptance table.
TEST_F(ReferenceRefusalTest, AnInlineObjectsPartThatNamesNothingIsNamed) {
    const struct {
        const char* what;
        const char* file;       // a configuration of the acceptance table
        const char* element;
        const char* attribute;
        const char* was;        // the value's part as converted
        const char* changed;    // what the row writes instead
        const char* notNamed;   // a text the refusal must not name
    } rows[] = {
        {"a multiplex target's unknown interface beside its address", "cfgmodel/fixtures/gateway.cfg", "IPRule",
         "MultiplexArgument", "{dmz;10.2.0.7}", "{nosuchzz;10.2.0.7}", "\"10.2.0.7\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const fltest::AcceptanceRow* source = nullptr;
        for (const fltest::AcceptanceRow& candidate : fltest::AcceptanceTable()) {
            if (std::string(candidate.file) == row.file) {
                source = &candidate;
                break;
            }
        }
        ASSERT_NE(source, nullptr);
        const std::string text = fltest::ReadFile(fltest::SourceDir() + "/tests/" + row.file);
        const fltest::ConvertOutcome base = fltest::ConvertAndValidate(text, source->gateway);
        ASSERT_TRUE(base.written) << base.parserOutput;
        const std::string was = std::string(" ") + row.attribute + "=\"" + row.was;
        const size_t at = base.xml.find(was);
        ASSERT_NE(at, std::string::npos) << base.xml;
        const std::string xml =
            base.xml.substr(0, at) + " " + row.attribute + "=\"" + row.changed + base.xml.substr(at + was.size());
        const ValidationReport report =
            ValidateConvertedConfig(xml.c_str(), source->gateway.clusterMember, base.ikev2, nullptr);
        ASSERT_TRUE(report.loaded) << report.log;
        bool refused = false;
        for (const std::string& block : DisabledBlocks(report.log)) {
            if (Names(block, row.element, row.attribute)) {
                refused = true;
                EXPECT_EQ(block.find(row.notNamed), std::string::npos) << block;
            }
        }
        EXPECT_TRUE(refused) << report.log;
    }
}

}  // namespace
