/*
 * Runs the video player as a child process and ties its life to the window and the pane it was
 * opened from. open() asks players already under the window to leave, starts a new one, and falls
 * back to the outside opener when there is no program or it fails to start. Event filters lead to
 * end(), which only asks the process to quit; this object is deleted later, when the process
 * finishes or has failed to start.
 */
#include "LinkCards/VideoPlayerProcess.h"

#include "Shell/ProgramModule.h"

#include <QtCore/QEvent>
#include <QtCore/QLoggingCategory>
#include <QtCore/QProcess>
#include <QtCore/QTimer>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QWidget>

Q_LOGGING_CATEGORY(lcVideoPlayer, "ru.soluvan.qelt.videoplayer")

namespace qelt {

namespace {

void sendOutside(const QUrl& url, const std::function<void(const QUrl&)>& openOutside)
{
    // Holds for a caller's own opener too: an address with another scheme is dropped silently.
    if (url.scheme() != QLatin1String("https"))
        return;
    if (openOutside)
        openOutside(url);
    else
        QDesktopServices::openUrl(url);
}

} // namespace

VideoPlayerProcess::VideoPlayerProcess(QWidget* window, QWidget* over, QProcess* process)
    : QObject(window)
    , m_window(window)
    , m_over(over != window ? over : nullptr)
    , m_process(process)
{
    // Owning the process means this object has to outlive it: destroying a QProcess kills a
    // program that is still running.
    process->setParent(this);
    if (window)
        window->installEventFilter(this);
    if (m_over) {
        m_over->installEventFilter(this);
        connect(m_over, &QObject::destroyed, this, &VideoPlayerProcess::end);
    }
    connect(process, &QProcess::finished, this, &QObject::deleteLater);
}

VideoPlayerProcess* VideoPlayerProcess::open(const QString& videoId, const QUrl& canonicalURL, QWidget* over,
                                             std::function<void(const QUrl&)> openOutside, QString program)
{
    QWidget* window = over ? over->window() : nullptr;
    if (window) {
        // end() deletes nothing on the spot, so the list stays valid, and an old player may
        // overlap the new one until it quits or is killed.
        for (auto* running : window->findChildren<VideoPlayerProcess*>(QString(), Qt::FindDirectChildrenOnly))
            running->end();
    }
    if (program.isEmpty())
        program = ProgramModule::locate(programName);
    if (program.isEmpty()) {
        qCWarning(lcVideoPlayer) << "no" << programName << "beside the program";
        sendOutside(canonicalURL, openOutside);
        return nullptr;
    }
    auto* process = new QProcess;
    process->setProgram(program);
    // Arguments, never a shell: the address and the id stay one argument each.
    process->setArguments({videoId, canonicalURL.toString(QUrl::FullyEncoded)});
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    auto* player = new VideoPlayerProcess(window, over, process);
    connect(process, &QProcess::errorOccurred, player,
            [player, canonicalURL, openOutside = std::move(openOutside)](QProcess::ProcessError error) {
                // A process that never started sends no finished signal, so this handler deletes
                // the player itself. After a crash finished does come, and the constructor's
                // connection takes care of it.
                if (error != QProcess::FailedToStart)
                    return;
                qCWarning(lcVideoPlayer) << "the player did not start:" << player->m_process->errorString();
                sendOutside(canonicalURL, openOutside);
                player->deleteLater();
            });
    process->start();
    return player;
}

void VideoPlayerProcess::end()
{
    // Asked again while it leaves: the first deadline stands.
    if (m_process->state() == QProcess::NotRunning || m_kill)
        return;
    m_process->terminate();
    // No wait here: the finished signal, which deletes this, comes from the event loop.
    m_kill = new QTimer(this);
    m_kill->setSingleShot(true);
    connect(m_kill, &QTimer::timeout, m_process, &QProcess::kill);
    m_kill->start(killAfterMs);
}

bool VideoPlayerProcess::eventFilter(QObject* watched, QEvent* event)
{
    // The window behind it minimised, hidden or closed ends the playback; focus moving to
    // another program does not.
    if (watched == m_over && m_over && event->type() == QEvent::Hide)
        end();
    if (watched == m_window) {
        const auto type = event->type();
        const bool minimised = type == QEvent::WindowStateChange && m_window->isMinimized();
        if (minimised || type == QEvent::Hide || type == QEvent::Close)
            end();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qelt
