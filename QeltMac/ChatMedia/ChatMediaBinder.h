#pragma once
// Ties a chat's media controller to its pane: files and pictures dropped on the pane
// (or on its text field) go to the controller's drop with the drop's own data, a paste
// command in the field offers the clipboard to the controller first, the drop
// highlight follows the drag, and the controller's toasts reach the pane's toast.

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>

class QWidget;

namespace qelt {

class ChatMediaController;

class ChatMediaBinder final : public QObject {
    Q_OBJECT
public:
    ChatMediaBinder(QWidget& pane, ChatMediaController& media, std::function<void(const QString&)> showToast);
    // A text field whose paste and drops go to the media first.
    void watchField(QWidget* field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool dragEvent(QEvent* event);

    QPointer<ChatMediaController> m_media;
    std::function<void(const QString&)> m_showToast;
};

} // namespace qelt
