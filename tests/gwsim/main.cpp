// gwsim: the gateway simulator as a program, for tests inside a network namespace and
// for trying the wizard by hand. Prints "port N" once listening; runs until standard
// input ends or it gets SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>

#include "GwSim.h"

namespace {

std::string FromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(char(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    return out;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: gwsim [--address A]... [--port N] [--refuse | --silent]\n"
                 "             [--mode sink|echo|send:N|reset:N|gateway] [--no-finish] [--one-byte]\n"
                 "             [--keys ENCHEX MACHEX] [--ping ENCHEX MACHEX] [--core-version V] [--modules M]\n"
                 "             [--ping-v3] [--channels] [--commands] [--file NAME=PATH]...\n"
                 "             [--vanish-after N[:upload|:download]] [--stall-after N[:upload|:download]]\n");
    return 2;
}

// "N", "N:upload" or "N:download".
bool ParseFault(const std::string& text, size_t* bytes, gwsim::Config::Direction* direction) {
    char* end = nullptr;
    unsigned long long n = std::strtoull(text.c_str(), &end, 10);
    if (end == text.c_str() || n == 0) return false;
    std::string rest = end;
    if (rest.empty() || rest == ":upload")
        *direction = gwsim::Config::Direction::Upload;
    else if (rest == ":download")
        *direction = gwsim::Config::Direction::Download;
    else
        return false;
    *bytes = static_cast<size_t>(n);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    gwsim::Config cfg;
    bool addressGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (a == "--address") {
            if (!addressGiven) cfg.addresses.clear();
            addressGiven = true;
            cfg.addresses.push_back(value());
        } else if (a == "--port") {
            cfg.port = static_cast<uint16_t>(std::strtoul(value().c_str(), nullptr, 10));
        } else if (a == "--refuse") {
            cfg.listen = gwsim::ListenMode::Refuse;
        } else if (a == "--silent") {
            cfg.listen = gwsim::ListenMode::Silent;
        } else if (a == "--mode") {
            std::string m = value();
            if (m == "sink") {
                cfg.stream = gwsim::StreamMode::Sink;
            } else if (m == "echo") {
                cfg.stream = gwsim::StreamMode::Echo;
            } else if (m == "gateway") {
                cfg.stream = gwsim::StreamMode::Gateway;
            } else if (m.rfind("send:", 0) == 0) {
                cfg.stream = gwsim::StreamMode::SendThenFinish;
                cfg.sendBytes = std::strtoull(m.c_str() + 5, nullptr, 10);
            } else if (m.rfind("reset:", 0) == 0) {
                cfg.stream = gwsim::StreamMode::ResetAfter;
                cfg.resetAfterBytes = std::strtoull(m.c_str() + 6, nullptr, 10);
            } else {
                return Usage();
            }
        } else if (a == "--keys") {
            cfg.encKey = FromHex(value());
            cfg.macKey = FromHex(value());
        } else if (a == "--ping") {
            cfg.ping = true;
            cfg.pingConfig.encKey = FromHex(value());
            cfg.pingConfig.macKey = FromHex(value());
        } else if (a == "--core-version") {
            cfg.pingConfig.coreVersion = value();
        } else if (a == "--modules") {
            cfg.pingConfig.modules = value();
        } else if (a == "--ping-v3") {
            cfg.pingConfig.answerV3 = true;
        } else if (a == "--channels") {
            cfg.channels = true;
        } else if (a == "--commands") {
            cfg.channels = cfg.commands = true;
        } else if (a == "--file") {
            std::string spec = value();
            size_t eq = spec.find('=');
            if (eq == std::string::npos || eq == 0) return Usage();
            std::ifstream in(spec.substr(eq + 1), std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "gwsim: cannot read %s\n", spec.c_str() + eq + 1);
                return 1;
            }
            cfg.files[spec.substr(0, eq)].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } else if (a == "--vanish-after") {
            if (!ParseFault(value(), &cfg.vanishAfterBytes, &cfg.vanishDirection)) return Usage();
        } else if (a == "--stall-after") {
            if (!ParseFault(value(), &cfg.stallAfterBytes, &cfg.stallDirection)) return Usage();
        } else if (a == "--no-finish") {
            cfg.finishWhenPeerFinishes = false;
        } else if (a == "--one-byte") {
            cfg.oneByteAtATime = true;
        } else {
            return Usage();
        }
    }
    // The stop signals are blocked in every thread (the loop's thread inherits the mask) and
    // read here from a descriptor: a handler could run on the loop's thread and leave this
    // one waiting on its input for ever.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    int signals = signalfd(-1, &stops, SFD_CLOEXEC);
    std::signal(SIGPIPE, SIG_IGN);
    gwsim::Simulator sim(cfg);
    std::string error;
    if (!sim.Start(&error)) {
        std::fprintf(stderr, "gwsim: %s\n", error.c_str());
        return 1;
    }
    std::printf("port %u\n", static_cast<unsigned>(sim.Port()));
    std::fflush(stdout);
    while (true) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signals, POLLIN, 0}};
        int rc = poll(fds, signals >= 0 ? 2 : 1, -1);
        if (rc < 0) continue;
        if (fds[1].revents) break;
        if (fds[0].revents) {
            char buf[256];
            if (read(STDIN_FILENO, buf, sizeof buf) <= 0) break;
        }
    }
    sim.Stop();
    return 0;
}
