#pragma once
// The player in which the user watches statuses: the current status of the viewer
// model on black (a protected story through its media view, a video on the video
// surface), the person's progress bars, the header (author, time left, pause, sound,
// «…», close), the caption with the like and comments pills and the views, an arrow at
// each side and two click zones: the left third goes back, the rest forward. It holds
// no state of its own and redraws from the model and its section.

#include "Statuses/StatusItem.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <tuple>

#include <functional>

class QMenu;
class QPainter;
class QRectF;
class QToolButton;

namespace qelt {

class KitSpinner;
class LinkifiedText;
class MacStatusVideoPlayer;
class ProtectedStoryMediaMac;
class StatusPlaybackGate;
class StatusViewerModel;
class VideoSurface;
class ViewerButton;

// What the host does on the viewer's buttons.
struct StatusViewerActions {
    std::function<void(const StatusItem&)> like;
    std::function<void(const StatusItem&)> comments;
    std::function<void(const StatusAuthor&)> openAuthor;
    // Fills the «…» menu for the status each time it opens.
    std::function<void(QMenu&, const StatusItem&)> menu;
    // Where a caption's link goes; none: the system's handler.
    std::function<void(const QUrl&)> openLink;
    // The picture of a photo that is not a protected story, at the viewer's size; `deliver`
    // gets a null image for a failure. None: the shared avatar-sized image source.
    std::function<void(const QUrl&, QObject* context, std::function<void(const QImage&)> deliver)> loadPhoto;
};

class StatusViewerView final : public QWidget {
    Q_OBJECT
public:
    static const QColor likedColor;

    // The model outlives the view.
    StatusViewerView(StatusViewerModel& model, StatusViewerActions actions,
                     QWidget* parent = nullptr);
    ~StatusViewerView() override;

    // The caption's links that may be opened: web, mail and phone only.
    static bool opensLink(const QUrl& url);
    // The glyph in the middle of the media (pause or play), 54 points in white at `opacity`,
    // over a soft black shadow at 0.4 of radius 8 without offset.
    static void paintCentreGlyph(QPainter& painter, const QRectF& box, const QString& symbol, double opacity);
    // The caption's soft shadow: what `caption` paints, in black at 0.5, blurred to radius 4
    // without offset, laid at `at` (the caption's own place on the painter).
    static void paintCaptionShadow(QPainter& painter, QWidget& caption, const QPointF& at);

    QRect barsRect() const;
    // Where the header's buttons are, for the tests.
    QWidget* pauseButton() const;
    QWidget* soundButton() const;
    QWidget* likePill() const;
    QWidget* commentsPill() const;
    QWidget* authorButton() const;
    // Whether the views are drawn beside the pills: on every status shown.
    bool showsViews() const;
    QWidget* previousArrow() const;
    QWidget* nextArrow() const;
    // The painted views and failure text as a screen reader meets them.
    QWidget* viewsElement() const { return m_viewsMark; }
    QWidget* failureElement() const { return m_failureMark; }
    // The layer of shades, bars and the centre glyph.
    QWidget* overlay() const;
    // What lies over the media: the shades, the bars, the centre glyph and the views.
    void paintOverlay(QPainter& painter);
    // Where the bottom block (and its shade) begins: 36 above the caption, or the pills.
    int bottomBlockTop() const;

    static inline const QString viewsHelp = QStringLiteral("Просмотры");

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    class AuthorBlock;
    class CountPill;
    class Overlay;

    void rebuild();
    void layoutChildren();
    void refreshControls();
    void checkHover();
    void paintBars(QPainter& painter, const QRect& rect);
    // The header's and the bottom's still parts (shades, author, buttons, caption, pills,
    // views) drawn once into two strips, which the overlay draws on every repaint.
    std::vector<QWidget*> chromeWidgets() const;
    bool isChrome(QObject* watched) const;
    void invalidateChrome();
    void paintViews(QPainter& painter, const QPoint& offset);
    // Where the views stand, beside the pills; empty while they are not shown.
    QRect viewsRect() const;
    void buildChrome();
    // A photo that is not a protected story: its picture through the shared image source.
    void loadPhoto(const StatusItem& item);
    void photoArrived(const QString& id, const QImage& image);
    // "Фото не открывается" or "Статус не открывается" while the media shows it.
    std::optional<QString> failureText() const;
    // The elements over the painted views and failure text follow what is drawn.
    void markPainted();

    StatusViewerModel& m_model;
    StatusViewerActions m_actions;
    AuthorBlock* m_author;
    ViewerButton* m_pause;
    ViewerButton* m_sound;
    ViewerButton* m_more;
    ViewerButton* m_close;
    ViewerButton* m_previous;
    ViewerButton* m_next;
    CountPill* m_like;
    CountPill* m_comments;
    LinkifiedText* m_caption = nullptr;
    QPointer<ProtectedStoryMediaMac> m_protected;
    VideoSurface* m_surface;
    Overlay* m_overlay;
    QPointer<MacStatusVideoPlayer> m_connectedVideo;
    std::pair<QImage, QImage> m_shades;
    // The bars' tracks and the finished ones, for one width, count and position.
    QImage m_barsImage;
    std::tuple<QRect, int, int> m_barsKey;
    // The arrows as they look now, drawn where they are.
    std::pair<QImage, QImage> m_arrows;
    QImage m_chromeTop;
    QImage m_chromeBottom;
    bool m_chromeDirty = true;
    bool m_buildingChrome = false;
    QTimer m_barsTimer;
    QTimer m_lifeTimer;
    QString m_shownID;
    // Guarded: a loader made again for the same status (the window back in front) may take
    // the address of the one it replaces, and must still get a media view of its own.
    QPointer<QObject> m_shownMedia;
    bool m_hovering = false;
    enum class PhotoState { none, loading, failed, shown };
    PhotoState m_photoState = PhotoState::none;
    QImage m_photo;
    QPointer<StatusPlaybackGate> m_photoGate;
    QString m_photoID;
    KitSpinner* m_photoSpinner = nullptr;
    QWidget* m_viewsMark = nullptr;
    QWidget* m_failureMark = nullptr;
};

} // namespace qelt
