#pragma once
// Software updates as the interface sees them: whether a check may start, when the
// last one ran and whether checks run by themselves. A packaged build (a Debian
// package) has no updater of its own: the package manager updates it, so the
// packaged backend never allows a check and the page shows the version and says so.

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QTimeZone>
#include <QtWidgets/QWidget>

#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QLabel;
class QPushButton;

namespace qelt {

// The update mechanism behind the model; it reports every change of its state.
class UpdaterBackend : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start() = 0;
    virtual bool canCheck() const = 0;
    virtual std::optional<QDateTime> lastCheck() const = 0;
    virtual bool automaticChecks() const = 0;
    virtual void setAutomaticChecks(bool on) = 0;
    virtual void checkForUpdates() = 0;
    // True when the system's package manager does the updating.
    virtual bool managedBySystem() const = 0;

Q_SIGNALS:
    void stateChanged();
};

// Builds from a package: nothing to check, nothing to switch on.
class PackagedBuildUpdater : public UpdaterBackend {
    Q_OBJECT
public:
    using UpdaterBackend::UpdaterBackend;
    void start() override {}
    bool canCheck() const override { return false; }
    std::optional<QDateTime> lastCheck() const override { return std::nullopt; }
    bool automaticChecks() const override { return false; }
    void setAutomaticChecks(bool) override { Q_EMIT stateChanged(); }
    void checkForUpdates() override {}
    bool managedBySystem() const override { return true; }
};

class AppUpdater : public QObject {
    Q_OBJECT
public:
    static inline const QString checkCommandTitle = QStringLiteral("Проверить обновления…");
    static inline const QString packagedNote
        = QStringLiteral("Эта сборка обновляется вместе с системой, через её менеджер пакетов.");

    // Without a backend, the packaged one.
    explicit AppUpdater(std::unique_ptr<UpdaterBackend> backend = {}, QObject* parent = nullptr);

    bool canCheck() const { return m_canCheck; }
    std::optional<QDateTime> lastCheck() const { return m_lastCheck; }
    bool automaticChecksEnabled() const { return m_automatic; }
    bool managedBySystem() const { return m_backend->managedBySystem(); }

    // Once, at launch.
    void start();
    // Does nothing while no check may start.
    void checkForUpdates();
    void setAutomaticChecks(bool on);

    // "VAMO 1.2.0 (45)"; "?" for a missing version or build.
    static QString versionText(const QString& version, const QString& build);
    // Day, short month, year, hour and minute in the locale; no seconds.
    static QString lastCheckText(const QDateTime& date, const QLocale& locale, const QTimeZone& zone);

Q_SIGNALS:
    void canCheckChanged(bool canCheck);
    void lastCheckChanged();
    void automaticChecksEnabledChanged(bool enabled);

private:
    void mirror();

    std::unique_ptr<UpdaterBackend> m_backend;
    bool m_canCheck = false;
    std::optional<QDateTime> m_lastCheck;
    bool m_automatic = false;
    bool m_started = false;
};

// The menu command, disabled while no check may start.
QAction* makeCheckForUpdatesAction(AppUpdater& updater, QObject* parent);

// The "Обновление" settings page.
class UpdateSettingsPage : public QWidget {
    Q_OBJECT
public:
    UpdateSettingsPage(AppUpdater& updater, const QString& version, const QString& build, QWidget* parent = nullptr);

    QLabel* versionLabel() const { return m_version; }
    QCheckBox* automaticSwitch() const { return m_automatic; }
    QLabel* lastCheckRow() const { return m_lastCheck; }
    QPushButton* checkButton() const { return m_check; }
    QLabel* packagedNoteLabel() const { return m_note; }

private:
    void refresh();

    AppUpdater& m_updater;
    QLabel* m_version;
    QCheckBox* m_automatic;
    QLabel* m_lastCheckTitle;
    QLabel* m_lastCheck;
    QPushButton* m_check;
    QLabel* m_note;
};

} // namespace qelt
