// The configuration document: one gateway's configuration as its sections in writing
// order, with the gateway's name, address, versions and capabilities.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/CArray.h"
#include "platform/CString.h"

class CFWCfgItem;
class CFWCfgSect;

class CFWCfg {
public:
    CFWCfg();
    CFWCfg(const char* name, const char* address, uint32_t configVersion, const char* lastModified,
           int domain, uint32_t capabilities, uint32_t firmwareVersion, const CStringArray* extraCapabilities,
           const char* folder, CFWCfg* parent);
    CFWCfg(const CFWCfg&) = delete;
    CFWCfg& operator=(const CFWCfg&) = delete;
    // Deletes every section, then wipes the remote-management key.
    virtual ~CFWCfg();

    void Init(const char* name, const char* address, uint32_t configVersion, const char* lastModified,
              int domain, uint32_t capabilities, uint32_t firmwareVersion,
              const CStringArray* extraCapabilities, const char* folder, CFWCfg* parent);
    // Destroys a document (null allowed); answers 1.
    static int Delete(CFWCfg* document);

    // The document owns its sections.
    void AddSection(CFWCfgSect* section);
    void DetachSection(CFWCfgSect* section);
    int GetSectionCount() const { return static_cast<int>(m_sections.size()); }
    CFWCfgSect* GetSection(int index) const;
    // The first section, or named sub-section of a group, with that name.
    CFWCfgSect* FindSection(const char* name) const;

    void SetParentDocument(CFWCfg* parent) { m_parent = parent; }
    CFWCfg* GetParentDocument() const { return m_parent; }
    bool IsAncestorOf(const CFWCfg* document) const;

    void SetModified(int modified);
    bool IsModified() const { return m_modified != 0; }
    void SetHasErrors(int hasErrors) { m_hasErrors = hasErrors != 0; }
    bool HasErrors() const { return m_hasErrors != 0; }

    // Each named section checks the entry with its own ValidateItem.
    bool ValidateItemInSections(CFWCfgItem* entry, const CStringArray& sectionNames);

    // A row of the 8.x text that the model cannot represent: the document can then only be
    // edited as text, and the line goes onto the error lines.
    void AddUnconvertedLine(uint32_t line);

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
    int m_modified = 0;
    int m_parserActive = 0;
    int m_noText = 1;
    int m_domain = 0;
    int m_textModeOnly = 0;
    int m_hasErrors = 0;
    std::vector<uint32_t> m_errorLines;
    std::vector<uint32_t> m_warningLines;
    CString m_remoteKey;
    CString m_remoteKeyName;
    CString m_httpAlgHtmlRoot;
    CString m_userAuthHtmlRoot;
    CString m_idsGroupFile;

private:
    bool m_destroying = false;
};
