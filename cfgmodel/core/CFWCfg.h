// The configuration document: one gateway's configuration as its sections in writing
// order, with the gateway's name, address, versions and capabilities.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/ThreadOwner.h"
#include "link/CfgDocument.h"
#include "platform/CArray.h"
#include "platform/CString.h"

class CfgKeptIfaceTexts;
class CFWCfgItem;
class CFWCfgNetObjectsSect;
class CFWCfgObject;
class CFWCfgPlainTextSect;
class CFWCfgSect;

class CFWCfg : public CCfgDocument {
public:
    CFWCfg();
    CFWCfg(const char* name, const char* address, uint32_t configVersion, const char* lastModified,
           int domain, uint32_t capabilities, uint32_t firmwareVersion, const CStringArray* extraCapabilities,
           const char* folder, CFWCfg* parent);
    CFWCfg(const CFWCfg&) = delete;
    CFWCfg& operator=(const CFWCfg&) = delete;
    // Deletes every section, then wipes the remote-management key.
    ~CFWCfg() override;

    void Init(const char* name, const char* address, uint32_t configVersion, const char* lastModified,
              int domain, uint32_t capabilities, uint32_t firmwareVersion,
              const CStringArray* extraCapabilities, const char* folder, CFWCfg* parent);
    // Destroys a document (null allowed); answers 1.
    static int Delete(CFWCfg* document);

    // The document as the gateway entry builds it from a downloaded configuration: the
    // entry's values, the default sections, the keys and HTML roots, the load, its messages.
    void DocInit(const char* name, const char* address, uint32_t configVersion, const char* lastModified,
                 int domain, uint32_t capabilities, uint32_t firmwareVersion,
                 const std::vector<CString>& extraCapabilities, const char* folder) override;
    int DocCreateDefaultSections() override { return CreateDefaultSections(); }
    void DocSetKeysText(const char* keys) override;
    void DocSetHttpAlgHtmlRoot(const char* root) override { SetHttpAlgHtmlRoot(root); }
    void DocSetUserAuthHtmlRoot(const char* root) override { SetUserAuthHtmlRoot(root); }
    int DocLoad(const char* text, size_t length) override;
    CString DocMessageText() const override { return m_parserOutput; }
    bool DocHasCapability(const char* name) const override { return HasCapability(name) != 0; }

    // Capabilities: a name of the capability table answers the word masked with its bit
    // (non-zero: present); any other name 1 when it is an extra capability name, else 0.
    uint32_t HasCapability(const char* name) const;
    int HasExtraCapability(const char* name) const;

    // The file header and the 47 sections (46 without VPN) in writing order; 0 when the
    // document has sections already.
    int CreateDefaultSections();

    // The document owns its sections.
    void AddSection(CFWCfgSect* section);
    // Places a PLAINTEXT block after the section its AFTER clause names (after the blocks
    // already placed there), or at the end.
    void InsertSection(CFWCfgPlainTextSect* section);
    void DetachSection(CFWCfgSect* section);
    int GetSectionCount() const { return static_cast<int>(m_sections.size()); }
    CFWCfgSect* GetSection(int index) const;
    // The first section, or named sub-section of a group, with that name.
    CFWCfgSect* FindSection(const char* name) const;

    CFWCfgSect* FindSubSect(const char* sectionName, const char* subSectName, bool parentFirst);

    // Object lookups; null when the section or the object is missing.
    CFWCfgItem* FindNetObject(const char* text, int* status);
    // The object of an address expression of a row read at `line`; an empty text finds
    // nothing, and a text the model cannot represent marks the line unconverted.
    CFWCfgItem* FindNetObjectMarking(const char* text, int32_t line);
    CFWCfgItem* ResolveAddress(const char* text);
    CFWCfgItem* FindEthernetIface(const char* name);
    CFWCfgItem* FindInterface(const char* name);
    // FindInterface by the name as the 8.x text writes it, also during the XML pass
    // (CFWCfgSect::FindItemBeforeXmlPass).
    CFWCfgItem* FindInterfaceBeforeXmlPass(const char* name);
    // The sections whose entries the 9.x XML names in one name space with the section's own:
    // every interface section for one of them (Ethernet interfaces, VLANs, tunnels, servers and
    // groups share one, as they share one in 8.x); CERTIFICATES and IPSEC's PSK for either (9.x
    // derives certificates and keys from one class); else the section alone.
    void GetXmlNameSpace(CFWCfgSect* section, std::vector<CFWCfgSect*>& out) const;
    // While a section's write pass names its entries for the XML and back (its BeginWrite and
    // EndWrite), the interface texts kept as written, filed by the names they hold, so that the
    // pass's renames of interfaces reach them without a walk of the document each: made at the
    // first ask within the scope (GetKeptIfaceTexts) and dropped with it. Outside a scope there
    // are none and a rename asks every entry.
    class KeptIfaceTextsScope {
    public:
        explicit KeptIfaceTextsScope(CFWCfg* document);
        ~KeptIfaceTextsScope();
        KeptIfaceTextsScope(const KeptIfaceTextsScope&) = delete;
        KeptIfaceTextsScope& operator=(const KeptIfaceTextsScope&) = delete;

    private:
        CFWCfg* m_document;
    };
    // Null outside a scope.
    CfgKeptIfaceTexts* GetKeptIfaceTexts();
    // Those made already within the scope, else null.
    CfgKeptIfaceTexts* FindKeptIfaceTexts() { return m_keptIfaceTexts.get(); }
    // Another change reached the kept texts: they are filed again when next asked for.
    void ForgetKeptIfaceTexts();
    // An interface or group of that name, else what the text names as a set: a list or a
    // pattern whose every name resolves gives the group of those members, one interface, or
    // an entry of IFACEGROUPS made for the text (CFWCfgIfaceGroup::AutoKind::Set); null
    // when anything in the text finds nothing.
    CFWCfgObject* FindInterfaceOrGroup(const char* name);
    // FindInterfaceOrGroup, else the entry kept for a text that binds to nothing (its holders
    // are written disabled in 9.x and keep the text in 8.x); null for an empty text.
    CFWCfgObject* BindIfaceText(const char* text);
    // Every interface in the order of the interface sections; groups and built-ins left out.
    void ListInterfaces(std::vector<CFWCfgItem*>& out);
    // An answer of the interface lookup whose holders the XML pass may hold off (an entry made
    // for a text, a group of switched-off interfaces) waits for the line of the row that asked
    // (TakeIfaceAnswers, from the section's AttachComments).
    void NoteIfaceAnswer(CFWCfgObject* answer);
    void TakeIfaceAnswers(CFWCfgItem* holder, int32_t line);
    CFWCfgItem* FindPipe(const char* name);
    CFWCfgItem* FindNetObjectByName(const char* name, bool withParents);
    CFWCfgItem* FindService(const char* name, bool withParents);
    CFWCfgItem* FindLogHost(const char* name, bool withParents);
    CFWCfgItem* FindAlg(const char* name, bool withParents);
    CFWCfgItem* FindPsk(const char* name, bool withParents);
    CFWCfgItem* FindCertificate(const char* name, bool withParents);
    CFWCfgSect* FindPbrTable(const char* name);
    CFWCfgItem* FindSchedule(const char* name);

    // The parser's module switches and version for this gateway. They are the process's parser
    // state: set only under the parser's lock, which the caller proves by handing its hold of
    // Cfg_ParserLock(); any other lock sets nothing and answers false.
    bool SetParserSwitches(const std::unique_lock<std::mutex>& parserLock);
    // Loading the 8.x text: the switches, then the parse and every section's Parse and Link. 1
    // when all of it succeeded. Load and Write answer 0 and change nothing, the misuse handler
    // told, without a conversion installed on the calling thread for its use (CfgConversion.h).
    int Load(const char* text);
    int Load(const char* text, size_t length);
    int CollectErrorLines();
    int CollectWarningLines();
    // A section that fails to load gives the 8.x line it failed at (when it knows one)
    // before it answers; the document names it in its parser output and error lines.
    void SetFailedLine(uint32_t line) { m_failedLine = line; }

    // The 9.x XML (flag 0x100) or the 8.x text. 1, or 0 when it failed or the re-parse of
    // the 8.x text (when recheck is given) failed. Another thread may set `stop`: the write
    // then ends before its next section with 0 and no text (wiped), as the validation ends
    // within a node; what it filed so far went to the sink with each section.
    int Write(CString& out, int flags, uint32_t configVersion, const char* date, int* recheck,
              const std::atomic<bool>* stop = nullptr);
    // The thread loading, writing or reading the document: one at a time. Load and Write hold
    // it and refuse a second thread; a reader that may meet a worker's write holds it too (the
    // conversion page lends the document to its worker). Const: a read holds it as well.
    ThreadOwner& GetThreadOwner() const { return m_threadOwner; }

    void SetParentDocument(CFWCfg* parent) { m_parent = parent; }
    CFWCfg* GetParentDocument() const { return m_parent; }
    bool IsAncestorOf(const CFWCfg* document) const;

    void SetModified(int modified);
    bool IsModified() const { return m_modified != 0; }
    // While Load reads the sections: a load ends with nothing marked modified, so its
    // entries are not marked on the way (their other reactions to a change still run).
    // Entries that take no change (auto-created objects) keep the mark they were made with.
    bool IsLoading() const { return m_loading != 0; }
    // While the destructor deletes the sections with every entry in them.
    bool IsDestroying() const { return m_destroying; }
    void SetHasErrors(int hasErrors) { m_hasErrors = hasErrors != 0; }
    bool HasErrors() const { return m_hasErrors != 0; }

    // Each named section checks the entry with its own ValidateItem.
    bool ValidateItemInSections(CFWCfgItem* entry, const CStringArray& sectionNames);

    // A row of the 8.x text that the model cannot represent: the document can then only be
    // edited as text, and the line goes onto the error lines. `entry`, when given, is the
    // entry the line is of (recorded while another section is loading or being written).
    void AddUnconvertedLine(uint32_t line, const CFWCfgItem* entry = nullptr);
    // The same unless the line is recorded already.
    void AddUnconvertedLineOnce(uint32_t line, const CFWCfgItem* entry = nullptr);
    // The 8.x block a line of the error lines stands in: that of the entry's section, else of
    // the section loading (or being written) at the time; empty when no section was.
    CString GetErrorLineSection(uint32_t line) const;

    const CString& GetName() const { return m_name; }
    const CString& GetAddress() const { return m_address; }
    uint32_t GetConfigVersion() const { return m_configVersion; }
    const CString& GetLastModified() const { return m_lastModified; }
    // The datasource directory of the gateway.
    const CString& GetFolder() const { return m_folder; }
    uint32_t GetCapabilities() const { return m_capabilities; }
    const CStringArray& GetExtraCapabilities() const { return m_extraCapabilities; }
    uint32_t GetFirmwareVersion() const { return m_firmwareVersion; }
    bool IsDomain() const { return m_domain != 0; }
    bool IsTextModeOnly() const { return m_textModeOnly != 0; }
    bool HasNoText() const { return m_noText != 0; }
    bool IsParserActive() const { return m_parserActive != 0; }
    const CString& GetHeaderText() const { return m_headerText; }
    const CString& GetParserOutput() const { return m_parserOutput; }
    const std::vector<uint32_t>& GetErrorLines() const { return m_errorLines; }
    const std::vector<uint32_t>& GetWarningLines() const { return m_warningLines; }

    // Set by the gateway entry after creation.
    void SetRemoteKey(const CString& hexKey);
    const CString& GetRemoteKey() const { return m_remoteKey; }
    const CString& GetRemoteKeyName() const { return m_remoteKeyName; }
    void SetHttpAlgHtmlRoot(const CString& folder) { m_httpAlgHtmlRoot = folder; }
    const CString& GetHttpAlgHtmlRoot() const { return m_httpAlgHtmlRoot; }
    void SetUserAuthHtmlRoot(const CString& folder) { m_userAuthHtmlRoot = folder; }
    const CString& GetUserAuthHtmlRoot() const { return m_userAuthHtmlRoot; }
    // The intrusion-detection group file read while writing; empty unless a caller sets it.
    void SetIdsGroupFile(const CString& path) { m_idsGroupFile = path; }
    const CString& GetIdsGroupFile() const { return m_idsGroupFile; }

protected:
    CString m_headerText;
    CString m_parserOutput;
    CString m_name;
    CString m_address;
    uint32_t m_configVersion = 0;
    CString m_lastModified;
    CString m_folder;
    CFWCfg* m_parent = nullptr;
    uint32_t m_capabilities = 0;
    CStringArray m_extraCapabilities;
    uint32_t m_firmwareVersion = 0;
    std::vector<CFWCfgSect*> m_sections;
    // What FindSection answered per lower-case name, while the naming generation is unchanged.
    // Found by a view of the lowered name: a lookup makes no string.
    struct SectionKeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    mutable std::unordered_map<std::string, CFWCfgSect*, SectionKeyHash, std::equal_to<>> m_sectionLookups;
    mutable uint64_t m_sectionLookupsGeneration = ~uint64_t{0};
    // The sections that the object lookups of a load use for every row, found once per
    // naming generation: NETOBJECTS, and the interface sections in FindInterface's order.
    struct LookupSections {
        uint64_t generation = ~uint64_t{0};
        CFWCfgNetObjectsSect* netObjects = nullptr;
        std::vector<CFWCfgSect*> interfaces;
    };
    mutable LookupSections m_lookupSections;
    const LookupSections& GetLookupSections() const;
    CFWCfgItem* FindInterfaceIn(const char* name, bool beforeXmlPass);
    int m_modified = 0;
    int m_parserActive = 0;
    int m_loading = 0;
    int m_noText = 1;
    int m_domain = 0;
    int m_textModeOnly = 0;
    int m_hasErrors = 0;
    std::vector<uint32_t> m_errorLines;
    std::unordered_set<uint32_t> m_errorLineSet;  // the same lines, for AddUnconvertedLineOnce
    // The WARNING every XML write files for the tunnels of a gateway without VPN (empty: none).
    CString m_tunnelsWithoutVpn;
    std::vector<uint32_t> m_warningLines;
    // The top-level section that loads or writes now, and the section each error line was
    // recorded in (the first one for a line recorded twice).
    CFWCfgSect* m_workingSection = nullptr;
    std::unordered_map<uint32_t, CString> m_errorLineSections;
    CString m_remoteKey;
    CString m_remoteKeyName;
    CString m_httpAlgHtmlRoot;
    CString m_userAuthHtmlRoot;
    CString m_idsGroupFile;

private:
    // The working section is cleared however a load or a write ends.
    struct WorkingSectionScope {
        CFWCfgSect*& section;
        ~WorkingSectionScope() { section = nullptr; }
    };
    void RebuildHeaderText(bool withIdentity);
    void ReportSectionFailure(CFWCfgSect* section, bool linking);
    // False when `stop` was set before a section began.
    bool WriteXml(CString& out, int flags, const std::atomic<bool>* stop);
    bool WriteText(CString& out, int flags, const std::atomic<bool>* stop);

    bool m_destroying = false;
    uint32_t m_failedLine = 0;
    mutable ThreadOwner m_threadOwner;
    std::vector<CFWCfgObject*> m_pendingIfaceAnswers;
    std::unique_ptr<CfgKeptIfaceTexts> m_keptIfaceTexts;
    int m_keptIfaceTextsScopes = 0;
};

// The firmware the document's 8.x text is written for: 8.0 when it names none (every
// version rule of the model compares against a later one).
uint32_t FirmwareOf(const CFWCfg* document);

