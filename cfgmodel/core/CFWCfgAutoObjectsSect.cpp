#include "cfgmodel/core/CFWCfgAutoObjectsSect.h"

#include <unistd.h>

#include <string>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgSettingsSect.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "foundation/IpAddress.h"
#include "platform/FileSystem.h"
#include "platform/SafeFile.h"

namespace {

constexpr size_t kMaxBannerBytes = size_t{1} << 20;

const char* const kTimeServers[] = {"TimeSync_TimeServerIP1", "TimeSync_TimeServerIP2", "TimeSync_TimeServerIP3"};

const char* const kHttpAlgFiles[] = {"CompressionForbidden", "ContentForbidden", "ReclassifyURL",
                                     "RestrictedSiteNotice", "URLForbidden"};
const char* const kUserAuthFiles[] = {"FormLogin", "LoginSuccess", "LoginFailure", "LoginAlreadyDone",
                                      "LoginChallenge", "LoginChallengeTimeout", "LogoutSuccess",
                                      "LogoutSuccessBasicAuth", "LogoutFailure"};

CFWCfgSettingsSect* Settings(CFWCfg* document)
{
    return document ? dynamic_cast<CFWCfgSettingsSect*>(document->FindSection("SETTINGS")) : nullptr;
}

CFWCfgSetting* Setting(CFWCfgSettingsSect* settings, const char* name)
{
    return settings ? dynamic_cast<CFWCfgSetting*>(settings->FindInSubSects(name, false)) : nullptr;
}

bool IsDottedAddress(const CString& text)
{
    uint32_t address = 0;
    const char* end = nullptr;
    return Ip_ParseAddress(&address, text, &end, nullptr) && end && *end == '\0';
}

// A new text value for the setting, keeping the old one's second text and limit.
void SetTextOf(CFWCfgSettingsSect* settings, CFWCfgSetting* setting, const CString& text)
{
    auto* old = dynamic_cast<CFWCfgTextValue*>(setting->GetValue());
    setting->SetValue(settings->GetTextValue(text, old ? static_cast<const char*>(old->GetSecondText()) : nullptr,
                                             old ? old->GetMaxLength() : -1));
}

// The time-zone offset in other units: value and bounds scaled.
void ScaleZoneOffset(CFWCfgSettingsSect* settings, bool toSeconds)
{
    CFWCfgSetting* setting = Setting(settings, "TimeSync_TimeZoneOffs");
    auto* value = setting ? dynamic_cast<CFWCfgNumberValue*>(setting->GetValue()) : nullptr;
    if (!value)
        return;
    auto scale = [&](int32_t v) {
        int64_t scaled = toSeconds ? int64_t{v} * 60 : int64_t{v} / 60;
        return static_cast<int32_t>(scaled);
    };
    setting->SetType(1);
    setting->SetDynamic(0);
    setting->SetValue(
        settings->GetNumberValue(scale(value->GetValue()), scale(value->GetMinimum()), scale(value->GetMaximum())));
}

// A banner file's content, at most the cap; false when it does not open or is larger.
bool ReadBanner(const CString& root, const CString& set, const char* attribute, std::string& content, bool& tooLarge)
{
    CString rel = set + "/" + attribute + ".html";
    int fd = -1;
    fl::SafeLookupOptions options;
    options.ignoreCase = true;
    if (fl::SafeOpenForRead(root, rel, &fd, nullptr, options) != fl::SafeResult::ok)
        return false;
    content.clear();
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        content.append(buffer, static_cast<size_t>(n));
        if (content.size() > kMaxBannerBytes) {
            tooLarge = true;
            break;
        }
    }
    close(fd);
    return !tooLarge;
}

// Answers the names of the sets written.
std::vector<CString> AddBannerSets(CFWCfgSect* section, const CString& rootSetting, const char* element,
                                   const char* const* files, size_t fileCount)
{
    std::vector<CString> written;
    CString root = rootSetting;
    root.Replace('\\', '/');
    root.Trim();
    while (root.GetLength() > 1 && root[root.GetLength() - 1] == '/')
        root = root.Left(root.GetLength() - 1);
    if (root.IsEmpty())
        return written;
    CFileFind finder;
    if (!finder.FindFile(root + "/*.*"))
        return written;
    std::vector<CString> sets;
    BOOL more = TRUE;
    while (more) {
        more = finder.FindNextFile();
        if (finder.IsDirectory())
            sets.push_back(finder.GetFileName());
    }
    for (const CString& set : sets) {
        CString name = set;
        name.Replace(' ', '_');
        CString text = CString("\r\n<") + element + " " + "Name=" + XmlQuote(name) + " " + "\r\n";
        for (size_t i = 0; i < fileCount; ++i) {
            std::string content;
            bool tooLarge = false;
            if (ReadBanner(root, set, files[i], content, tooLarge) && !content.empty())
                text += CString(files[i]) + "=" + XmlQuote(CString(std::string_view(content))) + " ";
            if (tooLarge)
                AddCfgMessage(CFGMSG_WARNING, LoadStringFormat(IDS_CFG_BANNER_TOO_LARGE, static_cast<const char*>(set),
                                                               files[i]));
            text += "\r\n";
        }
        text += "/>\r\n";
        auto* entry = static_cast<CFWCfgAutoObject*>(section->CreateItem());
        entry->SetXml(text);
        entry->SetGenerated(1);
        written.push_back(name);
    }
    return written;
}

}  // namespace

CFWCfgAutoObject::~CFWCfgAutoObject() = default;

bool CFWCfgAutoObject::Validate() { return true; }

void CFWCfgAutoObject::AppendXml(CString& out, int) { out += m_text; }

CFWCfgAutoObjectsSect::CFWCfgAutoObjectsSect(CFWCfg* document) : CFWCfgSect(document, nullptr)
{
    SetName("AUTOCREATED_XMLOBJECTS");
}

CFWCfgAutoObjectsSect::~CFWCfgAutoObjectsSect() = default;

void CFWCfgAutoObjectsSect::BeginWrite(int flags)
{
    CFWCfgSect::BeginWrite(flags);
    if (!(flags & CFGWRITE_XML))
        return;
    // A second write starts from the wizard's elements only.
    DeleteItemsIf([](CFWCfgItem* entry) {
        auto* object = dynamic_cast<CFWCfgAutoObject*>(entry);
        return object && object->IsGenerated();
    });
    CFWCfg* document = GetDocument();
    if (!document)
        return;
    if (CFWCfgSettingsSect* settings = Settings(document)) {
        for (const char* name : kTimeServers) {
            CFWCfgSetting* setting = Setting(settings, name);
            if (!setting)
                continue;
            CString value = setting->GetValueText();
            if (!value.IsEmpty() && !IsDottedAddress(value))
                SetTextOf(settings, setting, CString("dns:") + value);
        }
        ScaleZoneOffset(settings, true);
        CFWCfgSect* hwm = document->FindSection("HWM");
        CFWCfgSetting* sensors = Setting(settings, "HWM_EnableSensors");
        // With IXP the switch leaves the XML, so it keeps its 8.x value.
        m_sensorsSwitchedOn = !document->HasCapability("IXP") && hwm && hwm->GetItemCount() > 0 && sensors &&
                              sensors->GetValueText() == "NO";
        if (m_sensorsSwitchedOn)
            sensors->SetValue(settings->GetYesNoValue(1));
        // With IXP the sensor switch and the poll interval have no 9.x setting: the SETTINGS
        // writer leaves them out (CfgRowNotOnIxp), and they keep their place and value here.
    }
    m_httpAlgBannerSets.clear();
    m_userAuthBannerSets.clear();
    if (!document->IsDomain()) {
        m_httpAlgBannerSets = AddBannerSets(this, document->GetHttpAlgHtmlRoot(), "HTTPALGBanners", kHttpAlgFiles,
                                            sizeof kHttpAlgFiles / sizeof kHttpAlgFiles[0]);
        m_userAuthBannerSets = AddBannerSets(this, document->GetUserAuthHtmlRoot(), "HTTPAuthBanners",
                                             kUserAuthFiles, sizeof kUserAuthFiles / sizeof kUserAuthFiles[0]);
    }
}

void CFWCfgAutoObjectsSect::EndWrite(int flags)
{
    CFWCfgSect::EndWrite(flags);
    if (!(flags & CFGWRITE_XML))
        return;
    CFWCfg* document = GetDocument();
    CFWCfgSettingsSect* settings = Settings(document);
    if (!settings)
        return;
    for (const char* name : kTimeServers) {
        CFWCfgSetting* setting = Setting(settings, name);
        if (!setting)
            continue;
        CString value = setting->GetValueText();
        if (value.GetLength() >= 4 && value.Left(4) == "dns:")
            SetTextOf(settings, setting, value.Mid(4));
    }
    ScaleZoneOffset(settings, false);
    if (m_sensorsSwitchedOn) {
        m_sensorsSwitchedOn = false;
        if (CFWCfgSetting* sensors = Setting(settings, "HWM_EnableSensors"))
            sensors->SetValue(settings->GetYesNoValue(0));
    }
}

bool CFWCfgAutoObjectsSect::Write(CString& out, CFWCfgDocList& documents, int flags)
{
    // The section has no 8.x form.
    if (!(flags & CFGWRITE_XML))
        return true;
    return CFWCfgSect::Write(out, documents, flags);
}

bool CFWCfgAutoObjectsSect::Parse() { return true; }

CFWCfgItem* CFWCfgAutoObjectsSect::CreateItem() { return new CFWCfgAutoObject(this); }

CFWCfgAutoObject* AddAutoXmlObject(CFWCfg* document, const CString& text)
{
    if (!document)
        return nullptr;
    CFWCfgSect* section = document->FindSection("AUTOCREATED_XMLOBJECTS");
    if (!section)
        return nullptr;
    auto* entry = dynamic_cast<CFWCfgAutoObject*>(section->CreateItem());
    if (!entry)
        return nullptr;
    entry->SetXml(text);
    entry->SetGenerated(1);
    return entry;
}

namespace {

CFWCfgAutoObjectsSect* AutoObjects(CFWCfg* document)
{
    return document ? dynamic_cast<CFWCfgAutoObjectsSect*>(document->FindSection("AUTOCREATED_XMLOBJECTS"))
                    : nullptr;
}

// The set whose name is the folder's (trimmed, blanks as "_") in any case, in its own spelling.
CString FindBannerSet(const std::vector<CString>& sets, const CString& folder)
{
    CString wanted = folder;
    wanted.Trim();
    wanted.Replace(' ', '_');
    for (const CString& set : sets) {
        if (set.CompareNoCase(wanted) == 0)
            return set;
    }
    return CString();
}

}  // namespace

CString FindHttpAlgBannerSet(CFWCfg* document, const CString& folder)
{
    CFWCfgAutoObjectsSect* section = AutoObjects(document);
    return section ? FindBannerSet(section->GetHttpAlgBannerSets(), folder) : CString();
}

CString FindUserAuthBannerSet(CFWCfg* document, const CString& folder)
{
    CFWCfgAutoObjectsSect* section = AutoObjects(document);
    return section ? FindBannerSet(section->GetUserAuthBannerSets(), folder) : CString();
}
