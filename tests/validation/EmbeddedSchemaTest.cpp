// The embedded configuration schemas as data: both files pass xmllint and our grammar of the
// schema language, the base schema obeys the authoring rules, loads through the engine with
// the classes, named types and context the validation expects, and accepts every element and
// attribute the converter and the wizard write (the inventory in data/), in every value form.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/alg/AlgParams.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/routing/CFWCfgOSPF.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/NodeParser.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/NodeEngine.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/ValueTypes.h"
#include "schemaengine/schema/ConditionParser.h"
#include "schemaengine/schema/IndexableHashtable.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/NodeClassProperty.h"
#include "schemaengine/schema/NodeClassPropertyBase64Binary.h"
#include "schemaengine/schema/NodeClassPropertyEnum.h"
#include "schemaengine/schema/NodeClassPropertyRef.h"
#include "schemaengine/schema/NodeClassPropertyString.h"
#include "schemaengine/schema/Schema.h"
#include "schemaengine/schema/SchemaHelper.h"
#include "schemaengine/schema/SchemaCollection.h"
#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeProperty.h"
#include "schemaengine/nodes/NodeSet.h"
#include "tests/schemaengine/schema/SchemaFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/validation/ConvertAndValidate.h"
#include "validation/NodeEngineHost.h"

using namespace enginetest;

namespace {

std::string SchemaPath(const std::string& file) {
    return fltest::SourceDir() + "/resources/nodeengine/schemas/" + file;
}
std::string GrammarPath() { return fltest::SourceDir() + "/tests/schemaengine/data/config-schema.rng"; }
// The datasource folder data/converter-input.cfg is converted with: its certificates' files.
std::string ConverterInputFolder() { return fltest::SourceDir() + "/tests/cfgmodel/fixtures/certificates"; }
std::string InventoryPath() {
    return fltest::SourceDir() + "/tests/validation/data/converted-xml-inventory.tsv";
}

struct InventoryRow {
    int line = 0;
    std::string element, attribute, form, secret, source;
    std::vector<std::string> samples;
    std::string Label() const {
        return "inventory line " + std::to_string(line) + " (" + element + " " + attribute + ")";
    }
};

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) {
            return parts;
        }
        start = at + separator.size();
    }
}

// The samples are written as they stand in the XML; the reader hands the property the text
// with the entities replaced.
std::string Unescape(std::string text) {
    static const std::pair<const char*, const char*> kEntities[] = {
        {"&quot;", "\""}, {"&apos;", "'"}, {"&lt;", "<"}, {"&gt;", ">"},
        {"&#13;", "\r"}, {"&#10;", "\n"}, {"&#9;", "\t"}, {"&amp;", "&"}};
    for (const auto& [entity, plain] : kEntities) {
        for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
            text.replace(at, std::strlen(entity), plain);
        }
    }
    return text;
}

std::vector<InventoryRow> ReadInventory(const std::string& text) {
    std::vector<InventoryRow> rows;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::vector<std::string> cells = Split(line, "\t");
        InventoryRow row;
        row.line = number;
        if (cells.size() != 6) {
            row.element = "<malformed>";
            rows.push_back(row);
            continue;
        }
        row.element = cells[0];
        row.attribute = cells[1];
        row.form = cells[2];
        row.secret = cells[3];
        row.source = cells[4];
        row.samples = Split(cells[5], " | ");
        rows.push_back(row);
    }
    return rows;
}

// The property an attribute names, as the node reader splits an instance number off
// ("Address.1" sets instance 1 of "Address").
std::pair<std::string, int> SplitInstance(const std::string& attribute) {
    size_t dot = attribute.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 >= attribute.size()) {
        return {attribute, 0};
    }
    return {attribute.substr(0, dot), std::stoi(attribute.substr(dot + 1))};
}

std::vector<std::string> PropertyNames(const NodeClass* nodeClass) {
    std::vector<std::string> names;
    for (int i = 0; i < nodeClass->get_PropertyCount(); ++i) {
        names.push_back(Text(nodeClass->GetProperty(i)->get_Name()));
    }
    return names;
}

// python3: `emit(element, source)` prints one inventory row per attribute of the element and
// its descendants, with the value as it would stand in XML; node flags are marked as such.
const char* const kEmitRows = R"(
import sys, os, xml.etree.ElementTree as ET
from xml.sax.saxutils import escape
def emit(top, source, flags=('disabled', 'readOnly')):
    for e in top.iter():
        for k, v in e.attrib.items():
            value = escape(v, {'"': '&quot;', '\n': '&#10;', '\r': '&#13;', '\t': '&#9;'}) if v else '<empty>'
            print('\t'.join([e.tag, k, 'flag' if k in flags else 'written', 'no', source, value]))
)";

class EmbeddedSchemaTest : public SchemaTest {
protected:
    void SetUp() override {
        SchemaTest::SetUp();
        NodeEngine::SetSchemaHelperFactory(&CreateSchemaHelper);
        SetSchemas({{"Wardroot", fltest::ReadFile(SchemaPath("Wardroot.xml"))},
                    {"Wardhollow", fltest::ReadFile(SchemaPath("Wardhol.xml"))}});
    }

    void TearDown() override {
        schema = nullptr;
        SchemaTest::TearDown();
    }

    Schema* LoadBase() {
        schema = Load("Wardroot", "1.06.00");
        return schema.Get();
    }
    Schema* LoadGateway() {
        schema = Load("Wardhollow", "9.15.00");
        return schema.Get();
    }

    // The class an element finds as the document reader finds it: the root element of a
    // schema with a top-level class is that class, every other element names its class.
    NodeClass* ElementClass(const std::string& element) {
        for (int i = 0; i < collection->get_Count(); ++i) {
            Schema* s = collection->get_Item(i);
            if (Text(s->get_Name()) == element && s->get_TopLevelClass() != nullptr) {
                return s->get_TopLevelClass();
            }
        }
        return collection->FindNodeClass(S(element.c_str()), nullptr, false);
    }

    // What is wrong with the rows against the loaded schemas: one text per problem, naming
    // the row. Empty when every row finds its class and property and every sample is accepted.
    std::vector<std::string> CoverageProblems(const std::vector<InventoryRow>& rows) {
        std::vector<std::string> problems;
        for (const InventoryRow& row : rows) {
            if (row.element == "<malformed>") {
                problems.push_back(row.Label() + ": not six tab-separated columns");
                continue;
            }
            if (row.form == "flag") {
                continue;  // "disabled" and "readOnly" are node flags, not properties
            }
            NodeClass* nodeClass = ElementClass(row.element);
            if (nodeClass == nullptr) {
                problems.push_back(row.Label() + ": no class " + row.element);
                continue;
            }
            auto [name, instance] = SplitInstance(row.attribute);
            NodeClassProperty* property = nodeClass->GetPropertyDefinition(S(name.c_str()));
            if (property == nullptr) {
                problems.push_back(row.Label() + ": class " + Text(nodeClass->get_Name()) +
                                   " has no property " + name);
                continue;
            }
            if (instance >= static_cast<int>(property->get_Instances())) {
                problems.push_back(row.Label() + ": instance " + std::to_string(instance) +
                                   " beyond the property's instances");
            }
            for (const std::string& sample : row.samples) {
                if (sample == "<empty>") {
                    if (!property->get_AllowNull()) {
                        problems.push_back(row.Label() + ": an empty value needs allowNull");
                    }
                    continue;
                }
                RefPtr<Object> value;
                RefPtr<Error> error;
                if (!property->ParseValueText(S(Unescape(sample).c_str()), &value, &error)) {
                    problems.push_back(row.Label() + ": sample \"" + sample + "\" does not parse: " +
                                       Render(error));
                    continue;
                }
                if (!property->CheckValue(value.Get(), nullptr, nullptr, &error)) {
                    problems.push_back(row.Label() + ": sample \"" + sample + "\" fails the check: " +
                                       Render(error));
                }
            }
        }
        return problems;
    }

    RefPtr<Schema> schema;
};

// --- the files against independent tools ---------------------------------------------------

TEST(EmbeddedSchemaFiles, PassXmllintAndTheGrammarOfTheSchemaLanguage) {
    if (!fltest::RequirePeerTool("xmllint")) {
        return;
    }
    fltest::CommandResult grammar = fltest::RunCommand({"xmllint", "--noout", "--relaxng",
                                                        GrammarPath(), GrammarPath()});
    for (const char* file : {"Wardroot.xml", "Wardhol.xml"}) {
        fltest::CommandResult plain = fltest::RunCommand({"xmllint", "--noout", SchemaPath(file)});
        EXPECT_EQ(plain.exitCode, 0) << file << "\n" << plain.err;
        fltest::CommandResult checked =
            fltest::RunCommand({"xmllint", "--noout", "--relaxng", GrammarPath(), SchemaPath(file)});
        EXPECT_EQ(checked.exitCode, 0) << file << "\n" << checked.err;
    }
}

TEST(EmbeddedSchemaFiles, BothSchemasKeepTheAuthoringRules) {
    for (const char* file : {"Wardroot.xml", "Wardhol.xml"}) {
        fltest::CommandResult result = fltest::RunCommand(
            {fltest::Python(), fltest::SourceDir() + "/tests/validation/schema_file_check.py",
             SchemaPath(file), InventoryPath()});
        EXPECT_EQ(result.exitCode, 0) << file << "\n" << result.out << result.err;
        EXPECT_NE(result.out.find("property elements: "), std::string::npos) << result.out;
    }
}

TEST(EmbeddedSchemaFiles, AuthoringCheckNamesEachBrokenRule) {
    fltest::TempDir dir;
    const std::string path = dir.file("bad.xml");
    fltest::WriteFile(path, R"(<configSchema name="X" version="1">
  <definitions><string name="Password" password="1"/></definitions>
  <schema>
    <class name="Bad-Class" dnProperty="Name">
      <string name="Name" maxLength="300"/>
      <string name="Both" allowNull="1" default="x"/>
      <property name="Key" type="Password" default="secret"/>
    </class>
  </schema>
  <!-- a comment -->
</configSchema>
)");
    fltest::CommandResult result = fltest::RunCommand(
        {fltest::Python(), fltest::SourceDir() + "/tests/validation/schema_file_check.py", path});
    EXPECT_EQ(result.exitCode, 1);
    for (const char* expected : {"the file carries comments", "class name 'Bad-Class'",
                                 "Bad-Class.Both: allowNull together with a default",
                                 "Bad-Class.Key: a password with a default",
                                 "Bad-Class.Name: DN string without maxLength of at most 256"}) {
        EXPECT_NE(result.out.find(expected), std::string::npos) << expected << "\n" << result.out;
    }
}

// The static objects as the data sections hold them, read by python3's XML parser: the counts
// per class, the read-only built-ins, the second section guarded by the edition, and that every
// qualified group member names an object of that class in the same section.
TEST(EmbeddedSchemaFiles, BaseSchemaDataSectionsHoldTheBuiltInObjects) {
    const char* script = R"(
import sys, collections, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
data = root.findall('data')
first, second = data
print('sections', len(data), 'guard' if second.get('includeIf') == "GetOEM()=='Norvellen'" else 'noguard')
counts = collections.Counter(e.tag for e in first)
print(' '.join('%s=%d' % kv for kv in sorted(counts.items())))
names = {(e.get('Name'), e.tag) for e in first}
print('readonly', ' '.join(sorted(e.get('Name') + '.' + e.tag for e in first if e.get('readOnly') == '1')))
bad = []
for e in first:
    if e.tag == 'ServiceGroup':
        for m in e.get('Members').split(','):
            n, _, c = m.partition('.')
            if not any(x[0] == n and (not c or x[1] == c) for x in names):
                bad.append(m)
    if not e.get('Comments'):
        bad.append('no comment: ' + e.get('Name'))
print('unresolved', bad)
svc = {e.get('Name'): (e.get('Type'), e.get('DestinationPorts'), e.get('SourcePorts')) for e in first if e.tag == 'ServiceTCPUDP'}
for n in ('all_tcpudp', 'ssh-in', 'http-in-all', 'traceroute-udp', 'smb-all', 'wcf'):
    print(n, *svc[n])
print('tolvex', *[(e.tag, e.get('Type'), e.get('DestinationPorts')) for e in second])
)";
    fltest::CommandResult result = fltest::RunPython(script, {SchemaPath("Wardroot.xml")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out,
              "sections 2 guard\n"
              "HTTPALGBanners=1 HTTPAuthBanners=1 IP4Address=1 ServiceGroup=5 ServiceICMP=3 "
              "ServiceIPProto=9 ServiceTCPUDP=61\n"
              "readonly Default.HTTPALGBanners Default.HTTPAuthBanners all-nets.IP4Address\n"
              "unresolved []\n"
              "all_tcpudp TCPUDP 0-65535 0-65535\n"
              "ssh-in TCP 22 0-65535\n"
              "http-in-all TCP 80,443 0-65535\n"
              "traceroute-udp UDP 33434-33499 0-65535\n"
              "smb-all TCPUDP 135-139,445 0-65535\n"
              "wcf TCP 9998 0-65535\n"
              "tolvex ('ServiceTCPUDP', 'TCPUDP', '999')\n");
}

// The grammar and our reader judge small schemas alike: what the reader refuses in the
// vocabulary, the grammar refuses too.
TEST_F(EmbeddedSchemaTest, GrammarAndReaderAgreeOnTheVocabulary) {
    if (!fltest::RequirePeerTool("xmllint")) {
        return;
    }
    struct Case {
        const char* what;
        const char* body;  // inside configSchema name="T"
        bool valid;
    };
    const Case cases[] = {
        {"a complete small schema", R"(<definitions><integer name="P" min="0" max="9"/></definitions>
<context><child class="A" maxOccurs="unbounded"/></context>
<schema><class name="A" dnProperty="Name"><string name="Name" restrictChars="identifier" maxLength="31"/>
<reference name="R" class="A" allowNull="1" addByRef="0"/><property name="Q" type="P" default="1"/>
<child class="A" ordered="1" instantiate="Static"/></class></schema><data><A Name="x"/></data>)", true},
        {"definitions after the context", R"(<context/><definitions/>)", false},
        {"an unknown attribute on a class", R"(<schema><class name="A" virtual="1" abstract="1"/></schema>)", false},
        {"an unknown attribute on a string", R"(<schema><class name="A" virtual="1"><string name="S" min="1"/></class></schema>)", false},
        {"a reference without its class", R"(<schema><class name="A" virtual="1"><reference name="R"/></class></schema>)", false},
        {"an unknown element in a class", R"(<schema><class name="A" virtual="1"><text name="S"/></class></schema>)", false},
        {"instantiate neither static nor dynamic", R"(<context><child class="A" instantiate="fixed"/></context><schema><class name="A" singular="1"/></schema>)", false},
        {"a bad boolean", R"(<schema><class name="A" virtual="maybe"/></schema>)", false},
        {"an unknown restrictChars", R"(<schema><class name="A" virtual="1"><string name="S" restrictChars="Identifier"/></class></schema>)", false},
        {"base64binary takes any attribute", R"(<schema><class name="A" virtual="1"><base64binary name="B" encoding="pem"/></class></schema>)", true},
    };
    fltest::TempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        const std::string xml = std::string("<configSchema name=\"T\">") + c.body + "</configSchema>\n";
        const std::string path = dir.file("case" + std::to_string(n++) + ".xml");
        fltest::WriteFile(path, xml);
        fltest::CommandResult result =
            fltest::RunCommand({"xmllint", "--noout", "--relaxng", GrammarPath(), path});
        EXPECT_EQ(result.exitCode == 0, c.valid) << "grammar: " << c.what << "\n" << result.err;

        collection = new SchemaCollection(nullptr, nullptr);
        SetSchemas({{"T", xml}});
        RefPtr<Schema> loaded = Load("T", "");
        EXPECT_EQ(loaded != nullptr, c.valid) << "reader: " << c.what << "\n" << LastError();
    }
}

// --- the base schema loaded through the engine ---------------------------------------------

TEST_F(EmbeddedSchemaTest, BaseSchemaLoadsWithItsClassesKindsAndConditions) {
    ASSERT_NE(LoadBase(), nullptr) << LastError();
    EXPECT_EQ(Text(schema->get_Version()), "1.06.00");
    EXPECT_EQ(schema->get_Includes() == nullptr ? 0 : schema->get_Includes()->get_Count(), 0);
    ASSERT_EQ(schema->get_ClassCount(), 70);

    const std::set<std::string> virtualIndexed = {"AddressBase", "ALG", "Service", "ScheduleBase",
                                                  "AuthObject", "Banners", "LogReceiver"};
    const std::set<std::string> indexed = {"CommentGroup", "ALG_HTTP_URL", "ALG_SMTP_Email",
                                           "AdvancedScheduleOccurrence", "LDAPServer",
                                           "LogReceiverMessageException", "RemoteIDList"};
    const std::set<std::string> withIncludeIf = {
        "IP4HAAddress", "ALG_TFTP", "ALG_SIP", "ALG_SMTP", "ALG_TLS", "ALG_PPTP",
        "AdvancedScheduleProfile", "AdvancedScheduleOccurrence", "LogReceiverSMTP",
        "EventReceiverSNMP2cBase", "IPPool", "NATPool", "SSHClientKey", "RemoteIDList",
        "ConfigModePool", "ALG_H323_TranslateArgument", "LogReceiverFWLogBase"};
    int counts[5] = {};
    for (int i = 0; i < schema->get_ClassCount(); ++i) {
        NodeClass* c = schema->GetClass(i);
        const std::string name = Text(c->get_Name());
        ++counts[c->get_Kind()];
        EXPECT_EQ(c->HasFlag(kClassIndexBase), virtualIndexed.count(name) == 1) << name;
        EXPECT_EQ(c->get_Kind() == kClassIndexed, indexed.count(name) == 1) << name;
        EXPECT_EQ(c->get_IncludeIf() != nullptr, withIncludeIf.count(name) == 1) << name;
        if (c->get_Kind() == kClassNamed) {
            ASSERT_NE(c->get_DNProperty(), nullptr) << name;
            EXPECT_EQ(Text(c->get_DNProperty()->get_Name()), "Name") << name;
        }
    }
    EXPECT_EQ(counts[kClassVirtual], 25);
    EXPECT_EQ(counts[kClassIndexed], 7);
    EXPECT_EQ(counts[kClassSingular], 1);
    EXPECT_EQ(counts[kClassNamed], 37);
    EXPECT_EQ(schema->FindClass(S("ConfigModePool"), false)->get_Kind(), kClassSingular);

    // Bases in "extends" order for the classes with several.
    const std::map<std::string, std::vector<std::string>> bases = {
        {"AddressFolder", {"AddressBase", "Folder"}},
        {"ALG_FTP", {"Antivirus", "FileTypes", "ALG"}},
        {"ALG_HTTP", {"ALG", "FileTypes", "Antivirus", "WebContentFiltering"}},
        {"ALG_SMTP", {"ALG", "FileTypes", "Antivirus", "DNSBL"}},
        {"ALG_POP3", {"ALG", "FileTypes", "Antivirus"}},
        {"EventReceiverSNMP2cBase", {"LogReceiverSeverity"}},
    };
    for (const auto& [name, expected] : bases) {
        NodeClass* c = schema->FindClass(S(name.c_str()), false);
        ASSERT_NE(c, nullptr) << name;
        std::vector<std::string> actual;
        for (int i = 0; i < c->get_Bases()->get_Count(); ++i) {
            actual.push_back(Text(static_cast<NodeClass*>(c->get_Bases()->get_Item(i))->get_Name()));
        }
        EXPECT_EQ(actual, expected) << name;
    }
    const std::map<std::string, std::string> defaults = {
        {"DNSBlackLists", "BlackList,Value"}, {"ALG_H323_TranslateArgument", "SourceNetwork,TranslatedHost"},
        {"DNTuple", "Property,Value"}, {"EthernetAddress", "Address"}, {"IP4Address", "Address"},
        {"IP4HAAddress", "Address"}, {"EthernetAddressGroup", "Members"}, {"IP4Group", "Members"},
        {"ServiceGroup", "Members"}, {"ServiceTCPUDP", "DestinationPorts"}};
    for (const auto& [name, expected] : defaults) {
        ArrayList* list = schema->FindClass(S(name.c_str()), false)->get_DefaultProperties();
        std::string actual;
        for (int i = 0; list != nullptr && i < list->get_Count(); ++i) {
            actual += (i ? "," : "") + Text(static_cast<NodeClassProperty*>(list->get_Item(i))->get_Name());
        }
        EXPECT_EQ(actual, expected) << name;
    }
}

TEST_F(EmbeddedSchemaTest, IP4AddressTableFollowsTheInheritanceOrder) {
    ASSERT_NE(LoadBase(), nullptr) << LastError();
    NodeClass* c = schema->FindClass(S("IP4Address"), false);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(PropertyNames(c), (std::vector<std::string>{"Name", "Address", "ActiveAddress", "UserAuthGroups",
                                               "NoDefinedCredentials", "Inherited", "Comments",
                                               "Attribute", "CommentGroup"}));
    EXPECT_TRUE(c->GetProperty(2)->get_Dynamic() && c->GetProperty(2)->get_ReadOnly());
    EXPECT_EQ(c->GetProperty(0)->get_UniqueMode(), kUniqueClass);
}

TEST_F(EmbeddedSchemaTest, NamedDefinitionsCarryTheirEnumerations) {
    ASSERT_NE(LoadBase(), nullptr) << LastError();
    NodeClass* context = schema->get_ContextClass();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->get_PropertyCount(), 17);
    const std::map<std::string, int> enums = {
        {"Port", 0}, {"Percent", 0}, {"Identifier", 0}, {"URL", 0}, {"Email", 0}, {"EmailWildcard", 0},
        {"FileExtension", 203}, {"Password", 0}, {"OffLowMediumHigh", 4}, {"BandwidthUnit", 4},
        {"DayOfWeek", 7}, {"HourOfDay", 0}, {"MinuteOfHour", 0}, {"Month", 12}, {"DayOfMonth", 31},
        {"TimeZone", 30}, {"WebContentFiltering_URLCategories", 31}};
    for (const auto& [name, count] : enums) {
        NodeClassProperty* d = schema->FindDefinition(S(name.c_str()), false);
        ASSERT_NE(d, nullptr) << name;
        EXPECT_EQ(d->get_Enums() == nullptr ? 0 : d->get_Enums()->get_Count(), count) << name;
    }
    // Time zones are offsets in seconds, the half hours in the direction of their zone; the
    // list is not exhaustive (enumOnly off), and the limits hold.
    NodeClassProperty* zone = schema->FindDefinition(S("TimeZone"), false);
    const std::pair<const char*, int> offsets[] = {{"GMTminus12", -43200}, {"GMTminus3_30", -12600},
                                                   {"GMT", 0}, {"GMTplus5_30", 19800},
                                                   {"GMTplus9_30", 34200}, {"GMTplus12", 43200},
                                                   {"3600", 3600}, {"-1800", -1800}};
    for (const auto& [text, seconds] : offsets) {
        RefPtr<Object> value;
        RefPtr<Error> error;
        ASSERT_TRUE(zone->ParseValueText(S(text), &value, &error)) << text << Render(error);
        EXPECT_EQ(static_cast<Int32*>(value.Get())->get_Value(), seconds) << text;
        EXPECT_TRUE(zone->CheckValue(value.Get(), nullptr, nullptr, &error)) << text << Render(error);
    }
    RefPtr<Object> value;
    RefPtr<Error> error;
    ASSERT_TRUE(zone->ParseValueText(S("43201"), &value, &error));
    EXPECT_FALSE(zone->CheckValue(value.Get(), nullptr, nullptr, &error));
    EXPECT_FALSE(zone->get_EnumOnly());
    EXPECT_TRUE(static_cast<NodeClassPropertyString*>(schema->FindDefinition(S("Password"), false))->get_Password());
}

TEST_F(EmbeddedSchemaTest, ContextExpandsToEveryConcreteClassInSixteenSlots) {
    ASSERT_NE(LoadBase(), nullptr) << LastError();
    IndexableHashtable* table = collection->get_GlobalContext()->get_ChildTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->get_Count(), 37);
    EXPECT_EQ(collection->get_GlobalContext()->get_ChildSlotCount(), 16);
    std::map<int, std::set<std::string>> slots;
    for (int i = 0; i < table->get_Count(); ++i) {
        auto* entry = static_cast<NodeClassChild*>(table->GetByIndex(i));
        slots[entry->get_Slot()].insert(Text(entry->get_Class()->get_Name()));
        const std::string name = Text(entry->get_Class()->get_Name());
        if (name == "LogReceiverMemory" || name == "ConfigModePool") {
            EXPECT_EQ(entry->get_MaxOccurs(), 1u) << name;
        }
    }
    const std::vector<std::set<std::string>> shared = {
        {"AddressFolder", "EthernetAddress", "EthernetAddressGroup", "IP4Address", "IP4Group", "IP4HAAddress"},
        {"ServiceTCPUDP", "ServiceICMP", "ServiceIPProto", "ServiceGroup"},
        {"ScheduleProfile", "AdvancedScheduleProfile"},
        {"Certificate", "PSK", "SSHClientKey"},
        {"ALG_HTTP", "ALG_FTP", "ALG_TFTP", "ALG_POP3", "ALG_TLS", "ALG_SIP", "ALG_H323", "ALG_SMTP", "ALG_PPTP"},
        {"HTTPALGBanners", "HTTPAuthBanners"},
        {"LogReceiverSMTP", "LogReceiverMemory"}};
    for (const auto& group : shared) {
        bool found = false;
        for (const auto& [slot, names] : slots) {
            found = found || names == group;
        }
        EXPECT_TRUE(found) << "one slot for " << *group.begin() << " and its siblings";
    }
}

TEST_F(EmbeddedSchemaTest, ChildEntriesOfTheClasses) {
    ASSERT_NE(LoadBase(), nullptr) << LastError();
    struct Entry {
        const char* parent;
        const char* child;
        uint32_t minOccurs;
        bool ordered;
    };
    const Entry entries[] = {{"AddressFolder", "IP4Address", 0, false},
                             {"ALG_HTTP", "ALG_HTTP_URL", 0, false},
                             {"ALG_SMTP", "ALG_SMTP_Email", 0, true},
                             {"AdvancedScheduleProfile", "AdvancedScheduleOccurrence", 1, false},
                             {"IDList", "ID", 0, false},
                             {"LogReceiverMemory", "LogReceiverMessageException", 0, false}};
    for (const Entry& e : entries) {
        NodeClass* parent = schema->FindClass(S(e.parent), false);
        NodeClassChild* child = parent->FindChild(nullptr, schema->FindClass(S(e.child), false));
        ASSERT_NE(child, nullptr) << e.parent << " / " << e.child;
        EXPECT_EQ(child->get_MinOccurs(), e.minOccurs) << e.parent;
        EXPECT_EQ(child->HasFlag(kChildOrdered), e.ordered) << e.parent;
    }
}

// --- the gateway schema loaded over the base schema ----------------------------------------

TEST_F(EmbeddedSchemaTest, GatewaySchemaLoadsOverTheBaseSchema) {
    ASSERT_NE(LoadGateway(), nullptr) << LastError();
    ASSERT_EQ(collection->get_Count(), 2);
    EXPECT_EQ(Text(collection->get_Item(0)->get_Name()), "Wardroot");
    EXPECT_EQ(Text(collection->get_Item(1)->get_Name()), "Wardhollow");
    ASSERT_EQ(collection->get_TopLevelSchemas()->get_Count(), 1);
    EXPECT_EQ(Text(schema->get_Version()), "9.15.00");
    ASSERT_NE(schema->get_TopLevelClass(), nullptr);
    EXPECT_EQ(Text(schema->get_TopLevelClass()->get_Name()), "Device");
    EXPECT_EQ(collection->get_Item(0)->get_ClassCount() + schema->get_ClassCount(), 187);
    EXPECT_EQ(schema->get_ClassCount(), 117);
    EXPECT_EQ(collection->get_Item(0)->get_ContextClass()->get_PropertyCount() +
                  schema->get_ContextClass()->get_PropertyCount(),
              20);
    for (const char* name : {"RuleAction", "PacketAction", "UpdatePolicy", "TimeZone"}) {
        EXPECT_NE(schema->FindDefinition(S(name), true), nullptr) << name;
    }

    // The global context: the base schema's 37 entries, then the gateway's 87; the gateway's
    // three log receivers share the base schema's receiver slot.
    NodeClass* global = collection->get_GlobalContext();
    ASSERT_NE(global->get_ChildTable(), nullptr);
    EXPECT_EQ(global->get_ChildTable()->get_Count(), 37 + 87);
    EXPECT_EQ(global->get_ChildSlotCount(), 92);
    auto slotOf = [&](const char* name) {
        NodeClassChild* child = global->FindChild(nullptr, collection->FindNodeClass(S(name), nullptr, false));
        return child == nullptr ? -1 : child->get_Slot();
    };
    EXPECT_EQ(slotOf("LogReceiverSyslog"), slotOf("LogReceiverMemory"));
    EXPECT_EQ(slotOf("EventReceiverSNMP2c"), slotOf("LogReceiverSMTP"));
    EXPECT_EQ(slotOf("RemoteMgmtSNMP"), slotOf("RemoteMgmtTolvex"));
    EXPECT_EQ(slotOf("HTTPPoster"), slotOf("DynDnsClientPeanutHull"));
    EXPECT_EQ(slotOf("RadiusServer"), slotOf("LDAPDatabase"));
    EXPECT_NE(slotOf("Ethernet"), slotOf("VLAN"));

    int counts[5] = {};
    std::set<std::string> nameIndexed;
    int statics = 0;
    for (int i = 0; i < schema->get_ClassCount(); ++i) {
        NodeClass* c = schema->GetClass(i);
        ++counts[c->get_Kind()];
        if (c->HasFlag(kClassNameIndexed)) {
            nameIndexed.insert(Text(c->get_Name()));
        }
        statics += c->HasFlag(kClassHasStaticInstance) ? 1 : 0;
    }
    EXPECT_EQ(counts[kClassVirtual], 12);
    EXPECT_EQ(counts[kClassIndexed], 25);
    EXPECT_EQ(counts[kClassSingular], 45);
    EXPECT_EQ(counts[kClassNamed], 35);
    EXPECT_EQ(statics, 39);
    EXPECT_EQ(nameIndexed, (std::set<std::string>{"Route", "SwitchRoute", "RoutingRule", "DynamicRoutingRule",
                                                 "IGMPRule", "IPRuleFolder", "IPRule", "ThresholdRule", "Access",
                                                 "IDPRule", "UserAuthRule", "PipeRule"}));
    EXPECT_TRUE(schema->FindClass(S("EthernetDevice"), false)->HasFlag(kClassNonSyncable));
    EXPECT_TRUE(schema->FindClass(S("WizardSetup"), false)->HasFlag(kClassRuntimeOnly));
    EXPECT_EQ(Text(schema->FindClass(S("COMPortDevice"), false)->get_DNProperty()->get_Name()), "Port");
    EXPECT_EQ(Text(schema->FindClass(S("DHCPServerCustomOption"), false)->get_DNProperty()->get_Name()), "Code");
    EXPECT_EQ(Text(schema->FindClass(S("OSPFInterface"), false)->get_DNProperty()->get_Name()), "Interface");
    // Routes of both kinds share one slot and one numbering in a routing table.
    NodeClass* table = schema->FindClass(S("RoutingTable"), false);
    EXPECT_EQ(table->FindChild(nullptr, schema->FindClass(S("Route"), false))->get_Slot(),
              table->FindChild(nullptr, schema->FindClass(S("SwitchRoute"), false))->get_Slot());
    // One property of this schema has an include condition.
    std::set<std::string> included;
    for (int i = 0; i < schema->get_ClassCount(); ++i) {
        NodeClass* c = schema->GetClass(i);
        for (int p = 0; p < c->get_PropertyCount(); ++p) {
            NodeClassProperty* property = c->GetProperty(p);
            if (property->get_Owner() == c && property->get_IncludeIf() != nullptr) {
                included.insert(Text(c->get_Name()) + "." + Text(property->get_Name()) + " " +
                                Text(property->get_IncludeIf()->get_Text()));
            }
        }
    }
    EXPECT_EQ(included, (std::set<std::string>{"UpdateCenter.AVEnabled IsUTM()"}));
    // Class names compare without regard to case: the static rule set's element finds its class.
    EXPECT_EQ(collection->FindNodeClass(S("IPRuleset"), nullptr, false), schema->FindClass(S("IPRuleSet"), false));
}

TEST_F(EmbeddedSchemaTest, EthernetTableHasItsThirtyFourEntriesInBuildOrder) {
    ASSERT_NE(LoadGateway(), nullptr) << LastError();
    NodeClass* c = schema->FindClass(S("Ethernet"), false);
    ASSERT_NE(c, nullptr);
    const std::vector<std::string> names = PropertyNames(c);
    ASSERT_EQ(names.size(), 34u);
    EXPECT_EQ(names.front(), "Name");
    EXPECT_EQ(names[1], "IP");
    EXPECT_EQ(names[28], "HAPCIPort");
    EXPECT_EQ(std::vector<std::string>(names.end() - 5, names.end()),
              (std::vector<std::string>{"Comments", "Attribute", "CommentGroup", "MemberOfRoutingTable", "RoutingTable"}));
    NodeClassProperty* device = c->GetPropertyDefinition(S("EthernetDevice"));
    EXPECT_EQ(device->get_Instances(), 2u);
    // Every property the class helpers read has a default.
    for (const char* name : {"MTU", "Metric", "AutoSwitchRoute", "AutoInterfaceNetworkRoute",
                             "AutoDefaultGatewayRoute", "DHCPEnabled", "MemberOfRoutingTable"}) {
        EXPECT_NE(c->GetPropertyDefinition(S(name))->GetDefault(), nullptr) << name;
    }
}

// The class helpers read these without looking whether the converter wrote them: each has a
// default, so an element that leaves one out (an ARP entry without Mode) still loads.
TEST_F(EmbeddedSchemaTest, PropertiesTheClassHelpersReadHaveDefaults) {
    ASSERT_NE(LoadGateway(), nullptr) << LastError();
    const std::pair<const char*, const char*> read[] = {
        {"ARP", "Mode"}, {"UserAuthRule", "Agent"}, {"UserAuthRule", "PPPAuthPAP"}, {"UserAuthRule", "PPPAuthCHAP"},
        {"UserAuthRule", "PPPAuthMSCHAP"}, {"UserAuthRule", "PPPAuthMSCHAPv2"}, {"UserAuthRule", "PPPAuthNoAuth"},
        {"DateTime", "DSTEnabled"}, {"DateTime", "DSTOffset"}, {"DateTime", "DSTStartMonth"}, {"DateTime", "DSTStartDay"},
        {"DateTime", "DSTEndMonth"}, {"DateTime", "DSTEndDay"}, {"DateTime", "TimeZone"},
        {"Ethernet", "Metric"}, {"VLAN", "Metric"}, {"GRETunnel", "Metric"}, {"PPPoETunnel", "Metric"},
        {"L2TPClient", "Metric"}, {"L2TPServer", "Metric"}, {"LoopbackInterface", "Metric"}, {"IPsecTunnel", "Metric"},
        {"VLAN", "AutoSwitchRoute"}, {"VLAN", "AutoInterfaceNetworkRoute"}, {"VLAN", "AutoDefaultGatewayRoute"},
        {"GRETunnel", "AutoInterfaceNetworkRoute"}, {"IPsecTunnel", "AutoInterfaceNetworkRoute"},
        {"HighAvailability", "SyncIface"}, {"HighAvailability", "ClusterID"}};
    for (const auto& [cls, prop] : read) {
        NodeClass* c = collection->FindNodeClass(S(cls), nullptr, false);
        ASSERT_NE(c, nullptr) << cls;
        NodeClassProperty* p = c->GetPropertyDefinition(S(prop));
        ASSERT_NE(p, nullptr) << cls << "." << prop;
        EXPECT_NE(p->GetDefault(), nullptr) << cls << "." << prop;
    }
    // A named type used in the schema that defines it brings no default; the gateway schema
    // includes the base schema, so its time zone does.
    NodeClassProperty* zone = collection->FindNodeClass(S("DateTime"), nullptr, false)->GetPropertyDefinition(S("TimeZone"));
    EXPECT_EQ(Text(zone->ValueToString(zone->GetDefault())), "GMT");
}

// --- the converter's output against the schema ---------------------------------------------

TEST_F(EmbeddedSchemaTest, EveryInventoryRowFindsItsPropertyAndAcceptsItsSamples) {
    ASSERT_NE(LoadGateway(), nullptr) << LastError();
    std::vector<InventoryRow> rows = ReadInventory(fltest::ReadFile(InventoryPath()));
    ASSERT_GT(rows.size(), 100u);
    std::vector<std::string> problems = CoverageProblems(rows);
    for (const std::string& problem : problems) {
        ADD_FAILURE() << problem;
    }
}

// The converter itself writes a gateway's configuration (every capability, each cluster role,
// several firmware versions): each attribute it writes, with the value it writes, must find
// its property and pass its check. Every catalogue setting is present in an empty
// configuration, so this covers the settings and external elements and the root in full.
TEST_F(EmbeddedSchemaTest, TheConvertersOwnOutputFitsTheGatewaySchema) {
    ASSERT_NE(LoadGateway(), nullptr) << LastError();
    const std::string script = std::string(kEmitRows) + R"(
emit(ET.fromstring(sys.stdin.read()), 'converter', ('disabled', 'readOnly', 'SchemaVersion'))
)";
    // An empty configuration with every capability, and a small one with set values (quoted
    // texts, a time zone thirteen hours east, DST dates, a URL, address objects of every form,
    // cluster interfaces with and without DHCP, an unknown driver, interface groups, VLANs,
    // PPTP and L2TP clients whose server is given by name and by address) without IKE v2,
    // which refuses some of its IPsec words.
    const struct {
        std::string text;
        uint32_t capabilities;
    } inputs[] = {{"SETTINGS\r\nEND\r\n", 0xFFFFFFFFu},
                  {fltest::ReadFile(fltest::SourceDir() + "/tests/validation/data/converter-input.cfg"), 0xFFFFEFFFu}};
    const std::string folder = ConverterInputFolder();
    int documents = 0;
    for (const auto& input : inputs) {
        for (uint32_t firmware : {8400000u, 8600000u, 8700000u, 8800000u, 8810000u}) {
            for (int role : {0, CFGWRITE_CLUSTER_MEMBER | CFGWRITE_CLUSTER_MASTER,
                             CFGWRITE_CLUSTER_MEMBER | CFGWRITE_CLUSTER_SLAVE}) {
                CFWCfg doc("gw-1", "192.0.2.1", 7, "2024-05-06 07:08", 0, input.capabilities, firmware, nullptr,
                           folder.c_str(), nullptr);
                ASSERT_EQ(doc.CreateDefaultSections(), 1);
                ASSERT_EQ(doc.Load(input.text.c_str(), input.text.size()), 1) << doc.GetParserOutput().Str();
                CString out;
                ASSERT_EQ(doc.Write(out, CFGWRITE_XML | CFGWRITE_NO_DESCRIPTIONS | role, 8, "2024-05-06 07:08", nullptr), 1);
                fltest::CommandResult rows = fltest::RunPython(script, {}, out.Str());
                ASSERT_EQ(rows.exitCode, 0) << rows.err;
                std::vector<InventoryRow> written = ReadInventory(rows.out);
                ASSERT_GT(written.size(), 150u) << "firmware " << firmware << ": the settings are written";
                for (const std::string& problem : CoverageProblems(written)) {
                    ADD_FAILURE() << "firmware " << firmware << ", write flags " << role << ": " << problem;
                }
                ++documents;
            }
        }
    }
    EXPECT_EQ(documents, 30);
}

// Every converted text of the acceptance table, with the values it writes: each attribute finds
// its property and passes its check; the values refused are the seeded gateway name that is
// not an identifier and the hostile fixtures' names that are none.
TEST_F(EmbeddedSchemaTest, TheAcceptanceTablesOutputsFitTheGatewaySchema) {
    ASSERT_NE(LoadGateway(), nullptr) << LastError();
    fltest::TempDir dir;
    std::vector<std::string> files;
    std::vector<std::string> labels;
    std::vector<std::vector<std::string>> expected;
    std::vector<bool> hostile;  // names that are no identifiers on purpose
    std::set<std::string> seen;
    for (const fltest::AcceptanceRow& row : fltest::AcceptanceTable()) {
        std::string failure;
        const std::string xml = fltest::Convert(fltest::ReadFile(fltest::SourceDir() + "/tests/" + row.file),
                                                row.gateway, &failure);
        ASSERT_FALSE(xml.empty()) << row.label << ": " << failure;
        if (seen.insert(xml).second) {
            files.push_back(dir.file("output" + std::to_string(files.size()) + ".xml"));
            labels.push_back(std::string(row.label) + " (" + row.file + ", write flags " +
                             std::to_string(row.gateway.writeFlags) + ")");
            fltest::WriteFile(files.back(), xml);
            hostile.push_back(std::string(row.file).find("-hostile.cfg") != std::string::npos);
            const std::string& name = row.gateway.gatewayName;
            expected.push_back({});
            if (name.find(' ') != std::string::npos) {
                expected.back().push_back("inventory line 2 (Wardhollow Name): sample \"" + name +
                                          "\" fails the check: InvalidIdentifier(" + name + ").\r\n");
            }
        }
    }
    const std::string script = std::string(kEmitRows) + R"(
import re
for path in sys.argv[1:]:
    print('#file ' + path)
    text = re.sub(r'^(<\?xml[^>]*\?>)', lambda m: m.group(1) + '<!DOCTYPE d [ <!ENTITY num "#"> ]>',
                  open(path, encoding='utf-8').read(), count=1)
    emit(ET.fromstring(text.encode('utf-8')), 'converter', ('disabled', 'readOnly', 'SchemaVersion'))
)";
    fltest::CommandResult rows = fltest::RunPython(script, files);
    ASSERT_EQ(rows.exitCode, 0) << rows.err;
    // The rows of each file, checked apart so that a problem names its configuration.
    std::map<std::string, std::string> byFile;
    std::string current;
    std::istringstream lines(rows.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("#file ", 0) == 0) {
            current = line.substr(6);
        } else {
            byFile[current] += line + "\n";
        }
    }
    for (size_t i = 0; i < files.size(); ++i) {
        std::vector<std::string> problems = CoverageProblems(ReadInventory(byFile[files[i]]));
        if (hostile[i]) {
            std::erase_if(problems, [](const std::string& problem) {
                return problem.find("fails the check: InvalidIdentifier(") != std::string::npos;
            });
        }
        EXPECT_EQ(problems, expected[i]) << labels[i];
    }
}

// Converted fragments written by hand per writer family, as the writers write them (data/
// fragments/). Until the engine reads whole documents, each one is checked element by element:
// it is well-formed, includes a schema we carry, and every attribute finds its property and
// passes its check with the value it stands with.
TEST_F(EmbeddedSchemaTest, ConvertedFragmentsOfEveryFamilyFitTheSchemas) {
    if (!fltest::RequirePeerTool("xmllint")) {
        return;
    }
    ASSERT_NE(LoadGateway(), nullptr) << LastError();
    const std::string script = std::string(kEmitRows) + R"(
folder = sys.argv[1]
for name in sorted(os.listdir(folder)):
    root = ET.parse(os.path.join(folder, name)).getroot()
    includes = [(i.get('schema'), i.get('version')) for i in root.findall('include')]
    print('#file', name, root.tag, *['%s=%s' % i for i in includes])
    for top in root:
        if top.tag != 'include':
            emit(top, name)
)";
    const std::string folder = fltest::SourceDir() + "/tests/validation/data/fragments";
    fltest::CommandResult rows = fltest::RunPython(script, {folder});
    ASSERT_EQ(rows.exitCode, 0) << rows.err;
    std::set<std::string> families;
    std::istringstream lines(rows.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("#file ", 0) != 0) {
            continue;
        }
        std::vector<std::string> words = Split(line, " ");
        ASSERT_GE(words.size(), 4u) << line;
        families.insert(words[1]);
        EXPECT_EQ(words[2], "configData") << line;
        const bool gateway = words[1].rfind("gw-", 0) == 0;
        EXPECT_EQ(words[3], gateway ? "Wardhollow=9.15.00" : "Wardroot=1.06.00") << line;
        fltest::CommandResult lint = fltest::RunCommand({"xmllint", "--noout", folder + "/" + words[1]});
        EXPECT_EQ(lint.exitCode, 0) << words[1] << "\n" << lint.err;
    }
    for (const char* family :
         {"base-addresses.xml", "base-services.xml", "base-schedules.xml", "base-algorithms.xml",
          "base-certificates.xml", "base-psks.xml", "base-ldap.xml", "base-idlists.xml", "base-algs.xml",
          "base-banners.xml", "base-pools.xml", "base-commentgroups.xml", "gw-interfaces.xml", "gw-rules.xml",
          "gw-routing.xml", "gw-ipsec.xml", "gw-users.xml", "gw-logging.xml", "gw-services.xml", "gw-wizard.xml"}) {
        EXPECT_EQ(families.count(family), 1u) << "no fragment " << family;
    }
    std::vector<InventoryRow> written = ReadInventory(rows.out);
    ASSERT_GT(written.size(), 400u);
    for (const std::string& problem : CoverageProblems(written)) {
        ADD_FAILURE() << problem;
    }
}

// The base-schema fragments loaded as configuration documents, with every feature option set
// (a cluster member with IKE v2): no load message, no document error. The gateway fragments
// name the static objects of the schemas (all-nets, any, core, main), which a document gets
// only once static data is merged; they are checked attribute by attribute above.
// Every feature option the schemas ask about (a cluster member with IKE v2 and every module).
const char* const kOptions[] = {
    "ALARMCENTER", "AVSE", "BLACKLIST", "CFGMODE", "DEVICEMONITOR", "DNSBL", "DOMAIN", "GTP",
    "H323ALG", "HA", "IGMP", "IKEV2", "IPPOOL", "LICUPDATE", "NATPOOL", "PIM", "POP3ALG", "PPTPALG",
    "PSEUDOREASS", "SCHEDULEEX", "SDT_ENCRYPTION", "SESSIONMANAGER", "SIPALG", "SMTPALG", "SMTPLOG",
    "SSHSERVER", "TFTPALG", "THRESHRULES", "TLSALG", "VFS", "ZONEDEFENSE"};

class FragmentDocumentTest : public EmbeddedSchemaTest {
protected:
    // The load messages and document errors of one fragment, rendered.
    std::vector<std::string> LoadProblems(const std::string& name, const std::string& xml) {
        std::vector<std::string> problems;
        LoadDocument(name, xml, problems);
        return problems;
    }
    // The document itself, its problems added to the list.
    RefPtr<NodeSet> LoadDocument(const std::string& name, const std::string& xml, std::vector<std::string>& problems) {
        RefPtr<NodeSet> document = new NodeSet();
        for (const char* option : kOptions) {
            document->SetOption(S(option));
        }
        RefPtr<NodeParser> parser = NodeParser::FromText(S(name.c_str()), S(xml.c_str()));
        if (!document->LoadXml(parser)) {
            problems.push_back(name + ": " + Render(document->get_LastError()));
        }
        ErrorCollection* messages = document->get_LoadMessages();
        for (int i = 0; messages != nullptr && i < messages->get_Count(); ++i) {
            problems.push_back(name + ": " + Render(messages->get_Item(i)));
        }
        RefPtr<ErrorCollection> errors = document->GetErrors();
        for (int i = 0; errors != nullptr && i < errors->get_Count(); ++i) {
            problems.push_back(name + ": " + Render(errors->get_Item(i)));
        }
        return document;
    }
    std::string Fragment(const char* family) {
        return fltest::ReadFile(fltest::SourceDir() + "/tests/validation/data/fragments/" + family);
    }
    // Whether the engine makes inline objects for literal references (a group of two literal
    // addresses loads cleanly), which the tests of the converter's whole output need: when it
    // does not, those tests fail here with the first problem rather than further on.
    testing::AssertionResult MakesInlineObjects() {
        const std::vector<std::string> problems =
            LoadProblems("probe", R"(<configData><include schema="Wardroot" version="1.06.00"/>
<IP4Group Name="g" Members="10.0.0.1,10.0.0.2"/></configData>)");
        if (problems.empty()) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << "the engine makes no inline objects for literal references: "
                                            << problems.front();
    }
    // The fragment loads with exactly the expected problems, in document order.
    void ExpectLoads(const char* family, const std::vector<std::string>& expected = {}) {
        EXPECT_EQ(LoadProblems(family, Fragment(family)), expected) << family;
    }
};

TEST_F(FragmentDocumentTest, BaseFragmentsWithoutLiteralAddressesLoadWithoutMessages) {
    for (const char* family : {"base-services.xml", "base-schedules.xml", "base-certificates.xml", "base-psks.xml",
                               "base-ldap.xml", "base-banners.xml", "base-commentgroups.xml"}) {
        ExpectLoads(family);
    }
    // The converter writes an IPsec list whose only HMAC is XCBC-AES with MD5 and SHA-1 off
    // and no XCBC flag (the algorithm element has no place for it), so the 9.x check finds no
    // integrity algorithm and disables the object rather than passing it on.
    ExpectLoads("base-algorithms.xml",
                {"base-algorithms.xml: DisabledBecauseOfErrors(IPsecAlgorithms esp1): InProperty(MD5Enabled): "
                 "NoIntegrityAlgorithm().\r\n"});
}

// Literal addresses, lists and tuples in references that add objects by reference become
// inline objects of the document; these fragments need that part of the engine.
TEST_F(FragmentDocumentTest, BaseFragmentsWithLiteralAddressesLoadWithoutMessages) {
    ASSERT_TRUE(MakesInlineObjects());
    for (const char* family : {"base-addresses.xml", "base-idlists.xml", "base-algs.xml", "base-pools.xml"}) {
        ExpectLoads(family);
    }
}

// The gateway fragments loaded as documents over the merged static data.
TEST_F(FragmentDocumentTest, GatewayFragmentsLoadWithoutMessages) {
    ASSERT_TRUE(MakesInlineObjects());
    // A rule that leaves HTTPBanners at its default "Default" finds the static login pages.
    for (const char* family : {"gw-interfaces.xml", "gw-rules.xml", "gw-routing.xml", "gw-ipsec.xml", "gw-users.xml",
                               "gw-logging.xml", "gw-services.xml", "gw-wizard.xml"}) {
        for (const std::string& problem : LoadProblems(family, Fragment(family))) {
            ADD_FAILURE() << problem;
        }
    }
}

// The rules writer writes the main rule set as an element of its own, although the static data
// holds a read-only "main" too: the load merges the two into one object, which keeps the
// converted rules in their order and takes the static values and the read-only flag.
TEST_F(FragmentDocumentTest, TheConvertedMainRuleSetMergesWithTheStaticOne) {
    ASSERT_TRUE(MakesInlineObjects());
    std::vector<std::string> problems;
    RefPtr<NodeSet> document = LoadDocument("gw-rules.xml", Fragment("gw-rules.xml"), problems);
    EXPECT_EQ(problems, std::vector<std::string>{});
    RefPtr<ArrayList> top = document->get_Root()->GetCurrentChildren();
    int ruleSets = 0;
    for (int i = 0; i < top->get_Count(); ++i) {
        ruleSets += Text(static_cast<Node*>(top->get_Item(i))->get_NodeClass()->get_Name()) == "IPRuleSet" ? 1 : 0;
    }
    EXPECT_EQ(ruleSets, 1);
    RefPtr<Node> main = document->FindNode("main.IPRuleSet");
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->IsReadOnly());
    RefPtr<ArrayList> rules = main->GetCurrentChildren();
    std::vector<std::string> actions;
    for (int i = 0; i < rules->get_Count(); ++i) {
        NodeProperty* action = static_cast<Node*>(rules->get_Item(i))->GetNodeProperty(S("Action"));
        actions.push_back(Text(action->get_Definition()->ValueToString(action->GetValue())));
    }
    EXPECT_EQ(actions, (std::vector<std::string>{"Allow", "NAT", "SAT", "SLB_SAT", "Drop"}));
}

// The routes writer writes the main routing table as an element of its own, although the
// static data holds a "main" too: the load merges the two into one table, which keeps the
// converted routes in their order.
TEST_F(FragmentDocumentTest, TheConvertedMainRoutingTableMergesWithTheStaticOne) {
    ASSERT_TRUE(MakesInlineObjects());
    std::string xml = Fragment("gw-rules.xml");
    xml = xml.substr(0, xml.find("  <ServiceTCPUDP")) +
          "  <RoutingTable Name=\"main\" Comments=\"The main routing table of the system.\">\n"
          "    <Route Network=\"10.0.0.0/24\" Interface=\"lan\" />\n"
          "    <Route Network=\"0.0.0.0/0\" Metric=\"10\" Interface=\"wan\" Gateway=\"192.0.2.1\" />\n"
          "    <Route Network=\"203.0.113.0/24\" Interface=\"wan\" Gateway=\"192.0.2.1\" RouteMonitor=\"True\" "
          "EnableHostMonitoring=\"True\">\n"
          "      <MonitoredHost ReachabilityRequired=\"False\" Method=\"HTTP\" RequestURL=\"http://203.0.113.11/up\" "
          "ExpectedResponse=\"ok\" />\n"
          "    </Route>\n"
          "  </RoutingTable>\n"
          "</configData>\n";
    std::vector<std::string> problems;
    RefPtr<NodeSet> document = LoadDocument("main-routes.xml", xml, problems);
    EXPECT_EQ(problems, std::vector<std::string>{});
    RefPtr<ArrayList> top = document->get_Root()->GetCurrentChildren();
    int tables = 0;
    for (int i = 0; i < top->get_Count(); ++i) {
        tables += Text(static_cast<Node*>(top->get_Item(i))->get_NodeClass()->get_Name()) == "RoutingTable" ? 1 : 0;
    }
    EXPECT_EQ(tables, 1);
    RefPtr<Node> main = document->FindNode("main.RoutingTable");
    ASSERT_NE(main, nullptr);
    RefPtr<ArrayList> routes = main->GetCurrentChildren();
    std::vector<std::string> networks;
    for (int i = 0; i < routes->get_Count(); ++i) {
        NodeProperty* network = static_cast<Node*>(routes->get_Item(i))->GetNodeProperty(S("Network"));
        networks.push_back(Text(network->get_Definition()->ValueToString(network->GetValue())));
    }
    EXPECT_EQ(networks, (std::vector<std::string>{"10.0.0.0/24", "0.0.0.0/0", "203.0.113.0/24"}));
}

// The writers of rules, services, remote management, log receivers and hardware sensors keep
// to what the gateway schema holds: one management-protocol entry (the class is singular: a
// second one is refused and left out), no hardware sensors and no log receiver groups (no class),
// and inline services without a service class of their own written as protocol services (the
// generic "Service" is the abstract base), and an ICMP service listing types says "Specific".
// The refused forms, and the forms written instead.
TEST_F(FragmentDocumentTest, FormsTheGatewaySchemaRefusesAndTheFormsWrittenInstead) {
    ASSERT_TRUE(MakesInlineObjects());
    const std::string head = R"x(<configData><include schema="Wardhollow" version="9.15.00"/>
<IP4Address Name="lannet" Address="10.0.0.0/24"/>
<EthernetDevice Name="lan" EthernetDriver="E1000EthernetPCIDriver" PCIBus="0" PCISlot="17" PCIPort="0"/>
<Ethernet Name="lan" EthernetDevice="lan" IP="10.0.0.1" Network="lannet" AutoSwitchRoute="False" AutoInterfaceNetworkRoute="False" AutoDefaultGatewayRoute="False"/>
<PSK Name="RemoteTolvexKey" Type="HEX" PSKHex="00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"/>
)x";
    const std::string tolvex =
        R"x(<RemoteMgmtTolvex Name="RemoteMgmtTolvex" Mode="Configure" Key="RemoteTolvexKey" Interface="lan" Network="lannet"/>
)x";
    const struct {
        const char* what;
        std::string body;
        std::vector<std::string> expected;
    } cases[] = {
        {"a second management-protocol entry",
         tolvex + R"x(<RemoteMgmtTolvex Name="RemoteMgmtTolvex_2" Mode="Console" Key="RemoteTolvexKey" Interface="lan" Network="10.0.1.0/24"/>)x",
         {"forms: DuplicateDN(RemoteMgmtTolvex).\r\n"}},
        {"one management-protocol entry", tolvex, {}},
        // The Key wants 512 bits (MinLength(512)): a 128-bit and a 1-byte key are refused with
        // their length and the length taken, and the refusal stands whatever is checked after it
        // (the converter writes the key as the entry holds it).
        {"a management entry naming a 128-bit key",
         R"x(<PSK Name="ShortKey" Type="HEX" PSKHex="00112233445566778899aabbccddeeff"/>
<RemoteMgmtTolvex Name="RemoteMgmtTolvex" Mode="Configure" Key="ShortKey" Interface="lan" Network="lannet"/>)x",
         {"forms: DisabledBecauseOfErrors(RemoteMgmtTolvex): InProperty(Key): Custom(The pre-shared key has 128 bits, "
          "and this reference takes a key of at least 512 bits).\r\n"}},
        {"a management entry naming a 1-byte key",
         R"x(<PSK Name="ShortKey" Type="HEX" PSKHex="ab"/>
<RemoteMgmtTolvex Name="RemoteMgmtTolvex" Mode="Console" Key="ShortKey" Interface="lan" Network="lannet"/>)x",
         {"forms: DisabledBecauseOfErrors(RemoteMgmtTolvex): InProperty(Key): Custom(The pre-shared key has 8 bits, "
          "and this reference takes a key of at least 512 bits).\r\n"}},
        // A dial-out server given by name: the endpoint is a reference that adds objects by
        // reference, so the bare name is taken for an object name and the client refused; the
        // "dns:" form the converter writes is the name.
        {"a dial-out server given by its bare name",
         R"x(<L2TPClient Name="vpn" TunnelProtocol="PPTP" RemoteEndpoint="vpn.example.com" Username="u" Password="p" PPPAuthMSCHAPv2="True"/>)x",
         {"forms: DisabledBecauseOfErrors(L2TPClient vpn): InProperty(RemoteEndpoint): InvalidValueRef(vpn.example.com): "
          "InProperty(Address): InvalidValueIp4(vpn.example.com).\r\n"}},
        {"a dial-out server given by its dns: name",
         R"x(<L2TPClient Name="vpn" TunnelProtocol="PPTP" RemoteEndpoint="dns:vpn.example.com" Username="u" Password="p" PPPAuthMSCHAPv2="True"/>)x",
         {}},
        {"a hardware sensor", R"x(<HWM Name="cpu" Type="Temp" Sensor="1" MinLimit="" MaxLimit="80" EnableMonitoring="True"/>)x",
         {"forms: Line(6): NoNodeClass(HWM).\r\n"}},
        {"a log receiver group", R"x(<LogReceiverGroup Name="grp" Members="a, b"></LogReceiverGroup>)x",
         {"forms: Line(6): NoNodeClass(LogReceiverGroup).\r\n"}},
        {"the generic service", R"x(<Service Name="AutoRuleService_0" Comments="Autocreated (rule name: r, rule pos: 0)"/>)x",
         {"forms: IllegalChildClass(Global Context, Service).\r\n"}},
        {"non-standard and IPsec inline services as protocol services",
         R"x(<ServiceIPProto IPProto="2-5,7-16,18-255" Name="AutoRuleService_0" Comments="Autocreated (rule name: other, rule pos: 0)"/>
<ServiceIPProto IPProto="50-51" Name="AutoRuleService_1" Comments="Autocreated (rule name: vpn, rule pos: 1)"/>
<IPRuleSet Name="main" Comments="The main IP ruleset of the system." readOnly="1">
<IPRule Name="other" Action="Drop" SourceInterface="lan" SourceNetwork="lannet" DestinationInterface="any" DestinationNetwork="all-nets" Service="AutoRuleService_0"/>
<IPRule Name="vpn" Action="Allow" SourceInterface="any" SourceNetwork="all-nets" DestinationInterface="core" DestinationNetwork="10.0.0.1" Service="AutoRuleService_1"/>
</IPRuleSet>)x",
         {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoadProblems("forms", head + c.body + "</configData>"), c.expected) << c.what;
    }
    // An ICMP service that lists its types without "Specific" loads without a word but matches
    // every type: the service writers write MessageTypes="Specific" whenever they list a type.
    for (const char* messageTypes : {"", R"(MessageTypes="Specific" )"}) {
        std::vector<std::string> problems;
        RefPtr<NodeSet> document = LoadDocument(
            "forms", head + "<ServiceICMP Name=\"echo\" " + messageTypes + "EchoRequest=\"True\"/></configData>", problems);
        EXPECT_EQ(problems, std::vector<std::string>{});
        RefPtr<Node> echo = document->FindNode("echo.ServiceICMP");
        ASSERT_NE(echo, nullptr);
        NodeProperty* types = echo->GetNodeProperty(S("MessageTypes"));
        EXPECT_EQ(Text(types->get_Definition()->ValueToString(types->GetValue())), *messageTypes ? "Specific" : "All");
    }
}

// The converter's whole output, loaded as the validation host loads it (the root element read
// as the top-level class, static data merged, every feature option set): no load message and
// no document error, for each cluster role and five firmware versions, for an empty
// configuration and one with address objects and interfaces of every kind the parser reads
// (a dial-out server given by name must reach the endpoint reference in its "dns:" form, or
// it is taken for an object name; unnamed DHCP relays and servers must be named). The static
// cluster address "localhost" and the address objects name literal addresses, which become
// inline objects.
TEST_F(FragmentDocumentTest, TheConvertersOutputLoadsAsADocumentWithoutMessages) {
    ASSERT_TRUE(MakesInlineObjects());
    const std::string inputs[] = {
        "SETTINGS\r\nEND\r\n", fltest::ReadFile(fltest::SourceDir() + "/tests/validation/data/converter-input.cfg")};
    const int roles[] = {0, CFGWRITE_CLUSTER_MEMBER | CFGWRITE_CLUSTER_MASTER, CFGWRITE_CLUSTER_MEMBER | CFGWRITE_CLUSTER_SLAVE};
    for (const std::string& input : inputs) {
        for (uint32_t firmware : {8400000u, 8600000u, 8700000u, 8800000u, 8810000u}) {
            for (int role : roles) {
                CFWCfg doc("gw-1", "192.0.2.1", 7, "2024-05-06 07:08", 0, 0xFFFFEFFFu, firmware, nullptr,
                           ConverterInputFolder().c_str(), nullptr);
                ASSERT_EQ(doc.CreateDefaultSections(), 1);
                ASSERT_EQ(doc.Load(input.c_str(), input.size()), 1) << doc.GetParserOutput().Str();
                CString out;
                ASSERT_EQ(doc.Write(out, CFGWRITE_XML | CFGWRITE_NO_DESCRIPTIONS | role, 8, "2024-05-06 07:08", nullptr), 1);
                // The configuration with interfaces is a cluster's, and a cluster refuses its
                // PPPoE tunnel.
                std::vector<std::string> expected;
                if (input.find("PPPOE") != std::string::npos) {
                    expected.push_back("converted: DisabledBecauseOfErrors(PPPoETunnel dsl): InProperty(Name): "
                                       "NotSupportedInHA(PPPoETunnel).\r\n");
                }
                EXPECT_EQ(LoadProblems("converted", out.Str()), expected)
                    << "firmware " << firmware << ", write flags " << role;
            }
        }
    }
}

// The reviewed outputs of the converter's whole-gateway fixtures (tests/cfgmodel/golden/e2e/:
// stand-alone, with default advanced settings, as cluster master and slave) load as documents.
// The refusals allowed: the PPPoE tunnel of a cluster member, which 9.x does not support; the
// management key, in every role (the goldens' test key is shorter than 9.x wants); and the
// names of the hostile fixtures that are no identifiers.
TEST_F(FragmentDocumentTest, TheReviewedConverterOutputsLoadAsDocuments) {
    ASSERT_TRUE(MakesInlineObjects());
    const std::string folder = fltest::SourceDir() + "/tests/cfgmodel/golden/e2e/";
    int loaded = 0;
    std::set<std::string> names;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        const std::string name = file.path().filename().string();
        if (file.path().extension() != ".xml") {
            continue;
        }
        const bool member = name.find("-master") != std::string::npos || name.find("-slave") != std::string::npos;
        const bool hostile = name.find("-hostile") != std::string::npos;
        // The VPN hub's HTTP and HTTPS login rules (three in the hub, two in its hostile twin)
        // are refused while the web interface keeps ports 80 and 443; nothing else of it.
        const bool hub = name.rfind("vpn-hub", 0) == 0;
        // The interface-sets fixture's HTTP login rules are refused as the hub's are.
        const bool sets = name.rfind("interface-sets", 0) == 0;
        int loginRules = 0;
        for (const std::string& problem : LoadProblems(name, fltest::ReadFile(file.path().string()))) {
            if (sets && problem.find("DisabledBecauseOfErrors(UserAuthRule ") != std::string::npos &&
                problem.find("PortCollision()") != std::string::npos) {
                continue;
            }
            if (hub && problem.find("DisabledBecauseOfErrors(UserAuthRule ") != std::string::npos &&
                problem.find("PortCollision()") != std::string::npos) {
                ++loginRules;
                continue;
            }
            const bool allowed =
                (member && problem.find("NotSupportedInHA(PPPoETunnel)") != std::string::npos) ||
                // The goldens carry a 128-bit test key; the management wants 512.
                problem.find("DisabledBecauseOfErrors(RemoteMgmtTolvex): InProperty(Key)") != std::string::npos ||
                // The hostile fixtures' rule names are no identifiers on purpose.
                (hostile && problem.find("InvalidIdentifier(") != std::string::npos);
            if (!allowed) {
                ADD_FAILURE() << problem;
            }
        }
        if (hub) {
            EXPECT_EQ(loginRules, name.rfind("vpn-hub-hostile", 0) == 0 ? 2 : 3) << name;
        }
        ++loaded;
        names.insert(name);
    }
    EXPECT_GE(loaded, 12);
    // The whole-configuration fixtures of subsystems 9 and 10 are among them.
    for (const char* name : {"office.xml", "office-master.xml", "office-slave.xml", "office-hostile.xml",
                             "routing.xml", "routing-master.xml", "routing-slave.xml"}) {
        EXPECT_EQ(1u, names.count(name)) << name;
    }
    // The user-authentication goldens of tests/cfgmodel/golden/ load as well. Their HTTP and
    // HTTPS login rules are refused while the web interface keeps ports 80 and 443 (an HTML
    // folder no banner set answers is named with it); nothing else.
    for (const std::string name : {"userauth.xml", "userauth-hostile.xml"}) {
        const std::string text = fltest::ReadFile(fltest::SourceDir() + "/tests/cfgmodel/golden/" + name);
        ASSERT_FALSE(text.empty()) << name;
        for (const std::string& problem : LoadProblems(name, text)) {
            if (problem.find("DisabledBecauseOfErrors(UserAuthRule ") == std::string::npos ||
                problem.find("PortCollision()") == std::string::npos) {
                ADD_FAILURE() << problem;
            }
        }
    }
}

// Every condition of both schemas answers alike compiled and through the text interpreter, the
// reference: the answer and the whole error text. The conditions a class holds (enabledIf of
// its properties, its asserts, the conditions of references to it) run on every object of the
// converter's reviewed outputs and on a fresh object of every class; every condition text of
// the schema files (read by python3) also runs as an include condition, with every feature
// option and with none, which takes the error paths of variables without an object.
TEST_F(FragmentDocumentTest, CompiledConditionsAnswerAsTheTextInterpreter) {
    if (!fltest::RequirePeerTool("python3")) {
        return;
    }
    const char* script = R"(
import sys, xml.etree.ElementTree as ET
for path in sys.argv[1:]:
    for e in ET.parse(path).iter():
        for name in ('enabledIf', 'includeIf', 'condition'):
            if name in e.attrib:
                print(name + '\t' + e.attrib[name])
)";
    fltest::CommandResult listed =
        fltest::RunPython(script, {SchemaPath("Wardroot.xml"), SchemaPath("Wardhol.xml")});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    std::set<std::string> texts;        // every condition text
    std::set<std::string> objectTexts;  // enabledIf and reference conditions: they run on objects
    for (const std::string& line : Split(listed.out, "\n")) {
        const std::vector<std::string> cells = Split(line, "\t");
        if (cells.size() == 2) {
            texts.insert(cells[1]);
            if (cells[0] != "includeIf") {
                objectTexts.insert(cells[1]);
            }
        }
    }
    ASSERT_GE(objectTexts.size(), 60u);

    auto answer = [](bool result, const Error* error) {
        return error != nullptr ? Render(error) : std::string(result ? "true" : "false");
    };
    std::set<std::string> ranOnObjects;
    int differences = 0;
    auto onObject = [&](ConditionParser* condition, Node* node) {
        const std::string text = Text(condition->get_Text());
        if (ranOnObjects.insert(text).second) {
            EXPECT_TRUE(condition->IsCompiled()) << text;
        }
        const bool compiled = condition->Filter(node);
        const std::string fast = answer(compiled, condition->get_Error());
        NodeClass* nodeClass = node->get_NodeClass();
        RefPtr<Error> error;
        const bool interpreted =
            ConditionParser::Run(condition->get_Text(), nodeClass->get_Schema()->get_Helper(), nodeClass,
                                 node->get_Document(), node, false, &error);
        const std::string reference = answer(interpreted, error);
        if (fast != reference && ++differences <= 20) {
            ADD_FAILURE() << text << " on " << Text(nodeClass->get_Name()) << " "
                          << Text(node->GetName(2)) << ": compiled " << fast << ", interpreted " << reference;
        }
    };
    auto asInclude = [&](const std::string& text, NodeSet* document, SchemaHelper* helper) {
        RefPtr<ConditionParser> condition = new ConditionParser(S(text.c_str()));
        EXPECT_TRUE(condition->IsCompiled()) << text;
        const bool compiled = condition->Evaluate(document, helper);
        const std::string fast = answer(compiled, condition->get_Error());
        RefPtr<Error> error;
        const bool interpreted = ConditionParser::Run(condition->get_Text(), helper, nullptr, document, nullptr, false, &error);
        EXPECT_EQ(fast, answer(interpreted, error)) << text;
    };

    // The conditions each class holds, and the classes of the document's schemas.
    struct Held {
        std::vector<ConditionParser*> own;                                   // enabledIf, asserts
        std::vector<std::pair<NodeClass*, ConditionParser*>> references;    // by target class
    };
    auto gather = [](NodeSet* document, std::vector<NodeClass*>* classes, Held* held) {
        SchemaCollection* schemas = document->get_Schemas();
        for (int s = 0; s < schemas->get_Count(); ++s) {
            Schema* schema = schemas->get_Item(s);
            for (int c = 0; c < schema->get_ClassCount(); ++c) {
                classes->push_back(schema->GetClass(c));
                NodeClass* nodeClass = schema->GetClass(c);
                for (int p = 0; p < nodeClass->get_PropertyCount(); ++p) {
                    NodeClassProperty* property = nodeClass->GetProperty(p);
                    if (auto* reference = NodeClassPropertyRef::Cast(property);
                        reference != nullptr && reference->get_Condition() != nullptr &&
                        reference->get_Owner() == nodeClass) {
                        held->references.emplace_back(reference->get_TargetClass(), reference->get_Condition());
                    }
                }
            }
        }
    };
    auto runOn = [&](Node* node, const Held& held) {
        NodeClass* nodeClass = node->get_NodeClass();
        for (int p = 0; p < nodeClass->get_PropertyCount(); ++p) {
            if (ConditionParser* enabledIf = nodeClass->GetProperty(p)->get_EnabledIf()) {
                onObject(enabledIf, node);
            }
        }
        for (int a = 0; nodeClass->get_Asserts() != nullptr && a < nodeClass->get_Asserts()->get_Count(); ++a) {
            onObject(static_cast<ConditionParser*>(nodeClass->get_Asserts()->get_Item(a)), node);
        }
        for (const auto& [target, condition] : held.references) {
            if (target->IsBaseOf(nodeClass)) {
                onObject(condition, node);
            }
        }
    };

    const std::string folder = fltest::SourceDir() + "/tests/cfgmodel/golden/e2e/";
    std::vector<std::string> files;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        if (file.path().extension() == ".xml") {
            files.push_back(file.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    std::vector<std::string> ignored;
    RefPtr<NodeSet> last;
    std::vector<NodeClass*> classes;
    Held held;
    int objects = 0;
    for (const std::string& file : files) {
        RefPtr<NodeSet> document = LoadDocument(file, fltest::ReadFile(file), ignored);
        classes.clear();
        held = Held();
        gather(document, &classes, &held);
        std::function<void(NodeBase*)> visit = [&](NodeBase* parent) {
            RefPtr<ArrayList> children = parent->GetCurrentChildren();
            for (int i = 0; children != nullptr && i < children->get_Count(); ++i) {
                Node* node = ObjectCast<Node>(children->get_Item(i));
                runOn(node, held);
                ++objects;
                visit(node);
            }
        };
        visit(document->get_Root());
        last = document;
    }
    // A fresh object of every class that can have one, in the last document's schemas.
    for (NodeClass* nodeClass : classes) {
        if (nodeClass->get_Kind() != kClassVirtual) {
            RefPtr<Node> fresh = nodeClass->get_Kind() == kClassNamed ? Node::CreateWithName(S("fresh"), nodeClass)
                                                                       : Node::Create(nodeClass);
            if (fresh != nullptr) {  // a name the class's DN refuses makes none; coverage is checked below
                runOn(fresh, held);
            }
        }
    }
    EXPECT_GE(objects, 1000);
    EXPECT_EQ(differences, 0);
    // Every condition of the files that belongs to objects ran on one.
    for (const std::string& text : objectTexts) {
        EXPECT_EQ(ranOnObjects.count(text), 1u) << text << " never ran on an object";
    }

    // Every text of the files as an include condition, with every option and with none.
    RefPtr<NodeSet> bare = new NodeSet();
    RefPtr<NodeParser> parser = NodeParser::FromText(
        S("bare"), S(R"(<configData><include schema="Wardhollow" version="9.15.00"/>
<IP4Address Name="a" Address="10.0.0.1"/></configData>)"));
    ASSERT_TRUE(bare->LoadXml(parser)) << Render(bare->get_LastError());
    for (NodeSet* document : {last.Get(), bare.Get()}) {
        SchemaCollection* schemas = document->get_Schemas();
        for (int s = 0; s < schemas->get_Count(); ++s) {
            for (const std::string& text : texts) {
                asInclude(text, document, schemas->get_Item(s)->get_Helper());
            }
        }
    }
}

// Static data merged into a fresh document that includes only the base schema: the first
// section's 81 objects, the second section left out (the edition is not Norvellen), qualified
// group members resolved, the built-ins read-only.
TEST_F(FragmentDocumentTest, BaseStaticDataMergesIntoAFreshDocument) {
    RefPtr<NodeSet> document = new NodeSet();
    document->SetOption(S("HA"));
    RefPtr<NodeParser> parser = NodeParser::FromText(
        S("static"), S(R"(<configData><include schema="Wardroot" version="1.06.00"/></configData>)"));
    ASSERT_TRUE(document->LoadXml(parser)) << Render(document->get_LastError());
    EXPECT_EQ(document->get_LoadMessages()->get_Count(), 0);
    RefPtr<ArrayList> top = document->get_Root()->GetCurrentChildren();
    std::map<std::string, int> counts;
    for (int i = 0; i < top->get_Count(); ++i) {
        ++counts[Text(static_cast<Node*>(top->get_Item(i))->get_NodeClass()->get_Name())];
    }
    // The two "Default" banners share the banners' slot but each class names its own; both stay.
    EXPECT_EQ(counts, (std::map<std::string, int>{{"HTTPALGBanners", 1}, {"HTTPAuthBanners", 1}, {"IP4Address", 1}, {"ServiceGroup", 5},
                                                  {"ServiceICMP", 3}, {"ServiceIPProto", 9}, {"ServiceTCPUDP", 61}}));
    EXPECT_EQ(document->FindNode("tolvex.ServiceTCPUDP"), nullptr);
    RefPtr<Node> allNets = document->FindNode("all-nets.IP4Address");
    ASSERT_NE(allNets, nullptr);
    EXPECT_TRUE(allNets->IsReadOnly());
    RefPtr<Node> suite = document->FindNode("ipsec-suite.ServiceGroup");
    ASSERT_NE(suite, nullptr);
    RefPtr<Object> members = suite->GetNodeProperty(S("Members"))->GetValue();
    EXPECT_EQ(Text(suite->GetNodeProperty(S("Members"))->get_Definition()->ValueToString(members)),
              "ipsec-natt, ipsec-ah, ipsec-esp, ike");
    RefPtr<ErrorCollection> errors = document->GetErrors();
    for (int i = 0; errors != nullptr && i < errors->get_Count(); ++i) {
        ADD_FAILURE() << Render(errors->get_Item(i));
    }
}

// Static data of the gateway schema merged into a fresh document: its 18 objects with the ALG
// references resolved, the built-in interfaces read-only, the main routing table and rule set
// (the element "IPRuleset" finds IPRuleSet), the cluster address only with the option "HA",
// and the 39 static singletons although no section names them.
TEST_F(FragmentDocumentTest, GatewayStaticDataMergesIntoAFreshDocument) {
    for (bool ha : {false, true}) {
        SCOPED_TRACE(ha ? "with HA" : "without HA");
        // With HA the static cluster address names literal addresses.
        if (ha) {
            ASSERT_TRUE(MakesInlineObjects());
        }
        RefPtr<NodeSet> document = new NodeSet();
        for (const char* option : kOptions) {
            if (ha || std::string(option) != "HA") {
                document->SetOption(S(option));
            }
        }
        RefPtr<NodeParser> parser = NodeParser::FromText(
            S("static"), S(R"(<configData><include schema="Wardhollow" version="9.15.00"/></configData>)"));
        const bool loaded = document->LoadXml(parser);
        ErrorCollection* messages = document->get_LoadMessages();
        for (int i = 0; messages != nullptr && i < messages->get_Count(); ++i) {
            ADD_FAILURE() << Render(messages->get_Item(i));
        }
        ASSERT_TRUE(loaded) << Render(document->get_LastError());
        RefPtr<ErrorCollection> errors = document->GetErrors();
        for (int i = 0; errors != nullptr && i < errors->get_Count(); ++i) {
            ADD_FAILURE() << Render(errors->get_Item(i));
        }
        for (const char* path : {"ftp-inbound.ALG_FTP", "ftp-outbound.ALG_FTP", "ftp-passthrough.ALG_FTP",
                                 "ftp-internal.ALG_FTP", "H323.ALG_H323", "http-outbound.ALG_HTTP",
                                 "main.RoutingTable", "main.IPRuleSet"}) {
            EXPECT_NE(document->FindNode(path), nullptr) << path;
        }
        for (const char* name : {"any", "core"}) {
            RefPtr<Node> node = document->FindNode((std::string(name) + ".DefaultInterface").c_str());
            ASSERT_NE(node, nullptr) << name;
            EXPECT_TRUE(node->IsReadOnly()) << name;
        }
        for (const char* service : {"ftp-inbound", "ftp-internal", "http-outbound", "h323", "h323-gatekeeper"}) {
            RefPtr<Node> node = document->FindNode((std::string(service) + ".ServiceTCPUDP").c_str());
            ASSERT_NE(node, nullptr) << service;
            RefPtr<Object> alg = node->GetNodeProperty(S("ALG"))->GetValue();
            EXPECT_NE(Node::Cast(alg.Get()), nullptr) << service << ": the ALG reference resolves";
        }
        EXPECT_EQ(document->FindNode("localhost.IP4HAAddress") != nullptr, ha);
        int singletons = 0;
        RefPtr<ArrayList> top = document->get_Root()->GetCurrentChildren();
        for (int i = 0; i < top->get_Count(); ++i) {
            NodeClass* c = static_cast<Node*>(top->get_Item(i))->get_NodeClass();
            singletons += c->get_Kind() == kClassSingular && c->HasFlag(kClassHasStaticInstance) ? 1 : 0;
        }
        EXPECT_EQ(singletons, 39);
    }
}

TEST_F(EmbeddedSchemaTest, CoverageNamesTheRowThatTheSchemaLacks) {
    ASSERT_NE(LoadBase(), nullptr) << LastError();
    std::vector<InventoryRow> rows = ReadInventory(
        "# header\n"
        "IP4Address\tAddress\taddress\tno\tw\t10.0.0.1 | 10.0.0.1 - 10.0.0.9\n"
        "IP4Address\tColour\ttext\tno\tw\tred\n"
        "IP4Route\tName\tname\tno\tw\tr1\n"
        "ServiceTCPUDP\tDestinationPorts\tportlist\tno\tw\t80,70000\n"
        "IP4HAAddress\tAddress.2\thost\tno\tw\t127.0.0.1\n"
        "PSK\tName\tname\tno\tw\n");
    std::vector<std::string> problems = CoverageProblems(rows);
    ASSERT_EQ(problems.size(), 5u) << testing::PrintToString(problems);
    EXPECT_NE(problems[0].find("line 3 (IP4Address Colour): class IP4Address has no property Colour"), std::string::npos)
        << problems[0];
    EXPECT_NE(problems[1].find("line 4 (IP4Route Name): no class IP4Route"), std::string::npos) << problems[1];
    EXPECT_NE(problems[2].find("sample \"80,70000\" fails the check"), std::string::npos) << problems[2];
    EXPECT_NE(problems[3].find("instance 2"), std::string::npos) << problems[3];
    EXPECT_NE(problems[4].find("line 7"), std::string::npos) << problems[4];
}

TEST_F(EmbeddedSchemaTest, SecretRowsArePasswordsOrBase64) {
    ASSERT_NE(LoadGateway(), nullptr) << LastError();
    int secrets = 0;
    for (const InventoryRow& row : ReadInventory(fltest::ReadFile(InventoryPath()))) {
        if (row.secret != "yes") {
            EXPECT_EQ(row.secret, "no") << row.Label();
            continue;
        }
        ++secrets;
        NodeClass* c = ElementClass(row.element);
        ASSERT_NE(c, nullptr) << row.Label();
        NodeClassProperty* p = c->GetPropertyDefinition(S(SplitInstance(row.attribute).first.c_str()));
        ASSERT_NE(p, nullptr) << row.Label();
        auto* text = dynamic_cast<NodeClassPropertyString*>(p);
        const bool base64 = dynamic_cast<NodeClassPropertyBase64Binary*>(p) != nullptr;
        EXPECT_TRUE(base64 || (text != nullptr && text->get_Password())) << row.Label();
        EXPECT_EQ(p->GetDefault(), nullptr) << row.Label() << ": a secret has no default";
    }
    EXPECT_GE(secrets, 10);
}

}  // namespace

// One element per ALG converter, with every attribute it can write, loads into the gateway
// schema without a message.
TEST_F(FragmentDocumentTest, EveryAlgConverterWritesAnElementTheSchemaLoads) {
    ASSERT_TRUE(MakesInlineObjects());
    const char* scan = "VERIFY_CONTENT_MIMETYPE yes\r\nFAIL_MODE_BEHAVIOUR allow\r\nFILE exe\r\nFILE zip\r\n"
                       "FILE_LIST_TYPE allow\r\nANTIVIRUS ENABLE\r\nANTIVIRUS_SCAN_EXCLUDE gif\r\n"
                       "ANTIVIRUS_SCAN_EXCLUDE jpg\r\nCOMP_RATIO 30\r\nCOMP_RATIO_ACTION scan\r\n"
                       "MAX_FILE_SIZE_TO_CACHE 2000\r\n";
    std::string body = "<HTTPALGBanners Name=\"my_pages\" URLForbidden=\"&lt;html&gt;No&lt;/html&gt;\" />\r\n";
    FtpAlgParams ftp;
    ASSERT_EQ(ParseFtpAlgParams((std::string(scan) + "ALLOW_SERVER_PASSIVE yes\r\nSERVER_PORT_RANGE 2000 3000\r\n"
                                                      "ALLOW_CLIENT_ACTIVE yes\r\nCLIENT_PORT_RANGE 4000 4000\r\n"
                                                      "ALLOW_UNKNOWN_COMMANDS yes\r\nALLOW_SITE_EXEC yes\r\n"
                                                      "MAX_CMD_RATE 30\r\nMAX_LINE_LENGTH 4000000000\r\n"
                                                      "RESUME_TRANSFER allow")
                                    .c_str(),
                                &ftp),
              1);
    body += GetFtpAlgXml(&ftp, "ftp_alg", "a comment", 8800000, 0).Str();
    HttpAlgParams http;
    ASSERT_EQ(ParseHttpAlgParams((std::string(scan) + "REMOVE_ACTIVEX\r\nREMOVE_APPLETS\r\nREMOVE_SCRIPTS\r\n"
                                                       "REMOVE_COOKIES\r\nUTF8VERIFYURL\r\nMAX_DOWNLOAD_SIZE 4096\r\n"
                                                       "WEBPAGES \"my pages\"\r\n"
                                                       "CATEGORIES BLOCKED { ADULT_CONTENT 4 31 } ALLOW_OVERRIDE\r\n"
                                                       "URL www.example.com white\r\nURL *.example.net/* black")
                                     .c_str(),
                                 &http),
              1);
    body += GetHttpAlgXml(&http, "http_alg", "", 8800000, 0).Str();
    HttpAlgParams audit;
    ASSERT_EQ(ParseHttpAlgParams("CATEGORIES AUDIT_MODE ALLOWED { 0 NEWS }", &audit), 1);
    body += GetHttpAlgXml(&audit, "http_audit", "", 8800000, 0).Str();
    H323AlgParams h323;
    ParseH323AlgParams("ALLOW_TCP_DATA_CHANNELS yes\r\nMAX_TCP_DATA_CHANNELS 20\r\nMAX_GKREG_LIFETIME 3000000000\r\n"
                       "TRANSLATE_LOGICAL_CHANNEL_ADDRESSES yes\r\nNETWORK_ADDRESSES_TO_TRANSLATE lan_net EXT 203.0.113.5\r\n"
                       "NETWORK_ADDRESSES_TO_TRANSLATE dmz_net",
                       &h323);
    body += GetH323AlgXml(&h323, "h323_alg", "", 0).Str();
    SmtpAlgParams smtp;
    ASSERT_EQ(ParseSmtpAlgParams((std::string(scan) + "VERIFY_SENDER_EMAIL yes\r\nMAX_EMAIL_PER_MIN 60\r\n"
                                                       "MAX_EMAIL_SIZE 4194303\r\nSNDR_EMAIL *@spam.example black\r\n"
                                                       "RCPT_EMAIL boss@example.com white\r\nDNSBL enable\r\n"
                                                       "DNSBL_THRES_SPAM 10\r\nDNSBL_THRES_DROP 20\r\n"
                                                       "DNSBL_TAG \"*** SPAM ***\"\r\nDNSBL_DROP_MAIL spam@example.com\r\n"
                                                       "DNSBL_APPEND_TXT yes\r\nDNSBL_CACHE 200 3600\r\n"
                                                       "DNSBL_NAME zen.example.org 0\r\nDNSBL_NAME bl.example.net 3")
                                     .c_str(),
                                 &smtp),
              1);
    body += GetSmtpAlgXml(&smtp, "smtp_alg", "", 8810000, 0).Str();
    TftpAlgParams tftp;
    ParseTftpAlgParams("ALLOW_READ yes\r\nALLOW_WRITE no\r\nREMOVE_OPTIONS\r\nBLOCK_DIRECTORY_TRAVERSAL\r\n"
                       "MAX_BLOCKSIZE 512\r\nMAX_FILETRANSFERSIZE 1000",
                       &tftp);
    body += GetTftpAlgXml(&tftp, "tftp_alg", "", 0).Str();
    SipAlgParams sip;
    ASSERT_EQ(ParseSipAlgParams("MAX_SESSION_PER_ID 10\r\nMAX_REGISTRATION_TIME 86900", &sip), 1);
    body += GetSipAlgXml(&sip, "sip_alg", "", 0).Str();
    Pop3AlgParams pop3;
    ASSERT_EQ(ParsePop3AlgParams((std::string(scan) + "ALLOW_UNKNOWN_COMMANDS yes\r\nBLOCK_USERPASS yes\r\nHIDE_USER yes")
                                     .c_str(),
                                 &pop3),
              1);
    body += GetPop3AlgXml(&pop3, "pop3_alg", "", 1).Str();
    const std::string document = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<configData>\r\n"
                                 "<include schema=\"Wardroot\" version=\"1.06.00\"/>\r\n" +
                                 body + "</configData>\r\n";
    EXPECT_EQ(LoadProblems("algs", document), std::vector<std::string>{}) << document;
}

// The router IDs the OSPF writer puts into RouterID all load into the gateway schema, and every
// text the schema refuses (the 8.x check takes "12" and "5x") is left out by the writer (with an
// ERROR). The schema's address rule is wider than the writer's: leading zeros, blanks and a
// network load, but python3's ipaddress refuses them and a router ID is one address, so the
// writer leaves them out too.
TEST_F(FragmentDocumentTest, OspfRouterIdsTheWriterWritesAreTheOnesTheSchemaLoads) {
    ASSERT_TRUE(MakesInlineObjects());
    const std::string head = R"x(<configData><include schema="Wardhollow" version="9.15.00"/>
<IP4Address Name="lannet" Address="10.0.0.0/24"/>
<EthernetDevice Name="lan" EthernetDriver="E1000EthernetPCIDriver" PCIBus="0" PCISlot="17" PCIPort="0"/>
<Ethernet Name="lan" EthernetDevice="lan" IP="10.0.0.1" Network="lannet" AutoSwitchRoute="False" AutoInterfaceNetworkRoute="False" AutoDefaultGatewayRoute="False"/>
)x";
    const struct {
        const char* text;
        bool loads;  // the schema takes it
    } cases[] = {{"10.1.1.1", true},   {"0.0.0.0", true},     {"255.255.255.255", true}, {"12", false},
                 {"5x", false},        {"abc", false},        {"1.2.3.256", false},      {"1.2.3", false},
                 {"4294967296", false}, {"1.2.3.4.5", false}, {"-1", false},            {"010.1.1.1", true},
                 {"1.2.3.04", true},   {" 10.1.1.1", true},   {"10.1.1.1 ", true},       {"10.0.0.0/8", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CString attribute;
        AppendXmlAttr(attribute, "RouterID", CString(c.text));
        const std::string body = "<OSPFProcess Name=\"p1\" " + std::string(attribute.Str()) +
                                 ">\r\n<OSPFArea Name=\"bb\" AreaID=\"0.0.0.0\">\r\n"
                                 "<OSPFInterface Interface=\"lan\"/>\r\n</OSPFArea>\r\n</OSPFProcess>\r\n";
        const std::vector<std::string> problems = LoadProblems("ospf", head + body + "</configData>");
        EXPECT_EQ(c.loads, problems.empty()) << (problems.empty() ? "" : problems.front());
        if (IsXmlRouterId(CString(c.text))) {
            EXPECT_TRUE(problems.empty());
        }
        if (!c.loads) {
            EXPECT_FALSE(IsXmlRouterId(CString(c.text)));
        }
    }
}
