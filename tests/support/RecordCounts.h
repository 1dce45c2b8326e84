// The proof that a conversion loses no record without a word: the parser's record count of
// each section of an 8.x input against the count of the model's own 8.x text parsed again.
// A text that lost records is still a fixed point, so the counts are compared, not texts.
// Link `fl_recordcounts` (it brings the model and the real parser).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CFWCfg;

namespace fltest {

// The sections whose records went missing without a word. `input` is the 8.x text that was
// loaded into `document` (a document whose Load answered 1); `messages` holds the conversion
// messages of the document's write, each WARNING as "WARNING: <text>" (the lines the sheet
// gets, or the XML's comments as they stand). For every section of CfgRecordCounters(), the
// parser's record count of the input must equal that of the document's own 8.x text parsed
// again with the document's parser switches, or a WARNING "<SECTION>: <n> ..." must give the
// difference n. Answers one readable line per failing section, empty when none; a text that
// does not parse answers one line with the parser's report.
//
// The document is written as 8.x text for the count (its version and date stay); conversion
// messages already pending are left as they were, and those of that write are dropped.
std::vector<std::string> LostRecordSections(const std::string& input, CFWCfg& document,
                                            const std::string& messages);

// The parser's record count of every counted section of the text, in CfgRecordCounters()
// order, parsed with the document's switches; empty when the text does not parse (then
// `report` gets the parser's output).
std::vector<std::pair<std::string, uint32_t>> ParsedRecordCounts(const std::string& text, CFWCfg& document,
                                                                 std::string* report = nullptr);

}  // namespace fltest
