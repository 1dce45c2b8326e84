// A cost against an outside peer's in the same run: each iteration times our work and then
// the peer's, and the run reports both times and `ratio`, our time per unit over the peer's
// (units may differ: lines of two texts, bytes of one buffer). Judged as "at most N".
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

template <typename Ours, typename Peer>
void MeasureAgainstPeer(benchmark::State& state, double ourUnits, double peerUnits, Ours&& ours, Peer&& peer)
{
    using Clock = std::chrono::steady_clock;
    double ourSeconds = 0, peerSeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!ours()) return;
        const auto middle = Clock::now();
        if (!peer()) return;
        const auto end = Clock::now();
        ourSeconds += std::chrono::duration<double>(middle - start).count();
        peerSeconds += std::chrono::duration<double>(end - middle).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ourSeconds * 1000 / n;
    state.counters["peer_ms"] = peerSeconds * 1000 / n;
    state.counters["ratio"] = peerSeconds > 0 && ourUnits > 0 ? (ourSeconds / ourUnits) / (peerSeconds / peerUnits) : 0;
}
