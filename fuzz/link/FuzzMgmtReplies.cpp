// Reply texts from the gateway fed into a command session in every phase and reply mode,
// through the channel data path (the copied result a link hands to its channel), with a
// fake entry and a recording stream.
#include <cstring>
#include <string>

#include "link/MgmtSession.h"
#include "link/XferStream.h"
#include "platform/CFile.h"

namespace {

// Arms a command session for one operation chosen by the first byte, forces its flags and phase
// from the next two, then delivers the remaining bytes as a series of replies. FakeEntry and
// NullStream stand on the far side of the session and answer its callbacks with fixed results.
// Session and stream are new for each input, while the entry and its link live on between inputs.
class NullStream : public CXferProgressStream {
public:
    NullStream() : CXferProgressStream(nullptr, "FUZZ") {}
    int Report(int, int, int, const char*) override { return 1; }
};

class FakeEntry : public CXferEntry {
public:
    const CString& GetName() const override { return name; }
    const CString& GetDataSourceName() const override { return name; }
    CString GetIPAddressText() const override { return "192.0.2.1"; }
    void SetIPAddress(uint32_t) override {}
    const LinkKeyBlock& GetManagementKeys() const override { return keys; }
    const LinkKeyBlock& GetPingKeys() const override { return keys; }
    int SaveKeyBlocks(const LinkKeyBlock*, const LinkKeyBlock*) override { return save; }
    void OnConfigDownloaded(CXferProgressStream* s, const uint8_t*, uint32_t) override { s->Report(3, 4, 0, "ok"); }
    // Makes a file download fail by exception. Nothing in this harness catches it, so one that
    // escaped OnData would end the process.
    void OnFileDownloaded(CXferProgressStream*, const char*, const uint8_t*, uint32_t) override { throw CMemoryException(); }
    CGatewayLink& GetLink() override { return link; }
    int UpdateLink(bool) override { return 1; }
    CString name = "gw";
    LinkKeyBlock keys{};
    int save = 1;
    CGatewayLink link;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) {
        return 0;
    }
    static FakeEntry entry;
    entry.link.SetEntry(&entry);
    NullStream stream;
    CMgmtSession session;
    session.SetOwner(&stream);
    session.Attach(&entry.link);
    static const uint8_t upload[9000] = {};
    switch (data[0] % 9) {
        case 0: session.ArmDownload("FIREWALL_CFG"); break;
        case 1: session.ArmDownload("other.bin"); break;
        // At most 255 * 35 = 8925 bytes, which stays inside the 9000-byte upload array.
        case 2: session.ArmUpload("FIREWALL_CFG", upload, data[1] * 35u); break;
        case 3: session.ArmCoreUpload(0x1000u * data[1], "FIREWALL_CORE", upload, 100); break;
        case 4: session.ArmRestart(); break;
        case 5: session.ArmReconfigure(); break;
        case 6: session.ArmReboot(); break;
        case 7: session.ArmChangeKeys(); break;
        default: session.AddMemoryFile("x", 0); session.ArmUpload("httpalg.tar", upload, 10); break;
    }
    // The same byte also sizes the uploads above, so flags and size vary together.
    session.m_reboot = data[1] & 1;
    session.m_restartAfterUpload = data[1] & 2;
    session.m_haWait = data[1] & 4;
    static const int kPhases[] = {0, 1, 2, 3, 4, 11, 12, 13, 14, 16};
    // Set after arming, so the phase comes from the input and not from the armed operation.
    session.SetPhase(kPhases[data[2] % 10]);
    // The rest: replies separated by 0xFF, each copied with a zero after it as a result is.
    size_t pos = 3;
    // The bound includes size itself: input that ends in 0xFF, or has only the three control
    // bytes, still delivers one last empty reply.
    while (pos <= size) {
        const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data + pos, 0xFF, size - pos));
        size_t len = end ? size_t(end - (data + pos)) : size - pos;
        std::string copy(reinterpret_cast<const char*>(data + pos), len);
        session.OnData(reinterpret_cast<const uint8_t*>(copy.c_str()), uint32_t(len));
        if (!end) {
            break;
        }
        pos += len + 1;
    }
    return 0;
}
