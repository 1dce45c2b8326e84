/*
 * Adds to the 9.x XML the elements that have no section of their own in the 8.x text: banner sets
 * built from HTML folders, fragments queued with AddAutoXmlObject, and elements whose names are
 * chosen during the write. BeginWrite drops the entries generated earlier, puts certain SETTINGS
 * values into their 9.x form, collects the banner sets and then picks names, so that WrittenText
 * can put those names into the stored fragments when AppendXml runs. EndWrite puts the settings
 * back and clears the chosen names, so the two calls must come in pairs around a write. A write
 * without CFGWRITE_XML leaves the entries and settings here untouched. The lookups at the end tell
 * other code which banner sets exist and which XML names are still free.
 */
#include "cfgmodel/core/CFWCfgAutoObjectsSect.h"

#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgRef.h"
#include "cfgmodel/core/CFWCfgSettingsSect.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "foundation/Ascii.h"
#include "foundation/IpAddress.h"
#include "foundation/XmlText.h"
#include "platform/FileSystem.h"
#include "platform/SafeFile.h"

namespace {

// The limit for one banner file, 1048576 bytes. A file of exactly this size is still accepted,
// since ReadBanner tests for more than the limit.
constexpr size_t kMaxBannerBytes = size_t{1} << 20;

// BeginWrite and EndWrite both walk this list, which keeps the "dns:" prefix added by the one and
// removed by the other on the same settings.
const char* const kTimeServers[] = {"TimeSync_TimeServerIP1", "TimeSync_TimeServerIP2", "TimeSync_TimeServerIP3"};

// Each name serves twice: as the attribute in the XML element and, with ".html" added, as the file
// looked for in the set's folder.
const char* const kHttpAlgFiles[] = {"CompressionForbidden", "ContentForbidden", "ReclassifyURL",
                                     "RestrictedSiteNotice", "URLForbidden"};
const char* const kUserAuthFiles[] = {"FormLogin", "LoginSuccess", "LoginFailure", "LoginAlreadyDone",
                                      "LoginChallenge", "LoginChallengeTimeout", "LogoutSuccess",
                                      "LogoutSuccessBasicAuth", "LogoutFailure"};

// Null when there is no document, no SETTINGS section, or a section of another type under that
// name. Callers test the result before they change anything.
CFWCfgSettingsSect* Settings(CFWCfg* document)
{
    return document ? dynamic_cast<CFWCfgSettingsSect*>(document->FindSection("SETTINGS")) : nullptr;
}

// Accepts null settings, so its result can be tested once for a missing section, a missing setting
// and an entry of another type.
CFWCfgSetting* Setting(CFWCfgSettingsSect* settings, const char* name)
{
    return settings ? dynamic_cast<CFWCfgSetting*>(settings->FindInSubSects(name, false)) : nullptr;
}

bool IsDottedAddress(const CString& text)
{
    // The parse must also consume the whole text: an address followed by other characters leaves
    // `end` short of the terminator and counts as a host name.
    uint32_t address = 0;
    const char* end = nullptr;
    return Ip_ParseAddress(&address, text, &end, nullptr) && end && *end == '\0';
}

// A new text value for the setting, keeping the old one's second text and limit.
void SetTextOf(CFWCfgSettingsSect* settings, CFWCfgSetting* setting, const CString& text)
{
    // The old value may be of another kind. The new one then gets no second text and -1 as its
    // length limit.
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
    // Value, minimum and maximum are scaled alike, so a value within its bounds stays within them.
    // An offset of -90 with bounds -720 and 720 becomes -5400 with -43200 and 43200, and the way
    // back divides by 60 to give the first numbers again.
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
    // A set "Default" and attribute "URLForbidden" give "Default/URLForbidden.html", opened
    // relative to the root and without regard to case.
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
        // The size is checked after each block is appended, so reading stops at most one 64 KiB
        // buffer past the limit, however large the file is.
        if (content.size() > kMaxBannerBytes) {
            tooLarge = true;
            break;
        }
    }
    close(fd);
    // A file that does not open also answers false, but leaves `tooLarge` as the caller set it.
    // The caller must therefore pass it in as false to tell the two cases apart.
    return !tooLarge;
}

// Answers the names of the sets written.
std::vector<CString> AddBannerSets(CFWCfgSect* section, const CString& rootSetting, const char* element,
                                   const char* const* files, size_t fileCount)
{
    std::vector<CString> written;
    CString root = rootSetting;
    // The folder may be written with backslashes or a closing slash: "banners\alg\" becomes
    // "banners/alg". A lone "/" is kept, and an empty text ends the function without any set.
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
        // FindNextFile has to run before the entry can be asked about. Its result tells whether
        // another entry follows, so the entry just fetched is still handled when it answers false.
        more = finder.FindNextFile();
        if (finder.IsDirectory())
            sets.push_back(finder.GetFileName());
    }
    for (const CString& set : sets) {
        CString name = set;
        // A folder "My Set" is named "My_Set" in the XML, while the files are still read through
        // the folder's real name. FindBannerSet makes the same replacement when it looks a set up.
        name.Replace(' ', '_');
        CString text = CString("\r\n<") + element + " " + "Name=" + XmlQuote(name) + " " + "\r\n";
        for (size_t i = 0; i < fileCount; ++i) {
            std::string content;
            bool tooLarge = false;
            // A file that is absent, empty or too large leaves its attribute out; the element is
            // written with the remaining ones.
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
        // This mark is what BeginWrite selects by when it deletes the entries of an earlier write.
        // Without it the banner sets would be written again with each further write.
        entry->SetGenerated(1);
        written.push_back(name);
    }
    return written;
}

// The 9.x elements the wizard names itself, and the section whose members hold each one's names
// in the XML (with the sections of its entries' name space, CFWCfg::GetXmlNameSpace: the
// certificates' is the pre-shared keys' too).
struct NameSpaceRow {
    // Matched without regard to case by IsXmlNameTaken. An element without a row here has no name
    // space to check, so any name counts as free for it.
    const char* element;
    const char* section;
    bool subSections;  // the members are the section's named sub-sections, not its entries
};
constexpr NameSpaceRow kNameSpaces[] = {
    {"LocalUserDatabase", "USERDBLIST", true},
    {"Certificate", "CERTIFICATES", false},
    {"IKEAlgorithms", "IKE_PROPLISTS", false},
    {"IPSecAlgorithms", "IPSEC_PROPLISTS", false},
};
// FirstFreeSuffixedName gives up after the plain base and the suffixes _0 to _9999 have all been
// found taken.
constexpr long kMaxNameTries = 10000;

bool HoldsSubSect(CFWCfgSect* group, const char* name)
{
    // Follows GetParentSection upwards from the given group, so a name used by a sub-section at
    // any of these levels counts as taken. The comparison ignores case.
    for (CFWCfgSect* section = group; section; section = section->GetParentSection()) {
        for (int i = 0; i < section->GetSubSectCount(); ++i) {
            if (CFWCfgSect* sub = section->GetSubSect(i); sub && sub->GetSubSectName().CompareNoCase(name) == 0)
                return true;
        }
    }
    return false;
}

// The wizard's fragments are the pages' own text: attribute values in double quotes, escaped.

// After the markup that begins with the '<' at `at` (quoted values and comments skipped).
size_t MarkupEnd(std::string_view text, size_t at)
{
    // A comment ends at its "-->" and not at the first '>', and quotes inside it mean nothing. One
    // without an end reaches to the end of the text.
    if (text.compare(at, 4, "<!--") == 0) {
        const size_t end = text.find("-->", at);
        return end == std::string_view::npos ? text.size() : end + 3;
    }
    char quote = 0;
    for (size_t i = at + 1; i < text.size(); ++i) {
        const char c = text[i];
        // Within a quoted value just the same quote character closes it, so the '>' in a value
        // such as "a>b" does not end the tag.
        if (quote)
            quote = c == quote ? 0 : quote;
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '>')
            return i + 1;
    }
    return text.size();
}

// Where each element at the top of the text begins (its '<').
std::vector<size_t> TopLevelElements(std::string_view text)
{
    std::vector<size_t> starts;
    // In <A><B/></A><C/> the answer is 0 and 11: A opens at depth 0 and raises it to 1, B is met
    // at depth 1 and closes itself, </A> returns to 0, and C begins there.
    int depth = 0;
    for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at)) {
        const size_t end = MarkupEnd(text, at);
        // Comments, declarations and processing instructions have no closing tag, so they must not
        // change the depth.
        if (text.compare(at, 2, "<!") != 0 && text.compare(at, 2, "<?") != 0) {
            if (text.compare(at, 2, "</") == 0) {
                --depth;
            } else {
                if (depth == 0)
                    starts.push_back(at);
                if (end < at + 2 || text.compare(end - 2, 2, "/>") != 0)
                    ++depth;
            }
        }
        at = end;
    }
    return starts;
}

// `at` must be the index of a '<'. The result is a view into `text` and lasts no longer than that
// text.
std::string_view ElementName(std::string_view text, size_t at)
{
    size_t end = at + 1;
    while (end < text.size() && !Ascii_IsSpace(text[end]) && text[end] != '/' && text[end] != '>')
        ++end;
    return text.substr(at + 1, end - at - 1);
}

// The value of an attribute of the start tag at `at`, quotes included, as [first, last).
bool FindAttribute(std::string_view text, size_t at, std::string_view attribute, size_t& first, size_t& last)
{
    // In <A Name="x"/> the attribute "Name" gives first 8 and last 11, which covers the value with
    // both quotes. Names are compared with case, and the outputs are set just when the answer is
    // true.
    const size_t end = MarkupEnd(text, at);
    size_t i = at + 1 + ElementName(text, at).size();
    for (;;) {
        while (i < end && Ascii_IsSpace(text[i]))
            ++i;
        const size_t name = i;
        while (i < end && text[i] != '=' && !Ascii_IsSpace(text[i]) && text[i] != '/' && text[i] != '>')
            ++i;
        // The scan accepts name="value" with nothing around the '='. The end of the tag, a bare
        // name or an unquoted value stops it with false, even if the attribute would come later.
        if (i + 1 >= end || text[i] != '=' || (text[i + 1] != '"' && text[i + 1] != '\''))
            return false;
        const size_t close = text.find(text[i + 1], i + 2);
        if (close == std::string_view::npos || close >= end)
            return false;
        if (text.substr(name, i - name) == attribute) {
            first = i + 1;
            last = close + 1;
            return true;
        }
        // Continuing after the closing quote keeps text inside a value from being taken for an
        // attribute name.
        i = close + 1;
    }
}

// An attribute value as text: the entities the project's one escape writes (XmlText_Entity)
// replaced by their characters.
CString AttributeText(std::string_view quoted)
{
    // The text must hold at least its two quotes, as a range from FindAttribute does; a shorter
    // one would make the length wrap around.
    const std::string_view value = quoted.substr(1, quoted.size() - 2);
    std::string text;
    for (size_t i = 0; i < value.size(); ++i) {
        char decoded = value[i];
        // At an '&' each ASCII character's entity is compared with the text there. A match moves
        // `i` to the entity's last character, so what was decoded is not read again: "&amp;lt;"
        // gives "&lt;". An '&' that begins no known entity stays as it is.
        for (int c = 1; value[i] == '&' && c < 0x80; ++c) {
            const char* entity = XmlText_Entity(static_cast<char>(c));
            const size_t length = entity ? std::strlen(entity) : 0;
            if (length && value.compare(i, length, entity) == 0) {
                decoded = static_cast<char>(c);
                i += length - 1;
                break;
            }
        }
        text += decoded;
    }
    return CString(std::move(text));
}

// The attribute of the start tag at `at` given the value; nothing when the tag has none.
void ReplaceAttribute(std::string& text, size_t at, std::string_view attribute, const CString& value)
{
    size_t first = 0, last = 0;
    // XmlQuote supplies the quotes itself, which is why the replaced range includes the old ones.
    // Its temporary string lives until the replace is done, so the view into it holds. Positions
    // after the value may shift, and callers must search again for each attribute.
    if (FindAttribute(text, at, attribute, first, last))
        text.replace(first, last - first, XmlQuote(value).View());
}

// The name an object has in the XML being written: a wizard's element its own name for the
// write, a network object its display text (its name, or the address it stands for).
CString NameInWrite(CFWCfgItem* object)
{
    // A wizard's element has no written name outside a write, or when none was free. The empty
    // text returned then makes WrittenText keep the attribute as stored.
    if (auto* element = dynamic_cast<CFWCfgAutoObject*>(object))
        return element->GetWrittenName();
    if (auto* network = dynamic_cast<CFWCfgNetObject*>(object))
        return network->GetDisplayText();
    return object->GetName();
}

}  // namespace

// The naming state of one element, made at the first setter that needs it. Its presence alone
// decides whether AppendXml rewrites the fragment or writes it as stored.
struct CFWCfgAutoObject::WizardNames {
    explicit WizardNames(CFWCfgAutoObject* owner) : setting(owner) {}

    // Kept behind a pointer in `named`, so the reference inside stays at one address while the
    // vector grows.
    struct NamedObject {
        NamedObject(CFWCfgAutoObject* owner, const char* name) : attribute(name), object(owner) {}
        CString attribute;
        CFWCfgTypedRef<CFWCfgItem> object;
    };

    CString base;  // SetOwnName; empty for none
    CFWCfgTypedRef<CFWCfgSetting> setting;
    std::vector<std::unique_ptr<NamedObject>> named;
    // When set, WrittenText drops those top-level elements whose stored name is already taken in
    // the document.
    bool leftOutWhereNamed = false;
    // What a write set: the element's name, and the setting's value before the write gave it
    // that name (null when the write left it).
    CString writtenName;
    CFWCfgSettingValue* settingValueBefore = nullptr;
};

CFWCfgAutoObject::CFWCfgAutoObject(CFWCfgSect* section) : CFWCfgItem(section) {}

// Defined here because WizardNames is complete here, as destroying the owned pointer requires.
CFWCfgAutoObject::~CFWCfgAutoObject() = default;

bool CFWCfgAutoObject::Validate() { return true; }

void CFWCfgAutoObject::AppendXml(CString& out, int)
{
    if (m_wizard)
        out += WrittenText();
    else
        out += m_text;
}

// Makes the naming state on demand. Calling it has a lasting effect, since AppendXml goes through
// WrittenText from then on.
CFWCfgAutoObject::WizardNames& CFWCfgAutoObject::Wizard()
{
    if (!m_wizard)
        m_wizard = std::make_unique<WizardNames>(this);
    return *m_wizard;
}

// Just records the wish; NameWizardElements picks the name at the next XML write. An empty base
// makes it skip the element, and the setting, if given, carries the chosen name during that write.
void CFWCfgAutoObject::SetOwnName(const CString& base, CFWCfgSetting* setting)
{
    Wizard().base = base;
    m_wizard->setting.SetTarget(setting);
}

void CFWCfgAutoObject::SetNamedObject(const char* attribute, CFWCfgItem* object)
{
    // Clearing a reference on an element without naming state has nothing to clear, and must not
    // create that state.
    if (!object && !m_wizard)
        return;
    auto& named = Wizard().named;
    auto it = std::find_if(named.begin(), named.end(), [&](const auto& n) { return n->attribute == attribute; });
    if (it == named.end()) {
        if (!object)
            return;
        // There is one entry per attribute, so a second call for the same attribute replaces its
        // object. A null object empties an existing entry, and the attribute keeps its stored
        // value.
        it = named.insert(named.end(), std::make_unique<WizardNames::NamedObject>(this, attribute));
    }
    (*it)->object.SetTarget(object);
}

void CFWCfgAutoObject::SetLeftOutWhereNamed(bool leftOut) { Wizard().leftOutWhereNamed = leftOut; }

// Empty for an element without naming state, and outside the span between NameWizardElements and
// EndWizardNames.
CString CFWCfgAutoObject::GetWrittenName() const { return m_wizard ? m_wizard->writtenName : CString(); }

// Works on a copy, so the stored fragment keeps its own names and each write starts from the same
// text. Needs naming state, which AppendXml checks first.
CString CFWCfgAutoObject::WrittenText() const
{
    const std::string_view stored = m_text.View();
    const std::vector<size_t> starts = TopLevelElements(stored);
    if (starts.empty())
        return m_text;
    std::string text(stored.substr(0, starts[0]));
    bool leftOut = false;
    for (size_t i = 0; i < starts.size(); ++i) {
        // Each piece runs up to the next element's start, so line breaks and comments between two
        // elements go with the first of them and vanish when it is left out.
        const size_t end = i + 1 < starts.size() ? starts[i + 1] : stored.size();
        size_t first = 0, last = 0;
        // The test uses the name stored in the fragment, not the chosen one, which is put in
        // further down.
        if (m_wizard->leftOutWhereNamed && FindAttribute(stored, starts[i], "Name", first, last) &&
            IsXmlNameTaken(GetDocument(), CString(ElementName(stored, starts[i])),
                           AttributeText(stored.substr(first, last - first)))) {
            leftOut = true;
            continue;
        }
        text += stored.substr(starts[i], end - starts[i]);
    }
    // The text is written as its first element begins, whichever that is now.
    if (leftOut) {
        const size_t indent = text.find_first_not_of(' ');
        text.erase(0, indent == std::string::npos ? text.size() : indent);
    }
    const size_t element = text.find('<');
    if (element != std::string::npos) {
        if (!m_wizard->writtenName.IsEmpty())
            ReplaceAttribute(text, element, "Name", m_wizard->writtenName);
        for (const auto& named : m_wizard->named) {
            CFWCfgItem* object = named->object.GetTarget();
            const CString name = object ? NameInWrite(object) : CString();
            if (!name.IsEmpty())
                ReplaceAttribute(text, element, named->attribute.View(), name);
        }
    }
    return CString(std::move(text));
}

CFWCfgAutoObjectsSect::CFWCfgAutoObjectsSect(CFWCfg* document) : CFWCfgSect(document, nullptr)
{
    SetName("AUTOCREATED_XMLOBJECTS");
}

CFWCfgAutoObjectsSect::~CFWCfgAutoObjectsSect() = default;

// The steps depend on their order. Generated entries go before new ones are made, and names are
// picked last, when the banner sets are already in the section.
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
            // A host name "timehost" becomes "dns:timehost", while a dotted address and an empty
            // value stay as they are.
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
    // Emptied before the domain test, so that a domain document answers no banner set instead of
    // those of an earlier write.
    m_httpAlgBannerSets.clear();
    m_userAuthBannerSets.clear();
    if (!document->IsDomain()) {
        m_httpAlgBannerSets = AddBannerSets(this, document->GetHttpAlgHtmlRoot(), "HTTPALGBanners", kHttpAlgFiles,
                                            sizeof kHttpAlgFiles / sizeof kHttpAlgFiles[0]);
        m_userAuthBannerSets = AddBannerSets(this, document->GetUserAuthHtmlRoot(), "HTTPAuthBanners",
                                             kUserAuthFiles, sizeof kUserAuthFiles / sizeof kUserAuthFiles[0]);
    }
    NameWizardElements();
}

// Last of the write's first passes (the section is the document's last), so every element of
// the document answers the name the write gives it; and before any section writes, so that
// SETTINGS, written first, names the same certificate as the element.
void CFWCfgAutoObjectsSect::NameWizardElements()
{
    CFWCfg* document = GetDocument();
    CFWCfgSettingsSect* settings = Settings(document);
    for (int i = 0; i < GetItemCount(); ++i) {
        auto* element = dynamic_cast<CFWCfgAutoObject*>(GetItem(i));
        CFWCfgAutoObject::WizardNames* wizard = element ? element->m_wizard.get() : nullptr;
        if (!wizard || wizard->base.IsEmpty())
            continue;
        const std::string_view text = element->GetXmlText().View();
        const size_t at = text.find('<');
        // The fragment's first tag decides in which name space the name must be free. With base
        // "Cert" already taken for that element, the written name becomes "Cert_0".
        if (at == std::string_view::npos ||
            !FreeXmlName(document, CString(ElementName(text, at)), wizard->base, wizard->writtenName)) {
            // A failed search leaves its last candidate behind, and that name is taken. Emptied,
            // it makes WrittenText keep the name stored in the fragment.
            wizard->writtenName.Empty();
            continue;
        }
        CFWCfgSetting* setting = wizard->setting.GetTarget();
        if (settings && setting && setting->GetValueText() != wizard->writtenName) {
            // The value object itself is kept, not its text, and it must be fetched before
            // SetTextOf replaces it. A setting that already holds the name is left alone and needs
            // no restoring.
            wizard->settingValueBefore = setting->GetValue();
            SetTextOf(settings, setting, wizard->writtenName);
        }
    }
}

// Undoes NameWizardElements. Elements that got no name pass through it unharmed, since they have
// no saved value.
void CFWCfgAutoObjectsSect::EndWizardNames()
{
    for (int i = 0; i < GetItemCount(); ++i) {
        auto* element = dynamic_cast<CFWCfgAutoObject*>(GetItem(i));
        CFWCfgAutoObject::WizardNames* wizard = element ? element->m_wizard.get() : nullptr;
        if (!wizard)
            continue;
        wizard->writtenName.Empty();
        // The setting is asked for again through its reference; when it has no target any more,
        // nothing is restored and the saved pointer is just dropped.
        if (CFWCfgSetting* setting = wizard->setting.GetTarget(); setting && wizard->settingValueBefore)
            setting->SetValue(wizard->settingValueBefore);
        wizard->settingValueBefore = nullptr;
    }
}

void CFWCfgAutoObjectsSect::EndWrite(int flags)
{
    CFWCfgSect::EndWrite(flags);
    if (!(flags & CFGWRITE_XML))
        return;
    EndWizardNames();
    CFWCfg* document = GetDocument();
    CFWCfgSettingsSect* settings = Settings(document);
    if (!settings)
        return;
    for (const char* name : kTimeServers) {
        CFWCfgSetting* setting = Setting(settings, name);
        if (!setting)
            continue;
        CString value = setting->GetValueText();
        // One prefix is removed, matching the one added. A value that began with "dns:" before the
        // write was doubled to "dns:dns:" and so returns to its own text.
        if (value.GetLength() >= 4 && value.Left(4) == "dns:")
            SetTextOf(settings, setting, value.Mid(4));
    }
    ScaleZoneOffset(settings, false);
    if (m_sensorsSwitchedOn) {
        // Cleared before the setting is looked up, so a later EndWrite cannot switch the sensors
        // off on the strength of this write.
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

// Nothing is read from the 8.x text; entries come from AddBannerSets and from callers that create
// them.
bool CFWCfgAutoObjectsSect::Parse() { return true; }

CFWCfgItem* CFWCfgAutoObjectsSect::CreateItem() { return new CFWCfgAutoObject(this); }

// The entry is marked as generated, so the next XML BeginWrite of the section deletes it. Callers
// must add it after that step for it to appear in the write, and must not keep the pointer into
// the next one. Null when there is no document or no such section.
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
    // The same replacement as in AddBannerSets, so a folder given as " my set " finds the set
    // "My_Set".
    wanted.Replace(' ', '_');
    for (const CString& set : sets) {
        if (set.CompareNoCase(wanted) == 0)
            return set;
    }
    return CString();
}

}  // namespace

// The sets are those of the latest XML BeginWrite, so the answer is empty before the first one, as
// it is for an unknown folder.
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

// Null arguments and a section the document does not have both count as not taken.
bool IsXmlNameTaken(CFWCfg* document, const char* element, const char* name)
{
    if (!document || !element || !name)
        return false;
    for (const NameSpaceRow& row : kNameSpaces) {
        if (CString(row.element).CompareNoCase(element) != 0)
            continue;
        CFWCfgSect* section = document->FindSection(row.section);
        // User databases are sub-sections and are searched by their sub-section names; the other
        // rows ask the section about its entries.
        if (section && (row.subSections ? HoldsSubSect(section, name) : section->IsXmlNameTaken(name)))
            return true;
    }
    return false;
}

// With "Cert" and "Cert_0" taken the result is "Cert_1": the base is tried first, then suffixes
// from 0. On failure `name` holds the last candidate, which is taken. `base` must not point into
// `name`, which is overwritten at each step.
bool FirstFreeSuffixedName(const char* base, const std::function<bool(const CString&)>& taken, CString& name)
{
    name = base;
    for (long i = 0; taken(name); ++i) {
        if (i >= kMaxNameTries)
            return false;
        name.Format("%s_%ld", base, i);
    }
    return true;
}

// An element outside kNameSpaces gets the base unchanged at the first try.
bool FreeXmlName(CFWCfg* document, const char* element, const char* base, CString& name)
{
    return FirstFreeSuffixedName(
        base, [&](const CString& candidate) { return IsXmlNameTaken(document, element, candidate); }, name);
}
