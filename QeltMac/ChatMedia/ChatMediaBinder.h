#pragma once
// Ties a chat's media controller to its pane: files and pictures dropped on the pane
// (or on its text field) go to the controller's drop with the drop's own data, a paste
// command in the field offers the clipboard to the controller first, the drop
// highlight follows the drag, the controller's toasts reach the pane's toast and its
// alerts show as window-modal message boxes, one per alert, cleared when closed.

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>

class QMessageBox;
class QWidget;

namespace qelt {

class ChatMediaController;

class ChatMediaBinder final : public QObject {
    Q_OBJECT
public:
    ChatMediaBinder(QWidget& pane, ChatMediaController& media, std::function<void(const QString&)> showToast);
    // A text field whose paste and drops go to the media first.
    void watchField(QWidget* field);
    // The alert's box while one is shown.
    QMessageBox* alertBox() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool dragEvent(QEvent* event);
    void showAlert();

    QWidget* m_pane;
    QPointer<ChatMediaController> m_media;
    QPointer<QMessageBox> m_alertBox;
    std::function<void(const QString&)> m_showToast;
};

} // namespace qelt
