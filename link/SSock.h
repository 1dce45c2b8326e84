// A thin non-blocking socket object (the gateway ping's datagram socket), its exception
// with the texts of the socket error numbers, and the process-wide socket start-up.
//
// Subclasses override the event hooks they need; Poll tests readiness without waiting
// and dispatches to them. Every socket error becomes a thrown CSSockException, except
// where an operation says otherwise.
#pragma once

#include <cstdint>
#include <netinet/in.h>

#include "platform/CFile.h"
#include "platform/WinError.h"

// The start-up record handed back by CSSock::Startup. Nothing needs starting on this
// platform, so it stays zeroed.
struct SockStartupData {
    uint16_t version;
    uint16_t highVersion;
    char description[257];
    char systemStatus[129];
    uint16_t maxSockets;
    uint16_t maxUdpDatagram;
};

// The text of a socket error number; "WSAE????: Unknown error?" for numbers not known.
const char* GetWinSockErrorText(int code);

class CSSockException : public CException {
public:
    explicit CSSockException(int code, const sockaddr_in* local = nullptr, const sockaddr_in* peer = nullptr);

    int GetErrorCode() const { return m_nError; }
    const sockaddr_in& GetLocalAddress() const { return m_local; }
    const sockaddr_in& GetPeerAddress() const { return m_peer; }
    const char* GetErrorText() const { return GetWinSockErrorText(m_nError); }

    using CException::GetErrorMessage;
    // Copies the text (cut to maxLen - 1, always terminated) and returns TRUE.
    BOOL GetErrorMessage(char* buffer, UINT maxLen, UINT* helpContext = nullptr) const override;
    CString GetErrorMessage() const override { return GetErrorText(); }

private:
    int m_nError;
    sockaddr_in m_local;
    sockaddr_in m_peer;
};

// Throws a CSSockException; WSABASEERR (10000) stands for the error of the last socket
// call (errno).
[[noreturn]] void ThrowSockException(int code);

class CSSock {
public:
    enum : uint32_t {
        flagDatagram = 1,
        flagReadable = 2,
        flagWritable = 4,
        flagExceptional = 8,
        flagEventPending = 16,
    };
    enum : uint32_t {
        stateNone = 0,
        stateCreated = 1,
        stateConnecting = 3,
        stateConnected = 4,
        statePeerFinished = 5,
        stateShutDown = 6,
    };
    enum : unsigned { pollRead = 1, pollWrite = 2, pollExceptional = 4 };

    CSSock();
    virtual ~CSSock();
    CSSock(const CSSock&) = delete;
    CSSock& operator=(const CSSock&) = delete;

    // Nothing to start on this platform: succeeds and hands back a zeroed record.
    static void Startup(int major, int minor, SockStartupData* data = nullptr);

    // flags bit 0: a datagram socket, else a stream socket. Non-blocking.
    virtual void Create(uint32_t flags);
    // Tests the conditions of the mask without waiting, sets the readiness bits and runs
    // the hooks; the number of ready conditions, 0 when none. A datagram socket is
    // writable only after a SendTo that would have blocked, so an idle one reports nothing.
    int Poll(unsigned mask);
    // One datagram to addr:port (port in host order; addr in network order); 0 when the
    // socket would block.
    int SendTo(const void* bytes, int length, uint32_t addr, uint16_t port, int flags = 0);
    int Receive(void* buffer, int size, int flags = 0);
    const sockaddr_in& GetFromAddress() const { return m_from; }
    void Shutdown(int how);
    void Close();

    int GetHandle() const { return m_hSocket; }
    uint32_t GetFlags() const { return m_flags; }
    uint32_t GetState() const { return m_state; }
    uint64_t GetByteCount() const { return m_byteCount; }
    const sockaddr_in& GetLocalAddress() const { return m_local; }

protected:
    // Event hooks, empty here.
    virtual void OnReceive() {}
    virtual void OnSend() {}
    virtual void OnExceptional() {}
    virtual void OnPeerClosed() {}
    virtual void OnConnect() {}
    virtual void OnConnectFailed() {}
    virtual void OnUrgentData() {}
    // Offered every CSSockException a hook throws; 0 lets it reach Poll's caller.
    virtual int OnSockException(CSSockException&) { return 0; }

    void SetState(uint32_t state) { m_state = state; }

private:
    void Dispatch();
    void DispatchHooks();

    int m_hSocket = -1;
    sockaddr_in m_local{};
    sockaddr_in m_from{};
    uint32_t m_flags = 0;
    uint32_t m_state = stateNone;
    uint64_t m_byteCount = 0;
    bool m_sendBlocked = false;
};

// Releases what CSSock::Startup started (nothing here); kept for the shutdown order.
void Sock_Cleanup();
