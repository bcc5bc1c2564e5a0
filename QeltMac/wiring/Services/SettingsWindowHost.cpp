#include "Services/SettingsWindowHost.h"

#include "Account/AuthSession.h"
#include "ViewKit/KitAccessible.h"
#include "Services/FeatureLinks.h"

#include <QtGui/QAction>
#include <QtGui/QKeyEvent>
#include <QtGui/QShortcut>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

namespace {

// The window closes on an Escape that nothing inside it took: a page that can go back
// or a menu that is open keeps the key.
class SettingsTopWindow final : public QWidget {
public:
    SettingsTopWindow() : QWidget(nullptr, Qt::Window)
    {
        // A window to a screen reader, as the main window is, not a plain filler.
        setAccessibleElement(this, [](QWidget* w) -> QAccessibleInterface* {
            return new QAccessibleWidget(w, QAccessible::Window);
        });
        // As in the main window; the main window's own command does not reach this one.
        auto* close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
        close->setContext(Qt::WindowShortcut);
        // Once for a held key: its repeats would close the window that takes the focus next.
        close->setAutoRepeat(false);
        connect(close, &QShortcut::activated, this, &QWidget::close);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

} // namespace

SettingsWindowHost::SettingsWindowHost(ContentFactory content, QObject* parent)
    : QObject(parent), m_content(std::move(content))
{
}

SettingsWindowHost::~SettingsWindowHost()
{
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
    QAction* preferences = edit->addAction(commandTitle);
    preferences->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    preferences->setShortcutContext(Qt::WindowShortcut);
    connect(preferences, &QAction::triggered, this, &SettingsWindowHost::show);
    window.addAction(preferences);
    return preferences;
}

} // namespace qelt
