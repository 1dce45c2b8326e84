/*
 * Makes an RSA key with the openssl command and uses it for private-key operations in tests. The
 * constructor writes the key file and picks the modulus and private exponent out of openssl's text
 * output. SignDigest pads a digest and passes it to SignRaw, which like DecryptPkcs1 hands data to
 * openssl through files in the key's folder. Those file names are fixed, so calls must not
 * overlap.
 */
#include "tests/link/TestSigner.h"

#include "tests/support/TestSupport.h"

#include <cctype>
#include <stdexcept>

namespace fltest {

const TestSigner& TestSigner::Get()
{
    static TestSigner signer;
    return signer;
}

TestSigner::TestSigner()
{
    // Static, so the folder with the key file outlives the constructor; both operations below need
    // it on each call.
    static TempDir dir;
    dir_ = dir.path();
    keyPath_ = dir.file("key.pem");
    CommandResult r = RunCommand({"openssl", "genrsa", "-out", keyPath_, "2048"});
    if (r.exitCode != 0) throw std::runtime_error("openssl genrsa failed: " + r.err);
    r = RunCommand({"openssl", "rsa", "-in", keyPath_, "-noout", "-modulus"});
    if (r.exitCode != 0 || r.out.rfind("Modulus=", 0) != 0)
        throw std::runtime_error("openssl rsa -modulus failed: " + r.err);
    modulusHex_ = r.out.substr(8);
    while (!modulusHex_.empty() && (modulusHex_.back() == '\n' || modulusHex_.back() == '\r'))
        modulusHex_.pop_back();
    exponentHex_ = "10001";  // openssl genrsa's default public exponent
    // "privateExponent:" is followed by indented lines of colon-separated bytes.
    r = RunCommand({"openssl", "rsa", "-in", keyPath_, "-noout", "-text"});
    size_t at = r.out.find("privateExponent:");
    size_t end = r.out.find("prime1:");
    if (r.exitCode != 0 || at == std::string::npos || end == std::string::npos)
        throw std::runtime_error("openssl rsa -text failed: " + r.err);
    // 16 is the length of "privateExponent:". Keeping hex digits alone drops the colons, line
    // breaks and indentation.
    for (char c : r.out.substr(at + 16, end - at - 16)) {
        if (isxdigit(static_cast<unsigned char>(c))) privateHex_ += c;
    }
}

std::string TestSigner::DecryptPkcs1(const std::string& block) const
{
    std::string in = dir_ + "/cipher.bin";
    std::string out = dir_ + "/plain.bin";
    WriteFile(in, block);
    CommandResult r = RunCommand({"openssl", "pkeyutl", "-decrypt", "-inkey", keyPath_, "-in", in, "-out", out});
    // A refusal comes back as text for a test to compare, whereas SignRaw throws.
    if (r.exitCode != 0) return "(refused)";
    return ReadFile(out);
}

std::string TestSigner::SignRaw(const std::string& block) const
{
    std::string in = dir_ + "/block.bin";
    std::string out = dir_ + "/sig.bin";
    WriteFile(in, block);
    // pkeyutl -sign refuses inputs longer than a digest; -decrypt without padding
    // is the same raw private operation on a whole block.
    CommandResult r = RunCommand({"openssl", "pkeyutl", "-decrypt", "-inkey", keyPath_, "-pkeyopt",
                                  "rsa_padding_mode:none", "-in", in, "-out", out});
    if (r.exitCode != 0) throw std::runtime_error("openssl pkeyutl failed: " + r.err);
    return ReadFile(out);
}

std::string TestSigner::SignDigest(const std::string& digest20) const
{
    // The block must be as long as the modulus, 256 bytes, so a 20-byte digest gets 236 zeros in
    // front.
    return SignRaw(std::string(256 - digest20.size(), '\0') + digest20);
}

}  // namespace fltest
