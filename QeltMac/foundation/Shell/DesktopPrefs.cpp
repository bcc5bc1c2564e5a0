/*
 * Holds four on/off switches in memory over the stored preferences and manages an autostart entry
 * file on disk. The switches are read once at construction; later changes go through assign(),
 * which updates the field, signals a difference and stores the value. The start with the session
 * is not stored here: each operation on it acts on the login item and then reads its status back,
 * so the shown state follows the file. Failures to change that file travel as text, into the note
 * or, from mend(), into the log.
 */
#include "Shell/DesktopPrefs.h"

#include "Settings/UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>

namespace qelt {

Q_LOGGING_CATEGORY(lcDesktopPrefs, "ru.soluvan.qelt.desktop-prefs")

namespace {

// A stored false must be told from a missing key, since two of the switches default to true; so
// presence is checked before the value is read.
bool readOr(const UserDefaults& defaults, const QString& key, bool fallback)
{
    return defaults.object(key).has_value() ? defaults.boolValue(key) : fallback;
}

// The desktop entry's quoting of one Exec argument. The key's value is read as a string
// first, which takes one level of backslashes, and "%" opens a field code: a literal
// backslash is four of them and a percent sign two.
QString quoted(const QString& argument)
{
    // A quote, backtick or dollar sign gets two backslashes: reading the string leaves one, which
    // then escapes the character inside the quotes. So a$b becomes "a\\$b", and 50% becomes
    // "50%%".
    QString out = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == u'\\')
            out += QStringLiteral("\\\\\\\\");
        else if (c == u'%')
            out += QStringLiteral("%%");
        else if (c == u'"' || c == u'`' || c == u'$')
            out += QStringLiteral("\\\\") + c;
        else
            out += c;
    }
    return out + u'"';
}

const QString execPrefix = QStringLiteral("Exec=");

} // namespace

// MARK: XdgAutostartLoginItem

XdgAutostartLoginItem::XdgAutostartLoginItem(QString folder, QString program)
    : m_folder(std::move(folder)), m_program(std::move(program))
{
    if (m_folder.isEmpty())
        m_folder = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                       .filePath(QStringLiteral("autostart"));
    if (m_program.isEmpty())
        m_program = QCoreApplication::applicationFilePath();
}

QString XdgAutostartLoginItem::filePath() const
{
    return QDir(m_folder).filePath(fileName);
}

QByteArray XdgAutostartLoginItem::entry(const QString& program)
{
    QByteArray text = "[Desktop Entry]\nType=Application\nName=VAMO\n";
    // For /opt/qelt this gives Exec="/opt/qelt" --hidden. mend() builds the same line to compare
    // with, so a change here must be made there too, or every mend would rewrite the file.
    text += (execPrefix + quoted(program) + u' ' + hiddenFlag + u'\n').toUtf8();
    text += "Icon=qelt\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    return text;
}

LoginItemPort::Status XdgAutostartLoginItem::status()
{
    QFile file(filePath());
    // An entry that exists but cannot be read counts as not registered, like a missing one.
    if (!file.open(QIODevice::ReadOnly))
        return Status::notRegistered;
    const QByteArray text = file.readAll();
    file.close();
    // A hidden entry is one the desktop was told to ignore.
    if (text.contains("\nHidden=true"))
        return Status::notRegistered;
    return Status::enabled;
}

void XdgAutostartLoginItem::mend()
{
    QFile file(filePath());
    // Only an enabled entry is mended. A missing or hidden one stays as it is, so mending never
    // switches the autostart on.
    if (status() != Status::enabled || !file.open(QIODevice::ReadOnly))
        return;
    // The whole line has to match, so a different flag leads to a rewrite just as a different
    // program path does, and the rewrite replaces the entire file.
    const QByteArray exec = (execPrefix + quoted(m_program) + u' ' + hiddenFlag).toUtf8();
    if (file.readAll().split('\n').contains(exec))
        return;
    file.close();
    // Written for a program that has moved since: it would start nothing.
    if (const std::optional<QString> failure = write())
        qCWarning(lcDesktopPrefs) << "the autostart entry could not be brought up to date:" << *failure;
}

std::optional<QString> XdgAutostartLoginItem::write()
{
    if (!QDir().mkpath(m_folder))
        return QStringLiteral("нет доступа к папке автозапуска (%1).").arg(QDir::toNativeSeparators(m_folder));
    // QSaveFile writes to a temporary file and replaces the entry only at commit(), so a failed
    // write leaves the previous entry intact.
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(entry(m_program)) < 0 || !file.commit())
        return QStringLiteral("не удалось записать файл автозапуска.");
    return std::nullopt;
}

std::optional<QString> XdgAutostartLoginItem::setEnabled(bool enabled)
{
    if (enabled)
        return write();
    // Switching off with no entry present is a success.
    QFile file(filePath());
    if (file.exists() && !file.remove())
        return QStringLiteral("не удалось удалить файл автозапуска.");
    return std::nullopt;
}

// MARK: DesktopPrefs

DesktopPrefs::DesktopPrefs(UserDefaults& defaults, std::unique_ptr<LoginItemPort> loginItem, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_loginItem(std::move(loginItem))
    , m_notificationsOn(readOr(defaults, notificationsKey, true))
    , m_doNotDisturb(readOr(defaults, doNotDisturbKey, false))
    , m_showPreview(readOr(defaults, previewKey, true))
    , m_menuBarIcon(readOr(defaults, menuBarIconKey, false))
{
    refreshLaunchAtLogin();
}

DesktopPrefs::~DesktopPrefs() = default;

void DesktopPrefs::assign(bool& field, bool on, const QString& key, void (DesktopPrefs::*changed)(bool))
{
    // The field changes before the signal, so a listener that calls the getter sees the new value.
    // The store happens without a difference too: setting a switch to its default for the first
    // time emits nothing, yet writes the key.
    const bool differs = field != on;
    field = on;
    if (differs)
        Q_EMIT(this->*changed)(on);
    m_defaults.set(key, on);
}

void DesktopPrefs::setNotificationsOn(bool on)
{
    assign(m_notificationsOn, on, notificationsKey, &DesktopPrefs::notificationsOnChanged);
}

void DesktopPrefs::setDoNotDisturb(bool on)
{
    assign(m_doNotDisturb, on, doNotDisturbKey, &DesktopPrefs::doNotDisturbChanged);
}

void DesktopPrefs::setShowPreview(bool on)
{
    assign(m_showPreview, on, previewKey, &DesktopPrefs::showPreviewChanged);
}

void DesktopPrefs::setMenuBarIcon(bool on)
{
    assign(m_menuBarIcon, on, menuBarIconKey, &DesktopPrefs::menuBarIconChanged);
}

void DesktopPrefs::setNote(std::optional<QString> note)
{
    if (note == m_launchAtLoginNote)
        return;
    m_launchAtLoginNote = std::move(note);
    Q_EMIT launchAtLoginNoteChanged();
}

void DesktopPrefs::refreshLaunchAtLogin()
{
    // Without a login item the status is notFound, which shows as off and without a note.
    const LoginItemPort::Status status = m_loginItem ? m_loginItem->status() : LoginItemPort::Status::notFound;
    const bool enabled = status == LoginItemPort::Status::enabled;
    if (enabled != m_launchAtLogin) {
        m_launchAtLogin = enabled;
        Q_EMIT launchAtLoginChanged(enabled);
    }
    // An autostart entry needs no approval; the status exists for desktops whose entries do.
    setNote(status == LoginItemPort::Status::requiresApproval
                ? std::optional<QString>(QStringLiteral("Разрешите запуск VAMO в настройках автозапуска системы."))
                : std::nullopt);
}

void DesktopPrefs::setLaunchAtLogin(bool on)
{
    const std::optional<QString> failure =
        m_loginItem ? m_loginItem->setEnabled(on) : std::optional<QString>(QStringLiteral("автозапуск недоступен."));
    // The refresh replaces the note, so the failure has to be set after it or it would be wiped at
    // once. The switch still shows the real state: after a failed removal it stays on.
    refreshLaunchAtLogin();
    if (failure)
        setNote(failurePrefix + *failure);
}

void DesktopPrefs::mendLaunchAtLogin()
{
    if (m_loginItem)
        m_loginItem->mend();
    refreshLaunchAtLogin();
}

QString DesktopPrefs::autostartFolder() const
{
    return m_loginItem ? m_loginItem->folder() : QString();
}

} // namespace qelt
