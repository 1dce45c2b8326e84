// The SETTINGS section in the 9.x XML: the settings elements of the conversion table, the
// external elements, and the messages about what was not written.
#include <vector>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgSettingsSect.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/core/CfgSettingsTable.h"
#include "cfgmodel/helpers/CfgXml.h"

namespace {

// The starting content of m_notConverted. Handled() takes a name out once an external element has
// dealt with it, and what is left at the end is reported, in this order, as not converted.
// NATPoolMaxStates, for one, has no writer here and so stays in the report. A new external row
// needs its name here only if the setting was listed as unconverted before.
const char* const kNotConverted[] = {
    "DNS_DNSServerIP1", "DNS_DNSServerIP2", "DNS_DNSServerIP3", "TimeSync_DSTOffs", "TimeSync_TimeZoneOffs",
    "TimeSync_DSTEnabled", "TimeSync_DSTStartDate", "TimeSync_DSTEndDate", "TimeSync_ServerType",
    "TimeSync_TimeServerIP1", "TimeSync_TimeServerIP2", "TimeSync_TimeServerIP3", "TimeSync_SyncInterval",
    "TimeSync_MaxAdjust", "TimeSync_GroupIntervalSize", "HAInitialSilence", "HASyncBufSize", "HASyncMaxPktBurst",
    "HAUseUniqueSharedMacPerIface", "ClusterID", "HADeactivateBeforeReconf", "ReconfFailoverTime",
    "HTTPPoster_RepDelay", "HTTPPoster_URL1", "HTTPPoster_URL2", "HTTPPoster_URL3", "UpdateCenter_AVAutoUpdates",
    "UpdateCenter_IDPAutoUpdates", "UpdateCenter_UpdateInterval", "TCPNewSynProtect", "CfgWarn_NetobjWildcardMisses",
    "UsageLogInterval", "WWWSrv_CertFile", "WWWSrv_KeyFile", "NATPoolAutoProxyARP", "NATPoolStateKeepAlive",
    "NATPoolMaxStates", "SIPConnections", "HASendSeqUpdateFreq", "HASeqJumpAHead",
};

// Appends the settings elements to the caller's string in one pass and sorts each setting it could
// not write into a list. The table's elements come first and go through ConvertRow() with their
// keyword checks; the external elements use the same ConvertRow() through Plain(), without a
// check. The lists fill during the pass and become messages only after the last element, so a
// writer object serves for a single Run().
class SettingsXmlWriter {
public:
    // Keeps a reference to the output string and a bare pointer to the section, so both must
    // outlive the writer. A section without a document counts as not IXP.
    SettingsXmlWriter(CFWCfgSettingsSect* settings, CString& out, int flags)
        : m_settings(settings), m_out(out), m_flags(flags)
    {
        CFWCfg* document = settings->GetDocument();
        m_ixp = document && document->HasCapability("IXP");
    }

    void Run()
    {
        for (size_t e = 0; e < kCfgSettingsElementCount; ++e)
            WriteElement(kCfgSettingsElements[e]);
        m_out += "\r\n  <!-- External settings -->\r\n";
        // Must be filled before the first external element, since Plain() and DateSplit() erase
        // from it; filled later, every handled name would be reported as not converted.
        m_notConverted.assign(std::begin(kNotConverted), std::end(kNotConverted));
        WriteDns();
        WriteDateTime();
        WriteHighAvailability();
        WriteHttpPoster();
        Report("The following settings are dynamic, and will not be written to configuration:\r\n", m_dynamic);
        Report("The following settings could not be found, and will not be written to configuration:\r\n",
               m_notFound);
        Report("The following objects will use recommended (default) values:\r\n", m_defaults);
        Report("The following settings could not be converted (will use default values):\r\n", m_notConverted);
    }

private:
    CFWCfgSetting* Find(const char* name)
    {
        // An item of another kind under the same name fails the cast and gives null, so it counts
        // as not found.
        return dynamic_cast<CFWCfgSetting*>(m_settings->FindInSubSects(name, false));
    }

    void Attribute(const char* name, const CString& value)
    {
        // The trailing blank separates this attribute from the next one or from the closing "/>".
        // No quotes are added here, so XmlQuote() has to supply them.
        m_out += CString(name) + "=" + XmlQuote(value) + " ";
    }

    // The match ignores case. An empty value fails even before the list is searched. The keyword
    // list must not be null: ConvertRow() tests that first.
    static bool Allowed(const CString& value, const char* const* keywords)
    {
        if (value.IsEmpty())
            return false;
        for (const char* const* k = keywords; *k; ++k) {
            if (value.CompareNoCase(*k) == 0)
                return true;
        }
        return false;
    }

    // A setting ends in one of four ways: missing, it goes to m_notFound; dynamic, to m_dynamic;
    // rejected by its keywords, it gives a warning; otherwise it becomes an attribute. Nothing
    // here stops the element, so the remaining rows are still converted.
    void ConvertRow(const CfgSettingRow& row)
    {
        // Left out of the XML only: the setting keeps its place and value for the 8.x text.
        CFWCfgSetting* setting = row.special == CfgRowNotOnIxp && m_ixp ? nullptr : Find(row.name);
        if (!setting) {
            m_notFound.push_back(row.name);
            return;
        }
        CString value = setting->GetValueText();
        bool passed = true;
        if (row.keywords && !Allowed(value, row.keywords)) {
            passed = false;
            CString reason;
            reason.Format("The value (%s) is not valid, ignoring this setting...", static_cast<const char*>(value));
            Warn(row.name, reason);
        }
        // Tested after the keyword check, so a dynamic setting with a value outside its keywords
        // gives the warning and is listed as dynamic too.
        if (setting->IsDynamic()) {
            m_dynamic.push_back(row.name);
        } else if (passed) {
            Attribute(row.attribute, value);
            if (row.special == CfgRowMaxConnections)
                Attribute("MaxConnections_Dynamic", "false");
        }
        // The certificate a name of the 8.x configuration stands for may not exist in 9.x; a
        // certificate the program creates itself in this configuration does.
        if (row.special == CfgRowCertificateWarning && !setting->IsProgramValue())
            Warn("HTTPSCertificate", "Is the enumvalue correct?");
    }

    void Warn(const char* name, const CString& reason)
    {
        CString message;
        message.Format("Setting %s: %s", name, static_cast<const char*>(reason));
        AddCfgMessage(CFGMSG_WARNING, message);
    }

    void WriteElement(const CfgSettingsElement& element)
    {
        // The element is left out whole and none of its rows is looked up, so its settings show up
        // neither as missing nor as dynamic; only the element's name is reported.
        if ((m_flags & CFGWRITE_DEFAULT_ADVANCED) && element.defaultsOptionApplies) {
            m_defaults.push_back(element.name);
            return;
        }
        m_out += CString("  <") + element.name + " ";
        for (size_t i = 0; i < element.rowCount; ++i)
            ConvertRow(element.rows[i]);
        // Closed even when no row gave an attribute, which leaves an empty but well-formed
        // element.
        m_out += "/>\r\n";
    }

    // Takes a name off the not-converted list; the comparison is case-sensitive, and a name that
    // is not on the list changes nothing. Returning right after the erase matters, because the
    // erase invalidates the iterator.
    void Handled(const char* name)
    {
        for (auto it = m_notConverted.begin(); it != m_notConverted.end(); ++it) {
            if (it->Compare(name) == 0) {
                m_notConverted.erase(it);
                return;
            }
        }
    }

    // A row of an external element: no keyword check. Answers the setting.
    CFWCfgSetting* Plain(const char* name, const char* attribute)
    {
        CfgSettingRow row{name, attribute, nullptr, CfgRowPlain};
        ConvertRow(row);
        // Done whatever ConvertRow() decided: a missing or dynamic setting is already in its own
        // list and would otherwise be reported twice.
        Handled(name);
        return Find(name);
    }

    // Splits one 8.x date into two attributes at the first dash: "10-25" gives month "10" and day
    // "25".
    void DateSplit(const char* name, const char* monthAttribute, const char* dayAttribute)
    {
        if (CFWCfgSetting* setting = Find(name)) {
            CString value = setting->GetValueText();
            int dash = value.Find('-');
            // Find() gives -1 without a dash and 0 for a leading one; in both cases there is no
            // month, and neither attribute is written.
            if (!value.IsEmpty() && dash > 0) {
                Attribute(monthAttribute, value.Left(dash));
                Attribute(dayAttribute, value.Mid(dash + 1));
            }
        } else {
            m_notFound.push_back(name);
        }
        Handled(name);
    }

    void WriteDns()
    {
        m_out += "  <DNS ";
        Plain("DNS_DNSServerIP1", "DNSServer1");
        Plain("DNS_DNSServerIP2", "DNSServer2");
        Plain("DNS_DNSServerIP3", "DNSServer3");
        m_out += "/>\r\n";
    }

    void WriteDateTime()
    {
        m_out += "  <DateTime ";
        Plain("TimeSync_DSTOffs", "DSTOffset");
        Plain("TimeSync_TimeZoneOffs", "TimeZone");
        Plain("TimeSync_DSTEnabled", "DSTEnabled");
        Plain("TimeSync_ServerType", "TimeSyncServerType");
        bool anyServer = false;
        const char* servers[][2] = {{"TimeSync_TimeServerIP1", "TimeSyncServer1"},
                                    {"TimeSync_TimeServerIP2", "TimeSyncServer2"},
                                    {"TimeSync_TimeServerIP3", "TimeSyncServer3"}};
        for (const auto& server : servers) {
            CFWCfgSetting* setting = Plain(server[0], server[1]);
            if (setting && !setting->GetValueText().IsEmpty())
                anyServer = true;
        }
        // Derived, not converted: one time server with a non-empty value is enough to switch
        // synchronization on. With none, the attribute is left out.
        if (anyServer)
            Attribute("TimeSyncEnable", "true");
        Plain("TimeSync_SyncInterval", "TimeSyncInterval");
        Plain("TimeSync_MaxAdjust", "TimeSyncMaxAdjust");
        Plain("TimeSync_GroupIntervalSize", "TimeSyncGroupIntervalSize");
        DateSplit("TimeSync_DSTStartDate", "DSTStartMonth", "DSTStartDay");
        DateSplit("TimeSync_DSTEndDate", "DSTEndMonth", "DSTEndDay");
        m_out += "/>\r\n";
    }

    // 8.x synchronizes the cluster over the Ethernet interface named "sync" in any letters: the
    // name its element holds. Without one (8.x warned) the 9.x default, "sync".
    static CString SyncIfaceName(CFWCfg& document)
    {
        CFWCfgSect* ifaces = document.FindSection("IFACES");
        const CFWCfgItem* sync = ifaces ? ifaces->FindItemBeforeXmlPass("sync", false) : nullptr;
        return sync ? sync->GetName() : CString("sync");
    }

    void WriteHighAvailability()
    {
        CFWCfg* document = m_settings->GetDocument();
        // Without the capability the element is not written, and its five settings are taken off
        // the list so that no message mentions them. Other HA names, such as HASeqJumpAHead, stay
        // on it either way.
        if (!document || !document->HasCapability("HA")) {
            for (const char* name : {"HAInitialSilence", "HASyncBufSize", "HASyncMaxPktBurst", "ClusterID",
                                     "HAUseUniqueSharedMacPerIface"})
                Handled(name);
            return;
        }
        m_out += "  <HighAvailability ";
        Attribute("Enabled", "true");
        Attribute("SyncIface", SyncIfaceName(*document));
        Plain("ClusterID", "ClusterID");
        // The master flag wins if both are set; with neither, NodeID is left out.
        if (m_flags & CFGWRITE_CLUSTER_MASTER)
            Attribute("NodeID", "0");
        else if (m_flags & CFGWRITE_CLUSTER_SLAVE)
            Attribute("NodeID", "1");
        Plain("HAInitialSilence", "HAInitialSilence");
        Plain("HASyncBufSize", "HASyncBufSize");
        Plain("HASyncMaxPktBurst", "HASyncMaxPktBurst");
        Plain("HAUseUniqueSharedMacPerIface", "UseUniqueSharedMac");
        m_out += "/>\r\n";
    }

    void WriteHttpPoster()
    {
        m_out += "  <HTTPPoster ";
        Plain("HTTPPoster_RepDelay", "RepDelay");
        Plain("HTTPPoster_URL1", "URL1");
        Plain("HTTPPoster_URL2", "URL2");
        Plain("HTTPPoster_URL3", "URL3");
        m_out += "/>\r\n";
    }

    // The heading, then the names five to a line, each line indented by 11 blanks.
    static void Report(const char* heading, const std::vector<CString>& names)
    {
        // An empty list gives no message, not even the heading.
        if (names.empty())
            return;
        const char* indent = "           ";
        CString message = CString(heading) + indent;
        for (size_t i = 0; i < names.size(); ++i) {
            // Breaking before a name, not after the fifth, keeps a list of exactly five or ten
            // from ending in a blank line. Twelve names give lines of five, five and two.
            if (i > 0 && i % 5 == 0) {
                // TrimRight() takes a set of characters, so this drops the comma and blank left
                // behind the previous name.
                message.TrimRight(", ");
                message += CString("\r\n") + indent;
            }
            message += names[i] + ", ";
        }
        message.TrimRight(", ");
        message += "\r\n";
        AddCfgMessage(CFGMSG_INFO, message);
    }

    // Not owned.
    CFWCfgSettingsSect* m_settings;
    CString& m_out;
    int m_flags;
    bool m_ixp = false;
    std::vector<CString> m_notFound;
    std::vector<CString> m_dynamic;
    std::vector<CString> m_defaults;
    // Works the other way round from the three lists above: it starts full and shrinks.
    std::vector<CString> m_notConverted;
};

}  // namespace

// Appends to out without clearing it. The writer lives for this call only, so no list carries over
// to the next.
void WriteSettingsXml(CFWCfgSettingsSect* settings, CString& out, int flags)
{
    SettingsXmlWriter(settings, out, flags).Run();
}
