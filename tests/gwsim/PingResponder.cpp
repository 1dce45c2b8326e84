/*
 * Answers status pings from a configuration that tests can bend towards wrong, damaged or absent
 * replies. Answer records a request of at least 8 bytes before it decides whether to reply, so
 * Requests also shows the ones met with silence. One mutex covers the configuration and the
 * record, and Requests returns a copy, so these calls may come from different threads.
 */
#include "PingResponder.h"

#include <strings.h>

#include "GwCrypto.h"

namespace gwsim {

namespace {

// Each copy starts with a big-endian 16-bit length that counts its own two bytes: 00 20 moves pos
// on by 32. A zero length or one that overruns the data ends the walk.
int CountCopies(const std::string& sealed) {
    int n = 0;
    size_t pos = 0;
    while (pos + 2 <= sealed.size() && n < 100) {
        size_t len = size_t(uint8_t(sealed[pos])) << 8 | uint8_t(sealed[pos + 1]);
        if (len == 0 || pos + len > sealed.size()) break;
        ++n;
        pos += len;
    }
    return n;
}

// Most significant byte first: 9000000 becomes 00 89 54 40.
std::string Be32(uint32_t v) {
    std::string b(4, '\0');
    b[0] = char(v >> 24);
    b[1] = char(v >> 16);
    b[2] = char(v >> 8);
    b[3] = char(v);
    return b;
}

}  // namespace

void PingResponder::Configure(const PingConfig& config) {
    std::lock_guard<std::mutex> g(lock_);
    config_ = config;
}

std::vector<PingRequest> PingResponder::Requests() const {
    std::lock_guard<std::mutex> g(lock_);
    return requests_;
}

std::string PingResponder::Answer(const std::string& request) {
    std::lock_guard<std::mutex> g(lock_);
    PingRequest r;
    if (request.size() < 8) return "";
    r.prefix = request.substr(0, 8);
    std::string sealed = request.substr(8);
    r.copies = CountCopies(sealed);
    Bytes opened;
    if (OpenDatagram(sealed, config_.encKey, config_.macKey, &opened)) r.payload = opened;
    requests_.push_back(r);
    if (config_.silent || (strncasecmp(r.prefix.c_str(), "pingreq2", 8) != 0 &&
                           strncasecmp(r.prefix.c_str(), "pingreq3", 8) != 0))
        return "";
    if (config_.answerV3) return "pingrep3";
    // The Echo and Short challenges are cut from these first 4 bytes.
    if (opened.size() < 4) return "";
    std::string fields;
    fields += config_.malformed ? ReplyField(1, Bytes(3, 'x')) : ReplyField(1, Be32(config_.numbers[0]));
    fields += ReplyField(2, config_.coreVersion);
    fields += ReplyField(3, Be32(config_.numbers[1]));
    fields += ReplyField(4, config_.modules);
    switch (config_.challenge) {
        case PingChallenge::Echo: fields += ReplyField(5, opened.substr(0, 4)); break;
        case PingChallenge::Wrong: fields += ReplyField(5, "\x01\x02\x03\x04"); break;
        case PingChallenge::Short: fields += ReplyField(5, opened.substr(0, 2)); break;
        case PingChallenge::Missing: break;
    }
    fields += ReplyField(6, Be32(config_.numbers[2]));
    fields += ReplyField(7, Be32(config_.numbers[3]));
    fields += std::string(3, '\0');   // the opened payload carries padding: end the list
    std::string reply = "pingrep2";
    std::string macKey = config_.macKey;
    // Flips one bit in a local copy, so the seals fail the check against the real key while
    // config_ stays unchanged.
    if (config_.badMac) macKey[0] = char(macKey[0] ^ 1);
    for (int i : config_.suites)
        reply += SealDatagramCopy(kSuites[i].name, kSuites[i].mac, config_.encKey, macKey, fields);
    // A zero length after the last copy, the same mark at which CountCopies stops.
    reply += std::string(2, '\0');
    return reply;
}

}  // namespace gwsim
