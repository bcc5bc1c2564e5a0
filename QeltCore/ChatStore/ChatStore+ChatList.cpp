#include "ChatStore/ChatStore.h"

#include <QtCore/QLoggingCategory>

namespace qelt {

Q_DECLARE_LOGGING_CATEGORY(lcChatStore)

QCoro::Task<std::optional<std::vector<ChatMessage>>> ChatStore::cachedWindowMessages120(QString chatId, int limit)
{
    return m_queue->read([this, chatId = std::move(chatId), limit](Database& db) -> std::optional<std::vector<ChatMessage>> {
        try {
            return messagesWindow(db, chatId, limit);
        } catch (const DatabaseError& e) {
            qCWarning(lcChatStore) << "reading a cached window failed:" << e.description();
            return std::nullopt;
        }
    });
}

QCoro::Task<QHash<QString, QString>> ChatStore::senderNames(std::vector<std::pair<QString, QString>> chatSenders,
                                                           int scan)
{
    return m_queue->read([this, chatSenders = std::move(chatSenders), scan](Database& db) {
        QHash<QString, QString> names;
        try {
            // One window per chat, however many of its senders are asked for.
            QHash<QString, std::vector<ChatMessage>> windows;
            for (const auto& [chatId, senderId] : chatSenders) {
                auto window = windows.find(chatId);
                if (window == windows.end())
                    window = windows.insert(chatId, messagesWindow(db, chatId, scan));
                for (auto it = window->rbegin(); it != window->rend(); ++it) {
                    if (it->senderId == senderId && !it->senderName.isEmpty()) {
                        names.insert(chatId + u'|' + senderId, it->senderName);
                        break;
                    }
                }
            }
        } catch (const DatabaseError& e) {
            qCWarning(lcChatStore) << "looking up sender names failed:" << e.description();
        }
        return names;
    });
}

} // namespace qelt
