#pragma once
// Ties a chat's media controller to its pane: files and pictures dropped on the pane go
// to the controller's drop with the drop's own data, the drop highlight follows the drag
// (also over a field that takes its drops itself), the controller's toasts reach the
// pane's toast and its alerts show as window-modal message boxes, one per alert,
// cleared when closed; a video being prepared shows its window-modal sheet. The composer hands its own pastes and drops to the controller.

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>
#include <vector>

class QMessageBox;
class QWidget;

namespace qelt {

class ChatMediaController;
class VideoPrepSheet;

class ChatMediaBinder final : public QObject {
    Q_OBJECT
public:
    ChatMediaBinder(QWidget& pane, ChatMediaController& media, std::function<void(const QString&)> showToast);
    // A widget that takes its drops itself: the highlight follows drags over it too.
    void watchDrags(QWidget* widget);
    // The alert's box while one is shown.
    QMessageBox* alertBox() const;
    // The video preparation sheet while a video is prepared.
    VideoPrepSheet* videoSheet() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool dragEvent(QEvent* event);
    void followHighlight(QEvent* event);
    void showAlert();
    void showVideoJob();

    QWidget* m_pane;
    QPointer<ChatMediaController> m_media;
    QPointer<QMessageBox> m_alertBox;
    QPointer<VideoPrepSheet> m_videoSheet;
    std::function<void(const QString&)> m_showToast;
    std::vector<QPointer<QObject>> m_dragWatched;
};

} // namespace qelt
