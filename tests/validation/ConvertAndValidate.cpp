/*
 * Turns one configuration text into XML by way of a CFWCfg document, and hands back the XML alone
 * or with the validation's findings. Both entry points share one routine that loads, adds
 * fragments if asked, and writes, stopping at the first step that fails. The fragments are cut
 * from a data file by a small tag scanner that tracks nesting depth instead of building a tree.
 * They are then filtered against the document, so the filtering has to follow the load. The last
 * helper works on text alone and picks out the XML lines a report refers to.
 */
#include "tests/validation/ConvertAndValidate.h"

#include <regex>
#include <set>
#include <sstream>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgAutoObjectsSect.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "tests/support/RecordCounts.h"
#include "tests/support/TestSupport.h"
#include "validation/NodeEngineHost.h"

namespace fltest {

namespace {

constexpr uint32_t kConfigVersion = 4;  // the entry's version plus one
constexpr const char* kLastModified = "2024-05-06 07:08";

// An algorithm list's element of the pages, with the element and its name.
const std::regex& AlgorithmList() {
    // The pattern itself contains )" after the name group, which would end a plain raw string,
    // hence the re delimiter. Group 1 is the element and group 2 the name; Name has to be the
    // first attribute, one space after the element.
    static const std::regex list(R"re(^<(IKEAlgorithms|IPSecAlgorithms) Name="([^"]*)")re");
    return list;
}

// As the pages add them: a kept entry of AUTOCREATED_XMLOBJECTS per fragment; an algorithm
// list is left out of a write that names a list of the document so (page 5).
bool AddFragment(CFWCfg& document, const std::string& text) {
    CFWCfgSect* section = document.FindSection("AUTOCREATED_XMLOBJECTS");
    // The cast gives null when the section's new item is of another type, so a missing section and
    // a wrong item both end in false.
    auto* entry = section ? dynamic_cast<CFWCfgAutoObject*>(section->CreateItem()) : nullptr;
    if (!entry) {
        return false;
    }
    entry->SetXml(CString(text.c_str()) + "\r\n");
    entry->SetGenerated(0);
    if (std::regex_search(text, AlgorithmList())) {
        entry->SetLeftOutWhereNamed(true);
    }
    return true;
}

// From the '<' at `at`, the position after the markup's closing '>' (quotes respected).
size_t MarkupEnd(const std::string& xml, size_t at) {
    if (xml.compare(at, 4, "<!--") == 0) {
        size_t end = xml.find("-->", at);
        return end == std::string::npos ? xml.size() : end + 3;
    }
    char quote = 0;
    for (size_t i = at + 1; i < xml.size(); ++i) {
        const char c = xml[i];
        if (quote) {
            // Only the character that opened the quote closes it: in <a b="it's>"> the apostrophe
            // and the first > are passed over, and the second > ends the tag.
            quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return xml.size();
}

// The load and the write; fills the first fields of the outcome. False when either failed.
bool ConvertInto(const std::string& text, const ConvertCase& gateway, ConvertOutcome& outcome) {
    // The document starts at version 3, and the write below is given 4.
    CFWCfg document(gateway.gatewayName.c_str(), "192.0.2.1", kConfigVersion - 1, kLastModified, 0,
                    gateway.capabilities, gateway.firmware, nullptr, gateway.folder.c_str(), nullptr);
    document.CreateDefaultSections();
    if (!gateway.remoteKey.empty()) {
        document.SetRemoteKey(gateway.remoteKey.c_str());
    }
    if (!gateway.idsGroupFile.empty()) {
        document.SetIdsGroupFile(gateway.idsGroupFile.c_str());
    }
    if (!gateway.userAuthHtmlRoot.empty()) {
        document.SetUserAuthHtmlRoot(gateway.userAuthHtmlRoot.c_str());
    }
    outcome.loaded = document.Load(text.c_str(), text.size()) == 1;
    // Taken before the result is tested, so that a failed load still hands its messages to the
    // caller.
    outcome.parserOutput = document.GetParserOutput().Str();
    if (!outcome.loaded) {
        return false;
    }
    if (gateway.wizardFragments) {
        // The filter looks up sections and names in the document, so it gives the right answer
        // only once the text is loaded.
        for (const std::string& fragment : WizardFragments(document)) {
            if (!AddFragment(document, fragment)) {
                outcome.parserOutput += "\nno AUTOCREATED_XMLOBJECTS section for the wizard's fragments";
                return false;
            }
        }
    }
    CString xml;
    outcome.written = document.Write(xml, gateway.writeFlags, kConfigVersion, kLastModified, nullptr) == 1;
    outcome.xml = xml.Str();
    outcome.ikev2 = document.HasCapability("IKEV2") != 0;
    if (outcome.written) {
        // The write's conversion messages stand in the XML's section footers.
        outcome.lostRecords = LostRecordSections(text, document, outcome.xml);
    }
    return outcome.written;
}

}  // namespace

std::string Convert(const std::string& text, const ConvertCase& gateway, std::string* failure) {
    ConvertOutcome outcome;
    if (!ConvertInto(text, gateway, outcome)) {
        // On success `failure` is left untouched, so callers should judge by the returned text.
        if (failure) {
            *failure = outcome.parserOutput;
        }
        return {};
    }
    return outcome.xml;
}

ConvertOutcome ConvertAndValidate(const std::string& text, const ConvertCase& gateway) {
    ConvertOutcome outcome;
    if (!ConvertInto(text, gateway, outcome)) {
        // The validation has not run here: result, report and the three flags keep their defaults,
        // and loaded and written tell which step was reached.
        return outcome;
    }
    outcome.result = ValidateConvertedConfig(outcome.xml.c_str(), gateway.clusterMember, outcome.ikev2);
    // These calls take no argument saying which run they mean, so they belong directly after the
    // validation, with no other one in between.
    outcome.report = GetValidationLog();
    outcome.interfaces = HasDisabledInterfaces();
    outcome.objects = HasDisabledObjects();
    outcome.allEthernet = AllEthernetDisabled();
    return outcome;
}

std::vector<std::string> TopLevelElements(const std::string& xml) {
    std::vector<std::string> elements;
    int depth = 0;
    size_t start = 0;
    for (size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at)) {
        const size_t end = MarkupEnd(xml, at);
        const bool markup = xml.compare(at, 2, "<!") == 0 || xml.compare(at, 2, "<?") == 0;
        if (!markup) {
            const bool closing = xml.compare(at, 2, "</") == 0;
            const bool empty = end >= 2 && xml.compare(end - 2, 2, "/>") == 0;
            if (!closing && depth == 0) {
                start = at;
            }
            // For <a><b/></a><c/> the depth goes 1, 1, 0, 0: <b/> adds nothing, </a> completes the
            // first element and <c/> is complete at once. An element that is never closed does not
            // bring the depth back to 0 and is not returned.
            depth += closing ? -1 : empty ? 0 : 1;
            if (depth == 0) {
                elements.push_back(xml.substr(start, end - start));
            }
        }
        // Continuing after the markup keeps a '<' inside a comment or a quoted value from being
        // taken for a tag.
        at = end;
    }
    return elements;
}

std::vector<std::string> WizardFragments() {
    const std::string file = ReadFile(SourceDir() + "/tests/validation/data/fragments/gw-wizard.xml");
    const std::vector<std::string> document = TopLevelElements(file);
    if (document.empty()) {
        return {};
    }
    const std::string& root = document.front();
    const size_t open = MarkupEnd(root, 0);
    const size_t close = root.rfind("</");
    std::vector<std::string> body = TopLevelElements(root.substr(open, close - open));
    size_t first = 0;
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i].rfind("<Ethernet ", 0) == 0) {
            // Ends up one past the last interface: with interfaces at 0 and 1 it is 2, and the
            // elements from 2 on are returned. Anything standing before the last interface is
            // dropped too; without interfaces the whole body is returned.
            first = i + 1;
        }
    }
    return std::vector<std::string>(body.begin() + static_cast<std::ptrdiff_t>(first), body.end());
}

std::vector<std::string> WizardFragments(CFWCfg& document) {
    const bool lists = document.FindSection("IKE_PROPLISTS") && document.FindSection("IPSEC_PROPLISTS");
    std::vector<std::string> fragments;
    for (const std::string& fragment : WizardFragments()) {
        std::smatch match;
        if (std::regex_search(fragment, match, AlgorithmList())) {
            // Only algorithm lists are subject to these conditions; other fragments pass
            // unchanged.
            if (!lists || IsXmlNameTaken(&document, match[1].str().c_str(), match[2].str().c_str())) {
                continue;
            }
        }
        fragments.push_back(fragment);
    }
    return fragments;
}

std::string LinesNamedByReport(const std::string& xml, const std::string& report) {
    std::vector<std::string> lines;
    std::istringstream in(xml);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    // An ordered set, so a line found both by name and by number is printed once, and the output
    // follows the order of the XML.
    std::set<size_t> chosen;
    static const std::regex named(R"((?:In |INFO: )(\w+) ([^ :]+)(?::| was disabled))");
    static const std::regex numbered(R"([Ll]ine[:(](\d+))");
    for (std::sregex_iterator it(report.begin(), report.end(), named), end; it != end; ++it) {
        // From "INFO: Ethernet eth0 was disabled" come <Ethernet and Name="eth0"; a line is chosen
        // only when it holds both, so an element whose Name stands on a later line is not found.
        const std::string element = "<" + (*it)[1].str() + " ", name = "Name=\"" + (*it)[2].str() + "\"";
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].find(element) != std::string::npos && lines[i].find(name) != std::string::npos) {
                chosen.insert(i);
            }
        }
    }
    for (std::sregex_iterator it(report.begin(), report.end(), numbered), end; it != end; ++it) {
        const size_t number = std::stoul((*it)[1].str());
        // Report numbers count from 1 and the vector from 0, so "line:12" chooses index 11. The
        // test keeps 0 from wrapping around in the subtraction and drops numbers past the end.
        if (number >= 1 && number <= lines.size()) {
            chosen.insert(number - 1);
        }
    }
    std::string text;
    for (size_t i : chosen) {
        text += std::to_string(i + 1) + ": " + lines[i] + "\n";
    }
    return text;
}

}  // namespace fltest
