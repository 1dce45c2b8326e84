// The conversion step of the upgrade, headless: an 8.x text parsed and loaded into a gateway's
// configuration document, the wizard's fragments added when asked, the 9.x XML written with the
// wizard's flags and validated with the arguments the conversion page passes. The validation
// engine must be started (InitNodeEngine) by the caller.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CFWCfg;

namespace fltest {

// One gateway as the conversion page sees it.
struct ConvertCase {
    std::string gatewayName = "gw";
    uint32_t firmware = 8700000;
    uint32_t capabilities = 0x13;  // VPN, HA, user authentication
    std::string folder;            // the gateway's datasource folder
    std::string idsGroupFile;      // read while writing; empty: none
    std::string userAuthHtmlRoot;  // the login pages' banner folders; empty: none
    std::string remoteKey;         // the remote-management key (hex); empty: none
    int writeFlags = 0x102;
    bool clusterMember = false;    // the entry type is "CLUSTER_MEMBER"
    bool wizardFragments = false;  // the elements pages 3 to 5 add (data/fragments/gw-wizard.xml)
};

struct ConvertOutcome {
    bool loaded = false;        // the 8.x text loaded into the document
    std::string parserOutput;   // the parser's and model's messages of the load
    bool written = false;
    std::string xml;            // the converted text
    bool ikev2 = false;         // the IKEv2 argument passed (the document's capability)
    // The sections whose records the conversion lost without a word (the record-count check:
    // the input's records per section against the model's own 8.x text, or a WARNING naming
    // the difference); empty when none.
    std::vector<std::string> lostRecords;
    bool result = false;        // ValidateConvertedConfig
    std::string report;         // GetValidationLog
    bool interfaces = false, objects = false, allEthernet = false;
};

ConvertOutcome ConvertAndValidate(const std::string& text, const ConvertCase& gateway);

// The converted text alone (no validation; the engine need not run): empty when the text
// did not load or the write failed, with the parser's messages in `failure`.
std::string Convert(const std::string& text, const ConvertCase& gateway, std::string* failure = nullptr);

// One row of the acceptance table: an 8.x file (under tests/), the gateway, and the validation's
// expected outcome: the report (a file under tests/validation/data/acceptance/, or none for an
// empty report), the three flags and the result.
struct AcceptanceRow {
    const char* label;
    const char* file;
    ConvertCase gateway;
    const char* report = nullptr;
    bool interfaces = false, objects = false, allEthernet = false, result = true;
};

// Every configuration of the corpus under every write flag that applies (the default advanced
// settings with and without), and the seeded faults.
const std::vector<AcceptanceRow>& AcceptanceTable();

// The elements the settings pages add, one text per fragment entry, as they stand in
// data/fragments/gw-wizard.xml (every top-level element after the interfaces).
std::vector<std::string> WizardFragments();
// Those the pages add to this document: page 5 adds an algorithm list only when the document
// has both sections of proposal lists and no list of that name; a write that names a list of
// the document so (a dotted "Hi.gh" is written "High") leaves the page's list out.
std::vector<std::string> WizardFragments(CFWCfg& document);

// The top-level elements of an XML text (a fragment or a document's body), each from its '<'
// to the end of its closing tag; comments, the declaration and text between them left out.
std::vector<std::string> TopLevelElements(const std::string& xml);

// The lines of the converted text that a validation report names (the objects it names by
// class and name, and the lines it gives by number), numbered; for failure messages.
std::string LinesNamedByReport(const std::string& xml, const std::string& report);

}  // namespace fltest
