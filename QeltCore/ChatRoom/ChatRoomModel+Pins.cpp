/*
 * Keeps the room's pinned messages and the index of the one on show. Incoming lists are filtered
 * by chat and clear time, and removal and pruning go back through the same step, which emits
 * pinsChanged only if the list or index differs. Readers get the stored list normalized against
 * the current time.
 */
#include "ChatRoom/ChatRoomModel.h"

#include "ChatCompanions/ChatPins.h"

namespace qelt {

std::vector<PinnedMessage> ChatRoomModel::visiblePins(const std::vector<PinnedMessage>& pins) const
{
    const std::optional<ChatStore::CachedWindow120> window = currentWindow();
    if (!window || window->hidden)
        return {};
    std::vector<PinnedMessage> out;
    for (const PinnedMessage& pin : pins) {
        if (pin.message.chatId != m_config.chatId)
            continue;
        // A message dated exactly at the clear time is dropped: cleared at 10:00, one from 10:00
        // goes and one from 10:01 stays.
        if (window->clearedAt && !(pin.message.createdAt > *window->clearedAt))
            continue;
        out.push_back(pin);
    }
    return out;
}

void ChatRoomModel::applyPins(std::vector<PinnedMessage> pins)
{
    std::vector<PinnedMessage> visible = visiblePins(pins);
    // An empty list gets index 0 directly, so clampIndex is not asked about a size of zero.
    const qint64 index = visible.empty() ? 0 : ChatPins::clampIndex(m_pinIndexRaw, qint64(visible.size()));
    if (visible == m_pinsRaw && index == m_pinIndexRaw)
        return;
    m_pinsRaw = std::move(visible);
    m_pinIndexRaw = index;
    Q_EMIT pinsChanged();
}

void ChatRoomModel::removePin(const QString& messageId)
{
    std::vector<PinnedMessage> others;
    bool found = false;
    for (const PinnedMessage& pin : m_pinsRaw) {
        if (pin.message.id == messageId)
            found = true;
        else
            others.push_back(pin);
    }
    if (found)
        applyPins(std::move(others));
}

void ChatRoomModel::prunePins(const std::vector<ChatMessage>&)
{
    if (!m_windowState)
        return;
    std::vector<PinnedMessage> kept;
    // A hidden window leaves kept empty, which removes every stored pin.
    if (!m_windowState->hidden) {
        for (const PinnedMessage& pin : m_pinsRaw) {
            if (!m_windowState->clearedAt || pin.message.createdAt > *m_windowState->clearedAt)
                kept.push_back(pin);
        }
    }
    if (kept != m_pinsRaw)
        applyPins(std::move(kept));
}

std::vector<PinnedMessage> ChatRoomModel::pins() const
{
    return ChatPins::normalize(m_pinsRaw, m_deps.now());
}

void ChatRoomModel::showNextPin()
{
    const std::vector<PinnedMessage> live = pins();
    if (live.empty())
        return;
    const qint64 index = ChatPins::clampIndex(m_pinIndexRaw, qint64(live.size()));
    const PinnedMessage& pin = live[size_t(index)];
    // The index advances before the highlight, yet pin still refers to the earlier position in the
    // local list.
    m_pinIndexRaw = ChatPins::nextIndex(index, qint64(live.size()));
    Q_EMIT pinsChanged();
    if (hasMessage(pin.message.id))
        showHighlight(pin.message.id);
}

} // namespace qelt
