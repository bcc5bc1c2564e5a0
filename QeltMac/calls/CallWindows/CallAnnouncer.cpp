#include "CallWindows/CallAnnouncer.h"

#include <QtGui/QAccessible>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

namespace qelt {

namespace {

QWidget* programWindow()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    // Not the active one: a shown standard window (the main window or a call's), never a
    // popup, tooltip or panel.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->windowType() == Qt::Window && top->isVisible() && !top->isMinimized())
            return top;
    }
    return nullptr;
}

} // namespace

CallAnnouncer::CallAnnouncer(std::function<Date()> now, WindowOf window, QObject* parent)
    : QObject(parent)
    , m_now(std::move(now))
    , m_window(window ? std::move(window) : WindowOf(&programWindow))
    , m_voice(std::make_unique<QLabel>())
{
    m_voice->setAccessibleName(QStringLiteral("Звонок"));
}

CallAnnouncer::~CallAnnouncer() = default;

CallAnnouncer& CallAnnouncer::shared()
{
    static CallAnnouncer* const instance = new CallAnnouncer;
    return *instance;
}

bool CallAnnouncer::announce(const QString& text)
{
    if (text.isEmpty() || !m_window())
        return false;
    const Date now = m_now();
    // Old entries go, so the table stays as small as one second of notices.
    for (auto it = m_lastSpoken.begin(); it != m_lastSpoken.end();) {
        if (now.microsecondsSinceEpoch - it->microsecondsSinceEpoch >= repeatWindowMicros)
            it = m_lastSpoken.erase(it);
        else
            ++it;
    }
    if (m_lastSpoken.contains(text))
        return false;
    m_lastSpoken.insert(text, now);
    ++m_spoken;
    m_voice->setText(text);
    m_voice->setAccessibleDescription(text);
    QAccessibleEvent event(m_voice.get(), QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
    return true;
}

bool announceForAccessibility(const QString& text)
{
    return CallAnnouncer::shared().announce(text);
}

} // namespace qelt
