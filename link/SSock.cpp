/*
 * Wraps one non-blocking IPv4 socket whose work is driven by polling: Poll turns the system's
 * readiness into flag bits, and the dispatch step picks the hooks to run from those bits and the
 * connection state. Sending and receiving feed back into this: a send that would block makes the
 * next write poll meaningful, and a stream read that finds the end changes which hook the next
 * readable poll runs. Create has to come before Poll, SendTo or Receive. Failed system calls
 * surface as exceptions carrying Windows-style error numbers, for which a fixed table supplies the
 * texts.
 */
#include "link/SSock.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>

#include "link/SockCalls.h"

namespace {

struct ErrorText {
    int code;
    const char* text;
};

// Texts exactly as the system has always shown them.
const ErrorText kErrorTexts[] = {
    {10004, "WSAEINTR: A blocking call was cancelled"},
    {10009, "WSAEBADF: Function parameter value error"},
    {10013, "WSAEACCESS: The requested address is a non-requested broadcast address"},
    {10014, "WSAEFAULT: Function parameter value error"},
    {10022, "WSAEINVAL: Function parameter value error"},
    {10024, "WSAEMFILE: Out of file(socket) descriptors"},
    {10035, "WSAEWOULDBLOCK: Operation would block"},
    {10036, "WSAEINPROGRESS: A blocking call is in progress"},
    {10037, "WSAEALREADY: The requested operation was already completed"},
    {10038, "WSAENOTSOCK: The descriptor is not a socket"},
    {10039, "WSAEDESTADDRREQ: A destination address is required in the function call"},
    {10040, "WSAEMSGSIZE: The datagram was too large to fit in a single buffer and was truncated"},
    {10041, "WSAEPROTOTYPE: The specified port is the wrong type for this socket"},
    {10042, "WSAENOPROTOOPT: The protocol option is unknown or unsupported"},
    {10043, "WSAEPROTONOSUPPORT: The requested protocol is not supported"},
    {10044, "WSAESOCKTNOSUPPORT: The specified socket type is not supported in this address family"},
    {10045, "WSAEOPNOTSUPP: The socket option is not supported on this socket"},
    {10046, "WSAEPFNOSUPPORT: The requested Protocol Family is not supported for this socket"},
    {10047, "WSAEAFNOSUPPORT: The requested Address Family is not supported for this socket"},
    {10048, "WSAEADDRINUSE: The requested port/address is already in use"},
    {10049, "WSAEADDRNOTAVAIL: The requested address is not available"},
    {10050, "WSAENETDOWN: Network subsystem is down"},
    {10051, "WSAENETUNREACH: The remote network is unreachable"},
    {10052, "WSAENETRESET: WinSock has dropped the connection"},
    {10053, "WSAECONNABORTED: The connection was dropped due to timeout or other failure"},
    {10054, "WSAECONNRESET: The connection has been reset by the remote peer"},
    {10055, "WSAENOBUFS: No buffer space is available"},
    {10056, "WSAEISCONN: The specified socket is already connected"},
    {10057, "WSAENOTCONN: The specified socket is not connected"},
    {10058, "WSAESHUTDOWN: The specified socket has already been shut down"},
    {10059, "WSAETOOMANYREFS: WSAETOOMANYREFS?"},
    {10060, "WSAETIMEDOUT: The connection attempt has timed out"},
    {10061, "WSAECONNREFUSED: The connection attempt was forcefully refused"},
    {10062, "WSAELOOP: WSAELOOP?"},
    {10063, "WSAENAMETOOLONG: The specified name was too long"},
    {10064, "WSAEHOSTDOWN: The remote host has gone down"},
    {10065, "WSAEHOSTUNREACH: The remote host is unreachable"},
    {10066, "WSAENOTEMPTY: WSAENOTEMPTY?"},
    {10067, "WSAEPROCLIM: Too many processes communicating via Windows Sockets simultaneously"},
    {10068, "WSAEUSERS: WSAEUSERS?"},
    {10069, "WSAEDQUOT: Disk quota exceeded?"},
    {10070, "WSAESTALE: WSAESTALE?"},
    {10071, "WSAEREMOTE: WSAEREMOTE?"},
    {10091, "WSASYSNOTREADY: System not ready"},
    {10092, "WSAVERNOTSUPPORTED: Version not supported"},
    {10093, "WSANOTINITIALISED: WinSock not initialised"},
    {10101, "WSAEDISCON: Connection terminated gracefully"},
    {11001, "WSAHOST_NOT_FOUND: Authorative answer: Host not found"},
    {11002, "WSATRY_AGAIN: Non-Authorative answer: Host not found, try again"},
    {11003, "WSANO_RECOVERY: Non recoverable resolver error"},
    {11004, "WSANO_DATA: No resolver data record of requested type"},
};

bool g_started = false;

}  // namespace

// Searches the table from the top and hands out string literals, so the pointer stays valid for
// the life of the process and must not be freed.
const char* GetWinSockErrorText(int code) {
    for (const auto& row : kErrorTexts)
        if (row.code == code) return row.text;
    return "WSAE????: Unknown error?";
}

CSSockException::CSSockException(int code, const sockaddr_in* local, const sockaddr_in* peer)
    : m_nError(code), m_local{}, m_peer{} {
    // Either address may be null; its member then stays zeroed.
    if (local) m_local = *local;
    if (peer) m_peer = *peer;
}

BOOL CSSockException::GetErrorMessage(char* buffer, UINT maxLen, UINT*) const {
    if (!buffer || maxLen == 0) return FALSE;
    const char* text = GetErrorText();
    size_t n = std::strlen(text);
    // One byte is held back for the terminator: with maxLen 10 at most 9 characters are copied,
    // and with maxLen 1 the result is an empty string.
    if (n > maxLen - 1) n = maxLen - 1;
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return TRUE;
}

void ThrowSockException(int code) {
    // errno is read here, so a caller passing WSABASEERR must do so straight after the failed
    // call; another library call in between could overwrite the cause.
    if (code == WSABASEERR) code = WsaErrorFromErrno(errno);
    throw CSSockException(code);
}

void Sock_Cleanup() { g_started = false; }

CSSock::CSSock() { m_local.sin_family = AF_INET; }

CSSock::~CSSock() {
    if (m_hSocket < 0) return;
    // An exception leaving a destructor would end the process, so a socket error from Close is
    // swallowed. The shutdown goes directly to the system call, whose result is ignored, because
    // the peer may already be gone.
    try {
        Sock_Calls().shutdown(m_hSocket, SHUT_RDWR);
        Close();
    } catch (const CSSockException&) {
    }
}

void CSSock::Startup(int, int, SockStartupData* data) {
    g_started = true;
    if (data) std::memset(data, 0, sizeof *data);
}

void CSSock::Create(uint32_t flags) {
    int type = (flags & flagDatagram) ? SOCK_DGRAM : SOCK_STREAM;
    // Non-blocking mode is set at creation, so no later send or receive can stall the caller;
    // close-on-exec keeps the descriptor out of programs this process starts.
    int fd = Sock_Calls().socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) ThrowSockException(WSABASEERR);
    // The old socket goes only once the new one exists, so a failed creation leaves the object as
    // it was. This must also precede the new m_flags, since Close reads the datagram bit of the
    // socket it is closing.
    if (m_hSocket >= 0) Close();
    m_hSocket = fd;
    m_flags = flags & flagDatagram;
    m_state = stateCreated;
}

int CSSock::Poll(unsigned mask) {
    // Drops the results of the previous poll, which would otherwise run hooks again; the datagram
    // bit survives because it describes the socket itself.
    m_flags &= ~(flagReadable | flagWritable | flagExceptional | flagEventPending);
    if (m_hSocket < 0) ThrowSockException(WSAENOTSOCK);
    pollfd p{m_hSocket, 0, 0};
    if (mask & pollRead) p.events |= POLLIN;
    // A datagram socket can nearly always send, so, as with the socket library's write
    // notification, it counts as writable only after a send had to wait.
    bool datagram = (m_flags & flagDatagram) != 0;
    if ((mask & pollWrite) && (!datagram || m_sendBlocked)) p.events |= POLLOUT;
    if (mask & pollExceptional) p.events |= POLLPRI;
    // An idle datagram socket polled for writing alone ends here without a system call.
    if (!p.events) return 0;
    int rc = Sock_Calls().poll(&p, 1, 0);
    if (rc < 0) ThrowSockException(WSABASEERR);
    if (rc == 0) return 0;
    int ready = 0;
    // Without the read condition asked for, a hang-up is not news for this call.
    if ((mask & pollRead) && (p.revents & (POLLIN | POLLHUP))) {
        m_flags |= flagReadable | flagEventPending;
        ++ready;
    }
    if ((p.events & POLLOUT) && (p.revents & POLLOUT)) {
        m_flags |= flagWritable;
        // Cleared before the hooks run, so a send in OnSend that blocks again sets it anew and
        // gets another notification.
        m_sendBlocked = false;
        ++ready;
    }
    // poll reports POLLERR without being asked, so it needs no bit in the events above.
    if ((mask & pollExceptional) && (p.revents & (POLLPRI | POLLERR))) {
        m_flags |= flagExceptional | flagEventPending;
        ++ready;
    }
    if (ready) Dispatch();
    return ready;
}

void CSSock::Dispatch() {
    try {
        DispatchHooks();
    } catch (CSSockException& e) {
        // A nonzero answer means the hook's error was dealt with, and Poll still returns its
        // count. Otherwise the same exception object travels on.
        if (!OnSockException(e)) throw;
    }
}

void CSSock::DispatchHooks() {
    const bool datagram = (m_flags & flagDatagram) != 0;
    // Exceptional conditions come first and end the round: a failed connect can be reported as
    // writable too, and would otherwise be taken for an established connection.
    if (m_flags & flagExceptional) {
        if (m_state == stateConnecting) {
            m_state = stateShutDown;
            OnConnectFailed();
        } else if (!datagram && m_state == stateConnected && (m_flags & flagReadable)) {
            OnUrgentData();
        } else {
            OnExceptional();
        }
        return;
    }
    if (m_flags & flagWritable) {
        if (datagram) {
            OnSend();
        } else if (m_state == stateConnecting) {
            // The state changes before the hook, so OnConnect already sees a connected socket.
            // OnSend waits for a later poll.
            m_state = stateConnected;
            OnConnect();
        } else if (m_state == stateConnected) {
            OnSend();
        }
    }
    // The state is read afresh here, so a stream that connected just above and already has data
    // gets OnConnect and then OnReceive in one poll.
    if (m_flags & flagReadable) {
        if (datagram)
            OnReceive();
        else if (m_state == statePeerFinished)
            OnPeerClosed();
        else if (m_state == stateConnected)
            OnReceive();
    }
}

int CSSock::SendTo(const void* bytes, int length, uint32_t addr, uint16_t port, int flags) {
    m_flags |= flagEventPending;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = addr;
    // Converted to size_t, a negative length would become a huge count.
    if (length < 0) ThrowSockException(WSAEINVAL);
    // MSG_NOSIGNAL turns a send on a broken stream into an ordinary error instead of a SIGPIPE,
    // which by default ends the process.
    ssize_t n = Sock_Calls().sendto(m_hSocket, bytes, static_cast<size_t>(length), flags | MSG_NOSIGNAL,
                                    reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (n < 0) {
        if (errno == EAGAIN) {
            // Nothing was sent and the bytes are not kept; the flag lets a later write poll report
            // when the caller can try again.
            m_sendBlocked = true;
            return 0;
        }
        ThrowSockException(WSABASEERR);
    }
    m_byteCount += static_cast<uint64_t>(n);
    return static_cast<int>(n);
}

int CSSock::Receive(void* buffer, int size, int flags) {
    if (size < 0) ThrowSockException(WSAEINVAL);
    ssize_t n;
    // An unconnected datagram socket can hear from anyone, so the sender is recorded with each
    // datagram; a failed receive leaves the previous sender in place.
    if ((m_flags & flagDatagram) && m_state != stateConnected) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        n = Sock_Calls().recvfrom(m_hSocket, buffer, static_cast<size_t>(size), flags,
                                  reinterpret_cast<sockaddr*>(&from), &len);
        if (n >= 0) m_from = from;
    } else {
        // Zero bytes mean the end only on a connected stream with room in the buffer: a read of
        // size 0 also returns 0, and an empty datagram is valid.
        n = Sock_Calls().recv(m_hSocket, buffer, static_cast<size_t>(size), flags);
        // The peer finished its side: the next readable poll tells the peer-closed hook.
        if (n == 0 && size > 0 && !(m_flags & flagDatagram) && m_state == stateConnected) m_state = statePeerFinished;
    }
    // Unlike SendTo, having nothing to read also throws, so this call belongs after a poll that
    // found the socket readable.
    if (n < 0) ThrowSockException(WSABASEERR);
    m_byteCount += static_cast<uint64_t>(n);
    return static_cast<int>(n);
}

void CSSock::Shutdown(int how) {
    // Set before the call, so the state holds even if the call throws; a stream then gets no more
    // send or receive hooks. A socket that was never connected is not treated as an error.
    m_state = stateShutDown;
    if (Sock_Calls().shutdown(m_hSocket, how) != 0 && errno != ENOTCONN) ThrowSockException(WSABASEERR);
}

void CSSock::Close() {
    if (m_hSocket >= 0) {
        if (!(m_flags & flagDatagram)) {
            // Lingering for zero seconds makes closing a TCP stream abort it: unsent data is
            // dropped and the peer sees a reset.
            linger lg{1, 0};
            setsockopt(m_hSocket, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
        }
        Sock_Calls().close(m_hSocket);
    }
    // With the handle at -1, a second Close or the destructor finds nothing left to release.
    m_hSocket = -1;
    m_state = stateNone;
}
