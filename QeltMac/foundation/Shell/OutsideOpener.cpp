/*
 * Starts the opener as a child process and awaits its end for a limited time without blocking the
 * thread. The exit status decides the answer if it comes in time; otherwise the process state
 * does. Each path after the start also arranges the deletion of the process object, which has no
 * parent.
 */
#include "Shell/OutsideOpener.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QCoro/QCoroSignal>

namespace qelt::OutsideOpener {

Q_LOGGING_CATEGORY(lcOutsideOpener, "ru.soluvan.qelt.outside-opener")

QCoro::Task<bool> open(QUrl url, QString program, std::chrono::milliseconds wait)
{
    if (!url.isValid() || url.isEmpty())
        co_return false;
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        qCWarning(lcOutsideOpener) << "no" << program << "to open" << url.scheme() << "addresses with";
        co_return false;
    }
    // Its own object: an opener that outlives the wait (the browser it started still
    // running) goes once it has ended.
    auto* process = new QProcess();
    process->setProgram(program);
    process->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    // Its complaint goes to the program's own log.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start();
    // Gives an empty result when the wait runs out first.
    auto ending = qCoro(process, &QProcess::finished, wait);
    const auto ended = co_await std::move(ending);
    if (ended) {
        process->deleteLater();
        const auto& [code, status] = *ended;
        if (status != QProcess::NormalExit || code != 0) {
            qCWarning(lcOutsideOpener) << program << "could not open a" << url.scheme() << "address, exit" << code;
            co_return false;
        }
        co_return true;
    }
    // A process that failed to start never emits finished, so it is recognised here, after the
    // full wait.
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        co_return false;
    }
    // Nothing is awaited between the state check and this connection, so the end cannot slip past
    // unnoticed.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    co_return true;
}

} // namespace qelt::OutsideOpener
