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

    static inline const QString doNotDisturbTitle = QStringLiteral("Не беспокоить");
    static inline const QString doNotDisturbHelp =
        QStringLiteral("Сообщения приходят как обычно, но уведомления не появляются");

    // Adds "Не беспокоить" under the notices switch.
    void addDoNotDisturb(Switch doNotDisturb);
    // Inside a titled group the page's own heading and margins go.
    void setGrouped();
    // Shows the switches' values again after a change made elsewhere.
    void reread();

    QLabel* heading() const { return m_heading; }
    QCheckBox* doNotDisturbSwitch() const { return m_doNotDisturb; }
    QLabel* problem() const { return m_problem; }
    QWidget* permissionRow() const { return m_permissionRow; }
    QPushButton* allowButton() const { return m_allow; }
    QCheckBox* noticesSwitch() const { return m_notices; }
    QCheckBox* previewSwitch() const { return m_preview; }

private:
    void refresh();

    NotificationPermission& m_permission;
    Switch m_noticesSwitch;
    Switch m_previewSwitch;
    Switch m_dndSwitch;
    QLabel* m_heading = nullptr;
    QCheckBox* m_doNotDisturb = nullptr;
    QLabel* m_problem = nullptr;
    QPushButton* m_allow = nullptr;
    QWidget* m_sound = nullptr;
    // Grouped: the reason and "Разрешить…" side by side, under the switches.
    QWidget* m_permissionRow = nullptr;
    QCheckBox* m_notices = nullptr;
    QCheckBox* m_preview = nullptr;
};

} // namespace qelt
