/*
 * Stands between an UpdaterBackend and the interface. Requests go straight to the backend, and its
 * state comes back through stateChanged into mirror(), which copies it into fields and emits the
 * change signals. The menu action and the settings page read those copies and follow those
 * signals, so neither touches the backend. The updater must outlive the page, which holds it by
 * reference.
 */
#include "Shell/AppUpdater.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QThread>
#include <QtGui/QAction>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

AppUpdater::AppUpdater(std::unique_ptr<UpdaterBackend> backend, QObject* parent)
    : QObject(parent)
    , m_backend(backend ? std::move(backend) : std::make_unique<PackagedBuildUpdater>())
{
    connect(m_backend.get(), &UpdaterBackend::stateChanged, this, &AppUpdater::mirror);
    // Takes the backend's first state. Nobody can be connected yet, so users of this class read
    // the getters once themselves before relying on the signals.
    mirror();
}

void AppUpdater::mirror()
{
    const bool canCheck = m_backend->canCheck();
    const std::optional<QDateTime> lastCheck = m_backend->lastCheck();
    const bool automatic = m_backend->automaticChecks();
    if (canCheck != m_canCheck) {
        // Stored before the signal, so a slot that calls canCheck() already gets the new value.
        m_canCheck = canCheck;
        Q_EMIT canCheckChanged(canCheck);
    }
    if (lastCheck != m_lastCheck) {
        m_lastCheck = lastCheck;
        Q_EMIT lastCheckChanged();
    }
    // Always told, so a switch the backend overruled goes back to the backend's value.
    m_automatic = automatic;
    Q_EMIT automaticChecksEnabledChanged(automatic);
}

void AppUpdater::start()
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (m_started)
        return;
    // Set before the backend runs, so a call to start() made from inside it returns at once.
    m_started = true;
    m_backend->start();
}

void AppUpdater::checkForUpdates()
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (m_canCheck)
        m_backend->checkForUpdates();
}

void AppUpdater::setAutomaticChecks(bool on)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // m_automatic is left alone here: it changes only when the backend reports its state and
    // mirror() reads it back.
    m_backend->setAutomaticChecks(on);
}

QString AppUpdater::versionText(const QString& version, const QString& build)
{
    const auto orQuestion = [](const QString& text) { return text.isEmpty() ? QStringLiteral("?") : text; };
    // Both texts go into one arg() call, so a "%2" inside the version would not be taken for a
    // placeholder. "1.2.0" with an empty build gives "VAMO 1.2.0 (?)".
    return QStringLiteral("VAMO %1 (%2)").arg(orQuestion(version), orQuestion(build));
}

QString AppUpdater::lastCheckText(const QDateTime& date, const QLocale& locale, const QTimeZone& zone)
{
    // Day and time both come from the converted value, since the zone can move the day: 23:30 UTC
    // on 5 May is 02:30 on 6 May at UTC+3.
    const QDateTime local = date.toTimeZone(zone);
    // Some locales' short time format still carries seconds.
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    // Takes the separator along with the seconds: "h:mm:ss AP" becomes "h:mm AP", and "HH.mm.ss"
    // becomes "HH.mm".
    timeFormat.remove(QRegularExpression(QStringLiteral("[:.]?s+")));
    return locale.toString(local.date(), QStringLiteral("d MMM yyyy")) + QStringLiteral(", ")
           + locale.toString(local.time(), timeFormat);
}

QAction* makeCheckForUpdatesAction(AppUpdater& updater, QObject* parent)
{
    auto* action = new QAction(AppUpdater::checkCommandTitle, parent);
    // canCheckChanged tells changes only, so the present state is set by hand.
    action->setEnabled(updater.canCheck());
    QObject::connect(&updater, &AppUpdater::canCheckChanged, action, &QAction::setEnabled);
    QObject::connect(action, &QAction::triggered, &updater, &AppUpdater::checkForUpdates);
    return action;
}

UpdateSettingsPage::UpdateSettingsPage(AppUpdater& updater, const QString& version, const QString& build,
                                       QWidget* parent)
    : QWidget(parent)
    , m_updater(updater)
    , m_version(new QLabel(AppUpdater::versionText(version, build)))
    , m_automatic(new QCheckBox(QStringLiteral("Проверять обновления автоматически")))
    , m_lastCheckTitle(new QLabel(QStringLiteral("Последняя проверка")))
    , m_lastCheck(new QLabel)
    , m_check(new QPushButton(AppUpdater::checkCommandTitle))
    , m_note(new QLabel(AppUpdater::packagedNote))
{
    setWindowTitle(QStringLiteral("Обновление"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Установленная версия"), m_version);
    form->addRow(m_automatic);
    form->addRow(m_lastCheckTitle, m_lastCheck);
    form->addRow(m_check);
    m_note->setWordWrap(true);
    auto* column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addWidget(m_note);
    column->addStretch();

    // clicked comes from the user alone; toggled would also fire on the setChecked() in refresh()
    // and send the mirrored value back to the backend as a request.
    connect(m_automatic, &QCheckBox::clicked, &updater, &AppUpdater::setAutomaticChecks);
    connect(m_check, &QPushButton::clicked, &updater, &AppUpdater::checkForUpdates);
    connect(&updater, &AppUpdater::canCheckChanged, this, &UpdateSettingsPage::refresh);
    connect(&updater, &AppUpdater::lastCheckChanged, this, &UpdateSettingsPage::refresh);
    connect(&updater, &AppUpdater::automaticChecksEnabledChanged, this, &UpdateSettingsPage::refresh);
    refresh();
}

void UpdateSettingsPage::refresh()
{
    // A click has already flipped the box, so this puts it back when the backend kept its old
    // value.
    m_automatic->setChecked(m_updater.automaticChecksEnabled());
    m_automatic->setEnabled(!m_updater.managedBySystem());
    m_check->setEnabled(m_updater.canCheck());
    const auto last = m_updater.lastCheck();
    // Title and value hide together, so that no title stands without a date before the first
    // check.
    m_lastCheckTitle->setVisible(last.has_value());
    m_lastCheck->setVisible(last.has_value());
    if (last)
        m_lastCheck->setText(AppUpdater::lastCheckText(*last, locale(), QTimeZone::systemTimeZone()));
    m_note->setVisible(m_updater.managedBySystem());
}

} // namespace qelt
