/*
 * Builds the settings window on demand and holds it through a guarded pointer, which becomes null
 * when closing deletes the window, so the next show builds a new one.
 */
#include "Services/SettingsWindowHost.h"

#include "Services/FeatureLinks.h"

#include <QtWidgets/QVBoxLayout>

namespace qelt {

SettingsWindowHost::SettingsWindowHost(ContentFactory content, QObject* parent)
    : QObject(parent), m_content(std::move(content))
{
}

SettingsWindowHost::~SettingsWindowHost()
{
    // The window has no parent to delete it; when it is already closed the pointer is null and
    // this does nothing.
    delete m_window;
}

void SettingsWindowHost::show()
{
    if (!m_window) {
        auto* window = new QWidget(nullptr, Qt::Window);
        window->setObjectName(QStringLiteral("settingsWindow"));
        window->setWindowTitle(kTitle);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_content ? m_content(window) : new PendingScreen(kTitle, window));
        window->resize(640, 480);
        m_window = window;
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

} // namespace qelt
