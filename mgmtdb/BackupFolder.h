// The backup folder of a gateway entry: the files the system accepts, in which mode and in
// which folder each is kept, and the reader of the gateway's loader settings.
#pragma once

#include <cstddef>
#include <cstdint>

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
