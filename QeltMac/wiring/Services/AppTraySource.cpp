/*
 * Answers the tray icon from the services at each call, keeping no copy, and merges session status
 * and chat list signals into one changed() signal. With no chat list, the reads give empty results
 * and openChat does nothing.
 */
#include "Services/AppTraySource.h"

#include "Chats/ChatRoute.h"
#include "Services/AppServices.h"

namespace qelt {

AppTraySource::AppTraySource(AppServices& services, QObject* parent)
    : TrayIconSource(parent), m_services(services)
{
    connect(&m_services.auth(), &AuthSession::statusChanged, this, &TrayIconSource::changed);
    // Each account's list, while it lives.
    connect(&m_services, &AppServices::accountStarted, this, [this] {
        // Made again at each account start, since a connection ends with the list it was made on.
        connect(m_services.chatList(), &ChatListPort::chatsChanged, this, &TrayIconSource::changed);
        // The list itself has just been replaced, so the icon must read again without waiting for
        // a chatsChanged.
        Q_EMIT changed();
    });
}

std::vector<ChatSummary> AppTraySource::chats() const
{
    const ChatListPort* list = m_services.chatList();
    return list ? list->chats() : std::vector<ChatSummary>{};
}

std::optional<qint64> AppTraySource::badge() const
{
    const ChatListPort* list = m_services.chatList();
    return list ? list->appBadgeCount() : std::nullopt;
}

bool AppTraySource::signedIn() const { return m_services.auth().status() == AuthSession::Status::authenticated; }

void AppTraySource::openChat(const QString& chatId)
{
    const ChatListPort* list = m_services.chatList();
    if (!list)
        return;
    for (const ChatSummary& chat : list->chats())
        if (chat.id == chatId) {
            // The route needs the whole summary, so an id that is not in the list opens nothing.
            m_services.mainState().open(ChatRoute::fromChat(chat));
            return;
        }
}

std::unique_ptr<TrayIcon> makeTrayIcon(AppServices& services)
{
    auto* source = new AppTraySource(services);
    auto icon = std::make_unique<TrayIcon>(*source, services.desktopPrefs(), services.firstFrame());
    // A child of the icon: it ends after the icon's own members, which read it.
    source->setParent(icon.get());
    return icon;
}

} // namespace qelt
