// The IPSEC group: the one 8.x IPSEC section split into its eight sub-sections, and the
// registries of the hash, HMAC and lifetime objects that the proposal lists share (ciphers are
// collected from the lists at each write). In 8.x text it writes the ALGORITHM and LIFE lines
// ahead of its sub-sections; in XML only its frame around them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/helpers/CfgValueTables.h"
#include "cfgmodel/vpn/CFWCfgIPsecAlg.h"

class CFWCfgItem;

// A hash (IKE) or HMAC (ESP) algorithm under the unique name its ALGORITHM line defines.
class CFWCfgHashAlg : public CFWCfgIPsecAlg {
public:
    CFWCfgHashAlg(const char* typeText, int32_t id, const CString& name)
        : CFWCfgIPsecAlg(typeText, id), m_name(name) {}
    CString GetName() const override { return m_name; }
    CString GetShortName() const override { return m_typeText; }
    CString GetFirmwareType() const override { return GetAlgCfgName(m_id, CfgAlgTable::Hashes); }
    int32_t GetId() const override { return m_id; }

private:
    CString m_name;
};

class CFWCfgHmacAlg : public CFWCfgIPsecAlg {
public:
    CFWCfgHmacAlg(const char* typeText, int32_t id, const CString& name)
        : CFWCfgIPsecAlg(typeText, id), m_name(name) {}
    CString GetName() const override { return m_name; }
    CString GetShortName() const override { return GetAlgXmlName(m_id, CfgAlgTable::Hmacs); }
    CString GetFirmwareType() const override { return GetAlgCfgName(m_id, CfgAlgTable::Hmacs); }
    int32_t GetId() const override { return m_id; }

private:
    CString m_name;
};

// One lifetime; soft and hard limits hold the same pair.
class CFWCfgIPsecLife {
public:
    CFWCfgIPsecLife(uint32_t kilobytes, uint32_t seconds)
        : m_softKilobytes(kilobytes), m_softSeconds(seconds), m_hardKilobytes(kilobytes), m_hardSeconds(seconds) {}
    // "L%u_%u" of seconds and kilobytes.
    CString GetName() const;

    uint32_t m_softKilobytes;
    uint32_t m_softSeconds;
    uint32_t m_hardKilobytes;
    uint32_t m_hardSeconds;
};

class CFWCfgIPsecSect : public CFWCfgSect {
public:
    // The sub-sections take the same sub-sections of the parent group as their parents (the
    // config-mode pool and the tunnels excepted).
    CFWCfgIPsecSect(CFWCfg* document, CFWCfgSect* parentGroup);
    ~CFWCfgIPsecSect() override;

    // A gateway without the VPN capability has no IPSEC section, yet the parser reads the
    // text's: its tunnels leave both outputs. Answers the WARNING each XML write files for
    // them (empty when there are none) and records their lines as unconverted. Runs inside
    // the document's load, while the parser holds the records.
    static CString TunnelsWithoutVpn(CFWCfg* document);

    // Null for an empty type or one the cipher table does not know; an equal object of the
    // parent group first, then one of this group, else a new one.
    CFWCfgCipherAlg* AddCipher(const char* type, uint32_t minimum, uint32_t preferred, uint32_t maximum);
    CFWCfgCipherAlg* FindCipher(const char* type, uint32_t minimum, uint32_t preferred, uint32_t maximum) const;
    CFWCfgHashAlg* AddHash(const char* type);
    CFWCfgHmacAlg* AddHmac(const char* type);
    CFWCfgHashAlg* FindHash(const char* type) const;
    CFWCfgHmacAlg* FindHmac(const char* type) const;
    CFWCfgHashAlg* FindHashByName(const char* name) const;
    CFWCfgHmacAlg* FindHmacByName(const char* name) const;
    // The base name, else the first free "%s_%u" from 2 up to 65534 (the last when all are
    // taken); this group's registry only.
    CString MakeUniqueHashName(const CString& base) const;
    CString MakeUniqueHmacName(const CString& base) const;
    CFWCfgIPsecLife* AddLife(uint32_t kilobytes, uint32_t seconds);
    CFWCfgIPsecLife* FindLife(uint32_t kilobytes, uint32_t seconds, int* index = nullptr) const;

    // Distinct objects (by name, any case) for writing, the parent group's first when it
    // takes part (a domain document, or this group has lists or tunnels of its own).
    void CollectCiphers(std::vector<CFWCfgIPsecAlg*>& out);
    void CollectHashes(std::vector<CFWCfgIPsecAlg*>& out);
    void CollectHmacs(std::vector<CFWCfgIPsecAlg*>& out);
    void CollectLifes(std::vector<CFWCfgIPsecLife*>& out);
    bool HasOwnVpnObjects();

    bool Parse() override;
    int Link() override;
    bool HasUsedObjects(bool withParents, CFWCfg* document) override;
    bool WantsComments() override { return false; }
    bool Write(CString& out, CFWCfgDocList& documents, int flags) override;

    CFWCfgIPsecSect* GetParentGroup() const;
    // An entry of a sub-section dropped at load as the same as an earlier one: the group's
    // WARNING counts it, so no record goes without a word.
    void NoteMerged() { ++m_merged; }

private:
    bool HasVpn() const;
    bool ParentTakesPart();
    void ReportUnconverted() const;

    std::vector<std::unique_ptr<CFWCfgCipherAlg>> m_ciphers;
    std::vector<std::unique_ptr<CFWCfgHashAlg>> m_hashes;
    std::vector<std::unique_ptr<CFWCfgHmacAlg>> m_hmacs;
    std::vector<std::unique_ptr<CFWCfgIPsecLife>> m_lifes;
    // Lower-case names of the hash and HMAC registries, for the unique names.
    std::unordered_set<std::string> m_hashNames;
    std::unordered_set<std::string> m_hmacNames;
    uint32_t m_merged = 0;
};

// A sub-section of the IPSEC group: its lines stand inside the group's 8.x section, so it
// writes no header, and the footer it is given ("\r\n" or nothing). Its modified mark goes
// to the group.
class CFWCfgIPsecSubSect : public CFWCfgSect {
public:
    CFWCfgIPsecSubSect(CFWCfg* document, CFWCfgIPsecSect* owner, CFWCfgSect* parentSection, const char* name,
                       const char* footer);

    int Link() override { return 0; }
    bool HasContent() override { return true; }
    bool WantsComments() override { return false; }
    CFWCfgSect* GetParentObject() const override { return m_owner; }
    CString GetHeader(int) override { return CString(); }
    CString GetFooter(int) override { return CString(m_footer); }
    CFWCfgIPsecSect* GetOwnerGroup() const { return m_owner; }

    // The name check of Validate: false when another entry here or in the parent sections
    // has the name (the clash stays as the entry's pending error).
    bool CheckNameFree(CFWCfgItem* entry);

protected:
    // The end of a row's load: an entry the same as one held already (IsItemUnique) is
    // deleted and counted by the group (false); the others get the name check when asked and
    // the loaded mark.
    bool KeepLoaded(CFWCfgItem* entry, bool checkName);
    // The parent section's answer; true without one.
    bool IsUniqueInParent(CFWCfgItem* entry);

private:
    CFWCfgIPsecSect* m_owner;
    const char* m_footer;
};
