#pragma once
// What the view benchmarks that time their own pairs share: the clock, the median of
// per-iteration ratios (the machine's load drifts), and a main that runs the
// benchmarks under a QApplication on the offscreen platform unless another is given.

#include <benchmark/benchmark.h>

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include <sys/resource.h>
#include <time.h>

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

// The CPU time of the whole process so far, every thread's, in ms.
inline double processCPUms()
{
    rusage used{};
    getrusage(RUSAGE_SELF, &used);
    return double(used.ru_utime.tv_sec + used.ru_stime.tv_sec) * 1e3
        + double(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e3;
}

// The CPU time of the calling thread so far, in ms.
inline double threadCPUms()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The value below which the share `q` of the samples lies (0.9: the 90th percentile).
inline double percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

// The times of a pair taken back to back in each iteration: reported as the median of
// the per-iteration ratios and the median time of each side, in microseconds.
struct PairedSamples {
    std::vector<double> ratios, first, second;

    // `a` to `b` is the measured side, `b` to `c` its baseline.
    void add(Clock::time_point a, Clock::time_point b, Clock::time_point c) { add(seconds(a, b), seconds(b, c)); }
    // The measured side's and its baseline's times, in seconds, timed apart.
    void add(double measured, double baseline)
    {
        ratios.push_back(measured / baseline);
        first.push_back(measured * 1e6);
        second.push_back(baseline * 1e6);
    }
    void report(benchmark::State& state, const char* firstName, const char* secondName, double bound) const
    {
        state.counters["ratio"] = median(ratios);
        state.counters[firstName] = median(first);
        state.counters[secondName] = median(second);
        state.counters["bound"] = bound;
    }
};

// A 12 MP picture of a soft gradient crossed by thin white lines.
inline QImage twelveMegapixels()
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 4000, 3000);
    g.setColorAt(0, QColor(250, 180, 90));
    g.setColorAt(1, QColor(60, 40, 150));
    p.fillRect(image.rect(), g);
    for (int i = 0; i < 3000; i += 37)
        p.fillRect(0, i, 4000, 3, Qt::white);
    return image;
}

// Lines a benchmark file of a program that another file's main runs prints after the
// benchmarks: `static const bench::Report report([] { std::printf(...); });`.
inline std::vector<std::function<void()>>& reports()
{
    static std::vector<std::function<void()>> all;
    return all;
}
struct Report {
    explicit Report(std::function<void()> print) { reports().push_back(std::move(print)); }
};

inline int runOffscreen(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const std::function<void()>& print : reports())
        print();
    return 0;
}

} // namespace qelt::bench
