#include "CallWindows/CallAnnouncer.h"

#include <QtGui/QAccessible>
#include <QtWidgets/QLabel>

namespace qelt {

CallAnnouncer::CallAnnouncer(std::function<Date()> now, QObject* parent)
    : QObject(parent), m_now(std::move(now)), m_voice(std::make_unique<QLabel>())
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
    if (text.isEmpty())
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

} // namespace qelt
