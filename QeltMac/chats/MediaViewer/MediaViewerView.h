#pragma once
// The media viewer's screen: the picture (zoomable) or the video with its controls, the
// top bar with the author, the date, the position and the close button, the arrows,
// and what went wrong when the media cannot be shown. Pictures and videos come through
// the MediaFiles port; a download shows its progress.

#include "Media/VideoVisibilityGate.h"
#include "MediaViewer/MediaDownloads.h"
#include "MediaViewer/ViewerState.h"

#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QTimeZone>
#include <QtCore/QUrl>
#include <QtGui/QPalette>
#include <QtWidgets/QWidget>

#include <functional>

class QGraphicsOpacityEffect;
class QLabel;
class QMenu;
class QPropertyAnimation;
class QSlider;

namespace qelt {

class Toast;
class ViewerButton;
class MediaFiles;
class MediaPlayer;
class VideoSurface;
class ZoomImageView;
class KitSpinner;
class MediaFavoriteMarks;
class ShownMediaLoader;

// Where the screen's parts go in a view of `size`.
struct ViewerLayout {
    QRect topBar, stage, previous, next, controls;
    // The caption's lower edge: 12 above the window's.
    int captionBottom = 0;
    // With a caption the media end 56 above the window's lower edge, else 12.
    static ViewerLayout of(QSize size, bool video, bool captioned = false);
    friend bool operator==(const ViewerLayout&, const ViewerLayout&) = default;
};

// "3 из 12"; empty for a list of one.
QString viewerPositionText(int index, int count);

class MediaViewerView : public QWidget {
    Q_OBJECT
public:
    enum class Shows { nothing, loading, picture, video, failure };
    static constexpr int maxPictureSide = 8192;

    MediaViewerView(ViewerState& state, MediaFiles& files, std::function<void()> close,
                    QTimeZone zone = QTimeZone::systemTimeZone(), ViewerFavorites favorites = {},
                    QWidget* parent = nullptr);
    ~MediaViewerView() override;

    // The viewer is dark in either theme: its window and its menu take this.
    static QPalette viewerPalette();

    // Copy, save and show in folder; without it their buttons and menu items are hidden.
    void setDownloads(MediaDownloads* downloads);

    Shows shows() const { return m_shows; }
    QString statusText() const;
    // Where the failed picture's symbol is drawn; empty while no failure shows.
    QRect photoFailedSymbol() const { return m_photoFailedSymbol; }
    // A picture is loading: the spinner turns in place of any text.
    bool spinning() const;
    ZoomImageView* picture() const { return m_picture; }
    VideoSurface* videoSurface() const { return m_surface; }
    // None until the first video.
    MediaPlayer* player() const { return m_player; }
    ViewerButton* previousButton() const { return m_previous; }
    ViewerButton* nextButton() const { return m_next; }
    ViewerButton* playButton() const { return m_play; }
    // Shown for an item with its message when favourites can be written.
    ViewerButton* favoriteButton() const { return m_favorite; }
    // Shown for an item with its message when the opener gave the way back to the chat.
    ViewerButton* showInChatButton() const { return m_showInChat; }
    QString dateText() const;
    Toast* toast() const { return m_toast; }
    QSlider* seekSlider() const { return m_seek; }
    QString authorText() const;
    QString positionText() const;
    ViewerButton* copyButton() const { return m_copy; }
    ViewerButton* saveButton() const { return m_save; }
    ViewerButton* revealButton() const { return m_reveal; }
    // Empty when the item's message has no text.
    QString captionText() const;
    QLabel* caption() const { return m_caption; }
    // The arrows fade in while the pointer is over the view; where they are going.
    qreal arrowsOpacity() const { return m_arrowsOpacity; }
    // The menu of the shown item, for the view's context menu; the caller owns it.
    QMenu* makeMenu();

    // The file actions on the shown item; their outcome comes as the toast.
    void copyCurrent();
    void saveCurrent();
    void revealCurrent();
    // Reads the favourite marks again; they arrive in the state.
    void reloadFavorites();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showCurrent();
    void goToChat();
    void fail(const QString& text);
    void place();
    void togglePlay();
    void refreshFavorite();
    MediaPlayer* ensurePlayer();
    void refreshVideoControls();
    // A video plays only while the view is on the screen: hiding pauses it, and showing
    // resumes it when hiding was what paused it.
    void judgeVisibility();
    bool onScreen() const;
    void showPreview(quint64 ticket, const QImage& preview);
    void runFileAction(MediaDownloads::Action action, ViewerItem item);
    void setHover(bool hover);
    void refreshFileButtons();

    ViewerState& m_state;
    MediaFiles& m_files;
    std::function<void()> m_close;
    QTimeZone m_zone;
    // Moves with every item shown, and when the view goes: an older item's load is dropped.
    quint64 m_shownRevision = 0;
    Shows m_shows = Shows::nothing;
    std::optional<QUrl> m_loading;

    QWidget* m_topBar;
    QLabel* m_author;
    QLabel* m_date;
    QLabel* m_position;
    ViewerButton* m_closeButton;
    ViewerButton* m_favorite;
    ViewerButton* m_showInChat;
    Toast* m_toast;
    MediaFavoriteMarks* m_favorites;
    ShownMediaLoader* m_loader;
    ZoomImageView* m_picture;
    VideoSurface* m_surface;
    QLabel* m_status;
    // A picture loads under a spinner and fails with the "photo" symbol over its one text.
    KitSpinner* m_spinner;
    QLabel* m_photoFailed;
    QRect m_photoFailedSymbol;
    bool m_video = false;
    ViewerButton* m_previous;
    ViewerButton* m_next;
    QWidget* m_controls;
    ViewerButton* m_play;
    QSlider* m_seek;
    QLabel* m_time;
    MediaPlayer* m_player = nullptr;
    VideoVisibilityGate m_visibilityGate;
    QPointer<QWidget> m_watchedWindow;
    bool m_hiddenBySystem = false;
    bool m_appActive = true;
    QPointer<MediaDownloads> m_downloads;
    ViewerButton* m_copy;
    ViewerButton* m_save;
    ViewerButton* m_reveal;
    QLabel* m_caption;
    // The whole caption; the label shows at most its first lines.
    QString m_captionText;
    QGraphicsOpacityEffect* m_previousFade;
    QGraphicsOpacityEffect* m_nextFade;
    QPropertyAnimation* m_previousAnimation;
    QPropertyAnimation* m_nextAnimation;
    qreal m_arrowsOpacity = 0;
};

} // namespace qelt
