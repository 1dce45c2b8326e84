// The gateway's side of the status ping: reads "pingreq2"/"pingreq3" requests and answers
// them, in process (tests hand it the request bytes) or behind the simulator's UDP socket.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace gwsim {

enum class PingChallenge {
    Echo,      // tag 5 with the request's first 4 random bytes
    Wrong,     // tag 5 with other bytes
    Short,     // tag 5 with 2 bytes
    Missing,   // no tag 5
};

struct PingConfig {
    std::string encKey;   // the entry's ping keys
    std::string macKey;
    std::string coreVersion = "8.90.00";
    std::string modules = "VPN;HTTPALG";
    bool answerV3 = false;                 // "pingrep3" alone
    std::vector<int> suites = {0, 1};      // indexes of the suites sealed, in this order
    PingChallenge challenge = PingChallenge::Echo;
    bool malformed = false;                // a tag-1 field of length 6
    bool badMac = false;
    bool silent = false;
    uint32_t numbers[4] = {9000000, 0x0A000001, 6, 7};   // tags 1, 3, 6 and 7
};

struct PingRequest {
    std::string prefix;
    int copies = 0;
    std::string payload;   // opened (with its padding); empty when nothing opened
};

class PingResponder {
public:
    explicit PingResponder(PingConfig config = {}) : config_(std::move(config)) {}
    void Configure(const PingConfig& config);
    // The reply datagram for a request, empty for silence.
    std::string Answer(const std::string& request);
    std::vector<PingRequest> Requests() const;

private:
    mutable std::mutex lock_;
    PingConfig config_;
    std::vector<PingRequest> requests_;
};

}  // namespace gwsim
