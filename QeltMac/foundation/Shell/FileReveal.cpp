/*
 * Asks the file manager over the session bus to select a file and, when there is no bus or the
 * call fails, opens the containing folder instead. The coroutine suspends while waiting, so the
 * event loop keeps running.
 */
#include "Shell/FileReveal.h"
#include "Shell/OutsideOpener.h"

#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>
#include <QCoro/QCoroSignal>

#include <memory>

namespace qelt {

Q_LOGGING_CATEGORY(lcFileReveal, "ru.soluvan.qelt.file-reveal")

QCoro::Task<bool> FileReveal::show(QString file, Launch launch)
{
    const QFileInfo info(file);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.FileManager1"),
                                           QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded)} << QString();
        auto watcher = std::make_unique<QDBusPendingCallWatcher>(bus.asyncCall(call, timeoutMs));
        // A call that has already finished will not emit the signal again, so awaiting it would
        // never resume.
        if (!watcher->isFinished())
            co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
        if (!watcher->isError())
            co_return true;
        qCDebug(lcFileReveal) << "no file manager on the bus:" << watcher->error().name();
    }
    // A given launcher replaces OutsideOpener entirely, and its result is the answer.
    if (launch)
        co_return launch(OutsideOpener::defaultProgram, QStringList{info.absolutePath()});
    auto opening = OutsideOpener::open(QUrl::fromLocalFile(info.absolutePath()));
    co_return co_await std::move(opening);
}

} // namespace qelt
