/*
 * Holds plain in-memory state that changes in two ways, through the feed's own calls and through
 * the setters. Both store the new value before emitting the matching signal, so a directly
 * connected slot already reads it. Nothing is compared first: setting an equal value emits again.
 * Requests are logged in call order, repeats included.
 */
#include "ChatFeed/FixedChatRoom.h"

#include <algorithm>
#include <numeric>

namespace qelt {

bool FixedChatRoom::sendText(const QString& text)
{
    // Only the verdict is given: "  " is refused, " hi " accepted, and no message is added.
    return !text.trimmed().isEmpty();
}

void FixedChatRoom::requestOlder()
{
    // Counted before the callback, which therefore sees its own request in the count.
    ++olderRequests;
    if (onRequestOlder)
        onRequestOlder(*this);
}

void FixedChatRoom::startReply(const ChatMessage& message)
{
    m_replyTo = message;
    Q_EMIT replyToChanged();
}

void FixedChatRoom::cancelReply()
{
    m_replyTo.reset();
    Q_EMIT replyToChanged();
}

void FixedChatRoom::startEdit(const ChatMessage& message)
{
    m_editing = message;
    Q_EMIT editingChanged();
}

void FixedChatRoom::cancelEdit()
{
    m_editing.reset();
    Q_EMIT editingChanged();
}

void FixedChatRoom::toggleSelected(const QString& messageId)
{
    toggled.append(messageId);
    // remove() returns false for an id that was not selected, and only then is it inserted.
    if (!m_selected.remove(messageId))
        m_selected.insert(messageId);
    Q_EMIT selectedChanged();
}

void FixedChatRoom::clearSelection()
{
    m_selected.clear();
    Q_EMIT selectedChanged();
}

void FixedChatRoom::updateReadViewport121(bool visible, const QSet<QString>& visibleIds)
{
    reports.push_back({visibleIds, visible});
}

void FixedChatRoom::updateReplySourceDemand122(const QSet<QString>& visibleRowIds, bool includeComposer, bool active)
{
    replyDemands.push_back({visibleRowIds, includeComposer, active});
}

void FixedChatRoom::setMessages(std::vector<ChatMessage> messages)
{
    // Length of the common start: from A B C to A B D E it is 2, so C leaves and D and E are
    // appended. A difference in the first row replaces them all.
    const auto kept = std::ranges::mismatch(m_messages.rows(), messages).in1 - m_messages.begin();
    std::vector<size_t> leaving(m_messages.size() - size_t(kept));
    std::iota(leaving.begin(), leaving.end(), size_t(kept));
    m_messages.remove(leaving);
    for (auto it = messages.begin() + kept; it != messages.end(); ++it)
        m_messages.push_back(std::move(*it));
    // Raised even when the lists are equal.
    ++m_revision;
    Q_EMIT messagesChanged();
}

void FixedChatRoom::setHasMoreOlder(bool value)
{
    m_hasMoreOlder = value;
    Q_EMIT hasMoreOlderChanged();
}

void FixedChatRoom::setLoadingLatest(bool value)
{
    m_loadingLatest = value;
    Q_EMIT loadingLatestChanged();
}

void FixedChatRoom::setLoadingOlder(bool value)
{
    m_loadingOlder = value;
    Q_EMIT loadingOlderChanged();
}

void FixedChatRoom::setTypers(std::vector<ChatTyper> typers)
{
    m_typers = std::move(typers);
    Q_EMIT typersChanged();
}

void FixedChatRoom::setHighlight(std::optional<QString> id, bool on)
{
    m_highlightId = std::move(id);
    m_highlightOn = on;
    Q_EMIT highlightChanged();
}

void FixedChatRoom::setSelected(QSet<QString> ids)
{
    m_selected = std::move(ids);
    Q_EMIT selectedChanged();
}

} // namespace qelt
