// The transfer document's operations as the pages call them, recorded; events come from a
// queue the test fills, read through a record pointer that stands for the document's record.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "app/pages/CTransferPage.h"

namespace apptest {

inline XferEntryStatus* const kRecord = reinterpret_cast<XferEntryStatus*>(uintptr_t{0x30000});

struct RecordingTransferOps : ITransferOps {
    std::vector<std::string> downloads;
    int closeAll = 0, started = 0, packages = 0;
    bool packageOk = true;
    std::deque<XferEventValues> events;
    void CloseAll() override { ++closeAll; }
    void DownloadFile(CGatewayEntry*, const char* name) override { downloads.push_back(name); }
    void UploadFile(CGatewayEntry*, const char*, const void*, size_t) override {}
    void SetEntry(CGatewayEntry*) override {}
    void StartPending() override { ++started; }
    void SetRestartAfterUpload(int) override {}
    void SetReboot(int) override {}
    bool WriteBackupPackage(CGatewayEntry*, CString& result) override {
        ++packages;
        result = packageOk ? "Backup package written" : "No room for the package";
        return packageOk;
    }
    bool ReadStatus(const XferEntryStatus* record, XferEventValues& values) override {
        if (record != kRecord || events.empty()) return false;
        values = events.front();
        events.pop_front();
        return true;
    }
};

}  // namespace apptest
