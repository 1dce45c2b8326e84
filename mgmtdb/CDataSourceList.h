// The management product's datasources, as listed in the current user's registry under
// "Software\Norvellen\Pellmark\Storage_Specifications" (values Source_<i>_Name, _Flags,
// _DSNString and _Comments, i = 1, 2, ... without gaps). At most 128 datasources.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "mgmtdb/CDataSource.h"
#include "mgmtdb/CRegistryKey.h"

class COVKDBException;

// How the database shows its messages: the application installs message boxes and the
// day's log.
class IDataSourceMessages {
public:
    enum Icon { warning, information };
    virtual ~IDataSourceMessages() = default;
    virtual void Show(const char* text, const char* caption, Icon icon) = 0;
    // A line for the day's log; the default writes it to standard error.
    virtual void Log(const char* text);
    // Where the day's log is, for a message that sends the user there; empty when no
    // day's log is open.
    virtual CString LogPath();
};
// Installs the sink (null: messages go to standard error). Answers the previous one.
IDataSourceMessages* SetDataSourceMessages(IDataSourceMessages* sink);
// Writes a line through the installed sink's Log.
void DataSourceLog(const char* text);
// Shows a box through the installed sink.
void DataSourceShow(const char* text, const char* caption, IDataSourceMessages::Icon icon);
// The installed sink's LogPath.
CString DataSourceLogPath();

class CDataSourceListBase {
public:
    virtual ~CDataSourceListBase() = default;
    virtual int Load(int flag) = 0;
    virtual void Save(int flag) = 0;
    virtual int Add(const char* name, const char* directory, uint32_t flags, const char* comments) = 0;
    virtual void ShowError(COVKDBException* error) = 0;
};

class CDataSourceList : public CDataSourceListBase {
public:
    static constexpr int kMaxDataSources = 128;
    // Registry flags of a datasource.
    enum : uint32_t { kFlagOpen = 1, kFlagCreate = 2 };

    CDataSourceList();
    ~CDataSourceList() override;
    CDataSourceList(const CDataSourceList&) = delete;
    CDataSourceList& operator=(const CDataSourceList&) = delete;

    // Reads the registry list; flag 1 adds every datasource closed. Answers the number
    // added. A datasource that cannot be opened is reported and listed closed.
    int Load(int flag) override;
    // Writes the list back; flag 1 then empties it.
    void Save(int flag) override;
    // The index of the new datasource, or -1 when 128 are listed. With flags bit 0 it is
    // opened (bit 1: its folder created first); an opening failure throws COVKDBException.
    int Add(const char* name, const char* directory, uint32_t flags, const char* comments) override;
    void ShowError(COVKDBException* error) override;

    int GetCount() const { return m_count; }
    CDataSource* GetAt(int index) const;
    CDataSource* Find(const char* name) const;
    void Remove(int index);

private:
    // What a Load used of the registration values.
    struct LoadRecord {
        std::set<std::string> taken;                // value names read and used, upper-cased
        std::map<int, std::string> duplicates;      // index → the name listed already
        int end = 0;                                // the index whose name ended the list
        int full = 0;                               // the index the full list refused
        void Take(const CString& valueName, BOOL read);
        static std::string ToUpper(const CString& text);
    };
    // One line in the day's log for each value of the key that the load did not use.
    void LogIgnoredValues(const LoadRecord& record);

    int m_count = 0;
    CDataSource* m_items[kMaxDataSources] = {};
    CRegistryKey m_key;
};

// The process-wide list.
CDataSourceList& GetDataSourceList();
