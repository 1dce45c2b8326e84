// IKE and IPsec proposal lists: one entry per 8.x PROPOSALLIST, kept as the sets of ciphers
// (with key sizes), integrity algorithms, lifetime and (IPsec) mode its proposals use. The
// 8.x writer generates a PROPOSAL line per cipher and integrity pair; the XML writer one
// IKEAlgorithms or IPsecAlgorithms element. The algorithm objects belong to the IPSEC group.
#pragma once

#include <cstdint>
#include <vector>

#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgValueTables.h"
#include "cfgmodel/vpn/CFWCfgIPsecSect.h"

struct CfgOrigin;
struct CfgProposalListRec;
class CFWCfgIPsecSect;
class CFWCfgIPsecLife;
class CFWCfgIPsecAlg;

class CFWCfgPropListSectBase : public CFWCfgIPsecSubSect {
public:
    CFWCfgPropListSectBase(CFWCfg* document, CFWCfgIPsecSect* owner, CFWCfgSect* parentSection, bool ike);

    // The owning group's objects; null without a group.
    CFWCfgCipherAlg* AddCipher(const char* type, uint32_t minimum, uint32_t preferred, uint32_t maximum);
    CFWCfgIPsecAlg* AddIntegrity(int32_t id);
    CFWCfgIPsecLife* AddLife(uint32_t kilobytes, uint32_t seconds);

    bool IsIke() const { return m_ike; }

    bool Parse() override;
    bool IsItemUnique(CFWCfgItem* entry) override;
    CFWCfgItem* CreateItem() override;
    // A tunnel names the list: it binds 31 characters of it.
    CfgNameLimit GetCfgNameLimit() const override { return {kCfgNameMax, IDS_CFG_PROPOSAL_LIST}; }

private:
    bool m_ike;
};

class CFWCfgIPsecPropListsSect : public CFWCfgPropListSectBase {
public:
    CFWCfgIPsecPropListsSect(CFWCfg* document, CFWCfgIPsecSect* owner, CFWCfgSect* parentSection)
        : CFWCfgPropListSectBase(document, owner, parentSection, false) {}
};

class CFWCfgIKEPropListsSect : public CFWCfgPropListSectBase {
public:
    CFWCfgIKEPropListsSect(CFWCfg* document, CFWCfgIPsecSect* owner, CFWCfgSect* parentSection)
        : CFWCfgPropListSectBase(document, owner, parentSection, true) {}
};

// Cipher ids of the table: 0 DES, 1 3DES, 2 Blowfish, 3 CAST-128, 4 Twofish, 5 AES, 6 null.
// Integrity ids (hashes of IKE lists, HMACs of IPsec lists): 0 MD5, 1 SHA-1, 2 XCBC-AES.
class CFWCfgPropListBase : public CFWCfgItem {
public:
    explicit CFWCfgPropListBase(CFWCfgPropListSectBase* section);

    CString GetName() const override { return m_name; }
    void SetName(const CString& name) override { StoreName(m_name, name); }
    // A rename with the section's notifications.
    void RenameList(const CString& name) { Rename(m_name, name); }
    // A rename the 8.x text cannot hold is refused: a name the parser does not read as a name,
    // or that a list of either kind has (the parser keeps IKE and IPsec lists under one set of
    // names, and the proposals the lists write are named after them).
    void RefuseName(const CString& name) const override;
    bool Validate() override;
    CString GetCfgText() const override;
    void AppendXml(CString& out, int flags) override;

    void SetCipher(int32_t id, uint32_t minimum, uint32_t preferred, uint32_t maximum);
    void SetCipherByType(const char* type, uint32_t minimum, uint32_t preferred, uint32_t maximum);
    void RemoveCipher(int32_t id);
    void RemoveCipherByType(const char* type);
    CFWCfgCipherAlg* FindCipher(int32_t id) const;
    CFWCfgCipherAlg* GetCipher(int index) const;
    bool HasCipherType(const char* type) const;
    // Whether the list's 8.x text names the cipher in a proposal: an IKE list writes none for
    // the null cipher, so its ALGORITHM line is not written for that list either.
    bool WritesCipherInText(int32_t id) const;

    void AddIntegrity(int32_t id);
    void RemoveIntegrity(int32_t id);
    CFWCfgIPsecAlg* FindIntegrity(int32_t id) const;
    int GetIntegrityCount() const { return static_cast<int>(m_integrity.size()); }

    void SetLife(uint32_t kilobytes, uint32_t seconds);
    CFWCfgIPsecLife* GetLife() const { return m_life; }
    uint32_t GetLifeKilobytes() const;
    uint32_t GetLifeSeconds() const;

    // 1 transport, 2 tunnel, 3 both (IPsec lists; IKE lists keep 0).
    uint32_t GetMode() const { return m_mode; }
    void SetMode(uint32_t mode) { SetDword(m_mode, mode); }

    // IPsec lists: the AH and IPComp proposals the 8.x list held. Neither 9.x lists nor the
    // model's own 8.x text can offer them, so the XML write names the list in a WARNING.
    uint32_t GetAhOrIpcompProposals() const { return m_ahOrIpcompProposals; }
    void SetAhOrIpcompProposals(uint32_t count) { m_ahOrIpcompProposals = count; }

    bool IsEqualList(const CFWCfgPropListBase& other) const;
    bool IsIke() const;
    // Minimum, default and maximum of a variable-size cipher against the table; 0 with the
    // error text set.
    bool CheckKeySizes(const CFWCfgCipherAlg& cipher);

private:
    CFWCfgPropListSectBase* ListSection() const { return static_cast<CFWCfgPropListSectBase*>(GetSection()); }
    // The message label for the XCBC check and the comments.
    void ReportXcbcOnly() const;
    void ReportAhOrIpcomp() const;

    CString m_name;
    std::vector<CFWCfgCipherAlg*> m_ciphers;
    std::vector<CFWCfgIPsecAlg*> m_integrity;
    CFWCfgIPsecLife* m_life = nullptr;
    uint32_t m_mode = 0;
    uint32_t m_ahOrIpcompProposals = 0;
};

class CFWCfgIPsecPropList : public CFWCfgPropListBase {
public:
    explicit CFWCfgIPsecPropList(CFWCfgPropListSectBase* section) : CFWCfgPropListBase(section) {}
    void AddHmac(int32_t id) { AddIntegrity(id); }
    void RemoveHmac(int32_t id) { RemoveIntegrity(id); }
    CFWCfgIPsecAlg* FindHmac(int32_t id) const { return FindIntegrity(id); }
};

class CFWCfgIKEPropList : public CFWCfgPropListBase {
public:
    explicit CFWCfgIKEPropList(CFWCfgPropListSectBase* section) : CFWCfgPropListBase(section) {}
    void AddHash(int32_t id) { AddIntegrity(id); }
    void RemoveHash(int32_t id) { RemoveIntegrity(id); }
    CFWCfgIPsecAlg* FindHash(int32_t id) const { return FindIntegrity(id); }
};
