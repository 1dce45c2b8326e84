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
    // Uploads with their bytes, and every call that changes what the document does, in order.
    std::vector<std::pair<std::string, std::string>> uploads;
    std::vector<std::string> calls;
    int closeAll = 0, started = 0, packages = 0, stopAll = 0;
    bool packageOk = true;
    std::deque<XferEventValues> events;
    void CloseAll() override { ++closeAll; }
    void StopAll() override {
        ++stopAll;
        CloseAll();
    }
    void DownloadFile(CGatewayEntry*, const char* name) override { downloads.push_back(name); }
    void UploadFile(CGatewayEntry*, const char* name, const void* data, size_t length) override {
        uploads.emplace_back(name, std::string(static_cast<const char*>(data), length));
        calls.push_back(std::string("upload ") + name);
    }
    void SetEntry(CGatewayEntry*) override {}
    void StartPending() override {
        ++started;
        calls.push_back("start");
    }
    void SetRestartAfterUpload(int on) override { calls.push_back("restart " + std::to_string(on)); }
    void SetReboot(int on) override { calls.push_back("reboot " + std::to_string(on)); }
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
