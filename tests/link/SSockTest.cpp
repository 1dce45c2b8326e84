/*
 * Drives CSSock over real loopback datagrams and over replaced system calls. Recorder derives from
 * the socket class and logs the hooks it hears, so a test calls Poll and then compares the log
 * with the expected list. To force an errno or a readiness mask, a test assigns a lambda to one
 * entry of the table behind Sock_Calls(), and the other entries keep working as before. The last
 * test leaves sockets aside and checks how errno and resolver codes turn into Winsock numbers,
 * texts and exceptions.
 */
#include "link/SSock.h"
#include "link/SockCalls.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Network byte order, ready for sin_addr. Ports go the other way: they are passed to SendTo in
// host order.
uint32_t Loopback() { return htonl(INADDR_LOOPBACK); }

// A plain datagram peer, written on the socket calls directly.
struct UdpPeer {
    UdpPeer() {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = Loopback();
        // The zeroed address asks for port 0, so the kernel picks a free one and getsockname reads
        // it back. Tests running side by side therefore don't collide on a fixed port.
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~UdpPeer() { close(fd); }
    int fd;
    uint16_t port;
};

// Hook names are logged in call order, which lets a test check both which hooks ran and their
// sequence.
class Recorder : public CSSock {
public:
    std::vector<std::string> hooks;
    std::string received;
    bool throwFromReceive = false;
    // Returned from OnSockException. With 0 the exception goes on to the caller of Poll; with 1 it
    // ends at the hook.
    int handleExceptions = 0;
    using CSSock::SetState;

protected:
    void OnReceive() override {
        hooks.push_back("receive");
        // Thrown after the log entry, so the expected log shows "receive" before the exception's
        // own entry.
        if (throwFromReceive) ThrowSockException(WSAECONNRESET);
        // Stream tests set the connected state by hand and fake the readiness, so a real read
        // there would fail on an unconnected socket. Only datagram sockets read.
        if (GetFlags() & flagDatagram) {
            char buf[2048];
            int n = Receive(buf, sizeof buf);
            received.assign(buf, size_t(n));
        }
    }
    void OnSend() override { hooks.push_back("send"); }
    void OnExceptional() override { hooks.push_back("exceptional"); }
    void OnPeerClosed() override { hooks.push_back("peer-closed"); }
    void OnConnect() override { hooks.push_back("connect"); }
    void OnConnectFailed() override { hooks.push_back("connect-failed"); }
    void OnUrgentData() override { hooks.push_back("urgent"); }
    int OnSockException(CSSockException& e) override {
        hooks.push_back("exception " + std::to_string(e.GetErrorCode()));
        return handleExceptions;
    }
};

class SSockTest : public ::testing::Test {
protected:
    // The call table outlives a test, so a lambda left in it would still answer the next test's
    // sockets.
    void TearDown() override { Sock_ResetCalls(); }
};

TEST_F(SSockTest, DatagramsTravelBothWaysAndTheSenderIsKept) {
    SockStartupData data;
    // Filled with a nonzero pattern, so the zeros checked below can only have been written by
    // Startup.
    std::memset(&data, 0xAB, sizeof data);
    CSSock::Startup(1, 1, &data);
    EXPECT_EQ(data.version, 0);
    EXPECT_EQ(data.description[0], 0);

    UdpPeer peer;
    Recorder sock;
    sock.Create(CSSock::flagDatagram);
    EXPECT_EQ(sock.GetState(), uint32_t(CSSock::stateCreated));
    EXPECT_EQ(sock.Poll(7), 0);   // idle: nothing to read, no send waiting
    // With the datagram bit masked off, any readiness bit an idle poll left behind would show
    // here.
    EXPECT_EQ(sock.GetFlags() & ~uint32_t(CSSock::flagDatagram), 0u);
    EXPECT_TRUE(sock.hooks.empty());

    ASSERT_EQ(sock.SendTo("pingreq2", 8, Loopback(), peer.port), 8);
    char buf[64];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    // The test never binds sock itself, so the sender address captured here is the only way the
    // peer learns where to send its answer.
    ssize_t n = recvfrom(peer.fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    ASSERT_EQ(n, 8);
    EXPECT_EQ(std::string(buf, 8), "pingreq2");
    ASSERT_EQ(sendto(peer.fd, "answer", 6, 0, reinterpret_cast<sockaddr*>(&from), len), 6);

    // The answer may not be readable at the first poll, hence the loop; the deadline turns a lost
    // datagram into a failure instead of a hang.
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int ready = 0;
    while ((ready = sock.Poll(7)) == 0 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    ASSERT_EQ(ready, 1);
    EXPECT_EQ(sock.hooks, std::vector<std::string>{"receive"});
    EXPECT_EQ(sock.received, "answer");
    EXPECT_EQ(sock.GetFromAddress().sin_addr.s_addr, Loopback());
    EXPECT_EQ(ntohs(sock.GetFromAddress().sin_port), peer.port);
    // Both directions count: 8 bytes sent plus 6 received.
    EXPECT_EQ(sock.GetByteCount(), 14u);
    EXPECT_EQ(sock.GetFlags() & (CSSock::flagReadable | CSSock::flagEventPending),
              uint32_t(CSSock::flagReadable | CSSock::flagEventPending));
    // Read: the next poll finds nothing and clears the bits the last one set.
    EXPECT_EQ(sock.Poll(7), 0);
    EXPECT_EQ(sock.GetFlags() & ~uint32_t(CSSock::flagDatagram), 0u);
    sock.Close();
    EXPECT_EQ(sock.GetHandle(), -1);
    EXPECT_EQ(sock.GetState(), uint32_t(CSSock::stateNone));
}

TEST_F(SSockTest, SendToWouldBlockGivesZeroAndOtherErrorsThrow) {
    Recorder sock;
    sock.Create(CSSock::flagDatagram);
    Sock_Calls().sendto = [](int, const void*, size_t, int, const sockaddr*, socklen_t) -> ssize_t {
        errno = EWOULDBLOCK;
        return -1;
    };
    EXPECT_EQ(sock.SendTo("x", 1, Loopback(), 999), 0);
    EXPECT_EQ(sock.GetByteCount(), 0u);
    // After a send that had to wait, the socket reports when it can send again.
    EXPECT_EQ(sock.Poll(CSSock::pollWrite), 1);
    EXPECT_EQ(sock.hooks, std::vector<std::string>{"send"});
    // The socket is still writable, but the waiting send has been reported once, so write
    // readiness is no longer news.
    EXPECT_EQ(sock.Poll(CSSock::pollWrite), 0);

    // An error other than would-block must reach the caller as an exception carrying the Winsock
    // number, here EMSGSIZE turned into WSAEMSGSIZE.
    Sock_Calls().sendto = [](int, const void*, size_t, int, const sockaddr*, socklen_t) -> ssize_t {
        errno = EMSGSIZE;
        return -1;
    };
    try {
        sock.SendTo("x", 1, Loopback(), 999);
        FAIL() << "no exception";
    } catch (const CSSockException& e) {
        EXPECT_EQ(e.GetErrorCode(), WSAEMSGSIZE);
        EXPECT_STREQ(e.GetErrorText(), "WSAEMSGSIZE: The datagram was too large to fit in a single buffer and was truncated");
    }
    // Receiving differs from sending: a read that would block throws instead of giving 0, so
    // callers should read only after Poll reports data.
    Sock_Calls().recvfrom = [](int, void*, size_t, int, sockaddr*, socklen_t*) -> ssize_t {
        errno = EAGAIN;
        return -1;
    };
    char buf[4];
    EXPECT_THROW(sock.Receive(buf, sizeof buf), CSSockException);
    // A failure of the poll call itself also surfaces as an exception, with ENOMEM mapped to
    // WSAENOBUFS.
    Sock_Calls().poll = [](pollfd*, nfds_t, int) -> int {
        errno = ENOMEM;
        return -1;
    };
    try {
        sock.Poll(7);
        FAIL() << "no exception";
    } catch (const CSSockException& e) {
        EXPECT_EQ(e.GetErrorCode(), WSAENOBUFS);
    }
}

// Readiness as the poll call reports it, and the hooks a subclass then hears.
struct DispatchCase {
    const char* name;
    bool datagram;
    // Forced with SetState before the poll, so no real connection has to be made.
    uint32_t state;
    // What the descriptor would report; the fake poll still filters it by the events CSSock asked
    // for.
    short revents;
    std::vector<std::string> hooks;
    uint32_t stateAfter;
};

TEST_F(SSockTest, HooksAreDispatchedInOrder) {
    // The combinations matter more than the single bits. On a connected stream POLLPRI with POLLIN
    // is "urgent", while POLLPRI alone is "exceptional"; on a datagram socket both together are
    // still "exceptional". POLLOUT while connecting gives "connect", and data in the same poll
    // follows it as "receive". A stream that is merely created hears nothing.
    const DispatchCase cases[] = {
        {"failed connect", false, CSSock::stateConnecting, POLLOUT | POLLERR, {"connect-failed"}, CSSock::stateShutDown},
        {"urgent data", false, CSSock::stateConnected, POLLIN | POLLPRI, {"urgent"}, CSSock::stateConnected},
        {"exceptional alone", false, CSSock::stateConnected, POLLPRI, {"exceptional"}, CSSock::stateConnected},
        {"connected then data", false, CSSock::stateConnecting, POLLOUT | POLLIN, {"connect", "receive"}, CSSock::stateConnected},
        {"stream writable", false, CSSock::stateConnected, POLLOUT, {"send"}, CSSock::stateConnected},
        {"peer closed", false, CSSock::statePeerFinished, POLLIN, {"peer-closed"}, CSSock::statePeerFinished},
        {"created stream", false, CSSock::stateCreated, POLLIN | POLLOUT, {}, CSSock::stateCreated},
        {"datagram exceptional", true, CSSock::stateCreated, POLLIN | POLLPRI, {"exceptional"}, CSSock::stateCreated},
    };
    // Static because a lambda without captures can read it, while a local variable would need a
    // capture.
    static short s_revents;
    Sock_Calls().poll = [](pollfd* fds, nfds_t, int) -> int {
        // Mimics the real call: only requested events come back, except POLLERR and POLLHUP, which
        // are reported unasked. A case thus also fails if CSSock forgets to ask for an event it
        // needs.
        fds[0].revents = short(s_revents & (fds[0].events | POLLERR | POLLHUP));
        return fds[0].revents ? 1 : 0;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder sock;
        sock.Create(c.datagram ? uint32_t(CSSock::flagDatagram) : 0u);
        sock.SetState(c.state);
        s_revents = c.revents;
        sock.Poll(7);
        EXPECT_EQ(sock.hooks, c.hooks);
        EXPECT_EQ(sock.GetState(), c.stateAfter);
    }
}

TEST_F(SSockTest, ExceptionsFromHooksGoToTheExceptionHookFirst) {
    Sock_Calls().poll = [](pollfd* fds, nfds_t, int) -> int {
        fds[0].revents = POLLIN;
        return 1;
    };
    Recorder sock;
    sock.Create(0);
    sock.SetState(CSSock::stateConnected);
    sock.throwFromReceive = true;
    // The hook hears the error first and returns 0, so the same exception then leaves Poll. 10054
    // is the WSAECONNRESET thrown by OnReceive.
    EXPECT_THROW(sock.Poll(CSSock::pollRead), CSSockException);
    EXPECT_EQ(sock.hooks, (std::vector<std::string>{"receive", "exception 10054"}));
    sock.hooks.clear();
    sock.handleExceptions = 1;
    // Now the hook returns 1: the exception stops there and Poll returns as after an ordinary
    // dispatch.
    EXPECT_EQ(sock.Poll(CSSock::pollRead), 1);
    EXPECT_EQ(sock.hooks, (std::vector<std::string>{"receive", "exception 10054"}));
}

TEST_F(SSockTest, ErrorNumbersAndTheirTexts) {
    struct Row {
        int err;          // errno, or 0 to use `code` as is
        int code;
        const char* text;
    };
    // ENOEXEC has no Winsock counterpart and becomes 10000, whose text is the "unknown" one. Codes
    // outside the table, such as 10001 and -1, get that text too, so the lookup gives a usable
    // string for them.
    const Row rows[] = {
        {ECONNREFUSED, 10061, "WSAECONNREFUSED: The connection attempt was forcefully refused"},
        {EAGAIN, 10035, "WSAEWOULDBLOCK: Operation would block"},
        {EWOULDBLOCK, 10035, "WSAEWOULDBLOCK: Operation would block"},
        {ECONNRESET, 10054, "WSAECONNRESET: The connection has been reset by the remote peer"},
        {ETIMEDOUT, 10060, "WSAETIMEDOUT: The connection attempt has timed out"},
        {EACCES, 10013, "WSAEACCESS: The requested address is a non-requested broadcast address"},
        {EMFILE, 10024, "WSAEMFILE: Out of file(socket) descriptors"},
        {EDQUOT, 10069, "WSAEDQUOT: Disk quota exceeded?"},
        {ENOEXEC, 10000, "WSAE????: Unknown error?"},
        {0, 10092, "WSAVERNOTSUPPORTED: Version not supported"},
        {0, 10101, "WSAEDISCON: Connection terminated gracefully"},
        {0, 11001, "WSAHOST_NOT_FOUND: Authorative answer: Host not found"},
        {0, 11004, "WSANO_DATA: No resolver data record of requested type"},
        {0, 10001, "WSAE????: Unknown error?"},
        {0, -1, "WSAE????: Unknown error?"},
    };
    for (const Row& r : rows) {
        int code = r.err ? WsaErrorFromErrno(r.err) : r.code;
        EXPECT_EQ(code, r.code) << r.text;
        EXPECT_STREQ(GetWinSockErrorText(code), r.text);
    }
    // Resolver failures have a numbering of their own, apart from errno, and so need a separate
    // conversion.
    EXPECT_EQ(WsaErrorFromGai(EAI_NONAME), WSAHOST_NOT_FOUND);
    EXPECT_EQ(WsaErrorFromGai(EAI_AGAIN), WSATRY_AGAIN);
    EXPECT_EQ(WsaErrorFromGai(EAI_FAIL), WSANO_RECOVERY);
    EXPECT_EQ(WsaErrorFromGai(EAI_NODATA), WSANO_DATA);

    // ThrowSockException(10000) takes the last call's error.
    errno = ECONNREFUSED;
    try {
        ThrowSockException(WSABASEERR);
    } catch (const CSSockException& e) {
        EXPECT_EQ(e.GetErrorCode(), WSAECONNREFUSED);
        // Twelve bytes hold eleven characters and the terminator.
        char small[12];
        EXPECT_TRUE(e.GetErrorMessage(small, sizeof small));
        EXPECT_STREQ(small, "WSAECONNREF");   // cut to the buffer, terminated
        EXPECT_EQ(e.GetErrorMessage(), CString("WSAECONNREFUSED: The connection attempt was forcefully refused"));
        // Capacity 0 leaves no room even for the terminator, so the call reports failure.
        EXPECT_FALSE(e.GetErrorMessage(small, 0));
    }
}

}  // namespace
