#include "Media/CodecModule.h"

#include "Media/Codecs/CodecEntry.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>

#include <mutex>

#include <dlfcn.h>

namespace qelt {

namespace {

constexpr auto moduleName = "libqelt-codecs.so";

// Where the module sits: beside the program (installed or in the build tree's program
// folder), beside a test or benchmark program of the build tree, or in the installed lib/qelt.
// Only folders of the running program: never a path from the environment.
QStringList candidates()
{
    const QString programFolder = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
    const QDir here(programFolder);
    return {here.filePath(QLatin1String(moduleName)),
            here.filePath(QStringLiteral("../QeltMac/") + QLatin1String(moduleName)),
            here.filePath(QStringLiteral("../lib/qelt/") + QLatin1String(moduleName))};
}

const CodecModule* load()
{
    QString tried;
    for (const QString& path : candidates()) {
        if (!QFileInfo(path).isFile())
            continue;
        // Local: FFmpeg's symbols stay out of the program's own lookups.
        void* handle = dlopen(QFile::encodeName(QDir::cleanPath(path)).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            tried += QStringLiteral(" ") + QString::fromLocal8Bit(dlerror());
            continue;
        }
        auto entry = reinterpret_cast<CodecModuleEntry>(dlsym(handle, codecModuleEntryName));
        const CodecModule* table = entry ? entry() : nullptr;
        if (table && table->builtVersion == CodecModule::version)
            return table;
        tried += QStringLiteral(" %1 is of another build.").arg(path);
        dlclose(handle);
    }
    throw std::runtime_error(("the media codecs cannot be loaded:" + (tried.isEmpty() ? QStringLiteral(" no ") + QLatin1String(moduleName) : tried))
                                 .toStdString());
}

} // namespace

const CodecModule& CodecModule::get()
{
    static std::mutex loading;
    static const CodecModule* loaded = nullptr;
    std::lock_guard lock(loading);
    if (!loaded)
        loaded = load();
    return *loaded;
}

} // namespace qelt
