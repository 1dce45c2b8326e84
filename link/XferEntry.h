// What the link's transfer code asks of a gateway entry. The management database's
// CGatewayEntry implements it, so the link layer does not depend on that layer.
#pragma once

#include <cstdint>

#include "link/LinkKeyBlock.h"
#include "platform/CString.h"

class CXferProgressStream;
class CGatewayLink;

class CXferEntry {
public:
    virtual ~CXferEntry() = default;
    virtual const CString& GetName() const = 0;
    virtual const CString& GetDataSourceName() const = 0;
    virtual CString GetIPAddressText() const = 0;
    virtual void SetIPAddress(uint32_t address) = 0;
    virtual const LinkKeyBlock& GetManagementKeys() const = 0;
    virtual const LinkKeyBlock& GetPingKeys() const = 0;
    // Stores both key blocks and writes them into the management database; 0 on failure.
    virtual int SaveKeyBlocks(const LinkKeyBlock* management, const LinkKeyBlock* ping) = 0;
    // A download arrived (bytes[length] is 0); the handler gives the final report. A
    // CException it throws is reported by the caller.
    virtual void OnConfigDownloaded(CXferProgressStream* stream, const uint8_t* bytes, uint32_t length) = 0;
    virtual void OnFileDownloaded(CXferProgressStream* stream, const char* name, const uint8_t* bytes,
                                  uint32_t length) = 0;
    // The entry's management link, and keeping it open while some stream of it is registered.
    virtual CGatewayLink& GetLink() = 0;
    virtual int UpdateLink(bool force) = 0;
    // For the transfer document: cluster members run one after the other; some finished
    // uploads ping the gateway.
    virtual bool IsClusterMember() const { return false; }
    virtual const void* ClusterParent() const { return nullptr; }
    virtual int PingNow() { return 0; }
    // The HTML folders of the banner and HTTP ALG pages.
    virtual CString GetUserAuthHtmlRoot() const { return CString(); }
    virtual CString GetHttpAlgHtmlRoot() const { return CString(); }
    // Whether the entry's configuration document has a capability ("IXP", "X86").
    virtual bool HasDocumentCapability(const char* name) const { (void)name; return false; }
    // The end of an upload on the entry: the whole upload, or one named file.
    virtual int OnUploadDone() { return 1; }
    virtual int OnFileUploaded(const char* target) { (void)target; return 1; }
};
