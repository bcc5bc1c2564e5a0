/*
 * Keeps at most one settings window behind a weak pointer: show makes it or brings it forward, and
 * once it is deleted on close the next show builds new content. The menu command, the sign-out and
 * the quit action are tied to it by separate calls that work whether or not a window is open.
 */
#include "Services/SettingsWindowHost.h"

#include "Account/AuthSession.h"
#include "Services/FeatureLinks.h"
#include "SettingsViews/SettingsTopWindow.h"

#include <QtGui/QAction>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

SettingsWindowHost::SettingsWindowHost(ContentFactory content, QObject* parent)
    : QObject(parent), m_content(std::move(content))
{
}

SettingsWindowHost::~SettingsWindowHost()
{
    // The window has no parent, so nothing else deletes it if it is still open now; with none open
    // the pointer is null and this does nothing.
    delete m_window;
}

void SettingsWindowHost::show()
{
    if (!m_window) {
        auto* window = new SettingsTopWindow;
        window->setObjectName(QStringLiteral("settingsWindow"));
        window->setWindowTitle(kTitle);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_content ? m_content(window) : new PendingScreen(kTitle, window));
        window->setMinimumSize(minimumSize);
        window->resize(idealSize);
        // Covers a quit action handed over before this window existed; quitWith itself adds it to
        // a window already open.
        if (m_quit)
            window->addAction(m_quit);
        m_window = window;
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void SettingsWindowHost::closeWith(AuthSession& auth)
{
    connect(&auth, &AuthSession::statusChanged, this, [this](AuthSession::Status status) {
        // Any status but authenticated closes it, not only a finished sign-out.
        if (status != AuthSession::Status::authenticated && m_window)
            m_window->close();
    });
}

void SettingsWindowHost::quitWith(QAction* quit)
{
    m_quit = quit;
    if (m_window && quit)
        m_window->addAction(quit);
}

QAction* SettingsWindowHost::attach(QWidget& window, QMenuBar& bar)
{
    QMenu* edit = nullptr;
    for (QAction* menu : bar.actions())
        if (menu->menu() && menu->text() == QStringLiteral("Правка"))
            edit = menu->menu();
    if (!edit)
        edit = bar.addMenu(QStringLiteral("Правка"));
    // A menu already named "Правка" is reused, so the bar gets no second one.
    QAction* preferences = edit->addAction(commandTitle);
    preferences->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    preferences->setShortcutContext(Qt::WindowShortcut);
    connect(preferences, &QAction::triggered, this, &SettingsWindowHost::show);
    window.addAction(preferences);
    return preferences;
}

} // namespace qelt
