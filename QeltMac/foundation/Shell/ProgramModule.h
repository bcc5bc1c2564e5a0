#pragma once
// A module or helper program of this program, built beside it and opened on first use, so
// that the libraries only it needs (FFmpeg, the web engine) are not loaded at every start.

#include "Support/AwaitOnWorker.h"
#include "Support/SerialQueue.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace qelt {

struct ProgramModule {
    // Opens the first copy of `fileName` found beside the running program (installed, or in
    // the build tree for its programs, tests and benchmarks; never a path from the
    // environment) whose `entryName` symbol `accept` takes, and keeps it open. Throws
    // std::runtime_error naming `what` and each refusal otherwise.
    static void load(const char* fileName, const char* entryName, const std::function<bool(void* entry)>& accept,
                     const char* what);
    // The first of those places that holds `fileName`, or nothing.
    static QString locate(const char* fileName);
    // Runs out `worker`'s jobs when the application object goes (until forgotten): a module
    // still loading then ends before the libraries' globals are destroyed at exit, where it
    // waited on a lock of one already gone and the exit on it.
    static void finishAtQuit(SerialQueue* worker);
    static void forgetAtQuit(SerialQueue* worker);
    // A module whose entry is a `Symbol` with its `version` and an `entry()` that makes its
    // part: sets `made`, or answers why it could not be had, in Russian, `noun` naming the
    // module («модуль звонков»). A refused copy's reason goes to `log`.
    template <typename Symbol, typename Made>
    static QString loadVersioned(const char* fileName, const char* entryName, int version, const QString& noun,
                                 const char* what, const QLoggingCategory& log, Made*& made)
    {
        made = nullptr;
        const QString name = QLatin1Char(' ') + QString::fromLatin1(fileName);
        const QString reinstall = QStringLiteral(", переустановите приложение");
        if (locate(fileName).isEmpty())
            return QStringLiteral("не найден ") + noun + name + reinstall;
        std::optional<int> otherVersion;
        try {
            load(fileName, entryName, [&](void* symbol) {
                const auto* module = static_cast<const Symbol*>(symbol);
                if (!module)
                    return false;
                if (module->version != version) {
                    otherVersion = module->version;
                    return false;
                }
                made = module->entry();
                return made != nullptr;
            }, what);
        } catch (const std::exception& error) {
            qCWarning(log) << error.what();
            made = nullptr;
            if (otherVersion)
                return noun + name + QStringLiteral(" другой версии (") + QString::number(*otherVersion)
                    + QStringLiteral(", нужна ") + QString::number(version) + QStringLiteral(")") + reinstall;
            return QStringLiteral("не загрузился ") + noun + name + reinstall;
        }
        return {};
    }
};

// A module loaded once for the process, by the first thread to ask (another asking meanwhile
// waits), and for the main thread on the module's own worker: a load maps and relocates
// libraries, longer than a frame. `Loaded` is what the load answers: the module's entry, or
// why it could not be had.
template <typename Loaded>
class SharedModule {
public:
    // A load given in place of the module's (a test's): asked at once, on the asking thread,
    // unless onWorker() made it. What it answers must outlive the answer.
    using Loader = std::function<const Loaded&()>;

    SharedModule(const QString& workerName, std::function<Loaded()> load)
        : m_worker(workerName)
        , m_load(std::move(load))
    {
        ProgramModule::finishAtQuit(&m_worker);
    }
    ~SharedModule() { ProgramModule::forgetAtQuit(&m_worker); }
    SharedModule(const SharedModule&) = delete;
    SharedModule& operator=(const SharedModule&) = delete;

    // Blocks while the module loads: for a worker, or once it is done().
    const Loaded& shared()
    {
        std::call_once(m_once, [this] {
            m_loaded = m_load();
            m_done = true;
        });
        return m_loaded;
    }
    // Whether shared() has answered.
    bool done() const { return m_done; }
    // `load`'s answer, shared() when none is given.
    const Loaded& get(const Loader& load) { return load ? load() : shared(); }

    // `done` with the answer on the main thread: at once when it needs no load, else after the
    // worker's; never after `context` has gone.
    void whenLoaded(QObject* context, std::function<void(const Loaded&)> done, const Loader& load = {})
    {
        if (atOnce(load)) {
            done(get(load));
            return;
        }
        QPointer<QObject> guard(context);
        m_worker.submit([this, guard, done = std::move(done), load]() mutable {
            const Loaded* loaded = &get(load);
            QMetaObject::invokeMethod(
                qApp,
                [guard, done = std::move(done), loaded] {
                    if (guard)
                        done(*loaded);
                },
                Qt::QueuedConnection);
        });
    }

    // The answer, awaited: as whenLoaded() gives it, to a coroutine.
    QCoro::Task<const Loaded*> loaded(Loader load = {})
    {
        if (atOnce(load))
            co_return &get(load);
        QCoro::Task<const Loaded*> loading = awaitOnWorker(m_worker, [this, load] { return &get(load); });
        co_return co_await std::move(loading);
    }

    // A test's load asked on the worker, as the module's is: one that takes its time, fails or
    // tells where it ran.
    static Loader onWorker(Loader load) { return OnWorker{std::move(load)}; }

private:
    struct OnWorker {
        Loader load;
        const Loaded& operator()() const { return load(); }
    };

    bool atOnce(const Loader& load) const
    {
        if (load)
            return !load.template target<OnWorker>();
        return m_done;
    }

    SerialQueue m_worker;
    const std::function<Loaded()> m_load;
    std::once_flag m_once;
    Loaded m_loaded;
    std::atomic<bool> m_done{false};
};

} // namespace qelt
