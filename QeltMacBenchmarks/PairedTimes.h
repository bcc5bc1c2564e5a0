#pragma once
// What the view benchmarks that time their own pairs share: the clock, the median of
// per-iteration ratios (the machine's load drifts), and a main that runs the
// benchmarks under a QApplication on the offscreen platform unless another is given.

#include <benchmark/benchmark.h>

#include <QtWidgets/QApplication>

#include <algorithm>
#include <chrono>
#include <vector>

namespace qelt::bench {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline int runOffscreen(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace qelt::bench
