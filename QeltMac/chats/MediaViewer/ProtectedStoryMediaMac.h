#pragma once
// The media of one protected story as its loader delivers it: the fitted picture, the
// video on the shared video surface, the thumbnail under a spinner while the media is
// coming, a spinner until the loader admits the media, and "История недоступна" when it
// fails. It tells the story's playback gate when the picture comes on screen and when
// loading fails while it is shown.

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

namespace qelt {

class KitSpinner;
class MacStatusVideoPlayer;
class StatusPlaybackGate;
class StoryMediaLoader114;
class VideoSurface;

class ProtectedStoryMediaMac final : public QWidget {
    Q_OBJECT
public:
    enum class Shows { spinner, thumbnail, picture, video, failure };

    static const QString unavailableText;

    // The loader and the gate are observed, not owned.
    ProtectedStoryMediaMac(StoryMediaLoader114* loader, StatusPlaybackGate* gate, QWidget* parent = nullptr);
    ~ProtectedStoryMediaMac() override;

    // The player of a video story, once the caller has one; null for none. Not owned.
    void setVideo(MacStatusVideoPlayer* video);

    Shows shows() const { return m_shows; }
    bool spinnerShown() const;
    VideoSurface* videoSurface() const { return m_surface; }
    // Where the picture or thumbnail is drawn; empty while neither is.
    QRect pictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Shows decide() const;
    void refresh();
    void failedChanged();
    void attachVideo(bool attach);

    QPointer<StoryMediaLoader114> m_loader;
    QPointer<StatusPlaybackGate> m_gate;
    QPointer<MacStatusVideoPlayer> m_video;
    VideoSurface* m_surface;
    KitSpinner* m_spinner;
    Shows m_shows = Shows::spinner;
    // What was last on screen while the view was shown; the picture's arrival on screen is
    // told once per showing.
    bool m_pictureOnScreen = false;
    bool m_lastFailed = false;
    // The drawn picture scaled for the current size, made once per picture and size.
    QImage m_scaled;
    qint64 m_scaledKey = 0;
};

} // namespace qelt
