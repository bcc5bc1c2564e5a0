#pragma once
// The desktop-only settings: the notices (with the sound, do not disturb and the message
// text), starting with the desktop session and the tray icon, the blocked people, how to
// share from other programs, and the list of keyboard shortcuts. Main thread only.

#include "Reports/SafetyActionTexts.h"

#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

#include <functional>
#include <utility>
#include <vector>

class QCheckBox;
class QGridLayout;
class QLabel;
class QPushButton;

namespace qelt {

class DesktopPrefs;
class NotificationSettingsPage;

// The application's keyboard shortcuts, two columns: the keys and what they do.
class ShortcutsList final : public QWidget {
    Q_OBJECT
public:
    // The keys column's least width; wider when a key text needs it.
    static constexpr int kKeysWidth = 110;
    // The fifteen rows; the closing of a window says the program stays in the tray when
    // there is one.
    static std::vector<std::pair<QString, QString>> rows(bool tray);

    explicit ShortcutsList(bool tray, QWidget* parent = nullptr);

    const std::vector<QLabel*>& keyLabels() const { return m_keys; }
    const std::vector<QLabel*>& titleLabels() const { return m_titles; }

private:
    void restyle();

    QGridLayout* m_grid = nullptr;
    std::vector<QLabel*> m_keys;
    std::vector<QLabel*> m_titles;
};

class DesktopSettingsSections final : public QWidget {
    Q_OBJECT
public:
    static inline const QString launchTitle = QStringLiteral("Открывать VAMO при входе в систему");
    static inline const QString openFolderTitle = QStringLiteral("Открыть папку…");
    static inline const QString trayTitle = QStringLiteral("Показывать VAMO в трее");
    static inline const QString trayHelp = QStringLiteral(
        "Значок в области уведомлений панели: непрочитанное и «Открыть VAMO». В GNOME нужен модуль AppIndicator.");
    static inline const QString& blockedTitle = SafetyActionTexts::blockedTitle;
    static inline const QString shareTitle = QStringLiteral("Поделиться из других приложений");
    static inline const QString shareHint = QStringLiteral(
        "Чтобы отправить файл из другой программы, выберите в её меню «Открыть с помощью» или в меню файла "
        "пункт «Отправить в VAMO», или перетащите файл в окно чата.");

    struct Links {
        // The notices' group, made by the notifier; none leaves the group out.
        std::function<NotificationSettingsPage*(QWidget* parent)> notifications;
        // Opens the blocked people over the given window.
        std::function<void(QWidget* over)> showBlocked;
        std::function<void(const QUrl& url)> openURL;
    };

    // The preferences outlive the view.
    DesktopSettingsSections(DesktopPrefs& prefs, Links links, QWidget* parent = nullptr);

    NotificationSettingsPage* notifications() const { return m_notifications; }
    QCheckBox* launchSwitch() const { return m_launch; }
    QLabel* launchNote() const { return m_note; }
    QPushButton* openFolderButton() const { return m_openFolder; }
    QCheckBox* traySwitch() const { return m_tray; }
    QPushButton* blockedButton() const { return m_blocked; }
    ShortcutsList* shortcuts() const { return m_shortcuts; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    DesktopPrefs& m_prefs;
    Links m_links;
    NotificationSettingsPage* m_notifications = nullptr;
    QCheckBox* m_launch = nullptr;
    QWidget* m_noteRow = nullptr;
    QLabel* m_note = nullptr;
    QPushButton* m_openFolder = nullptr;
    QCheckBox* m_tray = nullptr;
    QPushButton* m_blocked = nullptr;
    ShortcutsList* m_shortcuts = nullptr;
};

} // namespace qelt
