/*
 * Keeps the pre-shared keys of the IPSEC section: Parse turns parser rows into entries, and each
 * entry writes itself as an AUTH line or a PSK element. Key text is a secret, so working copies
 * made here are wiped before their memory is let go. The encoding steers how a key is stored,
 * checked and written, and has to be set before the key. The section also settles name clashes
 * with certificates and with the remote management key.
 */
#include "cfgmodel/vpn/CFWCfgPSK.h"

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgException.h"
#include "cfgmodel/vpn/CFWCfgIPsecTunnel.h"
#include "cfgmodel/helpers/CfgFieldChecks.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgSecretWipe.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgmodel/core/CfgRowLoader.h"
#include "cfgparser/CfgAccessors.h"
#include "foundation/Ascii.h"

#include <memory>
#include <unordered_set>
#include <vector>

// Drops the blanks and checks the rest in one pass: "12 ab " gives "12ab", while "12 xz" answers
// false with nothing in `digits`.
bool GetXmlHexKey(const CString& key, CString& digits)
{
    WipeSecretText(digits);
    digits.Empty();
    const int length = key.GetLength();
    // The buffer takes the whole key at once, since a growth in the loop would free a part of the
    // secret unwiped.
    char* out = digits.GetBuffer(length + 1);
    int kept = 0;
    bool hex = true;
    for (int i = 0; i < length; ++i) {
        const char c = key[i];
        if (Ascii_IsBlank(c))
            continue;
        hex = hex && Ascii_IsXDigit(c);
        out[kept++] = c;
    }
    digits.ReleaseBuffer(kept);
    if (hex && kept > 0)
        return true;
    // Even a refused text is still the user's key, so it is wiped before the string is emptied.
    WipeSecretText(digits);
    digits.Empty();
    return false;
}

void AddBadHexKeyMessage(const CString& label)
{
    AddCfgMessage(CFGMSG_ERROR, label + ": the HEX key is not a text of hexadecimal digits; the key is left out.");
}

CFWCfgPSK::~CFWCfgPSK() { WipeSecretText(m_key); }

void CFWCfgPSK::SetKey(const CString& key)
{
    if (!SetSecret(m_key, key))
        return;
    // GetCfgText writes the "0x" itself, so a prefix kept here would come out twice. "0x12ab" is
    // held as "12ab"; an ASCII key that starts with "0x" keeps it.
    if (m_encoding == CFGPSK_HEX && m_key.GetLength() >= 2 && m_key[0] == '0' && (m_key[1] == 'x' || m_key[1] == 'X')) {
        CString digits = m_key.Mid(2);
        WipeSecretText(m_key);
        m_key = digits;
        WipeSecretText(digits);
    }
}

// Collects the tunnels that write an AUTH line of their own for this key, then measures the
// longest name those lines would get under the new name. Throws when it does not fit.
void CFWCfgPSK::RefuseName(const CString& name) const
{
    CFWCfgStringItem::RefuseName(name);
    std::unordered_set<const CFWCfgObject*> seen;
    const CFWCfgSect* tunnels = nullptr;
    for (const Referral& reg : GetRegistrations()) {
        const auto* referrer = dynamic_cast<const CFWCfgIPsecTunnel*>(reg.referrer);
        // One tunnel can be registered more than once; the set counts it once, because its size is
        // taken as the number of numbered lines.
        if (referrer && referrer->GetPSK() == this && referrer->WritesOwnPskAuth() && seen.insert(referrer).second)
            tunnels = referrer->GetSection();
    }
    // The lines are numbered in the order of the tunnels: the last one's name is the longest.
    const CFWCfgItem* tunnel = nullptr;
    for (int i = 0; tunnels && i < tunnels->GetItemCount(); ++i) {
        if (seen.count(tunnels->GetItem(i)))
            tunnel = tunnels->GetItem(i);
    }
    const CString authName = CFWCfgIPsecTunnel::GetLastPskAuthName(*this, name, static_cast<int>(seen.size()));
    if (authName.GetLength() <= CFWCfgSect::kCfgNameMax || !tunnel)
        return;
    // The limit shown is what the suffix leaves over: with a limit of 31 and eleven tunnels the
    // last suffix is "_10", so 28 characters remain.
    CString reason;
    reason.Format("The name of a Pre-Shared Key can not exceed %d characters in length while tunnel %s names it "
                  "with a local ID or an ID list (its AUTH line names the key %s).",
                  CFWCfgSect::kCfgNameMax - (authName.GetLength() - name.GetLength()),
                  static_cast<const char*>(tunnel->GetName()), static_cast<const char*>(authName));
    ThrowCfgItemError(CFGERR_MESSAGE, nullptr, nullptr, reason);
}

CString CFWCfgPSK::GetEncodingText() const
{
    return m_encoding == CFGPSK_ASCII ? "ASCII" : m_encoding == CFGPSK_HEX ? "HEX" : "";
}

bool CFWCfgPSK::IsEqualKey(const CFWCfgPSK* other) const
{
    return IsEqual(other) && m_encoding == other->m_encoding && m_key == other->m_key;
}

bool CFWCfgPSK::Validate()
{
    SetErrorText(CString());
    CString error;
    CString name = GetName();
    if (!ValidateObjectName(name, LoadStringFormat(IDS_CFG_PRESHARED_KEY), 32, error, 0)) {
        SetErrorText(error);
        return false;
    }
    auto* section = dynamic_cast<CFWCfgIPsecSubSect*>(GetSection());
    if (section && !section->CheckNameFree(this)) {
        SetErrorText(LoadStringFormat(IDS_CFG_NAME_USED_BY_OTHER, static_cast<const char*>(GetName())));
        return false;
    }
    // Quotes and backslashes came with the 8.50.01 parser, for ASCII keys only.
    int rules = CFGSTR_BLANKS_OK;
    CFWCfg* document = GetDocument();
    if (document && document->GetFirmwareVersion() >= 8500100 && m_encoding == CFGPSK_ASCII)
        rules |= CFGSTR_BACKSLASH_OK | CFGSTR_QUOTE_OK;
    if (!ValidateStringValue(m_key, LoadStringFormat(IDS_CFG_SHARED_SECRET), 256, error, rules)) {
        SetErrorText(error);
        return false;
    }
    return true;
}

// An encoding that is neither ASCII nor HEX gives an empty text. Only the ASCII key is escaped;
// the HEX key gets its "0x" back.
CString CFWCfgPSK::GetCfgText() const
{
    CString line;
    if (m_encoding == CFGPSK_ASCII)
        line.Format("AUTH %s PSK { %s \"%s\" }\r\n", static_cast<const char*>(GetName()), "ASCII",
                    static_cast<const char*>(EscapeCfgString(m_key, 0)));
    else if (m_encoding == CFGPSK_HEX)
        line.Format("AUTH %s PSK { %s \"0x%s\" }\r\n", static_cast<const char*>(GetName()), "HEX",
                    static_cast<const char*>(m_key));
    return line;
}

// Builds the element in a string of its own, so a HEX key that is refused halfway leaves `out`
// untouched. A name of 4 and a key of 20 characters without a comment reserve 128 + 6 * 24 = 272.
void CFWCfgPSK::AppendXml(CString& out, int)
{
    CString xml = "<PSK ";
    // Room for the whole element at once (escaping makes a byte at most six): a growth behind
    // the key would free a copy of it unwiped.
    xml.Preallocate(128 + 6 * (GetName().GetLength() + m_key.GetLength() + GetOwnComment().GetLength()));
    if (!GetName().IsEmpty())
        AppendXmlAttr(xml, "Name", GetName());
    if (m_encoding == CFGPSK_ASCII) {
        AppendXmlAttr(xml, "Type", "ASCII");
        AppendXmlAttr(xml, "PSKAscii", m_key);
    } else if (m_encoding == CFGPSK_HEX) {
        CString digits;
        if (!GetXmlHexKey(m_key, digits)) {
            // Written, the key would be refused and every tunnel using it disabled.
            AddBadHexKeyMessage(GetCfgItemName(this));
            return;
        }
        AppendXmlAttr(xml, "Type", "HEX");
        AppendXmlAttr(xml, "PSKHex", digits);
        WipeSecretText(digits);
    }
    if (!GetOwnComment().IsEmpty())
        AppendXmlAttr(xml, "Comments", GetOwnComment());
    AppendXmlEntryState(xml, this);
    xml += "/>\r\n";
    out += xml;
    WipeSecretText(xml);
}

CFWCfgItem* CFWCfgPSKSect::CreateItem() { return new CFWCfgPSK(this); }

// Two keys of one name but with different encodings or key texts both pass here; only a full match
// is a duplicate. The parent section has the last word.
bool CFWCfgPSKSect::IsItemUnique(CFWCfgItem* entry)
{
    auto* key = dynamic_cast<CFWCfgPSK*>(entry);
    if (!key)
        return false;
    std::vector<CFWCfgItem*> named;
    GetItemsNamed(key->GetName(), named);
    for (CFWCfgItem* other : named) {
        if (other != key && key->IsEqualKey(dynamic_cast<CFWCfgPSK*>(other)))
            return false;
    }
    return IsUniqueInParent(entry);
}

bool CFWCfgPSKSect::ReservesItemName(const char* name) const
{
    const CFWCfg* document = GetDocument();
    return name && document && !document->GetRemoteKeyName().IsEmpty() &&
           document->GetRemoteKeyName().CompareNoCase(name) == 0;
}

CFWCfgSect* CFWCfgPSKSect::Certificates() const
{
    CFWCfg* document = GetDocument();
    return document ? document->FindSection("CERTIFICATES") : nullptr;
}

bool CFWCfgPSKSect::GivesUpNameForXml(const CFWCfgItem& entry, CString&)
{
    CFWCfgSect* certificates = Certificates();
    return certificates && certificates->FindItemInherited(entry.GetNameSz(), true);
}

// A quick test before the pass, where one hit is enough. It climbs the parent sections because
// GivesUpNameForXml also looks among inherited certificates.
bool CFWCfgPSKSect::MayGiveUpNamesForXml()
{
    // Certificates are few: each is looked for among the keys.
    if (GetItemCount() == 0)
        return false;
    for (CFWCfgSect* certificates = Certificates(); certificates; certificates = certificates->GetParentSection()) {
        for (int i = 0; i < certificates->GetItemCount(); ++i) {
            const CFWCfgItem* certificate = certificates->GetItem(i);
            if (certificate && !certificate->GetName().IsEmpty() && FindItem(certificate->GetNameSz()))
                return true;
        }
    }
    return false;
}

bool CFWCfgPSKSect::Parse()
{
    if (!GetDocument())
        return false;
    return LoadParserRows(
        *this, Cfg_GetPskCount, Cfg_GetPsk,
        [&](const CfgOrigin& origin, const CfgPskRec& record) -> CFWCfgItem* {
            auto* key = static_cast<CFWCfgPSK*>(CreateItem());
            if (!key)
                return nullptr;
            key->SetDisabled(origin.disabled);
            key->SetName(FieldText(record.name));
            // Must come before SetKey: a new entry starts as HEX, so an ASCII key "0x1f" would
            // otherwise lose its first two characters.
            key->SetEncoding(record.hexKey ? CFGPSK_HEX : CFGPSK_ASCII);
            key->SetKey(FieldText(record.key));
            return key;
        },
        RowKeeping([this](CFWCfgItem* entry) { return KeepLoaded(entry, true); }, false));
}
