/*
 * Decides when a room that was let go is destroyed, and gives the default answers of rooms that
 * leave an operation out. Letting go and the send holds share one count and one flag: whichever
 * finishes last brings the room's end. The defaults mostly do nothing or answer none, and
 * revealing a message searches only the current window.
 */
#include "ChatRoom/ChatPaneRoom.h"

#include "ChatRoom/RecipientBatch.h"

namespace qelt {

ChatPaneRoom::~ChatPaneRoom() = default;

// A null room gives an empty hold, which counts nothing.
ChatPaneRoom::SendHold::SendHold(ChatPaneRoom* room) : m_room(room)
{
    if (room)
        ++room->m_sendHolds;
}

// Ends the hold it had first, which may be the last one of that room. The self check keeps an
// assignment to itself from giving up its own claim.
ChatPaneRoom::SendHold& ChatPaneRoom::SendHold::operator=(SendHold&& other) noexcept
{
    if (this != &other) {
        end();
        m_room = std::exchange(other.m_room, nullptr);
    }
    return *this;
}

// The pointer is cleared before the count drops, so a second end(), or the destructor after it,
// counts nothing. With two holds, the first end takes 2 to 1 and the second reaches 0 and calls
// sendsEnded(). A room already destroyed reads as null here.
void ChatPaneRoom::SendHold::end()
{
    ChatPaneRoom* room = std::exchange(m_room, nullptr).data();
    if (room && --room->m_sendHolds == 0)
        room->sendsEnded();
}

// May delete the room before returning, so the caller must not touch it afterwards. A repeated
// call does nothing.
void ChatPaneRoom::letGo()
{
    if (m_lettingGo)
        return;
    m_lettingGo = true;
    // Detached first, so that a parent destroyed later cannot take the room while a send still
    // holds it.
    setParent(nullptr);
    retire();
    if (m_sendHolds == 0)
        delete this;
}

std::optional<PinnedMessage> ChatPaneRoom::shownPin() const
{
    const std::vector<PinnedMessage> live = pins();
    const qint64 index = pinIndex();
    // The negative test must precede the cast to size_t, where -1 would become huge. With three
    // pins, index 3 gives none; with no pins, so does 0.
    if (index < 0 || index >= qint64(live.size()))
        return std::nullopt;
    return live[std::size_t(index)];
}

ChatDelivery ChatPaneRoom::delivery(const ChatMessage& message) const
{
    return chatDelivery(message, std::nullopt, std::nullopt);
}

std::optional<ChatMessageMenu> ChatPaneRoom::messageMenu(const ChatMessage& message) const
{
    Q_UNUSED(message);
    return std::nullopt;
}

QCoro::Task<void> ChatPaneRoom::sendMedia(std::vector<OutgoingMedia> media)
{
    Q_UNUSED(media);
    co_return;
}

QCoro::Task<void> ChatPaneRoom::sendFile(QString path, std::optional<QString> name)
{
    Q_UNUSED(path);
    Q_UNUSED(name);
    co_return;
}

QCoro::Task<void> ChatPaneRoom::sendVideo(QString path, std::optional<QString> name, std::optional<qint64> width,
                                          std::optional<qint64> height, std::optional<qint64> durationMs)
{
    Q_UNUSED(path);
    Q_UNUSED(name);
    Q_UNUSED(width);
    Q_UNUSED(height);
    Q_UNUSED(durationMs);
    co_return;
}

QCoro::Task<void> ChatPaneRoom::sendVoice(QString path, std::optional<qint64> durationMs,
                                          std::optional<std::vector<double>> waveform)
{
    Q_UNUSED(path);
    Q_UNUSED(durationMs);
    Q_UNUSED(waveform);
    co_return;
}

bool ChatPaneRoom::carriesOut(ChatMessageAction::Kind kind) const
{
    Q_UNUSED(kind);
    return false;
}

void ChatPaneRoom::updateReplySourceDemand122(const QSet<QString>& visibleRowIds, bool includeComposer, bool active)
{
    Q_UNUSED(visibleRowIds);
    Q_UNUSED(includeComposer);
    Q_UNUSED(active);
}

// Ignores the time and never answers closed. The loop has no wait inside, so the window's span is
// not held across one.
QCoro::Task<ChatRevealOutcome> ChatPaneRoom::reveal(QString messageId, std::optional<Date> at)
{
    Q_UNUSED(at);
    for (const ChatMessage& message : messages()) {
        if (message.id == messageId) {
            showHighlight(messageId);
            co_return ChatRevealOutcome::shown;
        }
    }
    co_return ChatRevealOutcome::missing;
}

// Drops the outcome: a miss shows no toast here.
void ChatPaneRoom::requestSeek(const QString& messageId, std::optional<Date> at, const QString& failureText)
{
    Q_UNUSED(failureText);
    QCoro::connect(reveal(messageId, at), this, [](ChatRevealOutcome) {});
}

void ChatPaneRoom::requestPin(const ChatMessage& message, const PinDuration& duration)
{
    Q_UNUSED(message);
    Q_UNUSED(duration);
}

void ChatPaneRoom::requestReaction(const QString& messageId, const QString& emoji)
{
    Q_UNUSED(messageId);
    Q_UNUSED(emoji);
}

// Callers must test for null before using the batch.
std::unique_ptr<RecipientBatch> ChatPaneRoom::forwardBatch(std::vector<ChatMessage> messages)
{
    Q_UNUSED(messages);
    return nullptr;
}

} // namespace qelt
