// 100 MB through one slot of the socket layer into the simulator's sink on loopback,
// against a plain non-blocking send loop with the same 32 KB buffers, in the same run.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "GwSim.h"
#include "link/SockLayer.h"
#include "platform/MessageLoop.h"

namespace {

// Pushes 100 MB per pass to a simulator on loopback, first through a slot of the socket layer and
// then through a bare socket. In the first benchmark the message pump drives a callback that
// queues chunks until the slot stops taking them and resumes when it has drained. The second waits
// in poll and sends by hand. Both share one simulator and end a pass only after it has received
// the bytes, so data still sitting in socket buffers does not count as delivered.
constexpr uint64_t kTotal = 100ull * 1024 * 1024;
constexpr int32_t kChunk = SOCK_BUFFER_SIZE;

gwsim::Simulator& Sink() {
    // Allocated once and kept until the process ends, since both benchmarks use it.
    static gwsim::Simulator* sim = [] {
        auto* s = new gwsim::Simulator({.keepBytes = 0});
        s->Start();
        return s;
    }();
    return *sim;
}

struct Sender {
    std::vector<char> chunk = std::vector<char>(kChunk, 'x');
    uint64_t sent = 0;
    bool closed = false;

    static int Callback(SockSlot* slot, void* data) {
        auto* self = static_cast<Sender*>(data);
        // Without this flag, a connection lost midway would leave the benchmark pumping messages
        // forever.
        if (slot->event == SOCK_EVENT_CLOSED) self->closed = true;
        // Sending starts on CONNECTED and resumes on DRAINED. The loop counts a chunk only when
        // Sock_Send takes all of it; any other result ends the loop until the next event.
        if (slot->event != SOCK_EVENT_CONNECTED && slot->event != SOCK_EVENT_DRAINED) return 0;
        while (self->sent < kTotal && Sock_Send(slot, self->chunk.data(), kChunk) == kChunk) self->sent += kChunk;
        return 0;
    }
};

void BM_SockLayer_100MB(benchmark::State& state) {
    fl::EnsureMessageLoop();
    Sock_Init();
    gwsim::Simulator& sim = Sink();
    uint32_t addr = htonl(INADDR_LOOPBACK);
    for (auto _ : state) {
        // The simulator's counter runs on across passes and benchmarks, so each pass measures from
        // its own starting value.
        uint64_t base = sim.BytesReceived();
        Sender sender;
        SockSlot* slot = Sock_Connect(&addr, sim.Port(), &Sender::Callback, &sender);
        if (!slot) {
            state.SkipWithError("no slot");
            break;
        }
        while (!sender.closed && (sender.sent < kTotal || sim.BytesReceived() - base < kTotal)) fl::PumpMessages();
        Sock_Disconnect(slot);
        Sock_Disconnect(slot);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
    Sock_Exit();
}
// Wall-clock time, because part of the work and the waiting happens outside this thread's CPU
// time.
BENCHMARK(BM_SockLayer_100MB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_PlainLoop_100MB(benchmark::State& state) {
    gwsim::Simulator& sim = Sink();
    std::vector<char> chunk(kChunk, 'x');
    for (auto _ : state) {
        uint64_t base = sim.BytesReceived();
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(sim.Port());
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // On a non-blocking socket connect returns before the connection is up; the first poll for
        // POLLOUT below waits for that.
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
        uint64_t sent = 0;
        size_t offset = 0;
        while (sent < kTotal) {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, -1);
            // A send may take only part of the chunk. If it takes 20,000 of 32,768 bytes, offset
            // becomes 20,000 and the next call offers the remaining 12,768. MSG_NOSIGNAL turns a
            // closed peer into an error return instead of SIGPIPE.
            ssize_t n = send(fd, chunk.data() + offset, kChunk - offset, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EAGAIN) continue;
                state.SkipWithError("send failed");
                break;
            }
            offset += size_t(n);
            if (offset == size_t(kChunk)) {
                offset = 0;
                sent += kChunk;
            }
        }
        while (sim.BytesReceived() - base < sent) {
            pollfd p{fd, POLLIN, 1};
            // Used as a pause of at most 1 ms between looks at the simulator's counter.
            poll(&p, 1, 1);
        }
        close(fd);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
}
BENCHMARK(BM_PlainLoop_100MB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
