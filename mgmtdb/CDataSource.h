// A datasource directory of the management database. Entry files ("GW1.ovk"), revision
// files ("GW1.00012.ovc") and the change counter "__ovkdb" lie directly in it. Failures
// throw COVKDBException by pointer.
//
// Entry names become file names: a name written through the layer must be one plain
// component shorter than the NAME field, else code 13. Listing passes over a file whose
// name would not fit the bound NAME buffer, and anything that is not a regular file (a
// symbolic link included), naming each once in the day's log. No file of the folder is
// opened, created or renamed through a link, and a folder that is a link is refused. A name used as a query pattern
// matches literally except for '*'. Files the layer creates get mode 0600; a rewritten
// file keeps its mode. A record being edited is held open under an exclusive advisory
// lock, which IsLocked tests.
#pragma once

#include <sys/stat.h>

#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "mgmtdb/COVKDatabase.h"
#include "mgmtdb/CSDirectory.h"
#include "platform/SafeFile.h"

class CFile;

struct COVKCursor {
    COVKCursor(const char* directory, const OvkTable* table, const char* pattern, int32_t revision);
    ~COVKCursor();

    std::vector<COVKBinding> m_rows;
    CSDirectory m_scan;
    std::unique_ptr<CFile> m_held;     // the record file, open while editing
    bool m_firstFetch = true;
    bool m_edit = false;
    bool m_newRecord = false;
    int32_t m_revision;                // -1: any
    CSString m_fileName;
    CSString m_pattern;
    const OvkTable* m_table;
    COVKCursor* m_next = nullptr;
};

class CDataSource : public COVKDatabase {
public:
    CDataSource();
    ~CDataSource() override;

    virtual const char* GetKind() const { return "DIR"; }

    BOOL SetDirectory(const char* path) override;
    int ScanForChanges(std::vector<OvkChange>& changes, bool force) override;
    int Open(uint32_t flags) override;
    BOOL IsOpen() const override { return m_opened; }
    void MarkClosed() override { m_opened = false; }
    BOOL IsConnected() const override { return m_connected; }
    void Disconnect() override;
    int Connect() override;
    COVKCursor* CreateCursor(const char* table, const char* pattern, int32_t revision) override;
    void BindCursor(COVKCursor* cursor, const COVKBinding* rows, int count) override;
    int FetchNext(COVKCursor* cursor) override;
    int Edit(COVKCursor* cursor) override;
    int Update(COVKCursor* cursor) override;
    int AddNew(COVKCursor* cursor) override;
    int Delete(COVKCursor* cursor) override;
    void CloseCursor(COVKCursor* cursor) override;
    int IsLocked(COVKCursor* cursor) override;

    // Size of a field of "FIREWALL" or "FIREWALLCFG"; code 11 for anything else.
    static int32_t GetFieldSize(const char* table, const char* field);

    // Raises the change counter; 1, or 0 without a directory.
    int RaiseChangeCounter();

    // How many files fetches have passed over so far (each time, not once per name): a
    // caller compares the count before and after a listing.
    int GetPassedOverCount() const { return m_passedOver; }

private:
    enum class CounterState { none, unchanged, changed };
    struct KnownFile {
        off_t size;
        struct timespec mtime;
        bool seen;
    };

    void CheckDirectory() const;
    CSString PathOf(const char* fileName) const;
    CounterState ReadChangeCounter();
    void ReadRecord(COVKCursor* cursor);
    void WriteRecord(COVKCursor* cursor, bool isNew);
    void MakeNewFileName(COVKCursor* cursor);
    void MoveRecord(COVKCursor* cursor, const CSString& newName, bool versionConflict);
    // Files of the folder open only through the safe-file module: no link is followed and
    // only regular files open. OpenFile answers null (and why); OpenForReading throws.
    std::unique_ptr<CFile> OpenFile(const char* fileName, int access, fl::SafeResult* result = nullptr) const;
    std::unique_ptr<CFile> OpenForReading(const char* fileName) const;
    void HoldFile(COVKCursor* cursor, bool create);
    // Names a file that listing passes over in the day's log, once per datasource.
    void ReportForeignFile(const char* fileName, const char* why);
    void ReleaseHeld(COVKCursor* cursor);
    bool NameTakenByOther(const char* fileName, const char* except) const;
    static void ReportChange(std::vector<OvkChange>& changes, int kind, const std::string& fileName);

    bool m_opened = false;
    bool m_connected = true;
    COVKCursor* m_cursors = nullptr;
    std::map<std::string, KnownFile> m_known;
    bool m_scanned = false;              // the first scan records, later ones report
    struct timespec m_dirTime {};
    int64_t m_lastCounter = -1;
    std::set<std::string> m_reportedForeign;
    int m_passedOver = 0;
};
