/*
 * Loads the multimedia module in two stages, each kept in its own process-wide SharedModule. The
 * backend stage takes the first stage's answer, waiting for it if need be, and then loads the
 * backend through the same ports.
 */
#include "Shell/MultimediaModule.h"

#include "Shell/ProgramModule.h"

#include <QtCore/QLoggingCategory>

namespace qelt {

Q_LOGGING_CATEGORY(lcMultimediaModule, "ru.soluvan.qelt.multimedia.module")

namespace MultimediaModule {

Loaded load(const char* file)
{
    MultimediaPorts* made = nullptr;
    QString error = ProgramModule::loadVersioned<MultimediaModuleSymbol>(
        file, symbolName, version, QStringLiteral("модуль мультимедиа"), "the multimedia", lcMultimediaModule(), made);
    // Either the ports with an empty error, or null with the reason.
    return {made, std::move(error)};
}

SharedModule<Loaded>& module()
{
    static SharedModule<Loaded> shared(QStringLiteral("ru.soluvan.qelt.multimedia-module"), [] {
        Loaded loaded = load();
        if (!loaded.ports)
            qCWarning(lcMultimediaModule) << "no sound, video or camera:" << loaded.error;
        return loaded;
    });
    return shared;
}

SharedModule<Loaded>& withBackend()
{
    static SharedModule<Loaded> shared(QStringLiteral("ru.soluvan.qelt.multimedia-backend"), [] {
        Loaded loaded = module().shared();
        // A failed first stage is passed on with its error, and no backend is tried.
        if (loaded.ports)
            loaded.ports->loadBackend();
        return loaded;
    });
    return shared;
}

} // namespace MultimediaModule

} // namespace qelt
