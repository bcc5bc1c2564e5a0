/*
 * Counts the open instances of each chat and signals when the last one closes or an open chat is
 * asked to drain.
 */
#include "ChatCompanions/OpenChatRegistry.h"

namespace qelt {

OpenChatRegistry::OpenChatRegistry(QObject* parent)
    : QObject(parent)
{
}

// A missing chat is inserted with 0, so its first opening makes 1.
void OpenChatRegistry::open(const QString& chatId) { ++m_counts[chatId]; }

void OpenChatRegistry::close(const QString& chatId)
{
    const auto it = m_counts.find(chatId);
    if (it == m_counts.end())
        return;
    if (*it < 2) {
        // Removed first, so that a receiver asking isOpen gets false.
        m_counts.erase(it);
        Q_EMIT closedChats(chatId);
        return;
    }
    --*it;
}

bool OpenChatRegistry::requestDrain(const QString& chatId)
{
    if (!isOpen(chatId))
        return false;
    Q_EMIT drainRequests(chatId);
    return true;
}

} // namespace qelt
