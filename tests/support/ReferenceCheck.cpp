/*
 * Checks that the names an 8.x text's records refer to are still bound in the converted XML, or
 * else told in a message. ParsedReferences parses the text under the parser lock, and CollectAll
 * walks the records with a Collector, which notes for each name the XML element, key and attribute
 * expected to hold it. UnaccountedReferences indexes the XML's start tags, tests the matching
 * elements with Binds and falls back on the message lines. Routes are looked up by their number
 * within the table, so the numbering on both sides must stay in step.
 */
#include "tests/support/ReferenceCheck.h"

#include <map>
#include <mutex>
#include <memory>
#include <utility>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgParser.h"
#include "cfgparser/CfgParserLock.h"

namespace fltest {

namespace {

using Bound = ParsedReference::Bound;

// A null text and one of blanks alone both give "", so callers need only one test for a missing
// name; " lan\r\n" gives "lan".
std::string Trimmed(const char* text)
{
    if (!text)
        return "";
    std::string value(text);
    const size_t begin = value.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return "";
    return value.substr(begin, value.find_last_not_of(" \t\r\n") - begin + 1);
}

// Only A to Z change, so the result does not depend on the locale and bytes above 127 stay as they
// are.
std::string Lower(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Names that stand for no object in 8.x.
bool NamesNothing(const std::string& text)
{
    // The comparison ignores case, so "None" and "(NONE)" refer to nothing, just like an empty
    // text.
    const std::string lower = Lower(text);
    return lower.empty() || lower == "none" || lower == "(none)";
}

// The names of a list ("a, b", "{ a b }").
std::vector<std::string> ListNames(const std::string& text)
{
    std::vector<std::string> names;
    std::string name;
    // The comma added at the end closes the last name, so nothing is left over after the loop.
    // Separators in a row give no empty names: "{ a, b }" gives "a" and "b".
    for (char c : text + ",") {
        if (c == ',' || c == ' ' || c == '\t' || c == '{' || c == '}') {
            if (!name.empty())
                names.push_back(name);
            name.clear();
        } else {
            name += c;
        }
    }
    return names;
}

// Collects the references of the records of one section.
class Collector {
public:
    explicit Collector(std::vector<ParsedReference>& out) : m_out(out) {}

    // Sets the entry that the following Add, AddEach, Iface and Log calls belong to, so it must
    // come before them for each record. The key, by which the XML element is looked up, starts out
    // equal to the entry and differs only for routes.
    void Entry(const char* section, const char* element, const char* name, const CfgOrigin& origin)
    {
        m_section = section;
        m_element = element;
        m_entry = Trimmed(name);
        m_key = m_entry;
        m_disabled = origin.disabled != 0;
    }

    // The route at `index` (from 0) of the table ("main" for the main one); messages name it
    // with its line.
    void Route(const std::string& table, uint32_t index, const CfgOrigin& origin)
    {
        Entry(table == "main" ? "ROUTES" : "PBR_TABLES", "Route", "", origin);
        m_entry = "(line " + std::to_string(origin.line) + ")";
        m_key = table + "#" + std::to_string(index + 1);
    }

    void Add(const char* field, const char* attribute, const char* text, Bound bound = Bound::NonEmpty)
    {
        const std::string value = Trimmed(text);
        // A record without a name can be neither looked up in the XML nor recognised in a message,
        // and a text such as "none" refers to nothing, so neither leaves a reference.
        if (m_entry.empty() || NamesNothing(value))
            return;
        m_out.push_back({m_section, m_entry, field, value, m_element, attribute, bound, m_disabled, m_key, {}});
    }

    // Each name of a list on its own: a list that kept some of its names is still a loss.
    void AddEach(const char* field, const char* attribute, const char* text)
    {
        // Each name becomes a reference of its own, so when one of two servers is kept, the other
        // is still reported.
        for (const std::string& name : ListNames(Trimmed(text)))
            Add(field, attribute, name.c_str(), Bound::NamesText);
    }

    // An interface text: one plain name must be held as itself, a tunnel reference "vpn:NAME"
    // as NAME; a list, a kind filter or a wildcard becomes a group of another name.
    void Iface(const char* field, const char* attribute, const char* text)
    {
        const std::string value = Trimmed(text);
        const size_t colon = value.find(':');
        const std::string name = colon == std::string::npos ? value : value.substr(colon + 1);
        const bool kind = colon == std::string::npos || value.find_first_of(":", colon + 1) == std::string::npos;
        // The whole value is checked for separators as well as the name: in "lan, vpn:x" the part
        // after the colon is just "x", and the comma before it would go unseen. "lan" and "vpn:x"
        // are plain; "lan*", "-lan" and "a:b:c" are not, and only need a non-empty attribute.
        const bool plain = kind && !name.empty() && name.find_first_of(",*?! \t") == std::string::npos &&
                           value.find_first_of(", \t") == std::string::npos && value[0] != '-';
        Add(field, attribute, text, plain ? Bound::NamesText : Bound::NonEmpty);
        if (plain && colon != std::string::npos && !m_out.empty())
            m_out.back().held = name;
    }

    // The receiver's name itself is not looked for in the XML: a record that names one needs
    // LogEnabled to be "True".
    void Log(const CfgLogOptionsRec& log) { Add("log receiver", "LogEnabled", log.receiver, Bound::LogOn); }

private:
    std::vector<ParsedReference>& m_out;
    std::string m_section;
    std::string m_element;
    std::string m_entry;
    std::string m_key;
    bool m_disabled = false;
};

// The traffic filter of a rule record, and what the rule's kind writes beside it.
void RuleReferences(Collector& c, const CfgRuleRec& rule, bool network2, bool logs)
{
    // The IGMP rules pass `network2` as false and so ask for no destination network; the routing,
    // pipe, IDP and threshold rules pass `logs` as false and so ask for no LogEnabled.
    c.Iface("source interface", "SourceInterface", rule.srcIface);
    c.Add("source network", "SourceNetwork", rule.srcNet);
    c.Iface("destination interface", "DestinationInterface", rule.dstIface);
    if (network2)
        c.Add("destination network", "DestinationNetwork", rule.dstNet);
    c.Add("service", "Service", rule.service);
    c.Add("schedule", "Schedule", rule.scheduleName);
    if (logs)
        c.Log(rule.logOptions);
}

// Each record of an accessor pair, zeroed before its get (the record off the stack: some are
// large).
template <class Rec, class Get, class Each>
void EachRecord(uint32_t count, Get get, Each each)
{
    // One record serves the whole loop, so `each` must not keep a pointer to it. Whatever a get
    // allocates into it must be freed inside `each`, before the next round clears the pointer. A
    // record whose get answers 0 is skipped.
    auto record = std::make_unique<Rec>();
    for (uint32_t i = 0; i < count; ++i) {
        CfgOrigin origin{};
        *record = Rec{};
        if (get(&origin, record.get(), i))
            each(origin, *record);
    }
}

void CollectAll(std::vector<ParsedReference>& out)
{
    Collector c(out);
    // IP rules of the main table and of every rule table.
    std::vector<std::pair<std::string, const char*>> tables = {{"", "RULES"}};
    for (uint32_t i = 0; i < Cfg_GetRuleTableCount(); ++i) {
        CfgOrigin origin{};
        CfgRuleTableRec table{};
        if (Cfg_GetRuleTable(&origin, &table, i))
            tables.emplace_back(table.name, "RULE_TABLES");
    }
    for (const auto& [table, section] : tables) {
        // Named again: clang 14 lets no lambda capture a structured binding.
        const char* tableName = table.c_str();
        const char* sectionName = section;
        EachRecord<CfgRuleRec>(
            Cfg_GetRuleCount(tableName),
            [&](CfgOrigin* origin, CfgRuleRec* rule, uint32_t i) {
                return Cfg_GetRule(origin, rule, tableName, i);
            },
            [&](const CfgOrigin& origin, const CfgRuleRec& rule) {
                // Rules of named tables are looked up as IPRule by the rule's name alone; the
                // section tells them apart only in the report.
                c.Entry(sectionName, "IPRule", rule.name, origin);
                RuleReferences(c, rule, true, true);
            });
    }
    struct RuleKind {
        const char* section;
        const char* element;
        uint32_t (*count)();
        int32_t (*get)(CfgOrigin*, CfgRuleRec*, uint32_t);
    };
    // These four kinds share one record type and one accessor shape, so a table of function
    // pointers drives them. IP rules also need a table name and IGMP rules have fields of their
    // own, so both are walked separately.
    for (const RuleKind& kind : {RuleKind{"PBRRULES", "RoutingRule", Cfg_GetPbrRuleCount, Cfg_GetPbrRule},
                                 RuleKind{"PIPERULES", "PipeRule", Cfg_GetPipeRuleCount, Cfg_GetPipeRule},
                                 RuleKind{"IDRULES", "IDPRule", Cfg_GetIdRuleCount, Cfg_GetIdRule},
                                 RuleKind{"THRESHRULES", "ThresholdRule", Cfg_GetThreshRuleCount,
                                          Cfg_GetThreshRule}}) {
        EachRecord<CfgRuleRec>(kind.count(), kind.get, [&](const CfgOrigin& origin, const CfgRuleRec& rule) {
            c.Entry(kind.section, kind.element, rule.name, origin);
            RuleReferences(c, rule, true, false);
        });
    }
    EachRecord<CfgRuleRec>(Cfg_GetIgmpRuleCount(), Cfg_GetIgmpRule,
                           [&](const CfgOrigin& origin, const CfgRuleRec& rule) {
        c.Entry("IGMPRULES", "IGMPRule", rule.name, origin);
        RuleReferences(c, rule, false, true);
        c.Iface("relay interface", "RelayInterface", rule.igmp.relayIface);
        c.Add("multicast groups", "MulticastGroup", rule.igmp.groups);
        c.Add("multicast sources", "MulticastSource", rule.igmp.sources);
    });

    EachRecord<CfgAccessRec>(Cfg_GetAccessCount(), Cfg_GetAccess,
                             [&](const CfgOrigin& origin, const CfgAccessRec& access) {
        c.Entry("ACCESS", "Access", access.name, origin);
        c.Iface("interface", "Interface", access.iface);
        c.Add("network", "Network", access.network);
        c.Log(access.logOptions);
    });

    EachRecord<CfgAuthRuleRec>(Cfg_GetAuthRuleCount(), Cfg_GetAuthRule,
                               [&](const CfgOrigin& origin, const CfgAuthRuleRec& auth) {
        c.Entry("USERAUTHRULES", "UserAuthRule", auth.name, origin);
        c.Iface("interface", "Interface", auth.ifaces);
        c.Add("source", "OriginatorIP", auth.source);
        c.Add("destination", "TerminatorIP", auth.dest);
        c.AddEach("RADIUS server", "RadiusServers", auth.radiusServers);
        c.AddEach("accounting server", "AccountingServers", auth.acctServers);
        c.Add("user database", "LocalUserDB", auth.localDb, Bound::NamesText);
        c.Log(auth.logOptions);
    });

    // Interface groups: each plain member by its name; a kind filter or a wildcard is written
    // as what it matches, so only its presence is asked for.
    EachRecord<CfgIfaceGroupRec>(Cfg_GetIfaceGroupCount(), Cfg_GetIfaceGroup,
                                 [&](const CfgOrigin& origin, const CfgIfaceGroupRec& group) {
        c.Entry("IFACEGROUPS", "InterfaceGroup", group.name, origin);
        for (const std::string& member : ListNames(Trimmed(group.members))) {
            // A colon alone makes a member a pattern here, unlike in Iface: "vpn:x" as a group
            // member only asks for a non-empty Members.
            const bool pattern = member.find_first_of(":*?") != std::string::npos;
            c.Add("member", "Members", member.c_str(), pattern ? Bound::NonEmpty : Bound::NamesText);
        }
    });

    // A PPPoE tunnel (kind 7 of the interface list) names the Ethernet interface it runs over.
    EachRecord<CfgIfaceRec>(Cfg_GetIfaceCount(), Cfg_GetIface, [&](const CfgOrigin& origin, const CfgIfaceRec& iface) {
        if (iface.kind.type != 7)
            return;
        c.Entry("IFACES", "PPPoETunnel", iface.name, origin);
        c.Add("PHYSIFACE", "EthernetInterface", iface.kind.physIface, Bound::NamesText);
    });

    EachRecord<CfgTunnelRec>(Cfg_GetTunnelCount(), Cfg_GetTunnel, [&](const CfgOrigin& origin, CfgTunnelRec& tunnel) {
        c.Entry("IPSEC", "IPsecTunnel", tunnel.name, origin);
        c.Add("local network", "LocalNetwork", tunnel.localNet);
        c.Add("remote network", "RemoteNetwork", tunnel.remoteNet);
        c.Add("IKE proposal list", "IKEAlgorithms", tunnel.ikeProposalList, Bound::NamesText);
        c.Add("IPsec proposal list", "IPsecAlgorithms", tunnel.ipsecProposalList, Bound::NamesText);
        // The entry name is taken as the name of a pre-shared key only for kind 0; other kinds add
        // no reference for it.
        if (tunnel.auth.kind == 0)
            c.Add("pre-shared key", "PSK", tunnel.auth.entryName, Bound::NamesText);
        // The get hands out allocated data with the tunnel. It is freed here, after the last use
        // of the record and before EachRecord clears it.
        Cfg_FreeTunnel(&tunnel.auth);
    });

    // Routes of the main table and of each policy-based routing table, by their place.
    std::vector<std::string> routeTables = {""};
    EachRecord<CfgRouteTableRec>(Cfg_GetRouteTableCount(), Cfg_GetRouteTable,
                                 [&](const CfgOrigin&, const CfgRouteTableRec& table) {
        // The parser lists the main table too, without a name.
        if (*table.name)
            routeTables.push_back(table.name);
    });
    for (const std::string& table : routeTables) {
        // EachRecord passes no index, so the routes are counted here. The count must rise for each
        // route delivered, even one with nothing to check, or the keys of the later routes would
        // point at the wrong elements.
        uint32_t index = 0;
        EachRecord<CfgRouteRec>(
            Cfg_GetRouteCount(table.c_str()),
            [&](CfgOrigin* origin, CfgRouteRec* route, uint32_t i) {
                return Cfg_GetRoute(origin, route, table.c_str(), i);
            },
            [&](const CfgOrigin& origin, const CfgRouteRec& route) {
                c.Route(table.empty() ? "main" : table, index++, origin);
                c.Iface("interface", "Interface", route.iface);
                c.Add("network", "Network", route.network);
                c.Add("gateway", "Gateway", route.gateway);
            });
    }

    EachRecord<CfgDynRoutingPolicyRec>(Cfg_GetDynRoutingPolicyCount(), Cfg_GetDynRoutingPolicy,
                                       [&](const CfgOrigin& origin, const CfgDynRoutingPolicyRec& policy) {
        c.Entry("DYNROUTINGPOLICY", "DynamicRoutingRule", policy.name, origin);
        c.Iface("destination interface", "DestinationInterface", policy.destIface);
        c.Add("destination network", "DestinationNetworkIn", policy.destNet);
        c.Add("destination network exactly", "DestinationNetworkExactly", policy.destNetExactly);
        c.Log(policy.log);
    });
}

// ---- the XML side: the start tags with their attributes, unescaped ----

struct XmlElement {
    std::map<std::string, std::string> attributes;
};

std::string Unescaped(const std::string& text)
{
    static const std::pair<const char*, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&num;", '#'}};
    std::string out;
    // The text is decoded in one pass and the output is not read again, so "&amp;lt;" gives "&lt;"
    // and not "<".
    for (size_t at = 0; at < text.size();) {
        if (text[at] == '&') {
            bool named = false;
            for (const auto& [entity, c] : kEntities) {
                if (text.compare(at, std::char_traits<char>::length(entity), entity) == 0) {
                    out += c;
                    at += std::char_traits<char>::length(entity);
                    named = true;
                    break;
                }
            }
            const size_t end = text.find(';', at);
            // Numeric references in both bases: "&#65;" and "&#x41;" each give "A". The digits
            // start after two characters for decimal and after three for hexadecimal.
            if (!named && at + 2 < text.size() && text[at + 1] == '#' && end != std::string::npos) {
                const bool hex = text[at + 2] == 'x';
                out += static_cast<char>(std::stoul(text.substr(at + (hex ? 3 : 2), end - at - (hex ? 3 : 2)), nullptr,
                                                    hex ? 16 : 10));
                at = end + 1;
            } else if (!named) {
                // An ampersand that opens no known form is copied as it stands.
                out += text[at++];
            }
        } else {
            out += text[at++];
        }
    }
    return out;
}

// The elements by tag and name attribute.
using ElementIndex = std::map<std::pair<std::string, std::string>, std::vector<XmlElement>>;

ElementIndex IndexElements(const std::string& xml)
{
    ElementIndex index;
    std::string table;  // the RoutingTable being read, whose Routes are counted
    uint32_t routes = 0;
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    for (size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
        // A comment is jumped over whole, so a tag quoted inside one is not indexed as an element.
        // A comment without an end stops the scan.
        if (xml.compare(at, 4, "<!--") == 0) {
            at = xml.find("-->", at);
            if (at == std::string::npos)
                break;
            continue;
        }
        if (at + 1 >= xml.size() || xml[at + 1] == '/' || xml[at + 1] == '?' || xml[at + 1] == '!')
            continue;
        size_t p = at + 1;
        while (p < xml.size() && !isSpace(xml[p]) && xml[p] != '>' && xml[p] != '/')
            ++p;
        const std::string tag = xml.substr(at + 1, p - at - 1);
        XmlElement element;
        while (p < xml.size() && xml[p] != '>') {
            // The slash is skipped like a blank, so a self-closing tag reads the same as an
            // opening one.
            if (isSpace(xml[p]) || xml[p] == '/') {
                ++p;
                continue;
            }
            const size_t equals = xml.find('=', p);
            if (equals == std::string::npos || equals + 1 >= xml.size())
                break;
            const char quote = xml[equals + 1];
            const size_t close = xml.find(quote, equals + 2);
            if (close == std::string::npos)
                break;
            // Reading goes on after the closing quote, so a '>' or '/' inside a value does not end
            // the tag. A repeated attribute keeps its last value.
            element.attributes[xml.substr(p, equals - p)] = Unescaped(xml.substr(equals + 2, close - equals - 2));
            p = close + 1;
        }
        auto name = element.attributes.find("Name");
        // `table` and `routes` carry over from tag to tag: a RoutingTable start sets them, and the
        // Routes after it belong to it until the next one. The first Route under "main" is stored
        // as "main#1", the key that Collector::Route builds.
        if (tag == "RoutingTable") {
            table = name != element.attributes.end() ? name->second : std::string();
            routes = 0;
        }
        if (tag == "Route")
            index[{tag, table + "#" + std::to_string(++routes)}].push_back(std::move(element));
        else if (name != element.attributes.end())
            index[{tag, name->second}].push_back(std::move(element));
        // The search resumes at the end of the tag, so a '<' inside an attribute value is not
        // taken for a new tag.
        at = p;
    }
    return index;
}

// The name as the XML carries it: bytes that are not UTF-8 are taken as Latin-1.
std::string AsXmlText(const std::string& text)
{
    bool utf8 = true;
    for (size_t at = 0; at < text.size() && utf8;) {
        const auto c = static_cast<unsigned char>(text[at]);
        // The lead byte gives the length of the sequence, and 0 marks a byte that cannot lead one.
        // A length of 0 also clears `utf8`, which ends the loop although `at` does not move. One
        // bad sequence makes the whole text count as Latin-1.
        const size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        utf8 = length != 0 && at + length <= text.size();
        for (size_t k = 1; utf8 && k < length; ++k)
            utf8 = (static_cast<unsigned char>(text[at + k]) & 0xC0) == 0x80;
        at += length;
    }
    if (utf8)
        return text;
    std::string out;
    for (char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        if (c < 0x80) {
            out += byte;
        } else {
            // A Latin-1 byte becomes two UTF-8 bytes, its top two bits in the first and its low
            // six in the second: 0xE9 gives 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A message line of a kind that tells the user, naming the entry and, unless `text` is null,
// the text.
bool Named(const std::string& entry, const std::string* text, const std::string& messages)
{
    size_t begin = 0;
    while (begin < messages.size()) {
        size_t end = messages.find('\n', begin);
        if (end == std::string::npos)
            end = messages.size();
        const std::string line = messages.substr(begin, end - begin);
        begin = end + 1;
        // Only a line that begins with one of the four kinds counts, so a name that turns up in
        // other output does not excuse a loss.
        bool told = false;
        for (const char* kind : {"ERROR: ", "WARNING: ", "INFO: ", "IGNORED: "})
            told = told || line.rfind(kind, 0) == 0;
        // The entry is tried both as parsed and in its UTF-8 spelling, since a message may carry
        // either.
        const bool namesEntry =
            line.find(entry) != std::string::npos || line.find(AsXmlText(entry)) != std::string::npos;
        if (told && namesEntry && (!text || line.find(*text) != std::string::npos))
            return true;
    }
    return false;
}

// An entry the XML writes disabled, though 8.x had it on, keeps its references only when a
// message says so (the entry is named); one whose attribute is empty needs its text named too.
bool Binds(const ParsedReference& reference, const XmlElement& element, const std::string& messages)
{
    // A missing attribute reads as empty, which fails all three kinds of bound.
    auto attribute = [&](const char* name) {
        auto it = element.attributes.find(name);
        return it == element.attributes.end() ? std::string() : it->second;
    };
    // This comes before the attribute is looked at: an element that was on in 8.x and is now
    // disabled binds nothing, however complete its attributes are, unless a message names the
    // entry.
    if (attribute("disabled") == "1" && !reference.disabledIn8x && !Named(reference.entry, nullptr, messages))
        return false;
    const std::string value = attribute(reference.attribute.c_str());
    switch (reference.bound) {
    case Bound::NonEmpty:
        return !value.empty();
    case Bound::LogOn:
        return value == "True";
    case Bound::NamesText:
        for (const std::string& name : ListNames(value)) {
            // `held`, where set, replaces the text, as "vpn:x" stands in the XML as "x". The value
            // is split at blanks and commas, so a text that holds one cannot match here; Iface
            // asks only for a non-empty value in that case.
            if (Lower(name) == Lower(reference.held.empty() ? reference.text : reference.held))
                return true;
        }
        return false;
    }
    return false;
}

}  // namespace

bool ParsedReferences(const std::string& text, CFWCfg& document, std::vector<ParsedReference>& references,
                      std::string* report)
{
    references.clear();
    // The lock is held until the return, so the switches, the parse, the walk over the records and
    // the cleanup form one unit for all who take the same lock. A caller must not hold it already.
    const std::unique_lock<std::mutex> parserLock(Cfg_ParserLock());
    document.SetParserSwitches(parserLock);
    const int32_t parsed = Cfg_ParseBuffer(text.c_str(), text.size());
    // The output is taken before the result is tested, so the report of a failed parse reaches the
    // caller too.
    const char* output = Cfg_TakeOutput();
    if (report)
        *report = output ? output : "";
    if (!parsed)
        return false;
    // The references keep their own copies of the record texts, so they stay valid after the
    // cleanup; the walk itself must be finished before it.
    CollectAll(references);
    Cfg_Cleanup();
    return true;
}

std::vector<std::string> UnaccountedReferences(const std::vector<ParsedReference>& references,
                                               const std::string& xml, const std::string& messages)
{
    const ElementIndex index = IndexElements(xml);
    std::vector<std::string> lost;
    for (const ParsedReference& reference : references) {
        bool bound = false;
        // The key is converted because the index holds names as the XML spells them; a Latin-1
        // name would otherwise never be found.
        auto it = index.find({reference.element, AsXmlText(reference.key)});
        if (it != index.end()) {
            // One binding element among those with the same tag and key is enough.
            for (const XmlElement& element : it->second)
                bound = bound || Binds(reference, element, messages);
        }
        // Without a binding element, a single message line must name both the entry and the lost
        // text; the entry alone is not enough here, unlike for a disabled element in Binds.
        if (bound || Named(reference.entry, &reference.text, messages))
            continue;
        const std::string place = reference.element == "Route"
                                      ? "<Route> " + reference.key
                                      : "<" + reference.element + " Name=\"" + reference.key + "\">";
        lost.push_back(reference.section + " " + reference.entry + ": " + reference.field + " \"" + reference.text +
                       "\" is not bound in the XML (" + place + " " +
                       reference.attribute + ") and no message names the entry and the text");
    }
    return lost;
}

}  // namespace fltest
