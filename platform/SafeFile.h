// Names from outside (package entries, gateway files, names in a configuration) resolved
// and written only inside a base folder, and folders wiped without leaving them.
//
// A relative name is split at '/' and '\'. Each component must be a plain name: not
// empty, not "." or "..", without NUL or control characters; the name must not be
// absolute or start with a drive ("C:"). Every component is opened relative to the one
// before it without following a symbolic link, so neither a link inside the folder nor
// a rename during the walk can lead outside it.
#pragma once

#include "platform/CString.h"
#include "platform/WinTypes.h"

#include <sys/types.h>
#include <vector>

namespace fl {

// One plain component as above (no '/' or '\' at all).
bool IsPlainFileName(const char* name);

enum class SafeResult {
    ok,
    badName,        // the name itself is refused
    notFound,       // a component does not exist
    notRegular,     // the target is not a regular file (folder, link, device...)
    linkRefused,    // a folder on the way, or the base, is a symbolic link
    exists,         // a new name is taken (a link counts, even one that leads nowhere)
    notFolder,      // a name on the way is not a folder
    notOwned,       // a folder is not the user's own, or others may write to it
    ioError,        // anything else; errno tells
};

struct SafeLookupOptions {
    bool ignoreCase = false;   // match each component ignoring ASCII case
};

// Opens an existing regular file for reading; the descriptor (O_CLOEXEC) is the caller's.
// On success `path` (when given) is the file's path with the names as found on disk.
SafeResult SafeOpenForRead(const char* base, const char* relName, int* fd, CString* path = nullptr,
                           SafeLookupOptions options = {});

// The same with the access mode O_RDONLY, O_WRONLY or O_RDWR; the file is not truncated.
SafeResult SafeOpenExisting(const char* base, const char* relName, int access, int* fd, CString* path = nullptr,
                            SafeLookupOptions options = {});

// Creates a new regular file (0600) for reading and writing; `exists` when anything has
// the name already. The folders on the way must exist.
SafeResult SafeCreateNew(const char* base, const char* relName, int* fd);

// Renames a regular file inside the base folder (both names relative to it) without
// replacing anything: `exists` when the new name is taken.
SafeResult SafeRename(const char* base, const char* fromName, const char* toName);

// Resolves the name to the path of an existing regular file without opening it.
SafeResult SafeLookup(const char* base, const char* relName, CString* path, SafeLookupOptions options = {});

// Creates or truncates a regular file for writing (mode 0600 when new, an existing file
// keeps its mode). With createFolders the missing folders on the way are made (0700);
// otherwise they must exist. A link at any place is refused.
SafeResult SafeCreateForWrite(const char* base, const char* relName, int* fd, bool createFolders = false,
                              CString* path = nullptr);

// Removes everything inside `folder` (not the folder itself). Links are removed, never
// followed; the folder must not be a link itself. False (errno set) on the first failure.
bool SafeWipeFolder(const char* folder);
// The same for a folder already open.
bool SafeWipeFolderAt(int folderFd);

struct SafeFolderOptions {
    bool create = false;    // make missing levels (0700)
    bool ownOnly = false;   // every level below the base must be the user's, writable by nobody else
};

// Opens the folder `relFolder` (one or more components) inside `base`, every level with
// O_NOFOLLOW | O_DIRECTORY relative to the one before it, the base refused when it is a
// link. The descriptor (O_CLOEXEC) is the caller's. On failure `failed` (when given) is
// the path of the level refused (the base's for a refused base).
SafeResult SafeOpenFolder(const char* base, const char* relFolder, int* fd, SafeFolderOptions options = {},
                          CString* failed = nullptr);

// Opens the regular file `name` (one plain component) of an open folder with the access
// mode O_RDONLY, O_WRONLY or O_RDWR, never through a link and never blocking on a device
// or a pipe; the descriptor is the caller's.
SafeResult SafeOpenInFolder(int folderFd, const char* name, int access, int* fd);

// The names in an open folder other than its sub-folders (links and other files
// included), in FileNameLess order. False (errno set) when it cannot be read.
bool SafeListFolder(int folderFd, std::vector<CString>* names);

// Opens `path` (relative to `folderFd`; AT_FDCWD for the current folder, any path when
// absolute) as a regular file only. The open itself never waits on a pipe or a device
// (O_NONBLOCK, dropped again once fstat has shown a regular file); anything else (a pipe,
// device, socket or folder) is closed again and refused as notRegular, with errno EISDIR
// for a folder. `flags` are open(2)'s (access mode, O_CREAT, O_TRUNC, O_EXCL, O_APPEND,
// O_NOFOLLOW); O_CLOEXEC is added; `mode` is for a new file. notFound, linkRefused (a link
// met with O_NOFOLLOW) and ioError leave errno set. Every file the program reads or writes
// by a name it was given goes through here. The descriptor is the caller's.
SafeResult OpenRegularFile(int folderFd, const char* path, int flags, int* fd, mode_t mode = 0600);

// Text of a result, for messages.
const char* SafeResultText(SafeResult r);

}  // namespace fl
