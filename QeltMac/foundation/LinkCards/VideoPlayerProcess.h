#pragma once
// The video link player runs as a program of its own beside this one (qelt-video-player,
// LinkCards/Player): the web engine needs a shared OpenGL context made before the
// application exists, which in this program would load the GL driver, and the engine with
// its twenty libraries, at every start although most sessions never open a video link.
// One player per window: a new video ends the last one, and the window minimised, hidden
// or closed ends it too, as does the chat it was opened from going away or being hidden.
// Only the processes started here are ended.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>

class QProcess;
class QTimer;
class QWidget;

namespace qelt {

class VideoPlayerProcess final : public QObject {
    Q_OBJECT
public:
    static inline const char* programName = "qelt-video-player";

    // Plays the video in the player program over `over`'s window; when the program is
    // missing or does not start, the video goes to `openOutside` (the desktop's browser by
    // default), only as a web address. `program` replaces the one beside this program.
    static VideoPlayerProcess* open(const QString& videoId, const QUrl& canonicalURL, QWidget* over,
                                    std::function<void(const QUrl&)> openOutside = {}, QString program = {});

    // How long a player asked to leave may take before it is killed.
    static constexpr int killAfterMs = 2000;

    QProcess* process() const { return m_process; }
    // Asks the player to leave and returns at once: a player still there after
    // killAfterMs is killed, and this goes once the process has been reaped (the
    // window's own reasons call it too).
    void end();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    VideoPlayerProcess(QWidget* window, QWidget* over, QProcess* process);

    QPointer<QWidget> m_window;
    // What it was opened from inside the window (a chat pane), when not the window itself.
    QPointer<QWidget> m_over;
    QProcess* m_process;
    QTimer* m_kill = nullptr;
};

} // namespace qelt
