// The certificate and request readers on random and mutated DER and PEM bytes: every result
// code is one of the readers', and the texts they fill stay inside their limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "cfgmodel/certs/CertificateReader.h"
#include "cfgmodel/helpers/CfgConversion.h"

namespace {

void Check(int code, const CertificateFields& f)
{
    if (code < kCertReadCannotOpen || code > kCertReadDone)
        std::abort();
    for (const CString* text : {&f.commonName, &f.organisation, &f.organisationalUnit, &f.country}) {
        if (text->GetLength() > 254)
            std::abort();
    }
    if (f.rsaKey && f.dsaKey)
        std::abort();
    if (code == kCertReadDone) {
        const CString& t = f.certificateText;
        if (t.GetLength() < 7 || t.Right(7) != "\r\n---\r\n")
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CfgConversion conversion;   // each input is a conversion of its own
    CfgConversion::Scope installed(conversion);
    CertificateFields certificate;
    Check(ReadCertificateData(data, size, &certificate), certificate);
    CertificateFields request;
    Check(ReadRequestData(data, size, &request), request);
    return 0;
}
