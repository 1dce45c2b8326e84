// The configuration document as the link and the gateway entries hold it: an entry owns
// its document and deletes it. The configuration model's CFWCfg derives from this; the
// application installs the factory that makes one.
#pragma once

class CCfgDocument {
public:
    virtual ~CCfgDocument() = default;
};

using CfgDocumentFactory = CCfgDocument* (*)();
// Null removes the factory.
void CfgDocument_SetFactory(CfgDocumentFactory factory);
// A new, empty document from the installed factory; null without one.
CCfgDocument* CfgDocument_Create();
