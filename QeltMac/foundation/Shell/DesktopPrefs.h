#pragma once
// The preferences that exist only on the desktop: notices of new messages, do not disturb,
// the message text in a notice, the tray icon, and starting with the desktop session. The
// four switches live in the device preferences under "desktop." keys, their defaults read
// in place of a missing key and never written; the start with the session is the desktop's
// own (an XDG autostart entry), only mirrored here. Main thread only.

#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>
#include <optional>

namespace qelt {

class UserDefaults;

// The desktop's entry that starts the program with the session.
class LoginItemPort {
public:
    enum class Status { notRegistered, enabled, requiresApproval, notFound };
    virtual ~LoginItemPort() = default;
    virtual Status status() = 0;
    // None when done, else why not, in words.
    virtual std::optional<QString> setEnabled(bool enabled) = 0;
    // Where the entry lives, for the file manager.
    virtual QString folder() const = 0;
    // An entry of this program that no longer starts it is written again.
    virtual void mend() {}
};

// An autostart entry "qelt.desktop" in the user's autostart folder that starts this very
// program with "--hidden". An entry pointing at a program that has moved is written again
// when mended.
class XdgAutostartLoginItem final : public LoginItemPort {
public:
    static inline const QString fileName = QStringLiteral("qelt.desktop");
    static inline const QString hiddenFlag = QStringLiteral("--hidden");

    // The folder: $XDG_CONFIG_HOME/autostart (~/.config/autostart) when empty; the program:
    // the running one when empty.
    explicit XdgAutostartLoginItem(QString folder = {}, QString program = {});

    Status status() override;
    std::optional<QString> setEnabled(bool enabled) override;
    QString folder() const override { return m_folder; }
    void mend() override;
    QString filePath() const;
    // The entry's text for the program.
    static QByteArray entry(const QString& program);

private:
    std::optional<QString> write();

    QString m_folder;
    QString m_program;
};

class DesktopPrefs final : public QObject {
    Q_OBJECT
public:
    static inline const QString notificationsKey = QStringLiteral("desktop.notifications");
    static inline const QString doNotDisturbKey = QStringLiteral("desktop.doNotDisturb");
    static inline const QString previewKey = QStringLiteral("desktop.notificationPreview");
    static inline const QString menuBarIconKey = QStringLiteral("desktop.menuBarIcon");
    static inline const QString failurePrefix = QStringLiteral("Не удалось изменить: ");

    // Both outlive nothing: the defaults outlive the object, which owns the login item.
    DesktopPrefs(UserDefaults& defaults, std::unique_ptr<LoginItemPort> loginItem, QObject* parent = nullptr);
    ~DesktopPrefs() override;

    bool notificationsOn() const { return m_notificationsOn; }
    bool doNotDisturb() const { return m_doNotDisturb; }
    bool showPreview() const { return m_showPreview; }
    bool menuBarIcon() const { return m_menuBarIcon; }
    // Each assignment writes its key, the same value too.
    void setNotificationsOn(bool on);
    void setDoNotDisturb(bool on);
    void setShowPreview(bool on);
    void setMenuBarIcon(bool on);

    bool launchAtLogin() const { return m_launchAtLogin; }
    const std::optional<QString>& launchAtLoginNote() const { return m_launchAtLoginNote; }
    // Reads the entry's state again.
    void refreshLaunchAtLogin();
    // Brings an entry of a moved program up to date, then reads it again.
    void mendLaunchAtLogin();
    // Asks for the entry (or its removal), then shows what the desktop has; a failure is
    // told in the note only.
    void setLaunchAtLogin(bool on);
    QString autostartFolder() const;

Q_SIGNALS:
    void notificationsOnChanged(bool on);
    void doNotDisturbChanged(bool on);
    void showPreviewChanged(bool on);
    void menuBarIconChanged(bool on);
    void launchAtLoginChanged(bool on);
    void launchAtLoginNoteChanged();

private:
    void assign(bool& field, bool on, const QString& key, void (DesktopPrefs::*changed)(bool));
    void setNote(std::optional<QString> note);

    UserDefaults& m_defaults;
    std::unique_ptr<LoginItemPort> m_loginItem;
    bool m_notificationsOn;
    bool m_doNotDisturb;
    bool m_showPreview;
    bool m_menuBarIcon;
    bool m_launchAtLogin = false;
    std::optional<QString> m_launchAtLoginNote;
};

} // namespace qelt
