// AUTOCREATED_XMLOBJECTS: finished XML elements written after every other section, made
// by the converter during an XML write (generated) or by the wizard pages.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgSect.h"

class CFWCfgSetting;

class CFWCfgAutoObject : public CFWCfgItem {
public:
    explicit CFWCfgAutoObject(CFWCfgSect* section);
    ~CFWCfgAutoObject() override;

    bool Validate() override;
    // The element text as it stands, without a copy; a wizard's element with the names the
    // write gives (below).
    void AppendXml(CString& out, int flags) override;

    void SetXml(const CString& text) { m_text = text; }
    const CString& GetXmlText() const { return m_text; }
    bool IsGenerated() const { return m_generated != 0; }
    void SetGenerated(int generated) { m_generated = generated != 0; }

    // A wizard's element names things as the XML write names them, not as the 8.x text does
    // (the write gives a dotted name a dot-free one, numbered where that is taken). The text
    // keeps the names of the moment it was made; the write puts in those of the write.
    // The element's Name is its own in the 9.x name space of its kind (IsXmlNameTaken): each
    // XML write gives it the first of `base`, "<base>_0" ... that no element of that space
    // holds there, and the setting, when given, holds that name for the write.
    void SetOwnName(const CString& base, CFWCfgSetting* setting = nullptr);
    // The attribute of the element names the object: written with the name the object holds
    // at the write (a network object's display text, a wizard's element its own name). Null
    // takes the attribute's object away; a deleted object leaves the value the text holds.
    void SetNamedObject(const char* attribute, CFWCfgItem* object);
    // Each element of the text whose Name an element of its name space holds at the write is
    // left out of it.
    void SetLeftOutWhereNamed(bool leftOut);
    // The name this XML write gives the element (SetOwnName), from the section's BeginWrite to
    // its EndWrite; empty otherwise.
    CString GetWrittenName() const;

private:
    friend class CFWCfgAutoObjectsSect;
    struct WizardNames;
    WizardNames& Wizard();
    CString WrittenText() const;

    // First, so that it takes a byte of the entry base's tail: a write makes these by the
    // thousand and keeps them until the next write.
    uint8_t m_generated = 0;
    CString m_text;
    // Only the wizard's few elements have one.
    std::unique_ptr<WizardNames> m_wizard;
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
    // The wizard's elements with names of their own get them for the write, and give them back.
    void NameWizardElements();
    void EndWizardNames();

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

// Whether an element of the 9.x name space of `element` holds the name in the document (or
// its parent document), in any letters: during an XML write under the name the write gives
// it, else under its name as read. The spaces of the elements the wizard adds:
// "LocalUserDatabase" (USERDBLIST's user databases), "Certificate" (CERTIFICATES and the
// pre-shared keys: 9.x keeps both under one set of names), "IKEAlgorithms" and
// "IPSecAlgorithms" (the IKE and the IPsec proposal lists). False for another element.
bool IsXmlNameTaken(CFWCfg* document, const char* element, const char* name);
// `base`, or the first of "<base>_0" ... "<base>_9999" that `taken` does not answer true for;
// false when every one is taken. The names the wizard's pages give what they add.
bool FirstFreeSuffixedName(const char* base, const std::function<bool(const CString&)>& taken, CString& name);
// The same against IsXmlNameTaken.
bool FreeXmlName(CFWCfg* document, const char* element, const char* base, CString& name);
