// One entry of a datasource: a gateway ("FIREWALL"), a cluster ("CLUSTER"), a cluster
// member ("CLUSTER_MEMBER"), a folder ("FOLDER") or the namespace root ("NAMESPACE", named
// "GLOBAL"). It carries what the wizard needs to work on that gateway: address, keys,
// modules, core version, management link, configuration document and ping state.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

#include "link/CfgDocument.h"
#include "link/GatewayLink.h"
#include "link/LinkKeyBlock.h"
#include "link/XferEntry.h"
#include "link/packages/CPackage.h"
#include "platform/CString.h"

class BackupFolders;
class CGatewayEntry;

// What an entry tells the wizard sheet; the application installs it. Release acts only
// while SheetIsActive answers true (the sheet is the main window and has its window).
class IGatewayEntryEvents {
public:
    virtual ~IGatewayEntryEvents() = default;
    virtual bool SheetIsActive() = 0;
    virtual void EntryChanged(CGatewayEntry* entry) = 0;
    virtual void EntryReleased(CGatewayEntry* entry) = 0;
};
// Installs the receiver (null: none); answers the previous one.
IGatewayEntryEvents* SetGatewayEntryEvents(IGatewayEntryEvents* events);
IGatewayEntryEvents* GetGatewayEntryEvents();

enum : uint32_t {
    MODULE_VPN = 0x1,
    MODULE_HA = 0x2,   // never stored; added for clusters and their members
    MODULE_FTPALG = 0x4,
    MODULE_HTTPALG = 0x8,
    MODULE_USERAUTH = 0x10,
    MODULE_WEBAUTH = 0x20,
    MODULE_XAUTH = 0x40,
    MODULE_RADIUS = 0x80,
    MODULE_SWEBAUTH = 0x100,
    MODULE_H323ALG = 0x200,
    MODULE_DYNROUTING = 0x400,
    MODULE_IXP = 0x800,
    MODULE_IKEV2 = 0x1000,
    MODULE_MULTICAST = 0x2000,
    MODULE_HWM_SENSORS = 0x4000,
    MODULE_SMTPALG = 0x8000,
    MODULE_TFTPALG = 0x10000,
    MODULE_SIPALG = 0x20000,
    MODULE_POP3ALG = 0x80000,
    MODULE_X86 = 0x100000,
    MODULE_NAMESPACE_ADDS = 0x67FD,
};

// The four keys, 32 hexadecimal digits each, as the management and ping key blocks; false
// (the blocks untouched) when one is missing or not such a key.
bool GatewayKeys_FromText(const char* fwEncKey, const char* fwMacKey, const char* pingEncKey, const char* pingMacKey,
                          LinkKeyBlock* management, LinkKeyBlock* ping);

class CGatewayEntry : public CXferEntry {
public:
    explicit CGatewayEntry(const char* dataSourceName = "");
    ~CGatewayEntry() override;
    CGatewayEntry(const CGatewayEntry&) = delete;
    CGatewayEntry& operator=(const CGatewayEntry&) = delete;

    // Plain accessors.
    const CString& GetName() const override { return m_name; }
    void SetName(const char* name) { m_name = name ? name : ""; }
    const CString& GetEntryType() const { return m_entryType; }
    void SetEntryType(const char* type) { m_entryType = type ? type : ""; }
    const CString& GetParent() const { return m_parentName; }
    void SetParent(const char* name) { m_parentName = name ? name : ""; }
    CGatewayEntry* GetParentEntry() const { return m_parentEntry; }
    void SetParentEntry(CGatewayEntry* parent) { m_parentEntry = parent; }
    const CString& GetLastModified() const { return m_lastModified; }
    void SetLastModified(const char* text) { m_lastModified = text ? text : ""; }
    uint32_t GetDBConfigVersion() const { return m_dbConfigVersion; }
    uint32_t GetFWConfigVersion() const { return m_fwConfigVersion; }
    int GetExtraAlgCount() const { return int(m_extraAlgs.size()); }
    CString GetExtraAlgName(int i) const;
    CString GetUserAuthHtmlRoot() const override { return m_userAuthHtmlRoot; }
    CString GetHttpAlgHtmlRoot() const override { return m_httpAlgHtmlRoot; }
    bool HasDocumentCapability(const char* name) const override { return m_cfg && m_cfg->DocHasCapability(name); }
    const CString& GetHostName() const { return m_hostName; }
    const CString& GetDataSourceName() const override { return m_dataSourceName; }
    const CString& GetModulesText() const { return m_modulesText; }
    uint32_t GetSerial() const { return m_serial; }

    // The configuration document, owned by the entry.
    bool HasConfigDocument() const { return m_cfg != nullptr; }
    CCfgDocument* GetCfgDocument() const { return m_cfg; }
    // Takes the document over (deleting the one it had).
    void SetCfgDocument(CCfgDocument* cfg);
    // Gives the document back to the caller without deleting it.
    CCfgDocument* TakeCfgDocument();

    // Members.
    CGatewayEntry* GetFirstMember() const { return m_members.empty() ? nullptr : m_members.front(); }
    CGatewayEntry* GetNextMember(const CGatewayEntry* member) const;
    void AddMember(CGatewayEntry* member);
    bool IsMember(const CGatewayEntry* member) const;
    void RemoveMember(CGatewayEntry* member);
    size_t GetMemberCount() const { return m_members.size(); }

    // Address (network order, first byte first).
    CString GetIPAddressText() const override;
    void SetIPAddressText(const char* text);
    void SetIPAddress(uint32_t address) override;
    void SetResolvedAddress(uint32_t address);
    void SetHostName(const char* name);
    uint32_t GetIPAddress() const { return m_address; }
    bool IsAddressFixed() const { return m_addressFixed; }

    // Modules and versions.
    void SetModules(const char* text);
    int SetModule(const char* name, bool on);
    int SetModuleBits(uint32_t bits) { return ChangeModuleBits(bits, true); }
    int ChangeModuleBits(uint32_t bits, bool on);
    static int IsModuleName(const char* name);
    uint32_t GetModules() const;
    CString GetCoreVersion() const;
    void SetCoreVersion(const char* text);
    uint32_t GetCoreVersionNumber() const { return ParseCoreVersion(GetCoreVersion()); }
    static uint32_t ParseCoreVersion(const char* text);
    int SetDBConfigVersion(const char* text);
    int SetFWConfigVersion(const char* text);
    bool IsInactive() const { return m_status.CompareNoCase("INACTIVE") == 0; }

    // Keys: 32 hexadecimal digits each.
    int SetKeys(const char* fwEncKey, const char* fwMacKey, const char* pingEncKey, const char* pingMacKey);
    void SetKeyBlocks(const LinkKeyBlock* management, const LinkKeyBlock* ping);
    // SetKeyBlocks, then the four keys into the entry file; 0 (and a log line) on failure.
    int SaveKeyBlocks(const LinkKeyBlock* management, const LinkKeyBlock* ping) override;
    CString GetKeysText() const;
    // 0 FWEKEY, 1 FWHKEY, 2 PINGEKEY, 3 PINGHKEY; buffer of at least 65 bytes.
    void GetKeyText(int which, char* buffer, size_t size) const;
    bool HasValidKeys() const { return m_keysValid; }
    const LinkKeyBlock& GetManagementKeys() const override { return m_mgmtKeys; }
    const LinkKeyBlock& GetPingKeys() const override { return m_pingKeys; }

    void SetUserAuthHtmlRoot(const char* text);
    void SetHttpAlgHtmlRoot(const char* text);

    // The backup folder: downloads land there; the package is written from it.
    void OnConfigDownloaded(CXferProgressStream* stream, const uint8_t* bytes, uint32_t length) override;
    void OnFileDownloaded(CXferProgressStream* stream, const char* name, const uint8_t* bytes, uint32_t length) override;
    int ConfigDownloaded(CXferProgressStream* stream, const uint8_t* bytes, uint32_t length);
    int FileDownloaded(CXferProgressStream* stream, const char* name, const uint8_t* bytes, uint32_t length);
    int OnFileUploaded(const char*) override { return 1; }
    int OnUploadDone() override { return 1; }
    // Another thread may set `stop`: the save then ends before its next megabyte and leaves the
    // folder as it was (BackupFolders::Store).
    int SaveDownloadedFile(const char* name, const uint8_t* data, uint32_t length, CString* message,
                           const std::atomic<bool>* stop = nullptr);
    CCfgDocument* BuildConfigDocument(const char* text, size_t length, CString* reason);
    int CreateBackupPackage(CString* message);
    // Opens the entry's backup folders (BackupFolder.h) below its datasource's folder; 0
    // with a message when the datasource is unknown, the name cannot be a folder's or a
    // level is refused.
    int OpenBackupFolders(BackupFolders* folders, bool makeTemp, CString* message) const;
    // Opens the folders the file `name` of the backup table is saved to; 0 with the message
    // SaveDownloadedFile gives. It reads the datasource list: a page resolves the folders on
    // the window's thread and hands them to its worker (Backup_SaveFile).
    int OpenSaveFolders(const char* name, BackupFolders* folders, CString* message) const;
    // Asks the entry's transfer stream for a file ("fwcore.cfg": the configuration).
    int DownloadFile(const char* name);
    int DownloadConfig() { return DownloadFile("fwcore.cfg"); }

    // Life.
    void AddToPingList();
    // Tells the sheet and deletes the entry with its members; only while the sheet is up.
    void Release();
    // Deletes the entry with its members without telling anyone: for the owners that outlive
    // the sheet (the application's shutdown, the sheet's own destructor).
    void Free();
    int SaveCoreVersion();
    CGatewayLink& GetLink() override { return m_link; }
    // Opens the link while some stream of this entry is registered, closes it otherwise.
    int UpdateLink(bool force) override;
    bool IsLinkOpenFlag() const { return m_linkOpen; }

    // Ping bookkeeping (public so pages can set an entry up or down without a network).
    int Ping();
    int OnPingSent();
    int OnPingReply();
    bool IsUp() const;
    bool IsDown() const { return !IsUp(); }
    void KeepChallenge(const uint8_t* bytes);
    int CheckChallenge(const uint8_t* bytes, size_t length) const;
    void StampReply();
    int SetModulesFromPing(const char* text);
    int SetCoreVersionFromPing(const char* text);
    int32_t GetPingCredit() const { return m_pingCredit; }
    bool IsClusterMember() const override { return m_entryType.CompareNoCase("CLUSTER_MEMBER") == 0; }
    const void* ClusterParent() const override { return m_parentEntry; }
    int PingNow() override { return Ping(); }
    time_t GetLastRequestTime() const { return m_lastRequest; }
    time_t GetLastReplyTime() const { return m_lastReply; }

    // Fields the builder and the pages set directly.
    CString m_status;
    CString m_memberType;
    CString m_consolePort;
    uint32_t m_consoleBaud = 9600;

protected:
    virtual void OnUserAuthHtmlRootChanged() {}
    virtual void OnHttpAlgHtmlRootChanged() {}

private:
    void DeleteWithMembers(void (CGatewayEntry::*each)());
    int WriteEntryFields(const char* const* names, const char* const* values, int count);

    time_t m_lastReply = 0;
    time_t m_lastRequest = 0;
    CString m_name;
    CString m_entryType;
    CString m_hostName;
    uint32_t m_address = 0;
    bool m_addressFixed = true;
    CString m_lastModified;
    LinkKeyBlock m_mgmtKeys{};
    LinkKeyBlock m_pingKeys{};
    bool m_keysValid = false;
    uint8_t m_challenge[4] = {};
    int32_t m_pingCredit = 1;
    CGatewayLink m_link;
    bool m_linkOpen = false;
    CString m_parentName;
    CGatewayEntry* m_parentEntry = nullptr;
    std::vector<CGatewayEntry*> m_members;
    uint32_t m_dbConfigVersion = 1;
    uint32_t m_fwConfigVersion = 1;
    CString m_coreVersion;
    uint32_t m_moduleWord = MODULE_VPN | MODULE_FTPALG;
    std::vector<CString> m_extraAlgs;
    CString m_modulesText;
    CString m_dataSourceName;
    uint32_t m_serial;
    CString m_userAuthHtmlRoot;
    CString m_httpAlgHtmlRoot;
    CCfgDocument* m_cfg = nullptr;
    std::unique_ptr<CPackage> m_package;
    bool m_packageStarted = false;
};
