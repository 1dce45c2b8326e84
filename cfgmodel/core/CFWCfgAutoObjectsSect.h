// AUTOCREATED_XMLOBJECTS: finished XML elements written after every other section, made
// by the converter during an XML write (generated) or by the wizard pages.
#pragma once

#include <cstdint>
#include <vector>

#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgSect.h"

class CFWCfgAutoObject : public CFWCfgItem {
public:
    explicit CFWCfgAutoObject(CFWCfgSect* section) : CFWCfgItem(section) {}
    ~CFWCfgAutoObject() override;

    bool Validate() override;
    // The element text as it stands, without a copy.
    void AppendXml(CString& out, int flags) override;

    void SetXml(const CString& text) { m_text = text; }
    const CString& GetXmlText() const { return m_text; }
    bool IsGenerated() const { return m_generated != 0; }
    void SetGenerated(int generated) { m_generated = generated != 0; }

private:
    // First, so that it takes a byte of the entry base's tail: a write makes these by the
    // thousand and keeps them until the next write.
    uint8_t m_generated = 0;
    CString m_text;
};

class CFWCfgAutoObjectsSect : public CFWCfgSect {
public:
    explicit CFWCfgAutoObjectsSect(CFWCfg* document);
    ~CFWCfgAutoObjectsSect() override;

    void BeginWrite(int flags) override;
    void EndWrite(int flags) override;
    bool Write(CString& out, CFWCfgDocList& documents, int flags) override;
    bool Parse() override;
    CFWCfgItem* CreateItem() override;
    // The names of the HTTPALGBanners sets this XML pass writes (their folders' names with
    // blanks as "_"), known from BeginWrite on.
    const std::vector<CString>& GetHttpAlgBannerSets() const { return m_httpAlgBannerSets; }
    // The same for the HTTPAuthBanners sets of the user-authentication login pages.
    const std::vector<CString>& GetUserAuthBannerSets() const { return m_userAuthBannerSets; }

protected:
    // The XML switched the sensors on for HWM's entries; the pass's end gives the 8.x "NO" back.
    bool m_sensorsSwitchedOn = false;
    std::vector<CString> m_httpAlgBannerSets;
    std::vector<CString> m_userAuthBannerSets;
};

// The name of the HTTPALGBanners set the XML pass writes for an HTTP ALG's banner folder
// (blanks as "_", letter case ignored), in the set's own spelling; empty when there is none.
CString FindHttpAlgBannerSet(CFWCfg* document, const CString& folder);
// The same among the HTTPAuthBanners sets.
CString FindUserAuthBannerSet(CFWCfg* document, const CString& folder);

// Adds a generated element to the document's AUTOCREATED_XMLOBJECTS section; nothing
// without a document or section. Answers the new entry or null.
CFWCfgAutoObject* AddAutoXmlObject(CFWCfg* document, const CString& text);
