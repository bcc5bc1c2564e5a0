/*
 * Owns a menu that lives as long as this object and an icon that exists only while the preference
 * asks for it. follow() creates or drops the icon, and refresh() rebuilds the menu from the source
 * and the preferences, then updates the icon if there is one. Choices in the menu go out as
 * openRequested(), as calls on the source or the preferences, or as the application's quit.
 */
#include "Shell/TrayIcon.h"

#include "Shell/DesktopPrefs.h"
#include "Shell/FirstFrameGate.h"
#include "Shell/TrayMenu.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtGui/QIcon>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSystemTrayIcon>

Q_LOGGING_CATEGORY(lcTray, "ru.soluvan.qelt.tray")

namespace qelt {

using Kind = TrayMenuItem::Kind;

namespace {

QIcon trayIcon(const QString& name)
{
    // Some themes carry only the symbolic form.
    return QIcon::fromTheme(name, QIcon::fromTheme(name + QStringLiteral("-symbolic")));
}

} // namespace

TrayIcon::TrayIcon(TrayIconSource& source, DesktopPrefs& prefs, FirstFrameGate& firstFrame, QObject* parent)
    : QObject(parent), m_source(source), m_prefs(prefs), m_menu(std::make_unique<QMenu>())
{
    follow(m_prefs.menuBarIcon());
    connect(&m_prefs, &DesktopPrefs::menuBarIconChanged, this, &TrayIcon::follow);
    connect(&m_prefs, &DesktopPrefs::doNotDisturbChanged, this, &TrayIcon::refresh);
    // The menu copies the whole list: a start's sign-in, with the kept chats already in
    // its list, fills it once the window's first frame is out.
    connect(&m_source, &TrayIconSource::changed, this, firstFrame.deferring(this, [this] { refresh(); }));
    // Needed even after follow(), which returns without filling the menu when the icon is turned
    // off.
    refresh();
}

// Defined here because the header only declares QMenu and QSystemTrayIcon, and their unique_ptr
// members need the complete types to delete them.
TrayIcon::~TrayIcon() = default;

void TrayIcon::follow(bool shown)
{
    if (!shown) {
        if (m_icon)
            qCInfo(lcTray) << "the tray icon is turned off";
        m_icon.reset();
        return;
    }
    // An icon that already exists is kept, so a repeated "on" neither recreates it nor connects it
    // twice.
    if (m_icon)
        return;
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        qCDebug(lcTray) << "no tray host on this desktop now; the icon shows when one comes";
    m_iconName = TrayMenu::iconName(m_source.badge());
    m_icon = std::make_unique<QSystemTrayIcon>(trayIcon(m_iconName));
    // The icon does not take ownership of the menu. m_menu is declared before m_icon, so the icon
    // is destroyed first and never points to a deleted menu.
    m_icon->setContextMenu(m_menu.get());
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only a plain click opens the window; the other reasons, such as the context menu, are
        // ignored here.
        if (reason == QSystemTrayIcon::Trigger)
            Q_EMIT openRequested();
    });
    m_icon->show();
    refresh();
}

void TrayIcon::openChat(const QString& chatId)
{
    Q_EMIT openRequested();
    m_source.openChat(chatId);
}

bool TrayIcon::isShown() const
{
    return m_icon && m_icon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::refresh()
{
    const auto chats = m_source.chats();
    const auto badge = m_source.badge();
    const bool signedIn = m_source.signedIn();
    const bool dnd = m_prefs.doNotDisturb();
    m_menu->clear();
    for (const TrayMenuItem& entry : TrayMenu::items(chats, badge, signedIn, dnd)) {
        switch (entry.kind) {
        case Kind::text:
            m_menu->addAction(entry.title)->setEnabled(false);
            break;
        case Kind::separator:
            m_menu->addSeparator();
            break;
        case Kind::chat: {
            // Copied for the lambda, since the entry belongs to a list that is gone when the loop
            // ends.
            const QString id = entry.chatId;
            // A chat's title is the people's own text: an "&" in it is shown, not taken as a shortcut mark.
            QString shown = entry.title;
            shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
            m_menu->addAction(shown, this, [this, id] { openChat(id); });
            break;
        }
        case Kind::open:
            m_menu->addAction(entry.title, this, [this] { Q_EMIT openRequested(); });
            break;
        case Kind::doNotDisturb: {
            QAction* toggle = m_menu->addAction(entry.title);
            toggle->setCheckable(true);
            toggle->setChecked(entry.checked);
            // Connected after setChecked(), as otherwise building a checked entry would itself
            // write the preference.
            connect(toggle, &QAction::toggled, this, [this](bool on) {
                m_prefs.setDoNotDisturb(on);
            });
            break;
        }
        case Kind::quit:
            m_menu->addAction(entry.title, QCoreApplication::instance(), &QCoreApplication::quit);
            break;
        }
    }
    if (m_icon) {
        // A count going from 1 to 2 keeps the same name, so the theme is searched again only when
        // the state turns between read and unread.
        if (const QString name = TrayMenu::iconName(badge); name != m_iconName) {
            m_iconName = name;
            m_icon->setIcon(trayIcon(name));
        }
        const QString label = TrayMenu::label(badge);
        m_icon->setToolTip(label.isEmpty() ? QStringLiteral("VAMO") : QStringLiteral("VAMO — ") + label);
    }
}

} // namespace qelt
