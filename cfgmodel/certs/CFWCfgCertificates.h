// The CERTIFICATES section: one CERT line per certificate or certificate request, naming the
// files that hold it (and its private key) in the datasource's "Certificates" folder. The 8.x
// line is written back as read (TRUSTED included); the 9.x `Certificate` element embeds the
// files' contents as base64, the private key only in `PrivateKey`.
//
// The load reads each certificate (".cer") or request (".req") file once with OpenSSL to fill
// the subject texts, the key type (PKAType), the subject-alternative-name text the IKEv2
// tunnels use and the printout; a file that is missing or unreadable leaves them empty without
// a message (the XML write names the file). File names from the configuration are resolved
// only inside the "Certificates" folder, each component matched ignoring case.
#pragma once

#include <cstdint>

#include "cfgmodel/core/CFWCfgStringItem.h"
#include "cfgmodel/certs/CertificateReader.h"
#include "cfgmodel/rules/CFWCfgNamedRowsSect.h"

class CFWCfgCertificate : public CFWCfgStringItem {
public:
    // Kinds, from the certificate file's name.
    enum : uint8_t { kCertificate = 0, kRequest = 1, kUnknown = 3 };

    explicit CFWCfgCertificate(CFWCfgSect* section) : CFWCfgStringItem(section) {}
    ~CFWCfgCertificate() override;

    bool Validate() override;
    CString GetCfgText() const override;
    void AppendXml(CString& out, int flags) override;

    CString GetCertFile() const { return m_certFile; }
    const CString& GetPrivateKeyFile() const { return m_keyFile; }
    uint8_t GetKind() const { return m_kind; }
    const CString& GetStatusText() const { return m_status; }
    bool IsTrusted() const { return m_trusted != 0; }
    bool HasNoCrls() const { return m_noCrls != 0; }
    const CertificateFields& GetFields() const { return m_fields; }
    // The subject-alternative-name text (of a request: its one extension); empty when none.
    const CString& GetAlternativeNames() const { return m_fields.alternativeNames; }

    // The certificate file name (the kind follows its last three letters), the key file,
    // TRUSTED and NO_CRLS as the CERT line gives them.
    void SetFiles(const CString& certFile, const CString& keyFile);
    int SetTrusted(int trusted) { return SetDword(m_trusted, static_cast<uint32_t>(trusted != 0)); }
    int SetNoCrls(int noCrls) { return SetDword(m_noCrls, static_cast<uint32_t>(noCrls != 0)); }

    // Same base state, name and certificate file (ignoring case), same flags.
    bool IsSameCertificate(const CFWCfgCertificate& other) const;

    // Base64 of the named file of the certificate folder; empty (with an ERROR naming the
    // entry and the path) when it cannot be read. The bytes read are wiped.
    CString ReadFileAsBase64(const CString& fileName);
    // The readers on a file the process can open (result codes of CertificateReader.h).
    int ReadCertificateFile(const char* path);
    int ReadRequestFile(const char* path);
    // Reads the certificate or request file of the entry for its fields; quiet.
    void LoadFileFields();

private:
    // The file's bytes, at most kMaxCertificateFileBytes; false when it cannot be read.
    bool ReadCertFolderFile(const CString& fileName, std::string& bytes, CString* failure);

    uint8_t m_kind = kCertificate;
    CString m_status;
    CString m_certFile;
    CString m_keyFile;
    uint32_t m_noCrls = 0;
    uint32_t m_trusted = 0;
    CertificateFields m_fields;
};

class CFWCfgCertificatesSect : public CFWCfgNamedRowsSect {
public:
    CFWCfgCertificatesSect(CFWCfg* document, CFWCfgSect* parentSection);

    bool HasContent() override;
    bool Parse() override;
    bool IsItemUnique(CFWCfgItem* entry) override;
    CFWCfgItem* CreateItem() override;
    void OnItemRenamed(CFWCfgItem* entry, const CString& oldName) override;
    CString GetHeader(int flags) override;
};
