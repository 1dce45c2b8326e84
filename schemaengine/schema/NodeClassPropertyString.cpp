/*
 * Implements the text property type: what a schema may demand of a text, and how a value is
 * cleaned, checked, compared and copied. ReadTypeAttributes turns the schema's attributes into one
 * text rule, length limits, a white-space mode and a password flag. ParseValue then only cleans a
 * text, while CheckSingleValue does the refusing, so a parsed value isn't yet a valid one.
 * Reserved words come from built-in tables found by set name; the property keeps just the names
 * and looks the words up on each use. Texts meant for messages pass through ValueTextForMessage,
 * which masks passwords.
 */
#include "schemaengine/schema/NodeClassPropertyString.h"

#include <string>
#include <typeinfo>

#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/NodeParser.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/StringBuilder.h"
#include "schemaengine/runtime/StringCheck.h"
#include "schemaengine/schema/ErrorCell.h"
#include "schemaengine/schema/NodeClassPropertyEnum.h"

namespace {

RefPtr<String> Lit(const char* text) { return String::FromLiteral(text); }

// Ties a set name to its words. The word list has no count: its readers run until they meet a null
// pointer, so each array must end with nullptr or they would run past its end.
struct WordSet {
    const char* name;
    const char* const* words;
};

// The reserved-word sets, as the schemas name them. "usercert" stands twice in IPSecGeneral.
constexpr const char* kRuleActions[] = {"grant", "accept", "allow",   "nat",     "sat", "deny",
                                        "drop",  "fwd",    "fwdfast", "forward", nullptr};
constexpr const char* kRuleEtc[] = {
    "secure",    "via",       "nonew",      "synrelay", "default",  "interval",      "end",
    "group",     "begin",     "port",       "log",      "xlog",     "proto",         "protocol",
    "ipproto",   "stealth",   "name",       "rem",      "disable",  "enable",        "trust",
    "trustlevel", "master",   "slave",      "shared",   "builtin",  "range",         "ifgrp",
    "ifgroup",   "ipgrp",     "ipgroup",    "ipobject", "netobject", "ifobject",     "service",
    "serviceobject", "address", "addr",     "hwaddress", "hwaddr",  "pbrtable",      nullptr};
constexpr const char* kLogHost[] = {"all", "all-syslog", "all-fwlog", nullptr};
constexpr const char* kInterfaceName[] = {"any", "all", "none", "core", nullptr};
constexpr const char* kProtocols[] = {"tcp",   "udp",         "ports",        "icmp",  "known",
                                      "std",   "standard",    "tcpudpicmp",   "unknown", "nonstd",
                                      "nonstandard", "nontcpudpicmp", "ipsec", "esp",   "ah",
                                      "ipip",  "gre",         nullptr};
constexpr const char* kIPSecGeneral[] = {"algorithm", "auth",     "proposal", "proposalchain",
                                         "proposallist", "conn",  "life",     "usercert",
                                         "hostcert",  "usercert", "idlist",   "id",
                                         nullptr};
constexpr const char* kIPSecAlgorithm[] = {"cipher",           "hash",          "hmac",
                                           "type",             "min_key_size",  "max_key_size",
                                           "default_key_size", "key_increment", "block_size",
                                           nullptr};
constexpr const char* kIPSecAuth[] = {"psk", "cert", "cert_rsasig", "cert_dsssig", "cert_rsaencr",
                                      nullptr};
constexpr const char* kIPSecLife[] = {"soft", "hard", nullptr};
constexpr const char* kIPSecProposal[] = {"isakmp", "tunnel", "transport", nullptr};
constexpr const char* kIPSecConn[] = {
    "pfs",         "pfs_identity", "sa_per_net", "sa_per_host",   "sa_per_protocol",
    "sa_per_port", "main_mode",    "aggressive_mode", "copy_df",  "dont_verify_pad",
    "keepalive",   "local_net",    "remote_net", "ikegroup",      "pfsgroup",
    "default_life", "remote_gw",   "ipsecproplist", "ikeproplist", nullptr};

// A set can be named in a schema only if it stands here; adding an array above isn't enough. The
// first entry with a matching name wins.
constexpr WordSet kWordSets[] = {
    {"RuleActions", kRuleActions},       {"RuleEtc", kRuleEtc},
    {"LogHost", kLogHost},               {"InterfaceName", kInterfaceName},
    {"Protocols", kProtocols},           {"IPSecGeneral", kIPSecGeneral},
    {"IPSecAlgorithm", kIPSecAlgorithm}, {"IPSecAuth", kIPSecAuth},
    {"IPSecLife", kIPSecLife},           {"IPSecProposal", kIPSecProposal},
    {"IPSecConn", kIPSecConn},
};

struct NamedRule {
    const char* name;
    uint32_t rule;
};

// The values that restrictChars accepts. kTextRuleReservedWords is left out because the
// reservedWords attribute sets that rule.
constexpr NamedRule kTextRules[] = {
    {"identifier", kTextRuleIdentifier},     {"URL", kTextRuleUrl},
    {"email", kTextRuleEmail},               {"emailWildcard", kTextRuleEmailWildcard},
    {"fileExtension", kTextRuleFileExtension}, {"hex", kTextRuleHex},
};

// The text with tab, line feed and carriage return as blanks; with `trim`, without the blanks
// at both ends (inner runs stay).
RefPtr<String> NormaliseWhiteSpace(const String* text, bool trim) {
    // `text` must not be null, as it is read at once.
    const char* bytes = text->get_Text();
    int begin = 0;
    int end = text->get_Length();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    // For a text of blanks only, the first loop moves `begin` up to `end`, the second then does
    // nothing, and the result has length 0.
    if (trim) {
        while (begin < end && blank(bytes[begin])) {
            ++begin;
        }
        while (end > begin && blank(bytes[end - 1])) {
            --end;
        }
    }
    // Works on a copy, so the caller's string stays as it was. Example with `trim`: tab, "a", line
    // feed, blank, "b", blank is cut to "a", line feed, blank, "b" and comes out as "a", two
    // blanks, "b".
    std::string result(bytes + begin, bytes + end);
    for (char& c : result) {
        if (blank(c)) {
            c = ' ';
        }
    }
    return String::New(result.data(), 0, static_cast<int>(result.size()));
}

// The value as a string, or none. Values are strings nearly always (every comparison of a
// string property asks twice): an object of exactly that class needs no search of the class
// tree.
const String* AsString(const Object* value) {
    // The null test must come first, since typeid on a dereferenced null pointer throws. An object
    // of a class derived from String fails this exact test and is found by the dynamic_cast below.
    if (value != nullptr && typeid(*value) == typeid(String)) {
        return static_cast<const String*>(value);
    }
    return dynamic_cast<const String*>(value);
}

RefPtr<String> TextOf(const Object* value) {
    if (value == nullptr) {
        return String::Empty;
    }
    // A string is handed back as the same object, not as a copy. The const_cast is needed because
    // the result is a counted, non-const pointer.
    if (const String* text = AsString(value)) {
        return const_cast<String*>(text);
    }
    return value->ToString();
}

}  // namespace

NodeClassPropertyString::~NodeClassPropertyString() = default;

// Returns a pointer into the static tables, which the caller must not free, or null for a null or
// unknown name. Callers treat null as a set without words.
const char* const* NodeClassPropertyString::GetReservedWordSet(const String* name) noexcept {
    if (name == nullptr) {
        return nullptr;
    }
    for (const WordSet& set : kWordSets) {
        if (String::Compare(name, set.name, true) == 0) {
            return set.words;
        }
    }
    return nullptr;
}

int32_t NodeClassPropertyString::CompareValue(const Object* a, const Object* b) const {
    const String* sa = AsString(a);
    const String* sb = AsString(b);
    if (sa != nullptr && sb != nullptr) {
        return sa->CompareTo(sb);
    }
    // Reached when at least one side is null or not a string. Both sides are then compared by
    // their text, with null standing as String::Empty, so values of mixed types still get an
    // order.
    return String::Compare(TextOf(a), TextOf(b), false);
}

bool NodeClassPropertyString::ParseValue(const String* text, NodeSet*, NodeProperty*,
                                         RefPtr<Object>* out, int32_t, RefPtr<Error>*) const {
    // The one way this method fails, and it does so without setting an error.
    if (text == nullptr) {
        return false;
    }
    // With no white-space mode and no normalising rule, `out` receives the very string passed in.
    RefPtr<String> value = const_cast<String*>(text);
    // White space goes first, so the extension and URL normalisers below see the cleaned text.
    // Replace keeps the length; only collapse trims the ends.
    if (m_whiteSpace == kWhiteSpaceReplace || m_whiteSpace == kWhiteSpaceCollapse) {
        value = NormaliseWhiteSpace(value, m_whiteSpace == kWhiteSpaceCollapse);
    }
    RefPtr<String> normalised;
    // A text that can't be normalised isn't refused here: it goes on unchanged, and
    // CheckSingleValue refuses it by calling the same normaliser.
    if (m_textRule == kTextRuleFileExtension &&
        StringCheck::NormalizeFileExtension(value, normalised)) {
        value = normalised;
    } else if (m_textRule == kTextRuleUrl && StringCheck::NormalizeUrl(value, normalised)) {
        value = normalised;
    }
    if (out != nullptr) {
        *out = value.Get();
    }
    return true;
}

// Goes through the words of each named set until one matches. Without sets no word is reserved.
bool NodeClassPropertyString::IsReservedWord(const String* text) const {
    for (int i = 0; m_reservedWordSets != nullptr && i < m_reservedWordSets->get_Count(); ++i) {
        const String* setName = m_reservedWordSets->get_Item(i);
        // The names are trimmed before the lookup; a null name leaves `trimmed` null, which gives
        // no words.
        RefPtr<String> trimmed = setName != nullptr ? setName->Trim() : nullptr;
        const char* const* words = GetReservedWordSet(trimmed);
        for (; words != nullptr && *words != nullptr; ++words) {
            if (String::Compare(text, *words, true) == 0) {
                return true;
            }
        }
    }
    return false;
}

bool NodeClassPropertyString::CheckSingleValue(const Object* value, NodeSet*, NodeProperty*,
                                               RefPtr<Error>* error) const {
    const String* text = AsString(value);
    if (text == nullptr) {
        return Fail(error, [] { return ErrorPropertyBadDataType(); });
    }
    // The length is made unsigned to match the limits. Both limits are inclusive: with minLength 3
    // and maxLength 5, lengths 3 and 5 pass while 2 and 6 fail.
    const uint32_t length = static_cast<uint32_t>(text->get_Length());
    if (length < m_minLength) {
        return Fail(error, [&] { return ErrorStringTooShort(m_minLength); });
    }
    if (length > m_maxLength) {
        return Fail(error, [&] { return ErrorStringTooLong(m_maxLength); });
    }
    RefPtr<String> normalised;
    bool accepted = true;
    // Each case sets both the verdict and the function that builds its error, so the single Fail
    // at the end serves all the rules. A new rule must set both, because a null `refuse` counts as
    // accepted.
    RefPtr<Error> (*refuse)(ErrorArg_String) = nullptr;
    switch (m_textRule) {
        case kTextRuleReservedWords:
            accepted = !IsReservedWord(text);
            refuse = &ErrorReservedWord;
            break;
        case kTextRuleIdentifier:
            accepted = StringCheck::IsIdentifier(text);
            refuse = &ErrorInvalidIdentifier;
            break;
        case kTextRuleUrl:
            // Only the verdict matters here. The normalised text is dropped, as ParseValue is the
            // place that stores it.
            accepted = StringCheck::NormalizeUrl(text, normalised);
            refuse = &ErrorInvalidURL;
            break;
        case kTextRuleEmail:
            accepted = StringCheck::IsEmail(text, false);
            refuse = &ErrorInvalidEmail;
            break;
        case kTextRuleEmailWildcard:
            accepted = StringCheck::IsEmail(text, true);
            refuse = &ErrorInvalidEmailWildcard;
            break;
        case kTextRuleFileExtension:
            accepted = StringCheck::NormalizeFileExtension(text, normalised);
            refuse = &ErrorInvalidExtension;
            break;
        case kTextRuleHex:
            accepted = StringCheck::IsHex(text);
            refuse = &ErrorInvalidHex;
            break;
        default:
            break;
    }
    if (accepted || refuse == nullptr) {
        return true;
    }
    // The refused text goes into the message, so it must pass through ValueTextForMessage; using
    // `text` directly would put a password into the error.
    return Fail(error, [&] { return refuse(ValueTextForMessage(text).Get()); });
}

// The checks run in a fixed order and stop at the first failure. Members set before that point
// keep their new values, so a false return leaves the property partly configured.
bool NodeClassPropertyString::ReadTypeAttributes(NodeParser* parser, PropertyLoadRecord* record,
                                                 RefPtr<Error>* error) {
    m_minLength = parser->GetAttributeUInt(Lit("minLength"), false, m_minLength, nullptr);
    m_maxLength = parser->GetAttributeUInt(Lit("maxLength"), false, m_maxLength, nullptr);
    RefPtr<String> reservedWords = parser->FindAttribute(Lit("reservedWords"), false, nullptr);
    RefPtr<String> restrictChars = parser->FindAttribute(Lit("restrictChars"), false, nullptr);
    m_password = parser->GetAttributeBool(Lit("password"), false, m_password, nullptr);
    RefPtr<String> whiteSpace = parser->FindAttribute(Lit("whitespace"), false, nullptr);

    // Compared only once both are read, because a schema may give just one and the other keeps its
    // current value. Equal limits are allowed and demand an exact length.
    if (m_minLength > m_maxLength) {
        return Fail(error, [] {
            return ErrorCustom(Lit("minLength cannot be greater than maxLength"));
        });
    }
    // Without a record there is no default text to look at, so the test is skipped.
    if (m_password && record != nullptr && record->defaultText != nullptr) {
        return Fail(error, [] { return ErrorCustom(Lit("Cannot specify default for passwords")); });
    }
    if (restrictChars != nullptr) {
        bool known = false;
        for (const NamedRule& rule : kTextRules) {
            if (String::Compare(restrictChars, rule.name, false) == 0) {
                m_textRule = rule.rule;
                known = true;
                break;
            }
        }
        if (!known) {
            return Fail(error, [&] {
                return ErrorCustom(String::Format(
                    "restrictChars: \"{0}\" is invalid, valid choices are \"identifier\", "
                    "\"URL\", \"email\" and \"fileExtension\"",
                    restrictChars));
            });
        }
    }
    if (reservedWords != nullptr) {
        // A property holds a single text rule, so the two attributes exclude each other. This test
        // works only because restrictChars was handled above and has already set m_textRule.
        if (m_textRule != kTextRuleNone) {
            return Fail(error, [] {
                return ErrorCustom(Lit("Can't specify both restrictChars and reservedWords"));
            });
        }
        m_textRule = kTextRuleReservedWords;
        RefPtr<StringCollection> sets = reservedWords->Split(',');
        if (sets == nullptr) {
            return Fail(error, [] { return ErrorUnknownError(); });
        }
        // Every name must be known before the list is stored: "RuleActions,LogHost" gives two
        // names that are both found, while one unknown name fails the load and is quoted in the
        // error. Later lookups skip unknown names silently, so a bad name would otherwise go
        // unnoticed.
        for (int i = 0; i < sets->get_Count(); ++i) {
            String* piece = sets->get_Item(i);
            if (GetReservedWordSet(piece) == nullptr) {
                return Fail(error, [&] {
                    return ErrorUnexpectedValue(Lit("reservedWords").Get(), piece);
                });
            }
        }
        m_reservedWordSets = sets;
    }
    // Without the attribute the current mode stays. There is no word for "no change": any text but
    // the two below is an error.
    if (whiteSpace != nullptr) {
        if (String::Compare(whiteSpace, "replace", false) == 0) {
            m_whiteSpace = kWhiteSpaceReplace;
        } else if (String::Compare(whiteSpace, "collapse", false) == 0) {
            m_whiteSpace = kWhiteSpaceCollapse;
        } else {
            return Fail(error, [&] {
                return ErrorUnexpectedValue(Lit("whitespace").Get(), whiteSpace.Get());
            });
        }
    }
    // The common tail is read only after this type's own attributes have been accepted.
    return ReadTypeTail(parser, true, error);
}

RefPtr<NodeClassProperty> NodeClassPropertyString::Clone(NodeClass* owner) const {
    RefPtr<NodeClassPropertyString> copy = new NodeClassPropertyString(owner);
    if (copy == nullptr) {
        return nullptr;
    }
    // CopyTo takes care of the common part. The fields this class adds are copied one by one
    // below, so a new field needs its own line here.
    CopyTo(copy);
    copy->m_textRule = m_textRule;
    if (m_reservedWordSets != nullptr) {
        // The clone gets a collection of its own, so adding or removing names in one property
        // doesn't change the other.
        copy->m_reservedWordSets = new StringCollection();
        for (int i = 0; copy->m_reservedWordSets != nullptr && i < m_reservedWordSets->get_Count();
             ++i) {
            copy->m_reservedWordSets->Add(m_reservedWordSets->get_Item(i));
        }
    }
    copy->m_minLength = m_minLength;
    copy->m_maxLength = m_maxLength;
    copy->m_password = m_password;
    copy->m_whiteSpace = m_whiteSpace;
    return copy;
}

bool NodeClassPropertyString::CanBeDN(RefPtr<Error>* error) const {
    // Tested before anything else, so neither a text rule nor an enum list makes up for a longer
    // limit: 256 passes, 257 fails.
    if (m_maxLength > 256) {
        return Fail(error,
                    [] { return ErrorCustom(Lit("Can't be DN: must be max 256 characters")); });
    }
    // Any rule is enough, reserved words included, and the enum entries are then not looked at.
    if (m_textRule != kTextRuleNone) {
        return true;
    }
    // Without a text rule the values must come from a closed list, so there must be enum entries
    // and no other value may be allowed.
    if (!HasEnums() || !get_EnumOnly()) {
        return Fail(error, [] {
            return ErrorCustom(Lit("Can't be DN: must have either restrictedChars or enumOnly set"));
        });
    }
    const NodeClassPropertyEnumCollection* enums = get_Enums();
    for (int i = 0; i < enums->get_Count(); ++i) {
        const NodeClassPropertyEnum* entry = enums->get_Item(i);
        // Both the value text and the name of an entry are searched, and a null one is skipped.
        // IndexOf gives a position from 0, so "a/b" yields 1 and is refused, as is a text that
        // starts with the slash.
        if ((entry->get_ValueText() != nullptr && entry->get_ValueText()->IndexOf('/') >= 0) ||
            (entry->get_Name() != nullptr && entry->get_Name()->IndexOf('/') >= 0)) {
            return Fail(error,
                        [] { return ErrorCustom(Lit("Can't be DN: enum value contains '/'")); });
        }
    }
    return true;
}

RefPtr<String> NodeClassPropertyString::GetValueTypeName() const { return Lit("System.String"); }

RefPtr<String> NodeClassPropertyString::GetTypeDisplayName() const { return Lit("String"); }

// Builds a new string from the bytes and length, unlike ParseValue, which may pass on the same
// object. A value that isn't a string gives null.
RefPtr<Object> NodeClassPropertyString::CopyValue(Object* value) const {
    const String* text = AsString(value);
    if (text == nullptr) {
        return nullptr;
    }
    return String::New(text->get_Text(), 0, text->get_Length());
}

RefPtr<String> NodeClassPropertyString::ValueTextForMessage(const Object* value) const {
    // The mask replaces the whole text whatever the value is, null included, so a message doesn't
    // show whether a password was set.
    if (m_password) {
        return Lit(kMaskedValue);
    }
    return TextOf(value);
}

// Writes the reserved words as a script expression. The sets "LogHost" and "IPSecLife" give new
// Array("all", "all-syslog", "all-fwlog", "soft", "hard"); no sets give the word null.
RefPtr<String> NodeClassPropertyString::GetReservedWordsScript() const {
    if (m_reservedWordSets == nullptr || m_reservedWordSets->get_Count() == 0) {
        return Lit("null");
    }
    RefPtr<StringBuilder> builder = new StringBuilder();
    if (builder == nullptr) {
        return nullptr;
    }
    builder->Append("new Array(");
    // Kept across all the sets, not reset for each, so that a comma also separates the last word
    // of one set from the first of the next.
    bool first = true;
    for (int i = 0; i < m_reservedWordSets->get_Count(); ++i) {
        const String* setName = m_reservedWordSets->get_Item(i);
        RefPtr<String> trimmed = setName != nullptr ? setName->Trim() : nullptr;
        for (const char* const* words = GetReservedWordSet(trimmed);
             words != nullptr && *words != nullptr; ++words) {
            // The words are written between quotes without escaping. The built-in words hold no
            // quotes or backslashes, and a word added to the tables must not either, or the script
            // text would break.
            builder->Append(first ? "\"" : ", \"");
            builder->Append(*words);
            builder->Append("\"");
            first = false;
        }
    }
    builder->Append(")");
    return builder->ToString();
}
