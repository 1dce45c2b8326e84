/*
 * Compares how many records the parser counts in each section of an input with the counts after
 * the model has written that input out again. LostRecordSections parses the input, writes the
 * loaded document as 8.x text with the pending messages set aside, parses that text and compares
 * the two lists by index. A section with fewer records passes when a WARNING names the exact loss.
 * ParsedRecordCounts takes the parser lock itself, so a caller must not already hold it.
 */
#include "tests/support/RecordCounts.h"

#include <utility>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/core/CfgRecordCounts.h"
#include "cfgparser/CfgParser.h"
#include "cfgparser/CfgParserLock.h"

namespace fltest {

namespace {

// The pending conversion messages, put back as they were when the scope ends (a write made
// inside files messages of its own that are not the caller's).
class PendingMessagesKept {
public:
    PendingMessagesKept()
    {
        for (int k = 0; k < CFGMSG_KIND_COUNT; ++k)
            m_kept[k].Copy(GetCfgMessages(static_cast<CfgMessageKind>(k)));
    }
    ~PendingMessagesKept()
    {
        // The sink is taken away for the flush, so that the messages of the inner write do not
        // reach it; the kept ones are filed again once it is back.
        ICfgMessageSink* sink = GetCfgMessageSink();
        SetCfgMessageSink(nullptr);
        FlushCfgMessages();
        SetCfgMessageSink(sink);
        for (int k = 0; k < CFGMSG_KIND_COUNT; ++k) {
            for (INT_PTR i = 0; i < m_kept[k].GetSize(); ++i)
                AddCfgMessage(static_cast<CfgMessageKind>(k), m_kept[k][i]);
        }
    }
    PendingMessagesKept(const PendingMessagesKept&) = delete;
    PendingMessagesKept& operator=(const PendingMessagesKept&) = delete;

private:
    CStringArray m_kept[CFGMSG_KIND_COUNT];
};

// A WARNING of the messages begins with "<section>: <difference> ".
bool WarningNames(const std::string& messages, const std::string& section, uint32_t difference)
{
    // The blank after the number keeps a difference of 1 from matching a warning about 12.
    return messages.find("WARNING: " + section + ": " + std::to_string(difference) + " ") != std::string::npos;
}

}  // namespace

std::vector<std::pair<std::string, uint32_t>> ParsedRecordCounts(const std::string& text, CFWCfg& document,
                                                                 std::string* report)
{
    std::vector<std::pair<std::string, uint32_t>> counts;
    const std::unique_lock<std::mutex> parserLock(Cfg_ParserLock());
    document.SetParserSwitches(parserLock);
    const int32_t parsed = Cfg_ParseBuffer(text.c_str(), text.size());
    const char* output = Cfg_TakeOutput();
    if (report)
        *report = output ? output : "";
    if (!parsed)
        return counts;
    // The counters read the live parse, so they must run before Cfg_Cleanup; a null section ends
    // the table.
    for (const CfgSectionRecordCounter* row = CfgRecordCounters(); row->section; ++row)
        counts.emplace_back(row->section, row->count());
    Cfg_Cleanup();
    return counts;
}

std::vector<std::string> LostRecordSections(const std::string& input, CFWCfg& document,
                                            const std::string& messages)
{
    std::string report;
    const auto in = ParsedRecordCounts(input, document, &report);
    if (in.empty())
        return {"the input does not parse: " + report};

    CString modelText;
    {
        PendingMessagesKept pending;
        const uint32_t version = document.GetConfigVersion();
        const CString date = document.GetLastModified();
        if (document.Write(modelText, 0, version, date, nullptr) != 1)
            return {"the document does not write its 8.x text"};
    }
    const auto out = ParsedRecordCounts(modelText.Str(), document, &report);
    if (out.empty())
        return {"the model's 8.x text does not parse: " + report};

    std::vector<std::string> lost;
    for (size_t i = 0; i < in.size() && i < out.size(); ++i) {
        const std::string& section = in[i].first;
        const uint32_t before = in[i].second;
        const uint32_t after = out[i].second;
        if (before == after)
            continue;
        // The smaller count is taken from the larger because unsigned values would wrap. With 5
        // records before and 3 after, "WARNING: RULES: 2 " excuses the loss; a gain is reported
        // whatever the messages say.
        const uint32_t difference = before > after ? before - after : after - before;
        if (before > after && WarningNames(messages, section, difference))
            continue;
        lost.push_back(section + ": " + std::to_string(before) + " records in the input, " + std::to_string(after) +
                       " in the model's 8.x text, and no WARNING \"" + section + ": " + std::to_string(difference) +
                       " ...\"");
    }
    return lost;
}

}  // namespace fltest
