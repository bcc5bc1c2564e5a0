#include "ChatRoom/ChatRoomModel.h"

#include "ChatCompanions/ChatPins.h"
#include "ChatsApi/ChatsAPI.h"
#include "ChatStore/ChatInboxWindow120.h"

#include <algorithm>

namespace qelt {

namespace {

// The server made the change, but its answer lost a race with a reload of the same
// pins that stored its copy first, so the answer was not kept: that is no failure.
bool lostToAReload(const std::exception_ptr& failure, const CancelToken& cancel)
{
    if (!failure || cancel.isCancelled())
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
    }
    return false;
}

} // namespace

std::vector<PinnedMessage> ChatRoomModel::visiblePins(const std::vector<PinnedMessage>& pins) const
{
    const std::optional<CachedWindow120> window = m_window.currentWindow();
    if (!window || window->hidden)
        return {};
    std::vector<PinnedMessage> out;
    for (const PinnedMessage& pin : pins) {
        if (pin.message.chatId != m_config.chatId)
            continue;
        if (window->clearedAt && !(pin.message.createdAt > *window->clearedAt))
            continue;
        out.push_back(pin);
    }
    return out;
}

void ChatRoomModel::applyPins(std::vector<PinnedMessage> pins)
{
    std::vector<PinnedMessage> visible = visiblePins(pins);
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

void ChatRoomModel::prunePins()
{
    if (!m_window.windowState())
        return;
    std::vector<PinnedMessage> kept;
    if (!m_window.windowState()->hidden) {
        for (const PinnedMessage& pin : m_pinsRaw) {
            if (!m_window.windowState()->clearedAt || pin.message.createdAt > *m_window.windowState()->clearedAt)
                kept.push_back(pin);
        }
    }
    if (kept != m_pinsRaw)
        applyPins(std::move(kept));
}

std::vector<PinnedMessage> ChatRoomModel::pins() const
{
    std::vector<PinnedMessage> live = ChatPins::normalize(visiblePins(m_pinsRaw), m_deps.now());
    // The bar shows a message as the window has it now, an edit included.
    for (PinnedMessage& pin : live) {
        if (const std::optional<qsizetype> at = m_window.indexOfMessage(pin.message.id))
            pin.message = m_window.shown().rows()[size_t(*at)];
    }
    return live;
}

qint64 ChatRoomModel::pinIndex() const
{
    // A pin that ran out since leaves the index past the pins still shown.
    return ChatPins::clampIndex(m_pinIndexRaw, qint64(pins().size()));
}

void ChatRoomModel::pinnedBarTapped()
{
    const std::vector<PinnedMessage> live = pins();
    if (live.empty())
        return;
    const qint64 index = ChatPins::clampIndex(m_pinIndexRaw, qint64(live.size()));
    const PinnedMessage& pin = live[size_t(index)];
    m_pinIndexRaw = ChatPins::nextIndex(index, qint64(live.size()));
    Q_EMIT pinsChanged();
    if (m_window.hasMessage(pin.message.id)) {
        m_window.showHighlight(pin.message.id);
        return;
    }
    QPointer<ChatRoomModel> self(this);
    const ChatMessage target = pin.message;
    track([self, target]() -> QCoro::Task<void> {
        if (self) {
            auto seeking = self->m_window.seek(target.id, target.createdAt, QStringLiteral("Сообщение недоступно"));
            co_await std::move(seeking);
        }
    });
}

} // namespace qelt

namespace qelt {

namespace {
const QString pinnedText = QStringLiteral("Сообщение закреплено");
const QString unpinnedText = QStringLiteral("Сообщение откреплено");
} // namespace

bool ChatRoomModel::isPinned(const ChatMessage& message) const
{
    const std::vector<PinnedMessage> shown = pins();
    return std::any_of(shown.begin(), shown.end(), [&](const PinnedMessage& p) { return p.message.id == message.id; });
}

std::optional<ChatMessageAction> ChatRoomModel::pinAction(const ChatMessage& message) const
{
    if (!canSendMessages() || !ChatPins::canPin(message, m_config, isAdmin()))
        return std::nullopt;
    // A pin that ran out is offered again.
    return ChatMessageAction::of(isPinned(message) ? ChatMessageAction::Kind::unpin : ChatMessageAction::Kind::pin);
}

QCoro::Task<void> ChatRoomModel::refreshPins()
{
    auto running = runHeaderTask121([this](HeaderAdmission121 admission, CancelToken cancel) {
        return reloadPinsUnder(std::move(admission), std::move(cancel));
    });
    co_await std::move(running);
}

QCoro::Task<void> ChatRoomModel::pin(ChatMessage message, PinDuration duration)
{
    if (!canSendMessages() || !ChatPins::canPin(message, m_config, isAdmin()))
        co_return;
    auto running = runHeaderTask121([this, message, duration](HeaderAdmission121 admission, CancelToken cancel) {
        return pinUnder(std::move(admission), std::move(cancel), message, duration);
    });
    co_await std::move(running);
}

QCoro::Task<void> ChatRoomModel::unpin(ChatMessage message)
{
    if (!canSendMessages())
        co_return;
    auto running = runHeaderTask121([this, message](HeaderAdmission121 admission, CancelToken cancel) {
        return unpinUnder(std::move(admission), std::move(cancel), message);
    });
    co_await std::move(running);
}

QCoro::Task<void> ChatRoomModel::reloadPinsUnder(HeaderAdmission121 admission, CancelToken cancel)
{
    QPointer<ChatRoomModel> self(this);
    JSONValue answer;
    try {
        auto asking = m_deps.api->pins.pinnedMessages(m_config.chatId, TaskContext(admission.session, cancel));
        answer = co_await std::move(asking);
    } catch (const std::exception&) {
        co_return;
    }
    if (!self || !headerAdmits121(admission))
        co_return;
    applyPins(ChatPins::parseList(answer, m_deps.now()));
}

QCoro::Task<std::optional<std::optional<JSONValue>>> ChatRoomModel::pinAnswer(HeaderAdmission121 admission, CancelToken cancel,
                                                                           QCoro::Task<std::optional<JSONValue>> request)
{
    QPointer<ChatRoomModel> self(this);
    std::optional<JSONValue> answer;
    std::exception_ptr failure;
    try {
        answer = co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    // An answer of a sign-in that ended meanwhile changes nothing: the server may not have
    // made the change, and the client cuts such a request short as it does a reload's.
    if (!self || !headerAdmits121(admission) || !isCurrentSession())
        co_return std::nullopt;
    if (lostToAReload(failure, cancel)) {
        // The server made the change; the caller reads the list it holds now.
        failure = nullptr;
        answer.reset();
    }
    if (failure) {
        reportFailure(failure);
        co_return std::nullopt;
    }
    co_return std::optional<std::optional<JSONValue>>(std::move(answer));
}

QCoro::Task<void> ChatRoomModel::pinUnder(HeaderAdmission121 admission, CancelToken cancel, ChatMessage message,
                                          PinDuration duration)
{
    QPointer<ChatRoomModel> self(this);
    auto pinning = m_deps.api->pins.pinMessage(m_config.chatId, message.id, duration.hours,
                                               TaskContext(admission.session, cancel));
    auto answering = pinAnswer(admission, cancel, std::move(pinning));
    const std::optional<std::optional<JSONValue>> answered = co_await std::move(answering);
    if (!answered)
        co_return;
    const std::optional<JSONValue>& answer = *answered;
    if (!answer) {
        auto refreshing = reloadPinsUnder(admission, cancel);
        co_await std::move(refreshing);
        if (!self)
            co_return;
    } else {
        applyPins(ChatPins::parseList(answer, m_deps.now()));
        const std::vector<PinnedMessage> live = pins();
        qint64 index = 0;
        for (qint64 i = 0; i < qint64(live.size()); ++i) {
            if (live[size_t(i)].message.id == message.id)
                index = i;
        }
        if (index != m_pinIndexRaw) {
            m_pinIndexRaw = index;
            Q_EMIT pinsChanged();
        }
    }
    if (headerAdmits121(admission) && !m_isClosed && isCurrentSession())
        Q_EMIT effect(ChatRoomEffect::toast(pinnedText, false));
}

QCoro::Task<void> ChatRoomModel::unpinUnder(HeaderAdmission121 admission, CancelToken cancel, ChatMessage message)
{
    auto unpinning = m_deps.api->pins.unpinMessage(m_config.chatId, message.id, TaskContext(admission.session, cancel));
    auto answering = pinAnswer(admission, cancel, std::move(unpinning));
    const std::optional<std::optional<JSONValue>> answered = co_await std::move(answering);
    if (!answered)
        co_return;
    const std::optional<JSONValue>& answer = *answered;
    if (!answer)
        removePin(message.id);
    else
        applyPins(ChatPins::parseList(answer, m_deps.now()));
    if (!m_isClosed && isCurrentSession())
        Q_EMIT effect(ChatRoomEffect::toast(unpinnedText, false));
}

} // namespace qelt
