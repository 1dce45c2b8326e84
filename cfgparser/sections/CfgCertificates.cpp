// The CERTIFICATES section: <word> <name> { CERTFILE f [PRIVKEYFILE k] [TRUSTED] [NO_CRLS] }.
#include "cfgparser/sections/CfgCertificates.h"

#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/engine/CfgStore.h"
#include "cfgparser/sections/CfgSections.h"
#include "foundation/Format.h"
#include "foundation/StrNumber.h"

namespace {

constexpr const char* kOutOfMemory = "Out of memory allocating configuration data";
constexpr const char* kEndOfLine = "Unexpected end of line";

VChunk s_certs;
// Chains run through hashNext inside the records of s_certs, so the index is only valid as long as
// those records are.
CfgHash s_index;
bool s_setUp = false;

// Returns the place of the chain head, not the head itself, so PushOnChain can replace it. The
// result must not be kept across a grow, which changes the buckets.
void** Bucket(const char* name) {
    return &s_index.buckets[CfgHash_Bucket(&s_index, CfgHash_Name(name))];
}

void PushOnChain(CfgCert* cert) {
    void** bucket = Bucket(cert->name);
    cert->hashNext = static_cast<CfgCert*>(*bucket);
    *bucket = cert;
}

// Enters a stored certificate into the name index, entering all again when the index grew.
void IndexCert(CfgCert* cert) {
    // When the table grows, its chains have to be rebuilt from the records. The new certificate is
    // already stored and named, so the loop enters it as well; pushing it separately would link it
    // twice.
    ++s_index.count;
    if (!CfgHash_Grow(&s_index)) {
        PushOnChain(cert);
        return;
    }
    for (uint32_t i = 0; i < s_certs.count; ++i) {
        auto* each = VChunk_At<CfgCert>(s_certs, i);
        // An empty name marks a record whose line failed before it was complete, and it must stay
        // out of the index.
        if (each->name[0] != '\0') PushOnChain(each);
    }
}

// The file name behind CERTFILE or PRIVKEYFILE.
int32_t ReadFileName(CfgParseCtx* ctx, char** cursor, char* field, bool* given, int32_t again,
                     const char* againMessage, int32_t missing, char* keyword) {
    if (*given) return Cfg_Error(ctx, again, keyword, againMessage);
    char* file = Cfg_NextToken(cursor);
    if (*file == '\0') return Cfg_Error(ctx, missing, file, kEndOfLine);
    // The field passed in must hold kCfgCertFileMax + 1 bytes; longer file names are cut.
    Str_CopyN(field, kCfgCertFileMax + 1, file, kCfgCertFileMax);
    *given = true;
    return 1;
}

// The name is copied into the record only after every check has passed, so a failed line leaves a
// nameless record behind.
int32_t ReadCertLine(int32_t phase, char* rest, CfgParseCtx* ctx) {
    char* cursor = rest;
    char* name = Cfg_NextToken(&cursor);
    if (*name == '\0') return Cfg_Error(ctx, 708, name, kEndOfLine);
    auto* cert = static_cast<CfgCert*>(VChunk_Alloc(&s_certs));
    if (cert == nullptr) return Cfg_ErrorNoLine(ctx, 713, kOutOfMemory);
    if (!Cfg_CheckName(name, ctx)) return 0;
    // The lookup ignores case, so "Web" collides with an earlier "web".
    if (Cfg_FindCert(name)) {
        return Cfg_Error(ctx, 722, name, "Name collides with previously defined Certificate name");
    }
    char* block = Cfg_NextBraced(&cursor);
    if (block == nullptr) return Cfg_Error(ctx, 726, cursor, "Expected braced section");
    // Reading the first word ahead of the loop lets an empty block be reported as such, and not as
    // a missing file name.
    char* word = Cfg_NextToken(&block);
    if (*word == '\0') return Cfg_Error(ctx, 728, word, kEndOfLine);
    bool certFile = false;
    bool privKeyFile = false;
    for (; *word; word = Cfg_NextToken(&block)) {
        if (Str_EqualNoCase(word, "CERTFILE")) {
            if (!ReadFileName(ctx, &block, cert->certFile, &certFile, 734,
                              "CERTFILE given multiple times!", 736, word)) {
                return 0;
            }
        } else if (Str_EqualNoCase(word, "PRIVKEYFILE")) {
            if (!ReadFileName(ctx, &block, cert->privKeyFile, &privKeyFile, 741,
                              "PRIVKEYFILE given multiple times!", 743, word)) {
                return 0;
            }
        } else if (Str_EqualNoCase(word, "TRUSTED")) {
            cert->trusted = 1;
        } else if (Str_EqualNoCase(word, "NO_CRLS")) {
            cert->noCrls = 1;
        } else {
            // Only the unknown word itself is skipped. With "FOO bar", the loop goes on to bar and
            // warns about that too.
            Cfg_Warn(ctx, 771, Str_FormatTemp("Unknonwn CERT arg '%s'", Cfg_EchoWord(ctx, word)));
        }
    }
    if (!certFile) return Cfg_Error(ctx, 781, nullptr, "Missing certificate file name");
    // The name has to be set before IndexCert, which picks the bucket from it.
    Str_CopyN(cert->name, sizeof cert->name, name, kCfgCertNameMax);
    cert->disabled = phase == CfgPhase_RemLine ? 1 : 0;
    cert->line = ctx->line;
    IndexCert(cert);
    return 1;
}

}  // namespace

int32_t CfgSect_Certificates(int32_t phase, char* rest, char*, CfgParseCtx* ctx) {
    switch (phase) {
    case CfgPhase_Begin:
        // The IPSEC section passes its phases here too: set up once per parse.
        if (s_setUp) return 1;
        CfgHash_Init(&s_index);
        if (!VChunk_Init(&s_certs, sizeof(CfgCert), 0)) return Cfg_ErrorNoLine(ctx, 503, kOutOfMemory);
        // Set only once the store exists, so a Begin that failed can be tried again.
        s_setUp = true;
        return 1;
    case CfgPhase_Line:
    case CfgPhase_RemLine:
        return ReadCertLine(phase, rest, ctx);
    case CfgPhase_Free:
        VChunk_Free(&s_certs);
        CfgHash_Clear(&s_index);
        // Lets the next Begin set up afresh and makes Cfg_FindCert return null until then.
        s_setUp = false;
        return 1;
    default:
        return 1;
    }
}

CfgCert* Cfg_FindCert(const char* name) {
    // The buckets may only be read after Begin, so this test precedes the call to Bucket.
    if (!s_setUp || name == nullptr) return nullptr;
    for (auto* cert = static_cast<CfgCert*>(*Bucket(name)); cert; cert = cert->hashNext) {
        if (Str_EqualNoCase(cert->name, name)) return cert;
    }
    return nullptr;
}

// Includes the nameless records of failed lines, so code that walks the certificates must expect
// empty names.
uint32_t Cfg_CertCount() { return s_certs.count; }

const CfgCert* Cfg_CertAt(uint32_t index) { return VChunk_At<CfgCert>(s_certs, index); }
