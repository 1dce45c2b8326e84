/*
 * Keeps the list of management datasources and mirrors it to numbered values under one
 * HKEY_CURRENT_USER key. Loading reads the values entry by entry, turns each into an owned
 * datasource object, reports an entry that fails in a message and lists it closed, then logs the
 * values it did not use. Saving rewrites the whole set of values from the list. User messages and
 * log lines go through a replaceable sink, with stderr as fallback, so a sink should be set before
 * the first load.
 */
#include "mgmtdb/CDataSourceList.h"

#include <cstdio>

#include "foundation/StrNumber.h"
#include "foundation/TextEscape.h"
#include "mgmtdb/COVKDBException.h"

namespace {

// Borrowed, not owned: the sink must stay alive until another one, or null, is set.
IDataSourceMessages* g_messages = nullptr;

void ShowMessage(const char* text, const char* caption, IDataSourceMessages::Icon icon) {
    if (g_messages)
        g_messages->Show(text, caption, icon);
    else
        fprintf(stderr, "%s%s%s\n", caption, *caption ? ": " : "", text);
}

// The index is the registration number, which starts at 1: index 2 with "Flags" gives
// "Source_2_Flags".
CString ValueName(int index, const char* field) {
    CString name;
    name.Format("Source_%d_%s", index, field);
    return name;
}

constexpr const char* kLoadFailed =
    "Unable to load the datasource \"%s\":\r\n%s\r\n\r\nTo manage your datasources, use \"Specify\r\n"
    "Management Datasources\" in the \"Tools\" menu.";

}  // namespace

void IDataSourceMessages::Log(const char* text) { fprintf(stderr, "%s\n", text); }

CString IDataSourceMessages::LogPath() { return CString(); }

CString DataSourceLogPath() { return g_messages ? g_messages->LogPath() : CString(); }

void DataSourceLog(const char* text) {
    if (g_messages)
        g_messages->Log(text);
    else
        fprintf(stderr, "%s\n", text);
}

void DataSourceShow(const char* text, const char* caption, IDataSourceMessages::Icon icon) {
    ShowMessage(text ? text : "", caption ? caption : "", icon);
}

// Returns the previous sink so that a caller can put it back; null switches to the stderr output.
IDataSourceMessages* SetDataSourceMessages(IDataSourceMessages* sink) {
    IDataSourceMessages* old = g_messages;
    g_messages = sink;
    return old;
}

CDataSourceList::CDataSourceList() { m_key.SetProductPath(HKEY_CURRENT_USER, "Pellmark\\Storage_Specifications"); }

// Removing from the end means that no entry has to be shifted.
CDataSourceList::~CDataSourceList() {
    while (m_count > 0) Remove(m_count - 1);
}

CDataSource* CDataSourceList::GetAt(int index) const {
    return index >= 0 && index < m_count ? m_items[index] : nullptr;
}

// Compares without regard to case. The list still owns the result, which dangles once that entry
// is removed.
CDataSource* CDataSourceList::Find(const char* name) const {
    for (int i = 0; i < m_count; ++i)
        if (m_items[i]->GetName().CompareNoCase(name) == 0) return m_items[i];
    return nullptr;
}

// Deletes the datasource and closes the gap, so later indexes drop by one: with four entries,
// removing index 1 moves 2 and 3 to 1 and 2 and clears slot 3. An index out of range is ignored.
void CDataSourceList::Remove(int index) {
    if (index < 0 || index >= m_count) return;
    delete m_items[index];
    for (int i = index + 1; i < m_count; ++i) m_items[i - 1] = m_items[i];
    m_items[--m_count] = nullptr;
}

// Returns the new index, or -1 when the list is full; other failures throw. The object enters the
// list only after every step has succeeded, so a throw leaves the list unchanged. Duplicate names
// are not checked here; Load does that through Find.
int CDataSourceList::Add(const char* name, const char* directory, uint32_t flags, const char* comments) {
    if (m_count >= kMaxDataSources) return -1;
    auto* ds = new CDataSource;
    if (!ds->SetName(name) || !ds->SetDirectory(directory) || !ds->SetComments(comments)) {
        delete ds;
        RaiseDBErrorFormat(COVKDBException::truncation,
                           "The name, directory or comments of the datasource \"%.63s\" are too long", name);
    }
    if (flags & kFlagOpen) {
        try {
            if (!ds->Open(flags)) RaiseDBError(COVKDBException::connectFailed, "Failed to connect\r\n");
        } catch (COVKDBException*) {
            // The half-opened object is not in the list yet, so it must be freed here. The same
            // exception pointer is then passed on, and whoever catches it has to release it.
            ds->Disconnect();
            delete ds;
            throw;
        } catch (const CException& e) {
            ds->Disconnect();
            delete ds;
            RaiseDBError(COVKDBException::connectFailed, e.GetErrorMessage());
        }
    } else {
        // A new CDataSource starts with its connected flag set. Without this call a closed entry
        // would count as connected, and Save would store its flags as 1.
        ds->Disconnect();
    }
    m_items[m_count] = ds;
    return m_count++;
}

// Appends the registered entries and returns how many were added. Numbering must have no gaps: the
// first missing or empty name ends the loop, so with Source_1 and Source_3 only the first is read.
// With flag 1 nothing is opened; the wish to open is only remembered.
int CDataSourceList::Load(int flag) {
    int added = 0;
    LoadRecord record;
    for (int i = 1; i <= kMaxDataSources; ++i) {
        CString name, directory, comments;
        if (!m_key.ReadCString(ValueName(i, "Name"), name, "") || name.IsEmpty()) {
            record.end = i;
            break;
        }
        // Skipped before any of its values is marked as taken, so each of them later gets a log
        // line naming the entry already listed. The number is used up, but reading goes on.
        if (CDataSource* listed = Find(name)) {
            record.duplicates[i] = listed->GetName().GetText();
            continue;
        }
        DWORD flags = 0;
        record.Take(ValueName(i, "Name"), true);
        record.Take(ValueName(i, "Flags"), m_key.ReadDword(ValueName(i, "Flags"), flags, 0));
        record.Take(ValueName(i, "DSNString"), m_key.ReadCString(ValueName(i, "DSNString"), directory, ""));
        record.Take(ValueName(i, "Comments"), m_key.ReadCString(ValueName(i, "Comments"), comments, ""));
        uint32_t addFlags = flag == 1 ? flags & ~(kFlagOpen | kFlagCreate) : flags;
        int index = -1;
        CString message;
        try {
            index = Add(name, directory, addFlags, comments);
        } catch (COVKDBException* e) {
            char text[512] = "";
            e->GetMessageText(text, sizeof(text));
            message = text;
            e->Delete();
        } catch (const CException& e) {
            message = e.GetErrorMessage();
        }
        if (!message.IsEmpty()) {
            CString box;
            box.Format(kLoadFailed, name.GetString(), message.GetString());
            ShowMessage(box.Left(243), "Norvellen Pellmark", IDataSourceMessages::information);
            // Listed closed, so that the user sees it and can fix it.
            try {
                // Flags 0 skip the opening step, so a datasource that merely failed to open now
                // gets in. One whose texts are too long throws again and is left out.
                index = Add(name, directory, 0, comments);
            } catch (COVKDBException* e) {
                e->Delete();
                continue;
            }
        }
        if (index < 0) {   // the list is full
            record.full = i;
            break;
        }
        ++added;
        // Lets Save write the flags as 1 although the datasource was not opened in this run.
        if (flag == 1 && (flags & kFlagOpen)) m_items[index]->m_openRequested = true;
    }
    LogIgnoredValues(record);
    return added;
}

// Only a successful read counts, so a value of the wrong type stays unmarked and is reported by
// LogIgnoredValues. Names are kept in upper case, so that comparing them ignores case.
void CDataSourceList::LoadRecord::Take(const CString& valueName, BOOL read) {
    if (read) taken.insert(ToUpper(valueName));
}

std::string CDataSourceList::LoadRecord::ToUpper(const CString& text) {
    std::string upper(text.GetString());
    for (char& c : upper) c = fl::AsciiUpper(c);
    return upper;
}

// A value the list does not use is easily a typing error in a hand-made registration:
// each one gets a line in the day's log saying why.
void CDataSourceList::LogIgnoredValues(const LoadRecord& record) {
    std::vector<CString> names;
    if (!m_key.ReadValueNames(names)) return;
    for (const CString& valueName : names) {
        const std::string upper = LoadRecord::ToUpper(valueName);
        if (record.taken.count(upper)) continue;
        // "SOURCE_<digits>_<field>"
        int index = -1;
        bool leadingZero = false;
        std::string field;
        if (upper.compare(0, 7, "SOURCE_") == 0) {
            size_t p = 7, digits = 0;
            long number = 0;
            while (p < upper.size() && upper[p] >= '0' && upper[p] <= '9') {
                // Digits stop being added once the number exceeds the limit. A very long digit
                // string therefore cannot overflow and still ends up as too large.
                if (number <= kMaxDataSources) number = number * 10 + (upper[p] - '0');
                ++p;
                ++digits;
            }
            if (digits > 0 && p < upper.size() && upper[p] == '_') {
                field = upper.substr(p + 1);
                index = static_cast<int>(number);
                // "Source_01_Name" parses as 1, but Load only asks for "Source_1_Name", so the
                // zero is the reason it was not read. A single "0" is left to the numbering rule.
                leadingZero = digits > 1 && upper[7] == '0';
            }
        }
        const bool known = field == "NAME" || field == "FLAGS" || field == "DSNSTRING" || field == "COMMENTS";
        CString why;
        // The first matching reason wins, so the order matters. If the list ended at 3,
        // Source_3_Name is reported as empty or not text, while Source_3_Flags and Source_5_Name
        // are reported as lying past the end. The last two branches are left for listed entries
        // with a field that could not be read.
        if (index < 0 || !known)
            why = "the wizard reads only the values Source_<n>_Name, Source_<n>_Flags, Source_<n>_DSNString and "
                  "Source_<n>_Comments";
        else if (index == 0)
            why = "datasources are numbered from 1";
        else if (leadingZero)
            why = "its number is written with a leading zero";
        else if (index > kMaxDataSources)
            why.Format("at most %d datasources are read", kMaxDataSources);
        else if (record.full > 0 && index >= record.full)
            why.Format("the list is full at Source_%d", record.full);
        else if (index == record.end && field == "NAME")
            why = "the name is empty or not a text value, which ends the list";
        else if (record.end > 0 && index >= record.end)
            why.Format("the list ends at Source_%d_Name, which is missing, empty or not a text value", record.end);
        else if (record.duplicates.count(index))
            why.Format("the datasource \"%s\" is listed already", record.duplicates.at(index).c_str());
        else if (field == "FLAGS")
            why = "it is not a 32-bit number value; the flags are taken as 0";
        else
            why = "it is not a text value; it is taken as empty";
        CString line;
        line.Format("The registration value \"%s\" is ignored: %s.", TextEscape_Controls(valueName.GetString()).c_str(),
                    why.GetString());
        DataSourceLog(line);
    }
}

void CDataSourceList::Save(int flag) {
    // Clears every number first, not just those about to be written: after shrinking from three
    // entries to two, a leftover Source_3_Name would come back at the next Load.
    for (int i = 0; i <= kMaxDataSources; ++i)
        for (const char* field : {"Name", "Flags", "DSNString", "Comments"}) m_key.DeleteValue(ValueName(i, field));
    for (int i = 0; i < m_count; ++i) {
        CDataSource* ds = m_items[i];
        // List positions start at 0 and registration numbers at 1, so m_items[0] becomes Source_1.
        m_key.WriteString(ValueName(i + 1, "Name"), ds->GetName());
        m_key.WriteString(ValueName(i + 1, "DSNString"), ds->GetDirectory());
        m_key.WriteString(ValueName(i + 1, "Comments"), ds->GetComments());
        m_key.WriteDword(ValueName(i + 1, "Flags"), ds->IsConnected() || ds->m_openRequested ? 1 : 0);
    }
    // With flag 1 the list is emptied after saving, which deletes the datasources and invalidates
    // pointers to them.
    if (flag == 1)
        while (m_count > 0) Remove(m_count - 1);
}

// Does not release the exception; that stays with the caller. Null is ignored.
void CDataSourceList::ShowError(COVKDBException* error) {
    if (!error) return;
    char text[512] = "";
    error->GetMessageText(text, sizeof(text));
    ShowMessage(text, "", IDataSourceMessages::warning);
}

CDataSourceList& GetDataSourceList() {
    // Built on the first call and destroyed at program exit, which deletes the datasources still
    // listed.
    static CDataSourceList list;
    return list;
}
