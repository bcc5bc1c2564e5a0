/*
 * Finds a module in fixed places relative to the running executable and opens the first copy that
 * the caller's check takes. Separately it keeps a locked list of module workers, which are drained
 * when the application object is destroyed.
 */
#include "Shell/ProgramModule.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <dlfcn.h>

namespace qelt {

namespace {

QStringList candidates(const QString& name)
{
    // The link gives the executable's real path, whatever the working directory. For a program in
    // /usr/bin the places are /usr/bin, /usr/QeltMac and /usr/lib/qelt, in that order.
    const QString programFolder = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
    const QDir here(programFolder);
    return {here.filePath(name), here.filePath(QStringLiteral("../QeltMac/") + name),
            here.filePath(QStringLiteral("../lib/qelt/") + name)};
}

std::mutex quitLock;
std::vector<SerialQueue*>& atQuit()
{
    static std::vector<SerialQueue*> workers;
    return workers;
}

void finishAll()
{
    std::vector<SerialQueue*> workers;
    {
        // Copied under the lock but drained outside it: a running job may itself register a
        // worker, as the multimedia backend's does when it first calls module(), and would
        // otherwise wait for this lock forever.
        std::lock_guard lock(quitLock);
        workers = atQuit();
    }
    for (SerialQueue* worker : workers)
        worker->drain();
}

} // namespace

void ProgramModule::finishAtQuit(SerialQueue* worker)
{
    std::lock_guard lock(quitLock);
    // The static's initialiser runs once, so the routine is registered with the first worker only.
    static const bool added = (qAddPostRoutine(finishAll), true);
    Q_UNUSED(added);
    atQuit().push_back(worker);
}

void ProgramModule::forgetAtQuit(SerialQueue* worker)
{
    std::lock_guard lock(quitLock);
    std::erase(atQuit(), worker);
}

QString ProgramModule::locate(const char* fileName)
{
    for (const QString& path : candidates(QString::fromLatin1(fileName)))
        if (QFileInfo(path).isFile())
            return QDir::cleanPath(path);
    return {};
}

void ProgramModule::load(const char* fileName, const char* entryName, const std::function<bool(void*)>& accept,
                         const char* what)
{
    const QString name = QString::fromLatin1(fileName);
    QString tried;
    for (const QString& path : candidates(name)) {
        if (!QFileInfo(path).isFile())
            continue;
        // Local: the module's libraries stay out of the program's own symbol lookups.
        void* handle = dlopen(QFile::encodeName(QDir::cleanPath(path)).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            tried += QStringLiteral(" ") + QString::fromLocal8Bit(dlerror());
            continue;
        }
        // A missing symbol reaches accept as null, so accept must check for it. On success the
        // handle is deliberately left open, since the module's code stays in use.
        if (accept(dlsym(handle, entryName)))
            return;
        tried += QStringLiteral(" %1 is of another build.").arg(path);
        dlclose(handle);
    }
    throw std::runtime_error(
        (QString::fromLatin1(what) + QStringLiteral(" cannot be loaded:") +
         (tried.isEmpty() ? QStringLiteral(" no ") + name : tried))
            .toStdString());
}

} // namespace qelt
