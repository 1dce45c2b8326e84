// Reply datagrams from the network through the ping's reply walk over a fixed list of
// gateways (one of them waiting for its host name), with fixed ping keys.
#include <cstring>
#include <memory>
#include <vector>

#include "mgmtdb/CGatewayEntry.h"
#include "mgmtdb/GatewayPing.h"

namespace {

const char kEnc[] = "00112233445566778899AABBCCDDEEFF";
const char kMac[] = "FFEEDDCCBBAA99887766554433221100";

std::vector<std::unique_ptr<CGatewayEntry>>& Entries() {
    static std::vector<std::unique_ptr<CGatewayEntry>> entries = [] {
        std::vector<std::unique_ptr<CGatewayEntry>> list;
        const char* addresses[] = {"192.0.2.1", "192.0.2.2", "198.51.100.7"};
        for (const char* address : addresses) {
            auto e = std::make_unique<CGatewayEntry>("Fuzz");
            e->SetEntryType("FIREWALL");
            e->SetIPAddressText(address);
            e->SetKeys(kEnc, kMac, kEnc, kMac);
            e->AddToPingList();
            list.push_back(std::move(e));
        }
        list[2]->SetHostName("waiting.example");
        return list;
    }();
    return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& entries = Entries();
    if (size < 1) {
        return 0;
    }
    // The first byte picks the sender; the rest is the datagram.
    uint32_t from = entries[data[0] % entries.size()]->GetIPAddress();
    size_t n = size - 1 < 1399 ? size - 1 : 1399;
    Ping_HandleReply(data + 1, n, from);
    return 0;
}
