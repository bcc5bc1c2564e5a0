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

QString reinstall() { return QStringLiteral(", переустановите приложение"); }

std::atomic<bool> answered{false};

} // namespace

Loaded load(const char* file)
{
    const QString name = QString::fromLatin1(file);
    if (ProgramModule::locate(file).isEmpty())
        return {nullptr, QStringLiteral("не найден модуль мультимедиа ") + name + reinstall()};
    MultimediaPorts* made = nullptr;
    std::optional<int> otherVersion;
    try {
        ProgramModule::load(file, symbolName, [&](void* symbol) {
            const auto* module = static_cast<const MultimediaModuleSymbol*>(symbol);
            if (!module)
                return false;
            if (module->version != version) {
                otherVersion = module->version;
                return false;
            }
            made = module->entry();
            return made != nullptr;
        }, "the multimedia");
    } catch (const std::exception& error) {
        qCWarning(lcMultimediaModule) << error.what();
        if (otherVersion)
            return {nullptr, QStringLiteral("модуль мультимедиа ") + name + QStringLiteral(" другой версии (")
                                 + QString::number(*otherVersion) + QStringLiteral(", нужна ")
                                 + QString::number(version) + QStringLiteral(")") + reinstall()};
        return {nullptr, QStringLiteral("не загрузился модуль мультимедиа ") + name + reinstall()};
    }
    return {made, {}};
}

const Loaded& shared()
{
    static std::once_flag once;
    static Loaded loaded;
    std::call_once(once, [] {
        loaded = load();
        if (!loaded.ports)
            qCWarning(lcMultimediaModule) << "no sound, video or camera:" << loaded.error;
        answered = true;
    });
    return loaded;
}

bool sharedDone() { return answered; }

const Loaded& get(const Loader& load) { return load ? load() : shared(); }

void whenLoaded(QObject* context, std::function<void(const Loaded&)> done, const Loader& load)
{
    if (load || sharedDone()) {
        done(get(load));
        return;
    }
    static SerialQueue worker(QStringLiteral("ru.soluvan.qelt.multimedia-module"));
    QPointer<QObject> guard(context);
    worker.submit([guard, done = std::move(done)]() mutable {
        shared();
        QMetaObject::invokeMethod(
            qApp,
            [guard, done = std::move(done)] {
                if (guard)
                    done(shared());
            },
            Qt::QueuedConnection);
    });
}

} // namespace MultimediaModule

} // namespace qelt
