// The gateway's loader settings ("fwldr.cfg") and the device file made from their model text.
#include <cstdint>
#include <cstring>

#include "mgmtdb/BackupFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CString model, port;
    uint32_t baud = 0;
    Backup_ReadLoaderSettings(reinterpret_cast<const char*>(data), size, &model, &port, &baud);
    CString device = Backup_DeviceFile(model);
    // The model never closes the attribute it stands in.
    const char* start = std::strstr(device, "HWModel=\"");
    if (!start || !std::strstr(start + 9, "\" RegistrationKey=\"\"")) {
        __builtin_trap();
    }
    return 0;
}
