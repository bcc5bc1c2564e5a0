#include "Notifications/NotificationPermission.h"

#include <QtCore/QPointer>

namespace qelt {

namespace {
const QString granted = QStringLiteral("granted");
const QString declined = QStringLiteral("declined");
} // namespace

NotificationPermission::NotificationPermission(UserDefaults& defaults, Links links, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_links(std::move(links))
{
}

NotificationPermission::State NotificationPermission::state() const
{
    const std::optional<QString> answer = m_defaults.string(answerKey);
    if (answer == declined)
        return State::denied;
    if (answer == granted && m_links.serviceAvailable && m_links.serviceAvailable())
        return State::authorized;
    // Allowed but no service to show them: not yet decided by the desktop.
    return State::notDetermined;
}

std::optional<QString> NotificationPermission::problem() const
{
    if (!m_links.serviceAvailable || !m_links.serviceAvailable())
        return noServiceText;
    if (m_defaults.string(answerKey) != granted)
        return declinedText;
    return std::nullopt;
}

void NotificationPermission::setAuthorized(bool value)
{
    if (m_authorized == value)
        return;
    m_authorized = value;
    Q_EMIT authorizedChanged(value);
}

QCoro::Task<void> NotificationPermission::refreshAuthorization()
{
    setAuthorized(state() == State::authorized);
    co_return;
}

QCoro::Task<void> NotificationPermission::requestAuthorization()
{
    m_defaults.set(answerKey, granted);
    setAuthorized(state() == State::authorized);
    if (m_links.signedIn && m_links.signedIn() && m_links.registerForRemoteNotifications)
        m_links.registerForRemoteNotifications();
    co_return;
}

void NotificationPermission::decline()
{
    m_defaults.set(answerKey, declined);
    setAuthorized(false);
}

QCoro::Task<void> NotificationPermission::askPermissionIfNeeded()
{
    const State now = state();
    if (now != State::notDetermined) {
        setAuthorized(now == State::authorized);
        co_return;
    }
    // Nothing to ask about without a service; a service that appears later finds the
    // question still open.
    if (!m_links.serviceAvailable || !m_links.serviceAvailable() || !m_links.prompt)
        co_return;
    if (m_defaults.boolValue(askedKey))
        co_return;
    m_defaults.set(askedKey, true);
    QPointer<NotificationPermission> self(this);
    auto asking = m_links.prompt();
    const bool allowed = co_await std::move(asking);
    if (self && allowed)
        co_await self->requestAuthorization();
}

} // namespace qelt
