#pragma once
// Timing for the benchmarks: the best of a few rounds, so one preempted round on a busy machine
// does not count.
#include <algorithm>
#include <chrono>
#include <functional>

inline double BestOfSeconds(int rounds, const std::function<void()>& f)
{
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}
