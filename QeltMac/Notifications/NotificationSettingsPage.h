#pragma once
// The notification settings: whether notices may show (and why not, in words), the
// switches of notices and of their text, and the message sound. The rules stay with
// the permission and the container; the page shows and forwards.

#include <QtWidgets/QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace qelt {

class NotificationPermission;

class NotificationSettingsPage final : public QWidget {
    Q_OBJECT
public:
    struct Switch {
        std::function<bool()> read;
        std::function<void(bool)> write;
    };

    // `sound` (may be null) is placed below the switches.
    NotificationSettingsPage(NotificationPermission& permission, Switch notices, Switch preview, QWidget* sound,
                             QWidget* parent = nullptr);

    QLabel* problem() const { return m_problem; }
    QPushButton* allowButton() const { return m_allow; }
    QCheckBox* noticesSwitch() const { return m_notices; }
    QCheckBox* previewSwitch() const { return m_preview; }

private:
    void refresh();

    NotificationPermission& m_permission;
    QLabel* m_problem = nullptr;
    QPushButton* m_allow = nullptr;
    QCheckBox* m_notices = nullptr;
    QCheckBox* m_preview = nullptr;
};

} // namespace qelt
