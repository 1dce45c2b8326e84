/*
 * Turns CERT lines into certificate entries and writes them back either as 8.x text or as 9.x XML
 * with the files embedded as base64. Parse gives each entry its file names, which decide the kind,
 * and only an entry that is kept has its file read for the subject, key and date fields. That load
 * and the XML write share ReadCertFolderFile, which looks names up under the document folder; the
 * load drops the failure text, while the XML write files it as an ERROR. The 8.x text is built
 * from names and flags alone and touches no file. Validate judges the fields as loaded earlier and
 * does not read the file again.
 */
#include "cfgmodel/certs/CFWCfgCertificates.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/helpers/CfgBase64.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgSecretWipe.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgmodel/alg/AlgStringIds.h"
#include "cfgmodel/alg/CFWCfgALGs.h"
#include "cfgmodel/interfaces/CFWCfgIfaceBase.h"
#include "cfgparser/CfgAccessors.h"
#include "foundation/SecretWipe.h"
#include "platform/SafeFile.h"

namespace {

constexpr const char* kDescription =
    "################### CERTIFICATES - Configure Certificates\r\n"
    "#Syntax:\r\n"
    "#\r\n"
    "# CERT <certname> { CERTFILE <certfilename> [PRIVKEYFILE <privkeyfilename>] }\r\n"
    "#\r\n";

// Wipes a buffer that held key or certificate bytes when it goes.
struct WipedBytes {
    // The wipe covers only the buffer held at the end. A string that grew by reallocation would
    // leave earlier bytes behind, so the users below size it once and then fill it.
    std::string bytes;
    ~WipedBytes() { Secret_Wipe(bytes.data(), bytes.size()); }
};

// The part after the last backslash: 8.x names the file itself.
CString AfterLastBackslash(const CString& name)
{
    // "C:\certs\gw.cer" gives "gw.cer"; a name without a backslash is returned whole.
    int at = name.ReverseFind('\\');
    return at < 0 ? name : name.Mid(at + 1);
}

// Reads the open descriptor whole; false when it holds more than the cap or a read fails.
bool ReadWhole(int fd, std::string& bytes)
{
    struct stat st {};
    // The size is asked of the open descriptor, not of a path, so it belongs to the very file that
    // is read. The test for a negative size must precede the cast to an unsigned type.
    if (fstat(fd, &st) != 0 || st.st_size < 0 || static_cast<uint64_t>(st.st_size) > kMaxCertificateFileBytes)
        return false;
    // Full size at once: the loop never reallocates, and bytes added to the file after fstat are
    // not read.
    bytes.assign(static_cast<size_t>(st.st_size), '\0');
    size_t done = 0;
    // read may deliver less than asked for, so each turn continues at the first byte still
    // missing.
    while (done < bytes.size()) {
        ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        // Zero here means the file became shorter since fstat. That counts as a failure, or the
        // zero-filled rest would pass as file contents.
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// ---- the entry ----

CFWCfgCertificate::~CFWCfgCertificate() = default;

void CFWCfgCertificate::SetFiles(const CString& certFile, const CString& keyFile)
{
    SetString(m_certFile, certFile);
    SetString(m_keyFile, keyFile);
    // No dot is required: "gw.CER" and "gwcer" are both certificates. A name shorter than three
    // characters is compared whole and so ends as unknown.
    const CString ending = m_certFile.GetLength() >= 3 ? m_certFile.Right(3) : m_certFile;
    if (ending.CompareNoCase("cer") == 0) {
        SetByte(m_kind, kCertificate);
        // The status follows the file name alone; the validity dates play no part in it.
        SetString(m_status, "Valid");
    } else if (ending.CompareNoCase("req") == 0) {
        SetByte(m_kind, kRequest);
        SetString(m_status, "Pending");
    } else {
        SetByte(m_kind, kUnknown);
        SetString(m_status, "Unknown");
    }
}

// Kind and status need no test of their own, since SetFiles derives both from the certificate file
// name, which is compared.
bool CFWCfgCertificate::IsSameCertificate(const CFWCfgCertificate& other) const
{
    return CFWCfgItem::IsEqual(&other) && GetName().CompareNoCase(other.GetName()) == 0 &&
           m_certFile.CompareNoCase(other.m_certFile) == 0 && m_noCrls == other.m_noCrls &&
           m_trusted == other.m_trusted;
}

// The failure argument must not be null and has two uses: on false it holds the finished message,
// on true the path of the file read.
bool CFWCfgCertificate::ReadCertFolderFile(const CString& fileName, std::string& bytes, CString* failure)
{
    CFWCfg* document = GetDocument();
    const CString folder = document ? document->GetFolder() : CString();
    if (folder.IsEmpty()) {
        failure->Format("Could not open file \"%s\". Path to database unknown.", static_cast<const char*>(fileName));
        return false;
    }
    CString shown = fileName;
    // The slashes are changed only for the path shown in messages; the lookup gets the name as it
    // was given.
    shown.Replace('\\', '/');
    const CString path = folder + "/Certificates/" + shown;
    // Only a plain name inside the folder, each component found ignoring case: a name
    // climbing out, an absolute name, a link, a FIFO or a device is not opened.
    fl::SafeLookupOptions options;
    options.ignoreCase = true;
    int fd = -1;
    // "Certificates/" belongs to the name looked up, not to the root, so the case of that folder
    // is ignored too.
    if (fl::SafeOpenForRead(folder, CString("Certificates/") + fileName, &fd, nullptr, options) != fl::SafeResult::ok) {
        failure->Format("Could not open file \"%s\"", static_cast<const char*>(path));
        return false;
    }
    const bool read = ReadWhole(fd, bytes);
    // Closed before the result is looked at, so that neither outcome leaves the descriptor open.
    close(fd);
    if (!read) {
        // A failed read may already have fetched part of a key, and clear alone would only reset
        // the length and leave those bytes in memory.
        Secret_Wipe(bytes.data(), bytes.size());
        bytes.clear();
        failure->Format("Failed to get data from file %s\r\n", static_cast<const char*>(path));
        return false;
    }
    // Kept for the base64 message, which names the path too.
    *failure = path;
    return true;
}

// An empty result has three causes: the file could not be read, it is empty, or the conversion
// failed. The first and the last file an ERROR; an empty file is passed over silently.
CString CFWCfgCertificate::ReadFileAsBase64(const CString& fileName)
{
    WipedBytes file;
    CString failure;
    if (!ReadCertFolderFile(fileName, file.bytes, &failure)) {
        AddCfgItemMessage(CFGMSG_ERROR, this, failure);
        return CString();
    }
    if (file.bytes.empty())
        return CString();
    // Twice the length, as the gateway's converter always had: a one-byte file does not fit.
    WipedBytes encoded;
    // Base64 makes 4 characters of every 3 bytes, rounded up: 1 byte needs 4 but gets room for 2,
    // while 300 bytes need 400 and get 600.
    encoded.bytes.assign(file.bytes.size() * 2, '\0');
    int written = Base64Encode(encoded.bytes.data(), encoded.bytes.size(), file.bytes.data(),
                               static_cast<long>(file.bytes.size()));
    if (written < 0) {
        CString message;
        message.Format("Failed to convert the contents of file \"%s\" to base64", static_cast<const char*>(failure));
        AddCfgItemMessage(CFGMSG_ERROR, this, message);
        return CString();
    }
    // Both working buffers are wiped on return, but the returned text is not; a caller that asked
    // for a key has to wipe it, as AppendXml does.
    return CString(std::string_view(encoded.bytes.data(), static_cast<size_t>(written)));
}

namespace {

// The reader is passed in so that certificates and requests share one way of opening, capping and
// wiping. A file over the cap gives the same result code as one that cannot be opened.
int ReadPath(const char* path, int (*reader)(const unsigned char*, size_t, CertificateFields*),
             CertificateFields* fields)
{
    int fd = -1;
    // O_NOFOLLOW refuses a path whose last component is a symbolic link; a relative path starts at
    // the current directory.
    if (fl::OpenRegularFile(AT_FDCWD, path, O_RDONLY | O_NOFOLLOW, &fd) != fl::SafeResult::ok)
        return kCertReadCannotOpen;
    WipedBytes file;
    const bool read = ReadWhole(fd, file.bytes);
    close(fd);
    if (!read)
        return kCertReadCannotOpen;
    return reader(reinterpret_cast<const unsigned char*>(file.bytes.data()), file.bytes.size(), fields);
}

}  // namespace

// When the file cannot be opened or read, the reader is not called and m_fields keeps its earlier
// values.
int CFWCfgCertificate::ReadCertificateFile(const char* path) { return ReadPath(path, ReadCertificateData, &m_fields); }

int CFWCfgCertificate::ReadRequestFile(const char* path) { return ReadPath(path, ReadRequestData, &m_fields); }

void CFWCfgCertificate::LoadFileFields()
{
    // Only these two kinds have a reader; with any other file ending the fields stay as they are.
    if (m_kind != kCertificate && m_kind != kRequest)
        return;
    WipedBytes file;
    CString failure;
    if (!ReadCertFolderFile(m_certFile, file.bytes, &failure))
        return;
    const auto* data = reinterpret_cast<const unsigned char*>(file.bytes.data());
    if (m_kind == kCertificate)
        ReadCertificateData(data, file.bytes.size(), &m_fields);
    else
        ReadRequestData(data, file.bytes.size(), &m_fields);
}

// The tests stop at the first failure, whose text is kept. An entry whose file could not be read
// at load has empty fields and so fails with the missing-subject text.
bool CFWCfgCertificate::Validate()
{
    SetErrorText(CString());
    CString error;
    if (!ValidateNameAndUniqueness(this, GetName(), IDS_CFG_CERTIFICATE, error)) {
        SetErrorText(error);
        return false;
    }
    // Trims the stored fields themselves, so a text made only of blanks becomes empty and counts
    // as missing below.
    for (CString* text : {&m_fields.commonName, &m_fields.organisation, &m_fields.organisationalUnit,
                          &m_fields.country, &m_fields.alternativeNames})
        text->TrimLeft();
    // One of the four is enough, so a country alone passes; alternative names do not count as a
    // subject.
    if (m_fields.commonName.IsEmpty() && m_fields.organisation.IsEmpty() && m_fields.organisationalUnit.IsEmpty() &&
        m_fields.country.IsEmpty()) {
        SetErrorText(LoadStringFormat(IDS_CFG_CERT_NO_SUBJECT));
        return false;
    }
    // Dates are asked of certificates only: ReadRequestData sets none.
    if (m_kind == kCertificate && m_fields.validFrom.IsEmpty()) {
        SetErrorText(LoadStringFormat(IDS_CFG_CERT_NO_VALID_FROM));
        return false;
    }
    if (m_kind == kCertificate && m_fields.validTo.IsEmpty()) {
        SetErrorText(LoadStringFormat(IDS_CFG_CERT_NO_VALID_TO));
        return false;
    }
    return true;
}

CString CFWCfgCertificate::GetCfgText() const
{
    // The position between the file names and NO_CRLS carries TRUSTED (the parser reads it there).
    const char* trusted = m_trusted ? "TRUSTED" : "";
    // An unset flag leaves its blank in the line. Entry gw with a key and NO_CRLS but not TRUSTED
    // gives "CERT gw { CERTFILE gw.cer PRIVKEYFILE gw.key  NO_CRLS }", with two blanks before
    // NO_CRLS.
    const char* noCrls = m_noCrls ? "NO_CRLS" : "";
    CString text;
    if (m_keyFile.IsEmpty())
        text.Format("CERT %s { CERTFILE %s %s %s }\r\n", static_cast<const char*>(GetName()),
                    static_cast<const char*>(AfterLastBackslash(m_certFile)), trusted, noCrls);
    else
        text.Format("CERT %s { CERTFILE %s PRIVKEYFILE %s %s %s }\r\n", static_cast<const char*>(GetName()),
                    static_cast<const char*>(AfterLastBackslash(m_certFile)),
                    static_cast<const char*>(AfterLastBackslash(m_keyFile)), trusted, noCrls);
    return text;
}

void CFWCfgCertificate::AppendXml(CString& out, int)
{
    CString xml = "<Certificate ";
    if (!GetName().IsEmpty())
        AppendXmlAttr(xml, "Name", GetName());
    // The request kind wins over the key file: a request with a key is still "Request". Otherwise
    // a key file makes the entry "Local" and its absence "Remote".
    AppendXmlAttr(xml, "Type", m_kind == kRequest ? "Request" : (m_keyFile.IsEmpty() ? "Remote" : "Local"));
    // With neither flag set, as for an unread file or an elliptic-curve key, the attribute is left
    // out.
    if (m_fields.rsaKey || m_fields.dsaKey)
        AppendXmlAttr(xml, "PKAType", m_fields.rsaKey ? "RSA" : "DSA");
    if (!m_certFile.IsEmpty()) {
        // A file that cannot be read costs only this attribute; the element is still written.
        CString data = ReadFileAsBase64(m_certFile);
        if (!data.IsEmpty())
            AppendXmlAttr(xml, "CertificateData", data);
    }
    if (!m_keyFile.IsEmpty()) {
        // The key's base64 goes into this attribute only; the copy is wiped.
        CString key = ReadFileAsBase64(m_keyFile);
        if (!key.IsEmpty()) {
            AppendXmlAttr(xml, "PrivateKey", key);
            WipeSecretText(key);
        }
    }
    AppendXmlAttr(xml, "NoCRLs", m_noCrls ? "True" : "False");
    if (!GetOwnComment().IsEmpty())
        AppendXmlAttr(xml, "Comments", GetOwnComment());
    AppendXmlEntryState(xml, this);
    xml += "/>\r\n";
    if (m_trusted)
        AddCfgMessage(CFGMSG_IGNORED, "CERTIFICATES: The TRUSTED option of certificates has no 9.x form");
    out += xml;
}

// ---- the section ----

CFWCfgCertificatesSect::CFWCfgCertificatesSect(CFWCfg* document, CFWCfgSect* parentSection)
    : CFWCfgNamedRowsSect(document, parentSection)
{
    SetName("CERTIFICATES");
    SetDescription(kDescription);
}

CFWCfgItem* CFWCfgCertificatesSect::CreateItem() { return new CFWCfgCertificate(this); }

bool CFWCfgCertificatesSect::HasContent()
{
    CFWCfg* document = GetDocument();
    return document && HasUsedObjects(true, document);
}

bool CFWCfgCertificatesSect::IsItemUnique(CFWCfgItem* entry)
{
    // A null entry is answered as not unique.
    return entry && IsUniqueAmongSameName(entry, &CFWCfgCertificate::IsSameCertificate);
}

bool CFWCfgCertificatesSect::Parse()
{
    if (!GetDocument())
        return false;
    return LoadParserRows(
        *this, Cfg_GetCertCount, Cfg_GetCert,
        [&](const CfgOrigin& origin, const CfgCertRec& record) -> CFWCfgItem* {
            // CreateItem above makes a CFWCfgCertificate, which is what permits the static_cast
            // here and in the keeping step.
            auto* cert = static_cast<CFWCfgCertificate*>(CreateItem());
            if (!cert)
                return nullptr;
            cert->SetDisabled(origin.disabled);
            cert->SetName(FieldText(record.name));
            cert->SetFiles(FieldText(record.certFile), FieldText(record.privKeyFile));
            cert->SetNoCrls(record.noCrls);
            cert->SetTrusted(record.trusted);
            return cert;
        },
        RowKeeping{[this](CFWCfgItem* entry) {
            // The file is read only after the row is accepted, so a refused row costs no file
            // access and is not used again here.
            if (!KeepLoadedRow(entry))
                return false;
            static_cast<CFWCfgCertificate*>(entry)->LoadFileFields();
            return true;
        }});
}

void CFWCfgCertificatesSect::OnItemRenamed(CFWCfgItem* entry, const CString& oldName)
{
    CFWCfg* document = GetDocument();
    // dynamic_cast gives null for a missing section as well as for one of another type, and in
    // both cases nothing is renamed.
    if (auto* algs = document ? dynamic_cast<CFWCfgALGsSect*>(document->FindSection("ALGS")) : nullptr)
        algs->RenameCertificate(entry, oldName);
}

CString CFWCfgCertificatesSect::GetHeader(int flags)
{
    // Firmware before 8.30 read its certificates in the IPSEC section.
    CFWCfg* document = GetDocument();
    // A version value of 8200000 gives the IPSEC header; 8300000 and above give the section's own
    // name.
    const uint32_t version = FirmwareOf(document);
    return GetHeaderNamed(flags, version >= 8300000 ? GetSectionName() : CString("IPSEC"));
}
