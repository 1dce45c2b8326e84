// How many records the parser hands out for each section of the model: the measure of what a
// load received, for the check that nothing is lost on the way through the model. Read from the parser's
// accessors, so valid between a successful parse and Cfg_Cleanup (every count is 0 otherwise).
#pragma once

#include <cstdint>

struct CfgSectionRecordCounter {
    const char* section;   // the model's section name ("RULES", "IFACES", ...)
    uint32_t (*count)();   // the records the parser holds now for that section
};

// Every counted section, in the document's writing order; ends with a row whose section is
// null. A record is counted under the one section that writes it back: the interfaces of the
// parser's single list by the interface section of their kind, the certificates of IPSEC
// CERT lines under CERTIFICATES, rule sets and their rules under RULE_TABLES (the main set's
// rules under RULES), routing tables other than main and their routes under PBR_TABLES (the
// main table's routes under ROUTES). The parser's own "core" interface and its built-in log receivers are not records.
const CfgSectionRecordCounter* CfgRecordCounters();

// The records the parser holds now for the section (case-insensitive name); 0 for a section
// the parser gives no records to (`counted` then false).
uint32_t CfgParsedRecordCount(const char* section, bool* counted = nullptr);

// The ID lists with their members (the IDLISTS part of IPSEC's count).
uint32_t CfgIdListRecordCount();
