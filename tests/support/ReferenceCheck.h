// The proof that a conversion loses no reference without a word: every reference an 8.x entry
// makes (its interfaces, networks, service, schedule, log receiver, user database, server
// lists, a group's members, a tunnel's networks, proposal lists and key, a PPPoE tunnel's
// PHYSIFACE), read from the parser's own records, is either bound in the XML or named by a
// message.
//
// Why from the parser's records and the XML text, not from the model's reference holders: a
// holder that was never filled (the fault this check exists for: a text dropped while binding)
// leaves nothing behind in the model to walk, and a check that asked the model whether it bound
// would reuse the binding code it is meant to test. The parser says what the 8.x line named;
// the XML says what the gateway gets. The two meet through the entry's name, and a route
// (which has none) through its place in its table and its line; unnamed rules are not checked here (the
// record-count check sees those go missing).
//
// A reference counts as bound when the XML has an element of the entry's kind with the entry's
// name that is not disabled (or was already disabled in 8.x, REM) and the field's attribute is
// not empty; a server list or a user database must name each of its 8.x names in the attribute,
// and a log receiver must leave logging on. Otherwise a conversion message (ERROR, WARNING, INFO
// or IGNORED) must name both the entry and the text. Link `fl_recordcounts`.
#pragma once

#include <string>
#include <vector>

class CFWCfg;

namespace fltest {

// One reference of an 8.x entry as the parser gave it, and where the XML holds it.
struct ParsedReference {
    std::string section;    // "RULES", "ACCESS", ...
    std::string entry;      // the entry's name
    std::string field;      // "source interface", "service", ...
    std::string text;       // the 8.x text, trimmed (one name of a server list)
    std::string element;    // the XML element of the entry ("IPRule")
    std::string attribute;  // its attribute for the field
    enum class Bound { NonEmpty, NamesText, LogOn } bound = Bound::NonEmpty;
    bool disabledIn8x = false;
    // How the XML element is found: its Name; for a route, "<table>#<n>", the n-th Route
    // (from 1) of that RoutingTable (messages name a route "route ... (line <l>)", and its
    // entry is "(line <l>)").
    std::string key;
    // The name the attribute must hold when it is not the text itself (a tunnel reference
    // "vpn:NAME" is held as NAME).
    std::string held;
};

// Every non-empty, non-"none" reference of the named entries of the text, parsed with the
// document's switches, into `references`; false when the text does not parse (`report` gets
// the parser's output).
bool ParsedReferences(const std::string& text, CFWCfg& document, std::vector<ParsedReference>& references,
                      std::string* report = nullptr);

// One readable line per reference that the XML does not bind and no message names (with the
// entry and the text); empty when every reference is accounted for. `messages` holds the
// conversion messages of the XML's write, one a line ("ERROR: ...").
std::vector<std::string> UnaccountedReferences(const std::vector<ParsedReference>& references,
                                               const std::string& xml, const std::string& messages);

}  // namespace fltest
