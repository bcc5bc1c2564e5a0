#include "AccountScope/AccountScope.h"

#include "ChatCompanions/OpenChatRegistry.h"

namespace qelt {

AccountScope::AccountScope(std::optional<QString> accountId, Shared shared, std::function<bool()> isAuthenticated,
                           ChatOutboxTiming outboxTiming, QObject* parent)
    : QObject(parent), m_accountId(std::move(accountId))
{
    m_outbox = std::make_unique<ChatOutbox>(shared.api, shared.store, shared.chatList, shared.socket, shared.registry,
                                            std::move(isAuthenticated), std::move(outboxTiming));
    OpenChatRegistry* registry = &shared.registry;
    m_outbox->isChatOpen = [registry](const QString& chatId) { return registry->isOpen(chatId); };
}

AccountScope::~AccountScope()
{
    // Tasks that resume from here on see the account gone, even those the services'
    // destruction wakes.
    m_alive.reset();
    m_outbox.reset();
}

} // namespace qelt
