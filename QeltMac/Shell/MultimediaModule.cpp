/*
 * Opens the multimedia module and hands out its ports or the reason they could not be had. The
 * shared result is loaded once per process and kept, failure included, so there is no second try.
 * whenLoaded() answers at once if the result is ready, and otherwise loads on a worker queue and
 * answers through the application's event loop.
 */
#include "Shell/MultimediaModule.h"

#include "Shell/ProgramModule.h"
#include "Support/SerialQueue.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>

#include <atomic>
#include <mutex>

namespace qelt {

Q_LOGGING_CATEGORY(lcMultimediaModule, "ru.soluvan.qelt.multimedia.module")

namespace MultimediaModule {

namespace {

std::atomic<bool> answered{false};

} // namespace

Loaded load(const char* file)
{
    MultimediaPorts* made = nullptr;
    QString error = ProgramModule::loadVersioned<MultimediaModuleSymbol>(
        file, symbolName, version, QStringLiteral("модуль мультимедиа"), "the multimedia", lcMultimediaModule(), made);
    return {made, std::move(error)};
}

const Loaded& shared()
{
    static std::once_flag once;
    static Loaded loaded;
    std::call_once(once, [] {
        loaded = load();
        if (!loaded.ports)
            qCWarning(lcMultimediaModule) << "no sound, video or camera:" << loaded.error;
        // Set after the result is filled, so whoever sees true can call shared() without waiting
        // for the load.
        answered = true;
    });
    return loaded;
}

bool sharedDone() { return answered; }

const Loaded& get(const Loader& load) { return load ? load() : shared(); }

namespace {

// The mark onWorker() leaves on a test's load.
struct OnWorker {
    Loader load;
    const Loaded& operator()() const { return load(); }
};

} // namespace

Loader onWorker(Loader load) { return OnWorker{std::move(load)}; }

void whenLoaded(QObject* context, std::function<void(const Loaded&)> done, const Loader& load)
{
    // The mark is found by the exact type stored in the function; wrapping a marked loader in
    // another lambda would lose it and make the load run in the caller.
    const bool slow = load && load.target<OnWorker>();
    if ((load && !slow) || (!load && sharedDone())) {
        done(get(load));
        return;
    }
    static SerialQueue worker(QStringLiteral("ru.soluvan.qelt.multimedia-module"));
    QPointer<QObject> guard(context);
    worker.submit([guard, done = std::move(done), load]() mutable {
        // Only the address crosses threads, so a loader must return a reference that stays valid
        // until the queued answer runs.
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

} // namespace MultimediaModule

} // namespace qelt
