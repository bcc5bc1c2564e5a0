#pragma once
// Ties a chat's media controller to its pane: files and pictures dropped on the pane go
// to the controller's drop with the drop's own data, the drop highlight follows the drag
// (also over a field that takes its drops itself), the controller's toasts reach the
// pane's toast and its alerts show as window-modal message boxes, one per alert,
// cleared when closed; a draft shows the send preview, a video being prepared its sheet,
// and a drag of media over the pane the drop zone. The composer hands its own pastes and drops to the controller.

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <QtCore/QString>

#include <functional>
#include <vector>

class QMessageBox;
class QWidget;

namespace qelt {

class ChatMediaController;
class DropZone;
class SendPreviewSheet;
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
    // The send preview while the controller holds a draft, made out to `recipient`.
    SendPreviewSheet* previewSheet() const;
    void setRecipient(QString recipient) { m_recipient = std::move(recipient); }
    // None until the first drag the pane takes.
    DropZone* dropZone() const { return m_dropZone; }
    // A toast shown over the pane stays above the drop zone.
    void keepAbove(QWidget* toast) { m_above = toast; }
    static inline const QString understoodText = QStringLiteral("Понятно");
    static inline const QString openSettingsText = QStringLiteral("Открыть настройки");

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool dragEvent(QEvent* event);
    void followHighlight(QEvent* event);
    void showAlert();
    void showVideoJob();
    void showDraft();
    void followDropTarget();

    QWidget* m_pane;
    QPointer<ChatMediaController> m_media;
    QPointer<QMessageBox> m_alertBox;
    QPointer<VideoPrepSheet> m_videoSheet;
    QPointer<SendPreviewSheet> m_previewSheet;
    QPointer<QObject> m_previewFor;
    QString m_recipient;
    DropZone* m_dropZone = nullptr;
    QPointer<QWidget> m_above;
    std::function<void(const QString&)> m_showToast;
    std::vector<QPointer<QObject>> m_dragWatched;
};

} // namespace qelt
