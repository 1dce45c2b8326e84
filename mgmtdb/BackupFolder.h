// The backup folder of a gateway entry: the files the system accepts, in which mode and in
// which folder each is kept, and the reader of the gateway's loader settings.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/CString.h"

struct BackupFileRow {
    const char* name;
    bool textMode;      // the table's mode; only files the system writes itself translate LF
    bool entryFolder;   // the entry folder, else its temporary folder
};

// The accepted names in table order; null past the end.
const BackupFileRow* Backup_FileAt(size_t index);
// The row of a name (case ignored), or null.
const BackupFileRow* Backup_FindFile(const char* name);

// Reads "fwldr.cfg": the model text (FirewallType), the console port and baud rate.
void Backup_ReadLoaderSettings(const char* text, size_t length, CString* model, CString* port, uint32_t* baud);
// The bytes of "device.cfg" before text mode (LF only): the declaration and one element.
CString Backup_DeviceFile(const char* model);

class BackupFolders;
// Saves a file of the table into folders opened for it (CGatewayEntry::OpenSaveFolders): what
// came from the gateway byte for byte, the system's own texts with CR LF. Reads nothing of an
// entry or of the datasource list, so a worker may run it. 0 with the message; on success
// the message says where the file went.
int Backup_SaveFile(const BackupFolders& folders, const char* name, const uint8_t* data, uint32_t length,
                    CString* message, const std::atomic<bool>* stop = nullptr);

// The backup folders of one entry, held open while they are used: the entry folder
// "<datasource>/backup/<entry>/" and its temporary folder "temp/". Every level from the
// datasource folder down is opened without following a symbolic link, and every level
// below the datasource folder must be a folder of the user's own that nobody else may
// write to: whoever else can write to the datasource folder must not steer a backup, a
// restore or an upload into another folder, nor slip a file into one.
class BackupFolders {
public:
    enum Folder { entry, temp };

    BackupFolders() = default;
    ~BackupFolders() { Close(); }
    BackupFolders(const BackupFolders&) = delete;
    BackupFolders& operator=(const BackupFolders&) = delete;

    // Opens the entry folder, and the temporary folder when it exists or makeTemp is set;
    // missing levels are made (0700). 0 with a message naming the level refused, and then
    // nothing has been written.
    int Open(const char* dataSourceDir, const char* entryName, bool makeTemp, CString* message);
    void Close();

    bool Has(Folder which) const { return Fd(which) >= 0; }
    int Fd(Folder which) const { return which == entry ? m_entryFd : m_tempFd; }
    // The folder's path, ending in '/', for messages.
    const CString& Path(Folder which) const { return which == entry ? m_entryPath : m_tempPath; }

    // A regular file of the folder read whole (at most cap bytes); false with a reason.
    bool Read(Folder which, const char* name, std::string* data, size_t cap, CString* reason) const;
    // Stores bytes as a file of the folder: written under a hidden name and renamed into
    // place, so a failure leaves the folder as it was and a name differing only in case
    // is the one replaced. False with a reason. Another thread may set `stop`: the store then
    // ends before its next megabyte, its temporary file removed and the folder as it was.
    bool Store(Folder which, const char* name, const std::string& bytes, CString* reason) const;
    bool Store(Folder which, const char* name, const char* bytes, size_t length, CString* reason,
               const std::atomic<bool>* stop = nullptr) const;
    // Empties the temporary folder and removes it; true when it is gone.
    bool RemoveTemp();

private:
    int m_entryFd = -1;
    int m_tempFd = -1;
    CString m_entryPath;
    CString m_tempPath;
};
