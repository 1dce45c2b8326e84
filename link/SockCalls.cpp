/*
 * Holds the live table of socket functions, preset to the real system calls and restorable to
 * them.
 */
#include "link/SockCalls.h"

#include <unistd.h>

namespace {

const SockCalls kSystemCalls = {
    ::socket, ::connect, ::send, ::recv, ::sendto, ::recvfrom, ::poll, ::shutdown, ::close,
};

SockCalls g_calls = kSystemCalls;

}  // namespace

SockCalls& Sock_Calls() { return g_calls; }

void Sock_ResetCalls() { g_calls = kSystemCalls; }
