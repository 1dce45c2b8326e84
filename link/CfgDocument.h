// The configuration document as the link and the gateway entries hold it: an entry owns
// its document and deletes it. The configuration model's CFWCfg derives from this; the
// application installs the factory that makes one.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/CString.h"

class CCfgDocument {
public:
    virtual ~CCfgDocument() = default;

    // What the gateway entry asks of a document (the model fills these in; here each
    // refuses, so an entry without a working model says so instead of pretending).
    virtual void DocInit(const char* name, const char* address, uint32_t configVersion, const char* lastModified,
                         int domain, uint32_t capabilities, uint32_t firmwareVersion,
                         const std::vector<CString>& extraCapabilities, const char* folder) {
        (void)name, (void)address, (void)configVersion, (void)lastModified, (void)domain, (void)capabilities;
        (void)firmwareVersion, (void)extraCapabilities, (void)folder;
    }
    // 0 when the document has sections already (or cannot make them).
    virtual int DocCreateDefaultSections() { return 0; }
    virtual void DocSetKeysText(const char* keys) { (void)keys; }
    virtual void DocSetHttpAlgHtmlRoot(const char* root) { (void)root; }
    virtual void DocSetUserAuthHtmlRoot(const char* root) { (void)root; }
    // Loads 8.x configuration text; 0 when it does not load.
    virtual int DocLoad(const char* text, size_t length) { (void)text, (void)length; return 0; }
    // The load's messages (warnings, or why it failed).
    virtual CString DocMessageText() const { return "The configuration model cannot load configurations yet."; }
    virtual bool DocHasCapability(const char* name) const { (void)name; return false; }
};

using CfgDocumentFactory = CCfgDocument* (*)();
// Null removes the factory.
void CfgDocument_SetFactory(CfgDocumentFactory factory);
// A new, empty document from the installed factory; null without one.
CCfgDocument* CfgDocument_Create();
