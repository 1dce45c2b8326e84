// The socket calls of the link, through one table so that tests can make a call answer
// what the kernel cannot be made to answer on demand (would-block on a datagram send,
// a given error number). Errors come back through errno as from the calls themselves.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>

struct SockCalls {
    int (*socket)(int domain, int type, int protocol);
    int (*connect)(int fd, const sockaddr* addr, socklen_t len);
    ssize_t (*send)(int fd, const void* buf, size_t len, int flags);
    ssize_t (*recv)(int fd, void* buf, size_t len, int flags);
    ssize_t (*sendto)(int fd, const void* buf, size_t len, int flags, const sockaddr* to, socklen_t tolen);
    ssize_t (*recvfrom)(int fd, void* buf, size_t len, int flags, sockaddr* from, socklen_t* fromlen);
    int (*poll)(pollfd* fds, nfds_t count, int timeoutMs);
    int (*shutdown)(int fd, int how);
    int (*close)(int fd);
};

// The table in use; tests replace members and call Sock_ResetCalls afterwards.
SockCalls& Sock_Calls();
void Sock_ResetCalls();
