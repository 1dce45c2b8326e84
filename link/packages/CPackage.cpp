/*
 * Writes packages and reads them back for checking or unpacking. A package is a 12-byte header,
 * typed records, then entries of a 28-byte head and data, with 32-bit numbers big-endian. Writing
 * runs CreateAt, AddFileAt for each file, then AddChecksum, while crc_ and names_ follow along and
 * state_ moves from writing to complete. Reading needs a complete state, which Create without its
 * create flag also gives; Verify and both extractions then share WalkPackage, which checks in one
 * pass and commits the unpacked files last. Errors are left in error_, and Reset frees the object
 * for another package.
 */
#include "link/packages/CPackage.h"

#include "link/LinkLog.h"
#include "link/PackageChecksum.h"
#include "link/crypto/CryptoUtil.h"
#include "link/crypto/Rsa.h"
#include "link/crypto/Sha1.h"
#include "link/packages/PackageFolder.h"
#include "link/packages/PublisherKey.h"
#include "platform/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <vector>

namespace {

constexpr char kMagic[4] = {'F', 'P', 'K', 'G'};
constexpr uint8_t kFormatVersion = 1;
constexpr size_t kFileHeaderSize = 12;
// The 12-byte header plus two records of 8 + 4 bytes; this is the offset of the first entry in a
// package written here.
constexpr uint32_t kWrittenHeaderSize = 36;
constexpr size_t kRecordHeadSize = 8;
// Head length 4, version 1, type 1, two zero bytes, data length 4, then 16 for the name: 28 in
// all.
constexpr size_t kEntryHeadSize = 28;
constexpr uint8_t kEntryHeadVersion = 1;
constexpr size_t kEntryNameSize = 16;
constexpr size_t kMaxFileName = 12;       // 8.3 names
constexpr size_t kMaxModelsRecord = 255;
constexpr size_t kMaxVersionText = 15;
// An extended head is read into a buffer of kReadChunk bytes, so this less the 28 fixed bytes must
// not exceed kReadChunk.
constexpr uint32_t kMaxHeadSize = 8192;
constexpr uint32_t kBootSectorSize = 512;
constexpr uint32_t kMaxSignatureSize = 1024;
constexpr size_t kWriteChunk = 4096;
constexpr size_t kReadChunk = 8192;

uint32_t GetBe32(const uint8_t* p)
{
    // The casts come before the shifts: a byte promotes to int, and 0x80 shifted by 24 would not
    // fit one.
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

void PutBe32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

void MakeEntryHead(uint8_t head[kEntryHeadSize], uint8_t type, uint32_t dataLen, const char* name)
{
    // Clearing first zeroes the two unused bytes and the padding of the name; strncpy copies at
    // most 15 characters, so the name keeps its terminator.
    memset(head, 0, kEntryHeadSize);
    PutBe32(head, kEntryHeadSize);
    head[4] = kEntryHeadVersion;
    head[5] = type;
    PutBe32(head + 8, dataLen);
    strncpy(reinterpret_cast<char*>(head + 12), name, kEntryNameSize - 1);
}

// One plain component of at most 12 characters, without a drive colon: the
// only names a package may place in a folder.
bool IsPlainName(const char* name)
{
    return fl::IsPlainFileName(name) && strlen(name) <= kMaxFileName && !strchr(name, ':');
}

// A name from a package as it may appear in a message.
CString Shown(const char* name)
{
    CString s(name);
    for (int i = 0; i < s.GetLength(); i++) {
        // Without the cast a byte from 0x80 up could be negative as a char and be taken for a
        // control character.
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F) s.SetAt(i, '?');
    }
    return s;
}

// Names are compared ignoring ASCII case: the key is the upper-cased name.
std::string FoldedName(const char* name)
{
    std::string folded(name);
    for (char& c : folded) c = fl::AsciiUpper(c);
    return folded;
}

// Counts the entries by their heads alone, skipping their data, and answers whether
// there are more than the limit. A package whose layout breaks off is left to the
// full walk, which reports where; the file is rewound either way.
bool TooManyEntries(FILE* f, uint64_t size)
{
    bool tooMany = false;
    uint8_t header[kFileHeaderSize];
    if (fread(header, 1, sizeof header, f) == sizeof header && GetBe32(header + 8) <= size &&
        fseeko(f, static_cast<off_t>(GetBe32(header + 8)), SEEK_SET) == 0) {
        size_t entries = 0;
        uint8_t head[kEntryHeadSize];
        while (!tooMany && fread(head, 1, sizeof head, f) == sizeof head) {
            const uint32_t headLen = GetBe32(head);
            if (headLen > kMaxHeadSize) break;
            // A head length below 28 counts as 28, as in the full walk. The sum is 64-bit because
            // a data length near the 32-bit maximum plus the extra head would wrap.
            const uint64_t skip = uint64_t{headLen > kEntryHeadSize ? headLen - kEntryHeadSize : 0} + GetBe32(head + 8);
            tooMany = ++entries > PKG_MAX_ENTRIES;
            // Seeking beyond the end of a regular file succeeds, so a length that is too large
            // ends the loop at the next short read.
            if (fseeko(f, static_cast<off_t>(skip), SEEK_CUR) != 0) break;
        }
    }
    clearerr(f);
    rewind(f);
    return tooMany;
}

const char* SystemText(int err) { return strerror(err); }

// Why a package file did not open: the refusal of a link or of what is no regular file in
// its own words, else the system's.
const char* OpenFailureText(fl::SafeResult opened, int err) {
    if (opened == fl::SafeResult::linkRefused || opened == fl::SafeResult::notRegular) return fl::SafeResultText(opened);
    return SystemText(err ? err : ENOENT);
}

const uint8_t* PackageTable()
{
    static const struct Table {
        uint8_t bytes[CRC32_TABLE_SIZE];
        Table() { Crc32_MakeTable(bytes, sizeof bytes, CRC32_PACKAGE_GENERATOR); }
    } table;
    return table.bytes;
}

// The publisher's key, loaded from its settings.
struct PublisherKey {
    BigNumShort modulus;
    BigNumShort exponent;
    size_t modulusBytes = 0;
};

enum class KeyStatus { Ok, Missing, Invalid };

KeyStatus LoadPublisherKey(PublisherKey& key)
{
    CString modHex, expHex;
    if (!PublisherKey_Get(modHex, expHex)) return KeyStatus::Missing;
    // An RSA modulus is a product of odd primes, so an even one is refused; the count is tested
    // before words[0] is read.
    if (!Big_FromHex(&key.modulus, modHex.Trim()) || !Big_FromHex(&key.exponent, expHex.Trim()) ||
        key.modulus.count == 0 || !(key.modulus.words[0] & 1) || key.exponent.count == 0)
        return KeyStatus::Invalid;
    BigNum n;
    Big_CopyShort(&n, &key.modulus);
    // Rounds bits up to bytes: 2048 bits give 256, 2049 give 257.
    key.modulusBytes = (Big_BitLength(&n) + 7) / 8;
    return KeyStatus::Ok;
}

// The signature must have the modulus's length, lie below it, and recover to
// exactly the digest: all zero bytes followed by the 20 digest bytes.
bool SignatureMatches(const uint8_t* sig, size_t len, const uint8_t digest[SHA1_DIGEST_LEN],
                      const PublisherKey& pk)
{
    if (len != pk.modulusBytes) return false;
    BigNum n, s, recovered, expected;
    Big_CopyShort(&n, &pk.modulus);
    // Big_Compare answers 2 for less here and 0 for equal. Values from n up are refused because
    // sig and sig + n would recover to the same number.
    if (!Big_FromBytes(&s, sig, len) || Big_Compare(&s, &n) != 2) return false;
    RsaKey key;
    Rsa_KeyClear(&key);
    Rsa_KeySetNumber(&key, &pk.modulus, RSA_SLOT_MODULUS);
    Rsa_KeySetNumber(&key, &pk.exponent, RSA_SLOT_EXPONENT);
    uint8_t out[kMaxSignatureSize];
    size_t outLen = Rsa_Compute(sig, len, &key, out, sizeof out);
    if (outLen == 0 || outLen >= sizeof out) return false;
    Big_FromBytes(&recovered, out, outLen);
    Big_FromBytes(&expected, digest, SHA1_DIGEST_LEN);
    // Compared as numbers, so leading zero bytes make no difference, while a nonzero byte ahead of
    // the last 20 makes the recovered number too large.
    return Big_Compare(&recovered, &expected) == 0;
}

const char* const kPublisherKeyInvalidText =
    "Error: The publisher key settings PublisherKeyModulus and PublisherKeyExponent do not hold "
    "an odd modulus and an exponent in hexadecimal\r\n";

const char* KindText(uint32_t kind)
{
    switch (kind) {
    case PKG_KIND_CONFIG_BACKUP: return "PKG type: Configuration backup";
    case PKG_KIND_FULL_BACKUP: return "PKG type: Full backup";
    case PKG_KIND_UPGRADE: return "PKG type: Upgrade";
    default: return "PKG type: Unknown";
    }
}

const char* PlatformText(uint32_t platform)
{
    switch (platform) {
    case 0: return "Plattform: Any";
    case 1: return "Plattform: IXP";
    case 2: return "Plattform: X86";
    default: return "Plattform: Unknown";
    }
}

// One pass over an open package: every byte read is fed to the running
// checksum and the digest as the format says.
struct Walker {
    FILE* f;
    uint64_t size;
    // Refers to the package's error_, so a Fail in the walk is what the caller of CPackage sees.
    CString& error;
    uint64_t pos = 0;
    uint32_t crc = 0;
    Sha1Context sha;

    Walker(FILE* file, uint64_t fileSize, CString& errorText) : f(file), size(fileSize), error(errorText)
    {
        Sha1_Init(&sha);
    }
    // A walk that stops early or needs no signature does not reach Sha1_Final, so the digest state
    // is cleared here.
    ~Walker() { Secret_Wipe(&sha, sizeof sha); }

    bool Fail(const char* format, ...) FL_PRINTF(2, 3)
    {
        va_list args;
        va_start(args, format);
        error.FormatV(format, args);
        va_end(args);
        return false;
    }
    // Reading and feeding are separate, because the checksum value and signature entries go into
    // the two sums differently from the rest.
    size_t Read(void* buf, size_t n)
    {
        size_t got = fread(buf, 1, n, f);
        pos += got;
        return got;
    }
    void Feed(const void* p, size_t n)
    {
        crc = Crc32_Update(p, n, PackageTable(), CRC32_TABLE_SIZE, crc);
        Sha1_Update(&sha, p, n);
    }
    uint64_t Left() const { return size > pos ? size - pos : 0; }
};

}  // namespace

CPackage::CPackage() = default;

// Closes an unfinished package but does not delete it; that takes Reset with deleteFile.
CPackage::~CPackage()
{
    CloseFile();
}

void CPackage::CloseFile()
{
    if (file_) fclose(file_);
    file_ = nullptr;
}

void CPackage::Fail(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    error_.FormatV(format, args);
    va_end(args);
}

// Carries every byte of a package but the checksum value. crc_ advances only after a full write;
// the caller sets the error text.
BOOL CPackage::WriteBytes(const void* data, size_t len)
{
    if (fwrite(data, 1, len, file_) != len) return FALSE;
    crc_ = Crc32_Update(data, len, PackageTable(), CRC32_TABLE_SIZE, crc_);
    return TRUE;
}

// Without create this just takes the path: nothing is opened, and a missing file shows up in
// Verify or Extract. The state says complete although the contents are unchecked.
BOOL CPackage::Create(const char* path, BOOL create, DWORD platform)
{
    if (!create) {
        if (state_ == PKG_STATE_WRITING || state_ == PKG_STATE_COMPLETE || file_) {
            Fail("Error: This Packet is already initialized");
            return FALSE;
        }
        path_ = path;
        state_ = PKG_STATE_COMPLETE;
        return TRUE;
    }
    return CreateAt(AT_FDCWD, path, path, platform);
}

// The file is opened through folderFd and fileName, but Reset and the later reading go by path, so
// both must name the same file.
BOOL CPackage::CreateAt(int folderFd, const char* fileName, const char* path, DWORD platform)
{
    if (state_ == PKG_STATE_WRITING || state_ == PKG_STATE_COMPLETE || file_) {
        Fail("Error: This Packet is already initialized");
        return FALSE;
    }
    path_ = path;
    // Backups hold the gateway's secrets: the file is the user's alone, and a link or
    // anything but a regular file in its place is refused.
    int fd = -1;
    const fl::SafeResult opened = fl::OpenRegularFile(folderFd, fileName, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW, &fd);
    const int err = errno;
    file_ = fd >= 0 ? fdopen(fd, "w+b") : nullptr;
    if (!file_) {
        // Once fdopen succeeds the stream owns the descriptor; until then it has to be closed by
        // hand.
        if (fd >= 0) close(fd);
        path_.Empty();
        Fail("Error: Failed to open '%s': %s", path, OpenFailureText(opened, err));
        return FALSE;
    }
    crc_ = 0;
    names_.clear();
    uint8_t header[kFileHeaderSize] = {};
    memcpy(header, kMagic, sizeof kMagic);
    header[4] = kFormatVersion;
    // Offset 8 holds where the entries begin, 36; bytes 5 to 7 stay zero.
    PutBe32(header + 8, kWrittenHeaderSize);
    uint8_t platformRecord[12], kindRecord[12];
    PutBe32(platformRecord, PKG_RECORD_PLATFORM);
    PutBe32(platformRecord + 4, 4);
    PutBe32(platformRecord + 8, platform);
    PutBe32(kindRecord, PKG_RECORD_KIND);
    PutBe32(kindRecord + 4, 4);
    PutBe32(kindRecord + 8, PKG_KIND_FULL_BACKUP);
    // The pieces add up to 12 + 8 + 4 + 8 + 4 = 36, matching the length in the header. The
    // checksum does not depend on how the bytes are split.
    struct Piece {
        const uint8_t* data;
        size_t len;
    } pieces[] = {{header, 12}, {platformRecord, 8}, {platformRecord + 8, 4}, {kindRecord, 8}, {kindRecord + 8, 4}};
    for (const Piece& piece : pieces) {
        if (!WriteBytes(piece.data, piece.len)) {
            Fail("Error: Failed to write %lu bytes to %s\r\n", static_cast<unsigned long>(piece.len), path);
            CloseFile();
            path_.Empty();
            return FALSE;
        }
    }
    state_ = PKG_STATE_WRITING;
    return TRUE;
}

BOOL CPackage::AddFile(const char* sourcePath, const char* name, BYTE type)
{
    // The folder is taken as the caller names it; the file itself is never a link.
    std::string path = sourcePath ? sourcePath : "";
    size_t slash = path.rfind('/');
    // "/etc/hosts" splits into "/etc" and "hosts", "/hosts" into "/" and "hosts", and plain
    // "hosts" is looked up in ".".
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that did not open arrives as -1 and is reported by AddFileAt, as is a null or empty
    // path.
    BOOL ok = AddFileAt(dir, path.c_str() + (slash == std::string::npos ? 0 : slash + 1), sourcePath, name, type);
    if (dir >= 0) close(dir);
    return ok;
}

// Refusals up to the length check leave the package as it was; a failure after that leaves part of
// an entry in it. The name is stored as given but compared by its folded form.
BOOL CPackage::AddFileAt(int folderFd, const char* fileName, const char* sourcePath, const char* name, BYTE type)
{
    if (!sourcePath || !*sourcePath || !file_) {
        Fail("Error: Could not initialize package");
        return FALSE;
    }
    if (!name) name = "";
    // The part after the last dot may have 3 characters and the whole name 12; without a dot 8 are
    // allowed. "config.cfg" passes, "config.html" does not.
    const char* dot = strrchr(name, '.');
    if (dot) {
        if (strlen(dot + 1) > 3 || strlen(name) > kMaxFileName || !IsPlainName(name)) {
            Fail("Error: %s is not a correct 8.3 filename", Shown(name).GetString());
            return FALSE;
        }
    } else if (strlen(name) > 8 || !IsPlainName(name)) {
        Fail("Error: %s is not a correct 8.3 filename\r\n", Shown(name).GetString());
        return FALSE;
    }
    // The checksum entry counts too: a package the reader would refuse is never written.
    if (names_.size() + 1 >= PKG_MAX_ENTRIES) {
        // With a limit of 10, nine files may be added, as the tenth place belongs to the checksum.
        Fail("Error: A package holds at most %lu files\r\n", static_cast<unsigned long>(PKG_MAX_ENTRIES - 1));
        return FALSE;
    }
    // The unpacking refuses two names that differ only in case.
    if (names_.count(FoldedName(name))) {
        Fail("Error: %s is already in the package\r\n", name);
        return FALSE;
    }
    int srcFd = -1;
    fl::SafeResult opened =
        folderFd < 0 ? fl::SafeResult::ioError : fl::SafeOpenInFolder(folderFd, fileName, O_RDONLY, &srcFd);
    FILE* src = opened == fl::SafeResult::ok ? fdopen(srcFd, "rb") : nullptr;
    if (!src) {
        if (srcFd >= 0) close(srcFd);
        const bool systemError = opened == fl::SafeResult::ok || opened == fl::SafeResult::ioError ||
                                 opened == fl::SafeResult::notFound;
        Fail("Error: Failed to open '%s': %s", sourcePath,
             systemError ? SystemText(errno ? errno : ENOENT) : fl::SafeResultText(opened));
        return FALSE;
    }
    struct stat st;
    // The head has a 32-bit length field, which sets the upper bound; an empty file is refused
    // too.
    if (fstat(fileno(src), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        static_cast<uint64_t>(st.st_size) > UINT32_MAX) {
        fclose(src);
        Fail("Error: Failed to get length of input file %s\r\n", name);
        return FALSE;
    }
    const uint32_t length = static_cast<uint32_t>(st.st_size);
    uint8_t head[kEntryHeadSize];
    // The length is written ahead of the data, so exactly that many bytes must follow: a source
    // that shrinks meanwhile fails below, and bytes appended to it are left out.
    MakeEntryHead(head, type, length, name);
    if (!WriteBytes(head, sizeof head)) {
        fclose(src);
        Fail("Error: Failed to write %lu bytes: %s", static_cast<unsigned long>(kEntryHeadSize),
             SystemText(errno));
        return FALSE;
    }
    uint8_t buf[kWriteChunk];
    for (uint32_t left = length; left > 0;) {
        size_t want = left < kWriteChunk ? left : kWriteChunk;
        size_t got = fread(buf, 1, want, src);
        if (got == 0) {
            fclose(src);
            Fail("Error: Failed to get data from input file %s\r\n", name);
            return FALSE;
        }
        if (!WriteBytes(buf, got)) {
            fclose(src);
            Fail("Error: Failed to write %lu bytes to package file: %s\r\n",
                 static_cast<unsigned long>(got), SystemText(errno));
            return FALSE;
        }
        left -= static_cast<uint32_t>(got);
    }
    fclose(src);
    names_.insert(FoldedName(name));
    LinkLog_Write("The file: %s succesfully added to package as: %s", sourcePath, name);
    return TRUE;
}

// Last step of writing: until it succeeds the state stays writing, and Verify and the extractions
// refuse the package.
BOOL CPackage::AddChecksum()
{
    if (!file_) return FALSE;
    uint8_t head[kEntryHeadSize];
    MakeEntryHead(head, PKG_ENTRY_CHECKSUM, 4, "checksum");
    if (!WriteBytes(head, sizeof head)) {
        Fail("Error: Failed to write %lu bytes: %s", static_cast<unsigned long>(kEntryHeadSize),
             SystemText(errno));
        return FALSE;
    }
    // The checksum ran over every byte as it was written, head included.
    uint8_t value[4];
    PutBe32(value, crc_);
    // The value bypasses WriteBytes, as the checksum does not cover itself. fflush and fclose are
    // both tested, because a full disk may show only there.
    bool ok = fwrite(value, 1, sizeof value, file_) == sizeof value && fflush(file_) == 0;
    // fclose stands first in the condition so that it runs even after a failed write.
    ok = fclose(file_) == 0 && ok;
    // Cleared before the error return, or the destructor would close the stream a second time.
    file_ = nullptr;
    if (!ok) {
        Fail("Error: Failed to write CRC-32 checkum to file!");
        return FALSE;
    }
    state_ = PKG_STATE_COMPLETE;
    LinkLog_Write("Checksum succesfully added to package");
    return TRUE;
}

BOOL CPackage::Reset(BOOL deleteFile)
{
    CloseFile();
    // Needs path_, so it comes before the clearing. It also deletes a file that Create merely took
    // over by path.
    if (deleteFile && !path_.IsEmpty()) unlink(path_);
    path_.Empty();
    names_.clear();
    crc_ = 0;
    state_ = PKG_STATE_NONE;
    return TRUE;
}

// Outputs are reset first, so a refused call leaves none of the caller's old values. Platform -1
// means no such record, since 0 is a platform of its own.
BOOL CPackage::Verify(CString& models, int& platform, int& kind, DWORD& extra)
{
    error_.Empty();
    models.Empty();
    platform = -1;
    kind = 0;
    extra = 0;
    if (file_ || state_ != PKG_STATE_COMPLETE) {
        Fail("Error: Could not verify checksum for this package");
        return FALSE;
    }
    WalkOut out;
    BOOL ok = WalkPackage(Walk::Verify, nullptr, -1, out);
    // Copied on failure too: models is then empty, while the others hold what the walk had read so
    // far.
    models = out.models;
    platform = out.platform;
    kind = out.kind;
    extra = out.extra;
    return ok;
}

// Signed asks for the publisher's key and a matching signature; the other trust asks for a
// checksum as the last entry. The -1 makes the walk open folder by path.
BOOL CPackage::Extract(const char* folder, PackageTrust trust)
{
    error_.Empty();
    if (file_ || state_ != PKG_STATE_COMPLETE) {
        Fail("Error: Failed to extract package file");
        return FALSE;
    }
    WalkOut out;
    return WalkPackage(trust == PackageTrust::Signed ? Walk::ExtractSigned : Walk::ExtractBackup,
                       folder, -1, out);
}

// Here folder serves the error text alone. A negative descriptor is refused, because the walk
// would take it to mean opening by path.
BOOL CPackage::ExtractAt(int folderFd, const char* folder, PackageTrust trust)
{
    error_.Empty();
    if (file_ || state_ != PKG_STATE_COMPLETE || folderFd < 0) {
        Fail("Error: Failed to extract package file");
        return FALSE;
    }
    WalkOut out;
    return WalkPackage(trust == PackageTrust::Signed ? Walk::ExtractSigned : Walk::ExtractBackup,
                       folder, folderFd, out);
}

BOOL CPackage::WalkPackage(Walk mode, const char* folder, int folderFd, WalkOut& out)
{
    const bool extracting = mode != Walk::Verify;
    // Verify asks for the signature as well; extraction of a backup is the one mode without it.
    const bool needSignature = mode != Walk::ExtractBackup;
    PublisherKey key;
    if (needSignature) {
        // Done before the target or the package is opened, so a missing key touches neither.
        KeyStatus status = LoadPublisherKey(key);
        if (status != KeyStatus::Ok) {
            Fail("%s", status == KeyStatus::Missing ? kPublisherKeyMissingText : kPublisherKeyInvalidText);
            return FALSE;
        }
    }
    PackageFolder target;
    if (extracting && !(folderFd >= 0 ? target.Open(folderFd) : target.Open(folder))) {
        Fail("Error: Failed to create '%s'!\r\n", folder ? folder : "");
        return FALSE;
    }
    // A pipe or a device named as the package is refused at once, never waited on.
    int fd = -1;
    const fl::SafeResult opened = fl::OpenRegularFile(AT_FDCWD, path_, O_RDONLY, &fd);
    const int err = errno;
    file_ = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (!file_) {
        if (fd >= 0) close(fd);
        if (extracting) Fail("Error: Failed to open package %s: %s", path_.GetString(), OpenFailureText(opened, err));
        else Fail("  Error: Failed to open '%s': %s\r\n", path_.GetString(), OpenFailureText(opened, err));
        return FALSE;
    }
    struct stat st;
    // A failed fstat gives size 0, which the header length check then refuses.
    uint64_t size = fstat(fileno(file_), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    Walker w(file_, size, error_);
    // A file is only called verified once the package's checks that cover it have passed:
    // the lines of passed checks wait for the end of the walk and are dropped on a failure.
    std::vector<CString> verifiedLines;
    auto verified = [&verifiedLines](const CString& line) { verifiedLines.push_back(line); };
    // A package that ends early was cut in a copy or a transfer: while extracting, the user
    // is told so with the path rather than the byte count of the read that came up short.
    auto cut = [&](const CString& where) {
        return w.Fail("Error: The package %s is incomplete or damaged: %s.\r\n", path_.GetString(), where.GetString());
    };
    const CString endsEarly = "it ends early";
    // Run as a lambda so that every failure can return at once and still reach the closing and
    // clean-up below.
    bool ok = [&]() -> bool {
        if (TooManyEntries(file_, size)) return w.Fail("Error: Invalid package file!\r\n");
        uint8_t header[kFileHeaderSize];
        if (w.Read(header, sizeof header) != sizeof header)
            return extracting ? cut(endsEarly)
                              : w.Fail("Error: Failed to read %lu bytes\r\n", static_cast<unsigned long>(kFileHeaderSize));
        w.Feed(header, sizeof header);
        if (memcmp(header, kMagic, sizeof kMagic) != 0) return w.Fail("Error: Invalid package file!\r\n");
        if (header[4] != kFormatVersion) return w.Fail("Unsupported PKG file version");
        const uint32_t headerLen = GetBe32(header + 8);
        // The lower bound keeps the subtraction for recordBytes from wrapping.
        if (headerLen < kFileHeaderSize || headerLen > size) return w.Fail("Error: Invalid package file!\r\n");

        uint8_t buf[kReadChunk];
        const uint64_t recordBytes = headerLen - kFileHeaderSize;
        // Each record takes 8 bytes plus its value. For a package written here recordBytes is 24
        // and consumed goes 0, 12, 24. Lengths are compared with what is left, so no record can
        // run into the entries.
        for (uint64_t consumed = 0; consumed < recordBytes;) {
            uint8_t rh[kRecordHeadSize];
            if (recordBytes - consumed < kRecordHeadSize || w.Read(rh, sizeof rh) != sizeof rh)
                return w.Fail("Error: Failed to read pkg file extension header");
            w.Feed(rh, sizeof rh);
            consumed += kRecordHeadSize;
            const uint32_t type = GetBe32(rh), len = GetBe32(rh + 4);
            if (len > recordBytes - consumed) return w.Fail("Error: Failed to read pkg file extension data");
            // Only the first bytes of a value are ever used; the rest is streamed.
            uint8_t value[kMaxModelsRecord + 1] = {};
            // value has one byte more than is ever kept and starts as zeros, so text ends in a
            // terminator and a number shorter than 4 bytes is filled with zeros: 01 02 reads as
            // 0x01020000.
            size_t kept = 0;
            for (uint32_t left = len; left > 0;) {
                size_t want = left < kReadChunk ? left : kReadChunk;
                if (w.Read(buf, want) != want) return w.Fail("Error: Failed to read pkg file extension data");
                w.Feed(buf, want);
                // Of a 300-byte value 255 bytes are kept; the other 45 still go into the checksum
                // and digest.
                size_t take = std::min(want, kMaxModelsRecord - kept);
                memcpy(value + kept, buf, take);
                kept += take;
                left -= static_cast<uint32_t>(want);
            }
            consumed += len;
            const uint32_t number = GetBe32(value);
            const char* text = reinterpret_cast<const char*>(value);
            switch (type) {
            // Several records may add models; the separator left after the last one is trimmed at
            // the end of Verify's walk.
            case PKG_RECORD_MODELS:
                out.models += CString(text, static_cast<int>(strnlen(text, kept)));
                out.models += ", ";
                break;
            case PKG_RECORD_KIND:
                out.kind = static_cast<int>(number);
                LinkLog_Write("%s", KindText(number));
                break;
            case PKG_RECORD_PLATFORM:
                out.platform = static_cast<int>(number);
                LinkLog_Write("%s", PlatformText(number));
                break;
            case PKG_RECORD_EXTRA:
                out.extra = number;
                break;
            case PKG_RECORD_VERSION:
                version_ = CString(text, static_cast<int>(strnlen(text, std::min(kept, kMaxVersionText))));
                break;
            // Unknown record types are passed over, but their bytes have been fed already and so
            // stay covered by both sums.
            default:
                break;
            }
        }

        bool sawSignature = false, signatureOk = false, checksumLast = false;
        std::unordered_set<std::string> names;
        for (size_t entries = 0;; entries++) {
            uint8_t head[kEntryHeadSize];
            if (w.Read(head, sizeof head) != sizeof head) {
                // A tail shorter than a head ends the package; a read error does not.
                if (ferror(file_))
                    return w.Fail("Error: Failed to read %lu bytes from package file!\r\n",
                                  static_cast<unsigned long>(kEntryHeadSize));
                break;
            }
            if (entries >= PKG_MAX_ENTRIES) return w.Fail("Error: Invalid package file!\r\n");
            const uint32_t headLen = GetBe32(head);
            const uint8_t type = head[5];
            const uint32_t dataLen = GetBe32(head + 8);
            char name[kEntryNameSize + 1];
            memcpy(name, head + 12, kEntryNameSize);
            name[kEntryNameSize] = '\0';
            // The signature vouches for nothing after it but a checksum.
            if (sawSignature && type != PKG_ENTRY_CHECKSUM) return w.Fail("Signature: Invalid!\r\n");
            // The checksum covers what comes before it, so in a backup a later entry would go
            // unchecked.
            if (mode == Walk::ExtractBackup && checksumLast)
                return w.Fail("Error: Entry after the checksum in package file!\r\n");
            // Cleared for every entry, so at the end it tells whether the last entry was a
            // checksum.
            checksumLast = false;
            // The signature is checked against what precedes it, so its own head stays out of both
            // sums.
            if (type != PKG_ENTRY_SIGNATURE) w.Feed(head, sizeof head);
            if (headLen > kEntryHeadSize) {
                if (headLen > kMaxHeadSize) return w.Fail("Error: Invalid file length!\r\n");
                size_t extra = headLen - kEntryHeadSize;
                if (w.Read(buf, extra) != extra)
                    return extracting ? cut(endsEarly)
                                      : w.Fail("Error: Failed to read %lu bytes!\r\n", static_cast<unsigned long>(extra));
                w.Feed(buf, extra);
            }
            switch (type) {
            case PKG_ENTRY_FILE: {
                if (strnlen(name, kEntryNameSize) > kMaxFileName || !IsPlainName(name)) {
                    if (extracting)
                        return w.Fail("Error: Invalid file name '%.16s' in package archive!\r\n", Shown(name).GetString());
                    return w.Fail("%-12.12s: Invalid file name!\r\n", Shown(name).GetString());
                }
                // insert reports false in second when the folded name is already there, so "A.CFG"
                // after "a.cfg" is refused.
                if (!names.insert(FoldedName(name)).second)
                    return w.Fail("Error: Duplicate file name '%.16s' in package archive!\r\n", name);
                auto truncated = [&] {
                    if (extracting) return cut("it ends inside the file '" + Shown(name) + "'");
                    return w.Fail("%-12.12s: Truncated!\r\n", name);
                };
                // Compared before BeginFile, so an entry longer than the rest of the package
                // begins no file.
                if (dataLen > w.Left()) return truncated();
                if (extracting && !target.BeginFile(name)) return w.Fail("Error: Failed to create '%s'!\r\n", name);
                for (uint32_t left = dataLen; left > 0;) {
                    size_t want = left < kReadChunk ? left : kReadChunk;
                    if (w.Read(buf, want) != want) return truncated();
                    w.Feed(buf, want);
                    if (extracting && !target.Write(buf, want))
                        return w.Fail("Error: Failed to write %lu bytes!\r\n", static_cast<unsigned long>(want));
                    left -= static_cast<uint32_t>(want);
                }
                if (extracting && !target.EndFile())
                    return w.Fail("Error: Failed to write %lu bytes!\r\n", static_cast<unsigned long>(dataLen % kReadChunk));
                if (!extracting) {
                    CString line;
                    line.Format("File: %-12.12s: Verified Ok.", name);
                    verified(line);
                }
                break;
            }
            case PKG_ENTRY_BOOT:
                // Refuses any length but 512, shorter ones too. The sector is fed to the sums but
                // not unpacked.
                if (dataLen != kBootSectorSize) return w.Fail("Error: Bootsector file larger then 512 bytes!\r\n");
                if (w.Read(buf, kBootSectorSize) != kBootSectorSize)
                    return extracting ? cut(endsEarly)
                                      : w.Fail("Error: Failed to read %lu bytes!\r\n", static_cast<unsigned long>(kBootSectorSize));
                w.Feed(buf, kBootSectorSize);
                break;
            case PKG_ENTRY_CHECKSUM: {
                uint8_t v[4];
                if (dataLen != sizeof v) return w.Fail("Checksum: Invalid!\r\n");
                if (w.Read(v, sizeof v) != sizeof v)
                    return extracting ? cut(endsEarly)
                                      : w.Fail("Error: Failed to read %lu bytes!\r\n", static_cast<unsigned long>(sizeof v));
                // w.crc already includes this entry's head but not the value, matching what
                // AddChecksum stored.
                if (GetBe32(v) != w.crc) return w.Fail("Checksum: Invalid!\r\n");
                verified(":     Checksum    : Verified Ok.");
                // The value goes into the digest alone: the signature covers it, while a checksum
                // further on continues without it.
                Sha1_Update(&w.sha, v, sizeof v);
                checksumLast = true;
                break;
            }
            case PKG_ENTRY_SIGNATURE: {
                if (!needSignature) {
                    // A backup's check is its checksum, which leaves signatures out.
                    if (dataLen > w.Left()) return cut(endsEarly);
                    for (uint32_t left = dataLen; left > 0;) {
                        size_t want = left < kReadChunk ? left : kReadChunk;
                        if (w.Read(buf, want) != want) return cut(endsEarly);
                        left -= static_cast<uint32_t>(want);
                    }
                    break;
                }
                if (fl::CompareNoCase(name, "signature") != 0) return w.Fail("Error: Signature header missmatch!\r\n");
                // Must precede the read, as sig has room for just this many bytes.
                if (dataLen > kMaxSignatureSize) return w.Fail("Error: Signature file to large!\r\n");
                uint8_t sig[kMaxSignatureSize];
                if (w.Read(sig, dataLen) != dataLen)
                    return extracting ? cut(endsEarly)
                                      : w.Fail("Error: Failed to read %lu bytes!\r\n", static_cast<unsigned long>(dataLen));
                uint8_t digest[SHA1_DIGEST_LEN];
                // Closes the digest over what was fed before this entry and wipes the context.
                // Entries after it still feed w.sha, but that result is not used.
                if (!Sha1_Final(&w.sha, digest)) return w.Fail("Error: Message digest computation failed!\r\n");
                sawSignature = true;
                if (!SignatureMatches(sig, dataLen, digest, key)) return w.Fail("Signature: Invalid!\r\n");
                signatureOk = true;
                verified(":     Signature   : Verified Ok.");
                break;
            }
            // Unknown entry types end the walk, unlike unknown records in the header.
            default:
                return w.Fail("Error: Unknown file type %lu\r\n", static_cast<unsigned long>(type));
            }
        }
        if (needSignature && !signatureOk) return w.Fail("Signature: Invalid!\r\n");
        // Catches a backup cut exactly between two entries, which would otherwise look complete.
        if (mode == Walk::ExtractBackup && !checksumLast) return cut("it ends before its checksum");
        return true;
    }();
    // file_ has to be null again, or the next Verify or extraction would be refused.
    CloseFile();
    if (ok)
        for (const CString& line : verifiedLines) LinkLog_Write("%s", line.GetString());
    // The files are committed once the whole package has passed; if that fails, failed names the
    // file and the result turns to false.
    if (ok && extracting) {
        CString failed;
        if (!target.Commit(failed)) {
            Fail("Error: Failed to create '%s'!\r\n", failed.GetString());
            ok = false;
        } else {
            for (size_t i = 0; i < target.FileCount(); i++)
                LinkLog_Write("File: %s extracted from package", target.FileName(i).c_str());
        }
    }
    if (!ok) {
        // Drops a list that may be partial and still end in a separator.
        out.models.Empty();
        return FALSE;
    }
    if (!extracting) {
        // "A, B, " becomes "A, B".
        out.models.TrimRight(", ");
        LinkLog_Write("Supported Models: %s", out.models.GetString());
    }
    return TRUE;
}
