#pragma once
// The CPU time of the calling thread, in milliseconds: what benchmarks measure a ratio in,
// so that other work on the machine does not count. Beside it, every thread's run time and
// sleeps as the kernel counts them, for a step's share per thread and its wakes.

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <map>
#include <time.h>
#include <unistd.h>

namespace qelt::test {

inline double threadCPUms()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// One thread of this process as the kernel counts it so far: its name (the last 15 bytes
// of a worker queue's label), the time it ran and how often it gave up the processor of
// itself (a wait for work: each one is a later wake) or was made to.
struct ThreadSample {
    QByteArray name;
    double runMs = 0;
    qint64 sleeps = 0;
    qint64 preempted = 0;
};

// Every thread of the process, by its id; the main thread's id is the process's.
inline std::map<qint64, ThreadSample> threadSamples()
{
    std::map<qint64, ThreadSample> out;
    const QString root = QStringLiteral("/proc/self/task");
    for (const QString& tid : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const auto read = [&](const char* file) {
            QFile f(root + u'/' + tid + u'/' + QLatin1String(file));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        ThreadSample sample;
        sample.name = read("comm").trimmed();
        sample.runMs = double(read("schedstat").split(' ').value(0).toLongLong()) / 1e6;
        for (const QByteArray& line : read("status").split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                sample.sleeps = line.mid(24).trimmed().toLongLong();
            else if (line.startsWith("nonvoluntary_ctxt_switches:"))
                sample.preempted = line.mid(27).trimmed().toLongLong();
        }
        out.emplace(tid.toLongLong(), std::move(sample));
    }
    return out;
}

// What each thread did between two samples, keyed by its name; the main thread is "main".
inline std::map<QByteArray, ThreadSample> threadDeltas(const std::map<qint64, ThreadSample>& before,
                                                       const std::map<qint64, ThreadSample>& after)
{
    std::map<QByteArray, ThreadSample> out;
    for (const auto& [tid, now] : after) {
        const auto was = before.find(tid);
        const ThreadSample zero;
        const ThreadSample& then = was == before.end() ? zero : was->second;
        ThreadSample& sum = out[tid == qint64(getpid()) ? QByteArray("main") : now.name];
        sum.name = now.name;
        sum.runMs += now.runMs - then.runMs;
        sum.sleeps += now.sleeps - then.sleeps;
        sum.preempted += now.preempted - then.preempted;
    }
    return out;
}

} // namespace qelt::test
