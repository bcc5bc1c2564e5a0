/*
 * Walks through the hits of a chat search, turning the store's list and the user's steps into one
 * current index. A new list arrives in handleResults, which resets, clamps or advances that index;
 * step moves it by hand. Both announce the change and have revealAt bring the hit into the room,
 * except where the index is merely clamped. A step past the loaded hits is remembered until the
 * next page comes.
 */
#include "ChatPane/ChatSearchModel.h"

#include "ChatRoom/ChatPaneRoom.h"

#include <QtWidgets/QApplication>

namespace qelt {

ChatSearchModel::ChatSearchModel(ChatRoute route, ChatPaneRoom* room, std::unique_ptr<MessageSearchPort> store,
                                 QObject* parent)
    : QObject(parent)
    , m_route(std::move(route))
    , m_room(room)
    , m_store(std::move(store))
    , m_beep([] { QApplication::beep(); })
{
    connect(m_store.get(), &MessageSearchPort::changed, this, &ChatSearchModel::changed);
    // On a later turn, once the new list is in place.
    connect(m_store.get(), &MessageSearchPort::itemsChanged, this, &ChatSearchModel::handleResults,
            Qt::QueuedConnection);
}

ChatSearchModel::~ChatSearchModel() = default;

// With 20 hits loaded and index 19 current, the answer is still true while the store has more
// pages.
bool ChatSearchModel::canGoOlder() const
{
    return m_current && (*m_current + 1 < int(m_store->items().size()) || m_store->hasMore());
}

std::optional<QString> ChatSearchModel::counterText() const
{
    const int count = int(m_store->items().size());
    if (!m_current || count == 0)
        return std::nullopt;
    return QString::number(*m_current + 1) + QStringLiteral(" из ") + QString::number(count)
        + (m_store->hasMore() ? QStringLiteral("+") : QString());
}

void ChatSearchModel::handleResults()
{
    const auto& items = m_store->items();
    const int count = int(items.size());
    if (m_store->query() != m_lastQuery) {
        m_lastQuery = m_store->query();
        // An older step still waiting belonged to the previous query and must not move the new
        // walk.
        m_wantsOlder = false;
        m_current = count > 0 ? std::optional<int>(0) : std::nullopt;
        if (m_highlightQuery != m_lastQuery) {
            m_highlightQuery = m_lastQuery;
            Q_EMIT highlightQueryChanged(m_highlightQuery);
        }
        Q_EMIT changed();
        if (count > 0)
            revealAt(0);
        return;
    }
    // The same query's list may come back shorter: the walk never points past it.
    if (m_current && *m_current >= count) {
        // With index 7 current and five hits left, the walk stands on index 4; the chat is not
        // scrolled for it.
        m_current = count > 0 ? std::optional<int>(count - 1) : std::nullopt;
        m_wantsOlder = false;
        Q_EMIT changed();
        return;
    }
    // The page an older step waited for has come: the step happens now.
    if (m_wantsOlder && m_current && *m_current + 1 < count) {
        // Cleared first, so that a later list change does not repeat the step.
        m_wantsOlder = false;
        step(true);
        return;
    }
    Q_EMIT changed();
}

void ChatSearchModel::step(bool older)
{
    if (!m_current)
        return;
    if (older) {
        const int next = *m_current + 1;
        if (next >= int(m_store->items().size())) {
            if (m_store->hasMore()) {
                // The index stays where it is until handleResults sees the longer list and steps
                // again.
                m_wantsOlder = true;
                m_store->loadMore();
            } else if (m_beep) {
                m_beep();
            }
            return;
        }
        m_current = next;
    } else {
        if (*m_current < 1) {
            if (m_beep)
                m_beep();
            return;
        }
        m_current = *m_current - 1;
    }
    Q_EMIT changed();
    revealAt(*m_current);
}

void ChatSearchModel::submit()
{
    if (!m_current)
        m_store->searchNow();
    else
        step(true);
}

void ChatSearchModel::revealAt(int index)
{
    if (!m_room || index < 0 || index >= int(m_store->items().size()))
        return;
    QPointer<ChatSearchModel> self(this);
    // The failure reaches whoever listens while the search is still open.
    const MessageSearchHit& hit = m_store->items()[size_t(index)];
    // The id and date are copied into the coroutine, so the hit may leave the list meanwhile. The
    // dropped task runs on by itself and can outlive the model, hence the weak pointer.
    reveal(hit.id, hit.createdAt, m_room, [self](const QString& text) {
        if (self && self->m_onFail)
            self->m_onFail(text);
    });
}

// The parameters are taken by value because the coroutine still needs them after it suspends; the
// room is not touched again after the wait.
QCoro::Task<void> ChatSearchModel::reveal(QString messageId, std::optional<Date> at, QPointer<ChatPaneRoom> room,
                                          std::function<void(const QString&)> onFail)
{
    if (!room)
        co_return;
    auto revealing = room->reveal(std::move(messageId), at);
    const ChatRevealOutcome outcome = co_await std::move(revealing);
    if (outcome == ChatRevealOutcome::missing && onFail)
        onFail(messageGoneText);
}

} // namespace qelt
