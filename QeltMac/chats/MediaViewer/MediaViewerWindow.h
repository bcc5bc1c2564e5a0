#pragma once
// The one media viewer window of the process: opened over a list of a chat's photos
// and videos, raised again when open, closed by Escape (which first leaves full
// screen), by its button and at a sign-out. Left and Right step through the list while
// the window has the keyboard and no text field of its own does.

#include "MediaViewer/MediaDownloads.h"
#include "MediaViewer/MediaViewerView.h"
#include "MediaViewer/ViewerState.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRect>

class QWidget;

namespace qelt {

class MediaFiles;

class MediaViewerWindow : public QObject {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 480, minimumHeight = 360;

    explicit MediaViewerWindow(MediaFiles& files, QObject* parent = nullptr);
    ~MediaViewerWindow() override;


    // Where the favourite marks are read and written; none hides the star.
    void setFavorites(ViewerFavorites favorites) { m_favorites = std::move(favorites); }
    // Copy, save and show in folder; none hides them.
    void setDownloads(MediaDownloads* downloads)
    {
        m_downloads = downloads;
        if (m_view)
            m_view->setDownloads(downloads);
    }

    MediaDownloads* downloads() const { return m_downloads; }

    // An empty list opens nothing. `myId` is the user it is opened for; with `showInChat`
    // the viewer offers the way back to a message, and closes as it takes it.
    void show(std::vector<ViewerItem> items, int index, std::optional<QString> myId = std::nullopt,
              std::function<void(const QString& messageId)> showInChat = {});
    void close();

    ViewerState& state() { return m_state; }
    QWidget* window() const { return m_window; }
    MediaViewerView* view() const { return m_view; }

    // 86% by 90% of the screen's free area, centred on it; 1280 x 800 without one.
    static QRect geometryFor(std::optional<QRect> available);
    // Escape, Left and Right are taken (true) even where there is nothing to do.
    bool handleKey(int key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MediaFiles& m_files;
    ViewerState m_state;
    QPointer<QWidget> m_window;
    QPointer<MediaViewerView> m_view;
    ViewerFavorites m_favorites;
    QPointer<MediaDownloads> m_downloads;
};

} // namespace qelt
