// The conversion step end to end on the acceptance table (AcceptanceTable.cpp): every 8.x
// configuration parsed, loaded, written with the wizard's flags and validated as the conversion
// page validates it, with its expected report, flags and result, and no record lost without a
// word. Every converted text is also well-formed for xmllint and holds only elements and
// attributes of the inventory.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "tests/support/TestSupport.h"
#include "tests/validation/ConvertAndValidate.h"
#include "validation/NodeEngineHost.h"

namespace {

std::string Data(const std::string& path) { return fltest::ReadFile(fltest::SourceDir() + "/tests/" + path); }

std::string Describe(const fltest::AcceptanceRow& row) {
    return std::string(row.label) + " (" + row.file + ", gateway \"" + row.gateway.gatewayName + "\", write flags 0x" +
           [](int flags) {
               char text[16];
               snprintf(text, sizeof text, "%x", flags);
               return std::string(text);
           }(row.gateway.writeFlags) +
           (row.gateway.clusterMember ? ", cluster member" : "") + ")";
}

// python3: every (element, attribute) pair of the documents named on the command line that the
// inventory (first argument) lacks, as "document<TAB>element<TAB>attribute".
const char* const kPairsNotInInventory = R"(
import re, sys, xml.etree.ElementTree as ET
known = set()
for line in open(sys.argv[1], encoding='utf-8'):
    cells = line.rstrip('\n').split('\t')
    if line.startswith('#') or len(cells) < 2:
        continue
    known.add((cells[0], cells[1]))
for path in sys.argv[2:]:
    text = open(path, encoding='utf-8').read()
    text = re.sub(r'^(<\?xml[^>]*\?>)', lambda m: m.group(1) + '\n<!DOCTYPE d [ <!ENTITY num "#"> ]>', text, count=1)
    missing = set()
    for element in ET.fromstring(text.encode('utf-8')).iter():
        for attribute in element.attrib:
            if (element.tag, attribute) not in known:
                missing.add((element.tag, attribute))
    for element, attribute in sorted(missing):
        print('\t'.join([path.rsplit('/', 1)[-1], element, attribute]))
)";

class AcceptanceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(InitNodeEngine()); }
    void TearDown() override { EXPECT_EQ(ExitNodeEngine(), 0); }
};

TEST_F(AcceptanceTest, ConvertedConfigurationsGiveTheirExpectedReports) {
    // Distinct converted texts, for the peers below, with the row that first wrote each.
    std::map<std::string, std::string> outputs;
    for (const fltest::AcceptanceRow& row : fltest::AcceptanceTable()) {
        const std::string label = Describe(row);
        SCOPED_TRACE(label);
        const std::string text = Data(row.file);
        ASSERT_FALSE(text.empty());
        const fltest::ConvertOutcome outcome = fltest::ConvertAndValidate(text, row.gateway);
        ASSERT_TRUE(outcome.loaded) << outcome.parserOutput;
        ASSERT_TRUE(outcome.written) << outcome.parserOutput;
        EXPECT_EQ(outcome.lostRecords, std::vector<std::string>{}) << "records lost without a word";
        const std::string expected = row.report ? Data(std::string("validation/data/acceptance/") + row.report) : "";
        ASSERT_TRUE(!row.report || !expected.empty()) << row.report;
        const bool same = outcome.report == expected && outcome.result == row.result &&
                          outcome.interfaces == row.interfaces && outcome.objects == row.objects &&
                          outcome.allEthernet == row.allEthernet;
        EXPECT_TRUE(same) << "report:\n"
                          << outcome.report << "\nexpected:\n"
                          << expected << "\nresult " << outcome.result << ", interfaces " << outcome.interfaces
                          << ", objects " << outcome.objects << ", all Ethernet " << outcome.allEthernet
                          << "\nthe lines the report names:\n"
                          << fltest::LinesNamedByReport(outcome.xml, outcome.report);
        outputs.emplace(outcome.xml, label);
    }

    if (!fltest::HaveTool("xmllint")) {
        GTEST_SKIP() << "xmllint is not installed: the converted texts are not checked by the peers";
    }
    std::vector<std::string> texts;
    for (const auto& entry : outputs) {
        texts.push_back(entry.first);
    }
    const std::vector<std::string> problems = fltest::XmlProblems(texts);
    fltest::TempDir dir;
    std::vector<std::string> arguments = {fltest::SourceDir() + "/tests/validation/data/converted-xml-inventory.tsv"};
    std::map<std::string, std::string> labels;
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string& label = outputs[texts[i]];
        EXPECT_EQ(problems[i], "") << label;
        const std::string name = "output" + std::to_string(i) + ".xml";
        fltest::WriteFile(dir.file(name), texts[i]);
        arguments.push_back(dir.file(name));
        labels[name] = label;
    }
    const fltest::CommandResult pairs = fltest::RunPython(kPairsNotInInventory, arguments);
    ASSERT_EQ(pairs.exitCode, 0) << pairs.err;
    std::istringstream lines(pairs.out);
    for (std::string line; std::getline(lines, line);) {
        const std::string name = line.substr(0, line.find('\t'));
        ADD_FAILURE() << "not in the inventory: " << line.substr(name.size() + 1) << " (" << labels[name] << ")";
    }
}

}  // namespace
