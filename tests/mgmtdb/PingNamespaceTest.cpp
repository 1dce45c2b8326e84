// The real ping socket against the simulator process, inside a network namespace this test
// makes: the simulator listens on the test address, port 999, and the entry comes up.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "GwCrypto.h"
#include "KeyFile.h"
#include "link/crypto/SeedFile.h"
#include "mgmtdb/CGatewayEntry.h"
#include "tests/link/TestEntries.h"
#include "mgmtdb/GatewayPing.h"
#include "platform/MessageLoop.h"
#include "tests/support/NetNamespace.h"
#include "tests/support/TestSupport.h"

namespace {

using TempSeed = socktest::TempSeedEnvironment;

// Starts the simulator program with the ping keys in a private file of the folder; its
// standard input stays open until the test ends it.
pid_t StartSimulator(const fltest::TempDir& dir, const std::string& encHex, const std::string& macHex,
                     int* stdinFd) {
    const std::string keyFile = dir.file("keys");
    std::string error;
    if (!gwsim::WriteKeyFile(keyFile, gwsim::KeyFileText("", "", encHex, macHex), &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return -1;
    }
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return -1;
    const std::string program = fltest::BinaryDir() + "/tests/gwsim/gwsim";
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        execl(program.c_str(), "gwsim", "--address", fltest::kNamespaceTestAddress, "--port", "999", "--key-file",
              keyFile.c_str(), "--core-version", "9.10.00", "--modules", "VPN;IKEV2", nullptr);
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    *stdinFd = in[1];
    // It says "port 999" once it listens.
    char line[64] = {};
    ssize_t n = read(out[0], line, sizeof line - 1);
    close(out[0]);
    if (n <= 0 || std::string(line).find("port 999") == std::string::npos) return -1;
    return pid;
}

bool PingInsideTheNamespace() {
    fltest::TempDir dir;
    std::string enc = gwsim::RandomBytes(16), mac = gwsim::RandomBytes(16);
    std::string encHex = fltest::ToHex(enc), macHex = fltest::ToHex(mac);
    int simInput = -1;
    pid_t sim = StartSimulator(dir, encHex, macHex, &simInput);
    if (sim < 0) {
        std::fprintf(stderr, "the simulator did not start\n");
        return false;
    }
    fl::EnsureMessageLoop();
    TempSeed seed(dir.path());
    Seed_SetEnvironment(&seed);
    bool ok = Seed_Init() == 1 && Net_Init() == 1;
    CGatewayEntry entry("Namespace");
    entry.SetEntryType("FIREWALL");
    entry.SetIPAddressText(fltest::kNamespaceTestAddress);
    entry.SetCoreVersion("8.90.00");
    entry.SetKeys(encHex.c_str(), macHex.c_str(), encHex.c_str(), macHex.c_str());
    entry.AddToPingList();
    // Real time here: the simulator is another process. The bound only stops a broken run.
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ok && !entry.IsUp() && std::chrono::steady_clock::now() < limit) {
        Ping_Tick(reinterpret_cast<void*>(1));
        fl::PumpMessages();
    }
    bool up = entry.IsUp();
    bool version = entry.GetCoreVersion() == CString("9.10.00");
    Net_Exit();
    Seed_Release();
    Seed_SetEnvironment(nullptr);
    close(simInput);
    int status = 0;
    waitpid(sim, &status, 0);
    if (!up || !version) std::fprintf(stderr, "up %d, version %s\n", int(up), entry.GetCoreVersion().GetString());
    return ok && up && version;
}

TEST(PingNamespace, TheSimulatorProcessAnswersTheRealPingSocket) {
    std::string why;
    fltest::NamespaceRun run = fltest::RunInNetworkNamespace(PingInsideTheNamespace, &why);
    if (run == fltest::NamespaceRun::notPermitted) GTEST_SKIP() << "skipped: " << why;
    EXPECT_EQ(run, fltest::NamespaceRun::passed) << why;
}

}  // namespace
