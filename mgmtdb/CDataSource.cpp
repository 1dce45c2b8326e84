/*
 * Treats a directory as a small database in which each record is a file, either "name.ext" or, in
 * a revisioned table, "name.00012.ext". A cursor carries the directory scan, the caller's bound
 * buffers and the locked file of the record being changed. CreateCursor and BindCursor come first;
 * FetchNext then finds a file and fills the buffers, and Edit or AddNew followed by Update writes
 * them back. Update and Delete raise a number in a counter file, which ScanForChanges compares
 * with the last one it knew to decide whether the directory needs listing again. Errors are raised
 * as database exceptions, while a lock met by Edit is a plain 0.
 */
#include "mgmtdb/CDataSource.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "foundation/StrNumber.h"
#include "foundation/TextEscape.h"
#include "mgmtdb/CDataSourceList.h"
#include "mgmtdb/COVKDBException.h"
#include "platform/CFile.h"
#include "platform/FileSystem.h"
#include "platform/SafeFile.h"
#include "platform/WinError.h"

namespace {

constexpr const char* kEntryExists = "A entry with the name '%s' already exists in the database";
constexpr const char* kCorruptName = "The file name '%s' has an corrupted name";
constexpr const char* kFailedToOpen = "Failed to open file '%s'";
constexpr const char* kFailedToWrite = "Failed to write data to file '%s'";
constexpr const char* kTooLarge = "The database entry exceeds the maximum allowed datasize";

// Which bound row plays which part, as an index into the rows or -1 when it is not bound. Header
// fields may be several, so for them a flag is enough.
struct Roles {
    int name = -1;
    int revision = -1;
    int configuration = -1;
    bool header = false;
};

Roles RolesOf(const std::vector<COVKBinding>& rows) {
    Roles r;
    for (size_t i = 0; i < rows.size(); ++i) {
        switch (Ovk_RoleOf(rows[i].m_name)) {
            case OvkRole::name: r.name = static_cast<int>(i); break;
            case OvkRole::revision: r.revision = static_cast<int>(i); break;
            case OvkRole::configuration: r.configuration = static_cast<int>(i); break;
            case OvkRole::header: r.header = true; break;
        }
    }
    return r;
}

// The value of a bound buffer, trimmed of blanks.
CSString BoundText(const COVKBinding& row) {
    CSString text;
    if (row.m_buffer && row.m_size) text.AssignN(row.m_buffer, row.m_size);
    text.Trim();
    return text;
}

// Five-digit revision text: the value's digits, padded with leading zeros.
CSString FiveDigits(const CSString& value) {
    // Characters that are not digits are skipped and a sixth digit raises. "12" has two digits,
    // copied to offset 3 of "00000", which gives "00012"; a text without digits gives "00000".
    char digits[6] = "00000";
    int count = 0;
    for (const char* p = value.GetText(); *p; ++p) {
        if (!Ascii_IsDigit(*p)) continue;
        if (count == 5) RaiseDBErrorFormat(COVKDBException::truncation, "The revision '%s' has more than five digits",
                                           value.GetText());
        digits[count++] = *p;
    }
    char out[6] = "00000";
    memcpy(out + 5 - count, digits, count);
    return CSString(out);
}

// A wanted revision as its five digits.
CSString FormatRevision(int32_t revision) {
    // The range check keeps the revision part of a file name at five characters. The value -1,
    // which stands for no particular revision, must be sorted out by the caller, as FetchNext
    // does.
    if (revision < 0 || revision > 99999)
        RaiseDBErrorFormat(COVKDBException::truncation, "The revision %d does not fit five digits", revision);
    char text[8];
    snprintf(text, sizeof(text), "%05d", revision);
    return CSString(text);
}

// A name cut to the buffer would rename the file on the next update.
bool NameFits(const CSString& name, const COVKBinding& row) {
    // Strictly less, to leave a byte for the closing NUL: a buffer of 32 takes a name of at most
    // 31 characters.
    return !name.IsEmpty() && static_cast<size_t>(name.GetLength()) < row.m_size;
}

// Cuts without a word to what fits and closes the text with NUL. Where a cut would do harm the
// caller must check first, as ReadRecord does with NameFits.
void PutText(const COVKBinding& row, const char* text, size_t length) {
    if (!row.m_buffer || row.m_size == 0) return;
    size_t n = length < row.m_size - 1 ? length : row.m_size - 1;
    memcpy(row.m_buffer, text, n);
    row.m_buffer[n] = '\0';
}

// Reads a whole file for its fields.
std::string ReadRecordFile(CFile& file) {
    // The read error is sorted by its system code: a file over the limit and a lack of memory have
    // messages of their own, and other errors are reported as a failure to open.
    std::string data;
    CFileException error;
    if (file.ReadToEnd(data, kOvkMaxReadSize, &error)) return data;
    if (error.m_lOsError == EFBIG) RaiseDBError(COVKDBException::updateFailed, "File size of data entry exceeds 16Mb");
    if (error.m_lOsError == ENOMEM) RaiseDBError(COVKDBException::allocFailed, "Out of memory!");
    RaiseDBErrorFormat(COVKDBException::connectFailed, kFailedToOpen, file.GetFilePath().GetString());
}

// Reads a revision file only as far as its header goes.
std::string ReadRevisionHeader(CFile& file) {
    const char* path = file.GetFilePath().GetString();
    std::string data;
    // Blocks double in size, 4096, 8192, 16384 and so on, and the whole text so far is searched
    // after each, because the line may lie across the border of two blocks.
    size_t chunk = 4096;
    for (;;) {
        size_t old = data.size();
        // At most one byte beyond the limit is read. That byte tells a file that is too large from
        // one of exactly the limit, for which the next read returns 0.
        if (old + chunk > kOvkMaxReadSize + 1) chunk = kOvkMaxReadSize + 1 - old;
        data.resize(old + chunk);
        UINT got = 0;
        try {
            got = file.Read(data.data() + old, static_cast<UINT>(chunk));
        } catch (const CFileException&) {
            RaiseDBErrorFormat(COVKDBException::connectFailed, kFailedToOpen, path);
        }
        data.resize(old + got);
        long word = Ovk_FindConfigurationLine(data.data(), data.size());
        if (word >= 0) return data.substr(0, word);
        if (got == 0) return std::string();   // no "CONFIGURATION" line: the file is all body
        if (data.size() > kOvkMaxReadSize)
            RaiseDBError(COVKDBException::updateFailed, "File size of data entry exceeds 16Mb");
        chunk *= 2;
    }
}

// Turns a file exception into the database exception callers expect, naming the path. Empty text
// writes nothing, which still lets CutAtPosition clear the file afterwards.
void WriteBytes(CFile& file, const std::string& bytes, const char* path) {
    try {
        if (!bytes.empty()) file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    } catch (const CFileException&) {
        RaiseDBErrorFormat(COVKDBException::updateFailed, kFailedToWrite, path);
    }
}

// Cuts the file where writing stopped, so no tail of a longer old text survives.
void CutAtPosition(CFile& file, const char* path) {
    try {
        file.SetLength(file.GetPosition());
    } catch (const CFileException&) {
        RaiseDBErrorFormat(COVKDBException::updateFailed, kFailedToWrite, path);
    }
}

// Splits "name.00012.ovc" at its last two dots; false without them.
bool SplitRevisionName(const CSString& fileName, CSString* name, CSString* revision) {
    // For "name.00012.ovc" the last dot is at 10 and the one before it at 4, which gives "name"
    // and "00012". Since the split starts from the right, an entry name may hold dots itself:
    // "GW1.x.00012.ovc" belongs to "GW1.x". A dot at position 0 is refused because the name would
    // be empty. Either output may be null.
    int last = fileName.ReverseFind('.');
    if (last <= 0) return false;
    CSString head = fileName.Left(last);
    int before = head.ReverseFind('.');
    if (before <= 0) return false;
    if (name) *name = head.Left(before);
    if (revision) *revision = head.Right(head.GetLength() - before - 1);
    return true;
}

// The entry name a file stands for: the name before the extension, and for a revision
// file before the revision too. Empty when there is none.
CSString EntryNameOf(const CSString& fileName, bool revisioned) {
    // "GW1.00012.ovc" gives "GW1" when revisioned. A revisioned "GW1.ovc" has no second dot and
    // gives an empty name, which NameFits then refuses.
    int dot = fileName.ReverseFind('.');
    CSString name = dot >= 0 ? fileName.Left(dot) : fileName;
    if (revisioned) {
        dot = name.ReverseFind('.');
        name = dot > 0 ? name.Left(dot) : CSString();
    }
    return name;
}

// The nanoseconds count as well, so two writes within one second can still be told apart.
bool TimesEqual(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Leading decimal number after blanks; false when there is none.
bool ParseCounter(const std::string& text, uint64_t* value) {
    size_t p = 0;
    while (p < text.size() && IsBlankByte(text[p])) ++p;
    if (p >= text.size() || !Ascii_IsDigit(text[p])) return false;
    uint64_t v = 0;
    for (; p < text.size() && Ascii_IsDigit(text[p]); ++p) {
        v = v * 10 + (text[p] - '0');
        // Held at the 32-bit maximum after every digit, so a long run of digits cannot overflow
        // the 64-bit value.
        if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
    }
    *value = v;
    return true;
}

}  // namespace

COVKCursor::COVKCursor(const char* directory, const OvkTable* table, const char* pattern, int32_t revision)
    : m_scan(directory), m_revision(revision), m_pattern(pattern), m_table(table) {}

COVKCursor::~COVKCursor() = default;

CDataSource::CDataSource() = default;

// The datasource owns its cursors, so a cursor pointer still kept by a caller is invalid from here
// on. Each call takes the head off the list, which ends the loop.
CDataSource::~CDataSource() {
    while (m_cursors) CloseCursor(m_cursors);
}

BOOL CDataSource::SetDirectory(const char* path) {
    CSString normal(path);
    NormalizePathSeparators(normal, '/');
    return COVKDatabase::SetDirectory(normal);
}

CSString CDataSource::PathOf(const char* fileName) const {
    CSString path(m_directory);
    path += "/";
    path += fileName;
    return path;
}

// Run by both Open and Connect, so a directory that has vanished or changed its rights in between
// is noticed. Write access is asked first: a directory that grants neither right is reported as
// readonly.
void CDataSource::CheckDirectory() const {
    if (!PathIsDirectory(m_directory))
        RaiseDBError(COVKDBException::connectFailed, "The specified directory does not exist.");
    // Every file of the datasource is opened without following links, the folder included.
    CSString folder(m_directory);
    while (folder.GetLength() > 1 && folder[folder.GetLength() - 1] == '/') folder = folder.Left(folder.GetLength() - 1);
    // lstat looks at the link itself only when the path has no slash at its end, which is why the
    // slashes were taken off.
    struct stat st;
    if (lstat(folder, &st) == 0 && S_ISLNK(st.st_mode))
        RaiseDBError(COVKDBException::connectFailed, "The specified directory is a symbolic link.");
    if (access(m_directory, W_OK) != 0) RaiseDBError(COVKDBException::readOnly, "The datasource is readonly.");
    if (access(m_directory, R_OK | X_OK) != 0)
        RaiseDBError(COVKDBException::writeOnly, "The datasource is writeonly.");
}

int CDataSource::Open(uint32_t flags) {
    // Must come before the check, which raises for a missing directory.
    if (flags & kOvkOpenCreateDirectory) CreateDirectoryPath(m_directory);
    CheckDirectory();
    m_opened = true;
    return 1;
}

int CDataSource::Connect() {
    CheckDirectory();
    m_connected = true;
    return 1;
}

void CDataSource::Disconnect() {
    m_connected = false;
    m_openRequested = false;
}

int32_t CDataSource::GetFieldSize(const char* table, const char* field) {
    int32_t size = Ovk_FieldSize(table, field);
    if (size < 0) RaiseDBError(COVKDBException::unknown, nullptr);
    return size;
}

// An unknown table gives null, whereas a missing directory or a pattern with a path separator or
// control character raises. The cursor joins the end of the datasource's list and lives until
// CloseCursor or the destructor deletes it.
COVKCursor* CDataSource::CreateCursor(const char* table, const char* pattern, int32_t revision) {
    if (m_directory.IsEmpty()) RaiseDBError(COVKDBException::noConnectString, nullptr);
    const OvkTable* t = Ovk_FindTable(table);
    if (!t) return nullptr;
    if (!pattern) pattern = "*";
    // A pattern names entries of this directory only.
    for (const char* p = pattern; *p; ++p)
        if (*p == '/' || *p == '\\' || static_cast<unsigned char>(*p) < 32)
            RaiseDBError(COVKDBException::corruptFileName, nullptr);
    auto* cursor = new COVKCursor(m_directory, t, pattern, revision);
    COVKCursor** tail = &m_cursors;
    while (*tail) tail = &(*tail)->m_next;
    *tail = cursor;
    return cursor;
}

// The rows are copied, but the buffers they point to remain the caller's. They must outlive the
// fetches and updates made with this cursor, because ReadRecord writes into them and WriteRecord
// reads from them.
void CDataSource::BindCursor(COVKCursor* cursor, const COVKBinding* rows, int count) {
    if (!cursor) RaiseDBError(COVKDBException::wrongSequence, nullptr);
    cursor->m_rows.assign(rows, rows + (count > 0 ? count : 0));
}

void CDataSource::CloseCursor(COVKCursor* cursor) {
    if (!cursor) return;
    // Taken off the list before it is deleted, since Edit and the destructor walk that list.
    for (COVKCursor** p = &m_cursors; *p; p = &(*p)->m_next) {
        if (*p == cursor) {
            *p = cursor->m_next;
            break;
        }
    }
    delete cursor;   // ends the scan and closes a held file
}

// Closing the file also gives up its flock, so the record can be locked by others again.
void CDataSource::ReleaseHeld(COVKCursor* cursor) {
    if (cursor->m_held) cursor->m_held->Abort();
    cursor->m_held.reset();
}

// Null means the file could not be opened, with the cause in `result` when the caller asks for it.
// Callers differ in what they make of it: OpenForReading raises, while IsLocked takes it for a
// lock.
std::unique_ptr<CFile> CDataSource::OpenFile(const char* fileName, int access, fl::SafeResult* result) const {
    int fd = -1;
    fl::SafeResult r = fl::SafeOpenExisting(m_directory, fileName, access, &fd);
    if (result) *result = r;
    if (r != fl::SafeResult::ok) return nullptr;
    auto file = std::make_unique<CFile>();
    file->Attach(fd, PathOf(fileName));
    return file;
}

std::unique_ptr<CFile> CDataSource::OpenForReading(const char* fileName) const {
    std::unique_ptr<CFile> file = OpenFile(fileName, O_RDONLY);
    if (!file) RaiseDBErrorFormat(COVKDBException::connectFailed, kFailedToOpen, PathOf(fileName).GetText());
    return file;
}

// Opens the cursor's file and keeps it locked in m_held; a file already held is left as it is,
// with its lock. The lock is asked for without waiting, so one held elsewhere raises at once.
void CDataSource::HoldFile(COVKCursor* cursor, bool create) {
    if (cursor->m_held) return;
    CSString path = PathOf(cursor->m_fileName);
    std::unique_ptr<CFile> file;
    if (create) {
        // A new record never takes over a name, not even that of a link leading nowhere.
        int fd = -1;
        fl::SafeResult r = fl::SafeCreateNew(m_directory, cursor->m_fileName, &fd);
        // MakeNewFileName has already looked for the name, but another process may have created it
        // since; this catches that case with the same message.
        if (r == fl::SafeResult::exists)
            RaiseDBErrorFormat(COVKDBException::updateFailed, kEntryExists,
                               EntryNameOf(cursor->m_fileName, cursor->m_table->revisioned).GetText());
        if (r == fl::SafeResult::ok) {
            file = std::make_unique<CFile>();
            file->Attach(fd, path);
        }
    } else {
        file = OpenFile(cursor->m_fileName, O_RDWR);
    }
    if (!file || flock(file->GetDescriptor(), LOCK_EX | LOCK_NB) != 0)
        RaiseDBErrorFormat(COVKDBException::connectFailed, kFailedToOpen, path.GetText());
    cursor->m_held = std::move(file);
}

// Counts each time a file is passed over but logs its name once, so listing the directory
// repeatedly does not fill the log.
void CDataSource::ReportForeignFile(const char* fileName, const char* why) {
    ++m_passedOver;
    if (!m_reportedForeign.insert(fileName).second) return;
    CString text;
    text.Format("The file '%s' in the datasource folder '%s' is passed over: %s.",
                TextEscape_Controls(fileName).c_str(), m_directory.GetText(), why);
    DataSourceLog(text.GetString());
}

int CDataSource::FetchNext(COVKCursor* cursor) {
    if (!cursor) RaiseDBError(COVKDBException::wrongSequence, nullptr);
    if (cursor->m_edit && cursor->m_newRecord) RaiseDBError(COVKDBException::wrongSequence, nullptr);
    // Moving on ends an edit of the record left behind.
    ReleaseHeld(cursor);
    cursor->m_edit = cursor->m_newRecord = false;

    const OvkTable* t = cursor->m_table;
    int found;
    // The first fetch turns the pattern into a search and later ones continue the same scan. "GW*"
    // becomes "GW*." and the extension; in a revisioned table "GW1" with revision 12 becomes
    // "GW1.*00012." and the extension, or "GW1.*." and the extension for -1.
    if (cursor->m_firstFetch) {
        CSString search;
        if (!t->revisioned) {
            search = cursor->m_pattern;
            search += ".";
            search += t->extension;
        } else {
            search = cursor->m_pattern;
            search += ".*";
            if (cursor->m_revision != -1) search += FormatRevision(cursor->m_revision);
            search += ".";
            search += t->extension;
        }
        if (search.GetLength() > static_cast<int>(kOvkMaxSearchPattern))
            RaiseDBErrorFormat(COVKDBException::truncation, "The search pattern '%s' is too long", search.GetText());
        cursor->m_firstFetch = false;
        found = cursor->m_scan.FindFirst(search);
    } else {
        found = cursor->m_scan.FindNext();
    }
    const Roles roles = RolesOf(cursor->m_rows);
    const int nameRow = roles.name;
    const bool wholeFile = roles.header;
    // Runs on past unsuitable files until one can be delivered. Files of another record are
    // skipped silently, while odd ones are reported first.
    for (; found; found = cursor->m_scan.FindNext()) {
        const mode_t mode = cursor->m_scan.GetStatus().st_mode;
        const CSString& fileName = cursor->m_scan.GetFileName();
        if (S_ISDIR(mode)) continue;
        if (t->revisioned) {
            // The search's own '*' before the revision must not let "GW1" find "GW1.x".
            CSString name, revision;
            if (!SplitRevisionName(fileName, &name, &revision)) continue;
            if (!MatchEntryPattern(cursor->m_pattern, name)) continue;
            // Compared in full, because the '*' in front of the digits also lets the search for
            // revision 12 find "GW1.100012.ovc".
            if (cursor->m_revision != -1 && revision.Compare(FormatRevision(cursor->m_revision)) != 0) continue;
        }
        // One stray file must not hide the records listed after it.
        if (!S_ISREG(mode)) {
            ReportForeignFile(fileName, "it is not a regular file");
            continue;
        }
        // Such a name cannot be opened as one file of the folder, nor written into a line.
        if (!fl::IsPlainFileName(fileName)) {
            ReportForeignFile(fileName, "its name holds a control character or a backslash");
            continue;
        }
        // ReadRecord raises for a name that does not fit, and that would end the listing at this
        // file. Tested here, the file is just passed over; without a bound NAME field there is
        // nothing to fit.
        if (nameRow >= 0 && !NameFits(EntryNameOf(fileName, t->revisioned), cursor->m_rows[nameRow])) {
            ReportForeignFile(fileName, "its name does not fit the NAME field");
            continue;
        }
        // An entry file is read whole for its fields; one beyond the limit is an entry
        // nobody can use, not a reason to list none.
        if (!t->revisioned && wholeFile && cursor->m_scan.GetStatus().st_size > off_t(kOvkMaxReadSize)) {
            ReportForeignFile(fileName, "it is larger than 16 MiB");
            continue;
        }
        break;
    }
    if (!found) {
        // The empty name marks the end: Edit and Delete raise when they find no current record.
        cursor->m_fileName.Empty();
        return 0;
    }
    cursor->m_fileName = cursor->m_scan.GetFileName();
    ReadRecord(cursor);
    return 1;
}

// Opens no more than the bound fields call for. Name and revision come from the file name alone,
// the header fields of a revision need the front of its file, and a bound configuration needs the
// file whole. The caller must have set m_fileName.
void CDataSource::ReadRecord(COVKCursor* cursor) {
    std::vector<COVKBinding>& rows = cursor->m_rows;
    Roles roles = RolesOf(rows);
    const bool revisioned = cursor->m_table->revisioned;
    const CSString& fileName = cursor->m_fileName;

    if (!revisioned && roles.header) {
        std::string data = ReadRecordFile(*OpenForReading(fileName));
        Ovk_ReadHeaderLines(data.data(), data.size(), rows.data(), static_cast<int>(rows.size()));
    }
    if (roles.name >= 0) {
        CSString name = EntryNameOf(fileName, revisioned);
        const COVKBinding& row = rows[roles.name];
        if (!NameFits(name, row)) RaiseDBErrorFormat(COVKDBException::corruptFileName, kCorruptName, fileName.GetText());
        PutText(row, name, name.GetLength());
    }
    if (revisioned && roles.revision >= 0) {
        CSString revision;
        SplitRevisionName(fileName, nullptr, &revision);
        PutText(rows[roles.revision], revision, revision.GetLength());
    }
    // Listing revisions without their configuration stops reading at the CONFIGURATION line, which
    // saves loading every body.
    if (revisioned && roles.header && roles.configuration < 0) {
        std::string header = ReadRevisionHeader(*OpenForReading(fileName));
        Ovk_ReadHeaderLines(header.data(), header.size(), rows.data(), static_cast<int>(rows.size()));
    }
    if (revisioned && roles.configuration >= 0) {
        std::string data = ReadRecordFile(*OpenForReading(fileName));
        // One read serves both parts here: the header fields are taken from the bytes before the
        // line, and the body after it goes to the configuration buffer, cut to the size of that
        // buffer.
        OvkRevisionParts parts = Ovk_SplitRevision(data.data(), data.size());
        if (roles.header && parts.hasLine && parts.headerLength > 10)
            Ovk_ReadHeaderLines(data.data(), parts.headerLength, rows.data(), static_cast<int>(rows.size()));
        PutText(rows[roles.configuration], data.data() + parts.bodyStart, data.size() - parts.bodyStart);
    }
}

// Tries the lock and drops it again, so the answer holds for that moment; whoever wants to write
// must still call Edit. A lock of flock belongs to the open file, so a record this same cursor is
// editing is reported as locked too. A null cursor and a file that cannot be opened for writing
// also count as locked.
int CDataSource::IsLocked(COVKCursor* cursor) {
    if (!cursor) return 1;
    std::unique_ptr<CFile> file = OpenFile(cursor->m_fileName, O_WRONLY);
    if (!file || flock(file->GetDescriptor(), LOCK_EX | LOCK_NB) != 0) return 1;
    return 0;   // closing the file drops the test lock
}

// Locks the fetched record until Update, Delete, AddNew, the next fetch or CloseCursor lets it go.
// Answers 1 also when the cursor is already editing, 0 when someone else has the record, and
// raises when there is no current record.
int CDataSource::Edit(COVKCursor* cursor) {
    if (!cursor || cursor->m_fileName.IsEmpty()) RaiseDBError(COVKDBException::wrongSequence, nullptr);
    if (cursor->m_edit) return 1;
    // Cursors of this datasource are compared by name, ignoring case, before the file is opened at
    // all.
    for (COVKCursor* other = m_cursors; other; other = other->m_next)
        if (other != cursor && other->m_edit && other->m_fileName.CompareNoCase(cursor->m_fileName) == 0) return 0;
    fl::SafeResult result;
    std::unique_ptr<CFile> file = OpenFile(cursor->m_fileName, O_RDWR, &result);
    // A link or device in the record's place is an error; a file that cannot be opened
    // for writing counts as locked, as a foreign lock does.
    if (result == fl::SafeResult::linkRefused || result == fl::SafeResult::notRegular)
        RaiseDBErrorFormat(COVKDBException::connectFailed, kFailedToOpen, PathOf(cursor->m_fileName).GetText());
    if (!file || flock(file->GetDescriptor(), LOCK_EX | LOCK_NB) != 0) return 0;
    cursor->m_held = std::move(file);
    cursor->m_edit = true;
    return 1;
}

// Only prepares the cursor. The file is named and created in Update, from the values bound at that
// time.
int CDataSource::AddNew(COVKCursor* cursor) {
    if (!cursor) RaiseDBError(COVKDBException::wrongSequence, nullptr);
    ReleaseHeld(cursor);
    cursor->m_edit = false;
    cursor->m_newRecord = true;
    return 1;
}

int CDataSource::Update(COVKCursor* cursor) {
    if (!cursor) RaiseDBError(COVKDBException::wrongSequence, nullptr);
    if (!cursor->m_edit && !cursor->m_newRecord) return 0;
    const bool isNew = cursor->m_newRecord;
    try {
        // The name must be settled first, since WriteRecord creates the file under m_fileName.
        if (isNew) MakeNewFileName(cursor);
        WriteRecord(cursor, isNew);
    } catch (...) {
        // A failed update ends the edit and frees the lock, so the caller has to call Edit or
        // AddNew again before another try.
        ReleaseHeld(cursor);
        cursor->m_edit = cursor->m_newRecord = false;
        throw;
    }
    // The record is closed and unlocked before the counter moves, so a reader that notices the new
    // number can open the finished file.
    ReleaseHeld(cursor);
    cursor->m_edit = cursor->m_newRecord = false;
    return RaiseChangeCounter();
}

// Needs a fetched record but no Edit. A file still held is closed first, and the counter is raised
// only after the file is gone.
int CDataSource::Delete(COVKCursor* cursor) {
    if (!cursor || cursor->m_fileName.IsEmpty()) RaiseDBError(COVKDBException::wrongSequence, nullptr);
    ReleaseHeld(cursor);
    cursor->m_edit = cursor->m_newRecord = false;
    CSString path = PathOf(cursor->m_fileName);
    if (!DeleteFile(path))
        RaiseDBErrorFormat(COVKDBException::deleteFailed, "Could not delete the database entry '%s'", path.GetText());
    return RaiseChangeCounter();
}

// `except` is the present name of a record about to be renamed, compared byte for byte, so that
// the record is not mistaken for its own rival. A new record passes null, and then whatever the
// scan finds counts.
bool CDataSource::NameTakenByOther(const char* fileName, const char* except) const {
    CSDirectory scan(m_directory);
    for (int found = scan.FindFirst(fileName); found; found = scan.FindNext())
        if (!except || strcmp(scan.GetFileName(), except) != 0) return true;
    return false;
}

// Name "GW1" with revision "12" becomes "GW1.00012." and the extension of the table. NAME must be
// bound, and the revision too in a revisioned table. The cursor takes the new name only after it
// has proved valid and free.
void CDataSource::MakeNewFileName(COVKCursor* cursor) {
    Roles roles = RolesOf(cursor->m_rows);
    const OvkTable* t = cursor->m_table;
    if (roles.name < 0 || (t->revisioned && roles.revision < 0))
        RaiseDBError(COVKDBException::wrongSequence, "Internal error, malfunctioning");
    CSString name = BoundText(cursor->m_rows[roles.name]);
    if (!Ovk_IsValidEntryName(name)) RaiseDBError(COVKDBException::corruptFileName, nullptr);
    CSString fileName(name);
    if (t->revisioned) {
        fileName += ".";
        fileName += FiveDigits(BoundText(cursor->m_rows[roles.revision]));
    }
    fileName += ".";
    fileName += t->extension;
    if (NameTakenByOther(fileName, nullptr))
        RaiseDBErrorFormat(COVKDBException::updateFailed, kEntryExists, name.GetText());
    cursor->m_fileName = fileName;
}

// Renames the current record and leaves the cursor holding the file under its new name; an
// unchanged name does nothing. `versionConflict` selects the message for a name already taken: it
// is set when the revision number moves and clear when the entry name does.
void CDataSource::MoveRecord(COVKCursor* cursor, const CSString& newName, bool versionConflict) {
    if (newName.Compare(cursor->m_fileName) == 0) return;
    CSString from = PathOf(cursor->m_fileName);
    CSString to = PathOf(newName);
    CSString entry = newName.Left(newName.ReverseFind('.'));
    // The file is let go before the rename, and HoldFile below opens and locks it again under the
    // new name.
    ReleaseHeld(cursor);
    bool taken = NameTakenByOther(newName, cursor->m_fileName);
    if (!taken) {
        fl::SafeResult r = fl::SafeRename(m_directory, cursor->m_fileName, newName);
        // An existing target and a refused access both count as the name being taken; other
        // failures have their own message with both paths.
        if (r != fl::SafeResult::ok && r != fl::SafeResult::exists && !(r == fl::SafeResult::ioError && errno == EACCES))
            RaiseDBErrorFormat(COVKDBException::updateFailed, "Failed to rename database entry '%s' to '%s'",
                               from.GetText(), to.GetText());
        taken = r != fl::SafeResult::ok;
    }
    if (taken) {
        if (versionConflict) RaiseDBError(COVKDBException::updateFailed, "Version conflict");
        RaiseDBErrorFormat(COVKDBException::updateFailed, kEntryExists, entry.GetText());
    }
    // Set before HoldFile, which opens whatever m_fileName says.
    cursor->m_fileName = newName;
    HoldFile(cursor, false);
    try {
        cursor->m_held->SeekToEnd();
    } catch (const CFileException&) {
        RaiseDBErrorFormat(COVKDBException::connectFailed, kFailedToOpen, to.GetText());
    }
}

// Works in stages: read the old text, check names, revision and header, and only then create,
// rename or write. An entry file is written first and renamed afterwards; a revision file is
// renamed first and then written under its final name.
void CDataSource::WriteRecord(COVKCursor* cursor, bool isNew) {
    const std::vector<COVKBinding>& rows = cursor->m_rows;
    const int count = static_cast<int>(rows.size());
    Roles roles = RolesOf(rows);
    const OvkTable* t = cursor->m_table;
    const bool revisioned = t->revisioned;

    // The old text: an entry file for its lines, a revision file for its header and body.
    std::string old;
    // A new record has no old text. Otherwise the file is read through the held and locked
    // descriptor, so the text cannot come from another file than the one rewritten.
    if (!isNew && (roles.header || revisioned)) {
        HoldFile(cursor, false);
        CFile& file = *cursor->m_held;
        try {
            ULONGLONG length = file.GetLength();
            if (length > kOvkMaxRewriteSize) RaiseDBError(COVKDBException::updateFailed, kTooLarge);
            old.resize(static_cast<size_t>(length));
            file.SeekToBegin();
            size_t done = 0;
            while (done < old.size()) {
                UINT got = file.Read(old.data() + done, static_cast<UINT>(old.size() - done));
                if (got == 0) break;
                done += got;
            }
            // Shortened to what was really read, in case the file ended before its reported
            // length.
            old.resize(done);
        } catch (const CFileException&) {
            RaiseDBErrorFormat(COVKDBException::connectFailed, kFailedToOpen, PathOf(cursor->m_fileName).GetText());
        }
    }
    // Everything is checked before the first byte is written.
    std::string oldHeader = old, oldBody;
    bool haveBody = false;
    if (revisioned) {
        // Without the line the whole file is body, as reading takes it.
        OvkRevisionParts parts = Ovk_SplitRevision(old.data(), old.size());
        oldHeader = old.substr(0, parts.headerLength);
        oldBody = old.substr(parts.bodyStart);
        haveBody = !oldBody.empty();
    }
    std::string header;
    if (roles.header || revisioned)
        header = Ovk_BuildHeader(oldHeader.data(), oldHeader.size(), rows.data(), count);
    CSString newName;
    // Only the entry name changes here, while the revision and the extension are kept: renaming
    // "GW1.00012.ovc" to "GW2" gives "GW2.00012.ovc".
    if (roles.name >= 0 && !isNew) {
        CSString name = BoundText(rows[roles.name]);
        if (!Ovk_IsValidEntryName(name)) RaiseDBError(COVKDBException::corruptFileName, nullptr);
        const CSString& current = cursor->m_fileName;
        int extension = current.ReverseFind('.');
        CSString revision;
        if (extension <= 0 || (revisioned && !SplitRevisionName(current, nullptr, &revision)))
            RaiseDBErrorFormat(COVKDBException::corruptFileName, kCorruptName, current.GetText());
        newName = name;
        if (revisioned) {
            newName += ".";
            newName += revision;
        }
        newName += current.Right(current.GetLength() - extension);
    }
    if (revisioned && roles.configuration >= 0 && !isNew && roles.revision < 0)
        RaiseDBError(COVKDBException::wrongSequence, "Internal error, malfunctioning");
    CSString digits;
    // Worked out now because FiveDigits raises on a bad revision, and at this point nothing has
    // been renamed or written.
    if (revisioned && roles.configuration >= 0 && !isNew) digits = FiveDigits(BoundText(rows[roles.revision]));

    // Created after the checks above, so a refused new record leaves no empty file behind.
    if (isNew) HoldFile(cursor, true);
    if (!revisioned) {
        // An existing entry with an empty new header is not rewritten; a new one goes through the
        // write even then.
        if (roles.header && (!header.empty() || isNew)) {
            CFile& file = *cursor->m_held;
            CSString path = PathOf(cursor->m_fileName);
            file.SeekToBegin();
            WriteBytes(file, Ovk_ConvertLineEnds(header.data(), header.size()), path);
            CutAtPosition(file, path);
        }
        if (!newName.IsEmpty()) MoveRecord(cursor, newName, false);
        return;
    }
    if (!newName.IsEmpty()) MoveRecord(cursor, newName, false);
    // A change of both name and revision takes two renames: "GW1.00012.ovc" becomes
    // "GW2.00012.ovc" and then "GW2.00013.ovc". The second starts from m_fileName, which the first
    // has already brought up to date.
    if (!digits.IsEmpty()) {
        // Everything up to the '.' before the revision stays.
        const CSString& current = cursor->m_fileName;
        CSString name;
        SplitRevisionName(current, &name, nullptr);
        CSString moved(name);
        moved += ".";
        moved += digits;
        moved += ".";
        moved += t->extension;
        MoveRecord(cursor, moved, true);
    }
    if (!isNew && roles.configuration < 0 && !roles.header) return;   // a rename only

    std::string body;
    // A bound configuration replaces the body, read up to its NUL or the end of the buffer. If it
    // is not bound, the old body is carried over, and an empty body is replaced by
    // kOvkNoConfiguration.
    if (roles.configuration >= 0) {
        const COVKBinding& row = rows[roles.configuration];
        if (row.m_buffer && row.m_size) body.assign(row.m_buffer, strnlen(row.m_buffer, row.m_size));
    } else if (haveBody) {
        body = oldBody;
    }
    if (body.empty()) body = kOvkNoConfiguration;
    if (!cursor->m_held) HoldFile(cursor, false);
    CFile& file = *cursor->m_held;
    CSString path = PathOf(cursor->m_fileName);
    try {
        file.SeekToBegin();
    } catch (const CFileException&) {
        RaiseDBErrorFormat(COVKDBException::updateFailed, kFailedToWrite, path.GetText());
    }
    // Put together in memory and written in one go from the start of the file. The CONFIGURATION
    // line is added in every case, so a file that lacked it has one after its first update.
    std::string text = Ovk_ConvertLineEnds(header.data(), header.size());
    text += "CONFIGURATION\r\n";
    text += Ovk_ConvertLineEnds(body.data(), body.size());
    WriteBytes(file, text, path);
    CutAtPosition(file, path);
}

// Answers 1 even when the counter could not be opened, locked or written, because the record
// itself has been changed by then; 0 means that no directory is set.
int CDataSource::RaiseChangeCounter() {
    if (m_directory.IsEmpty()) return 0;
    // The counter is a hint for other readers: a link or anything odd in its place is
    // left alone and the change stands.
    fl::SafeResult result;
    std::unique_ptr<CFile> file = OpenFile(kOvkCounterFile, O_RDWR, &result);
    if (!file && result == fl::SafeResult::notFound) {
        int fd = -1;
        if (fl::SafeCreateNew(m_directory, kOvkCounterFile, &fd) == fl::SafeResult::ok) {
            file = std::make_unique<CFile>();
            file->Attach(fd, PathOf(kOvkCounterFile));
        }
    }
    if (!file) return 1;
    // Another writer holds it: like a sharing violation, nothing is written.
    if (flock(file->GetDescriptor(), LOCK_EX | LOCK_NB) != 0) return 1;
    try {
        char text[32];
        UINT got = file->Read(text, sizeof(text));
        uint64_t value = 0;
        ParseCounter(std::string(text, got), &value);
        // 41 becomes 42, and from 4294967293 on the count starts again at 1. A file without a
        // number leaves the value 0, so it becomes 1 as well.
        uint32_t next = value >= 4294967293ull ? 1 : static_cast<uint32_t>(value) + 1;
        int n = snprintf(text, sizeof(text), "%u", next);
        file->SeekToBegin();
        file->Write(text, static_cast<UINT>(n));
        // Without the cut, a shorter number would keep digits of the longer one: "1" written over
        // "4294967293" would read as 1294967293.
        file->SetLength(static_cast<ULONGLONG>(n));
        // Remembered as already known, so the next unforced scan does not take this datasource's
        // own change for somebody else's.
        m_lastCounter = next;
    } catch (const CFileException&) {
        // The counter is a hint for other readers; a failed write does not undo the change.
    }
    return 1;
}

// Answers none when the file cannot be opened, is longer than 64 bytes or has no number;
// ScanForChanges then goes by the time of the directory. A number that differs is remembered at
// once, so it is reported as changed one time.
CDataSource::CounterState CDataSource::ReadChangeCounter() {
    std::string text;
    std::unique_ptr<CFile> file = OpenFile(kOvkCounterFile, O_RDONLY);
    if (!file || !file->ReadToEnd(text, 64)) return CounterState::none;
    uint64_t value = 0;
    if (!ParseCounter(text, &value)) return CounterState::none;
    if (static_cast<int64_t>(value) == m_lastCounter) return CounterState::unchanged;
    m_lastCounter = static_cast<int64_t>(value);
    return CounterState::changed;
}

// Compares the directory with the sizes and times kept from the last scan and adds the differences
// to `changes`. Unless forced, it returns early when the counter, or failing that the directory's
// own time, shows nothing new. The result is 1 whether or not there were changes, and 0 without a
// directory.
int CDataSource::ScanForChanges(std::vector<OvkChange>& changes, bool force) {
    if (m_directory.IsEmpty()) return 0;
    if (!force) {
        CounterState state = ReadChangeCounter();
        if (state == CounterState::unchanged) return 1;
        if (state == CounterState::none) {
            struct stat st;
            if (stat(m_directory, &st) == 0) {
                if (m_scanned && TimesEqual(st.st_mtim, m_dirTime)) return 1;
                m_dirTime = st.st_mtim;
            }
        }
    }
    // The first scan only fills m_known: with nothing to compare against, every file would look
    // added.
    const bool report = m_scanned;
    m_scanned = true;
    CSDirectory scan(m_directory);
    for (int found = scan.FindFirst("*.ovk"); found; found = scan.FindNext()) {
        const struct stat& st = scan.GetStatus();
        if (!S_ISREG(st.st_mode)) continue;   // folders, and links, which are never read
        std::string name(scan.GetFileName().GetText());
        auto known = m_known.find(name);
        int kind = -1;
        if (known == m_known.end()) {
            m_known[name] = KnownFile{st.st_size, st.st_mtim, true};
            kind = OvkChange::added;
        } else {
            KnownFile& file = known->second;
            // Either difference is enough, so a rewrite that keeps the length is recognised by its
            // time.
            if (file.size != st.st_size || !TimesEqual(file.mtime, st.st_mtim)) {
                file.size = st.st_size;
                file.mtime = st.st_mtim;
                kind = OvkChange::changed;
            }
            file.seen = true;
        }
        if (report && kind >= 0) ReportChange(changes, kind, name);
    }
    // Files not marked as seen in this pass have disappeared and are dropped; the others have
    // their mark cleared for the next scan. A renamed file therefore shows up as one removed and
    // one added.
    for (auto it = m_known.begin(); it != m_known.end();) {
        if (!it->second.seen) {
            if (report) ReportChange(changes, OvkChange::removed, it->first);
            it = m_known.erase(it);
        } else {
            it->second.seen = false;
            ++it;
        }
    }
    return 1;
}

// "GW1.ovk" is reported as "GW1" with the kind of the table its extension belongs to. A name
// without a dot, or with an extension of no table, is left out.
void CDataSource::ReportChange(std::vector<OvkChange>& changes, int kind, const std::string& fileName) {
    size_t dot = fileName.rfind('.');
    if (dot == std::string::npos) return;
    const OvkTable* t = Ovk_FindTableByExtension(fileName.c_str() + dot + 1);
    if (!t) return;
    OvkChange change{kind, CSString(), t->kind};
    change.name.AssignN(fileName.data(), dot);
    changes.push_back(change);
}
