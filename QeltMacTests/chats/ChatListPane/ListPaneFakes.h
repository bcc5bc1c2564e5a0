#pragma once
// Fakes of the chat list pane's ports: a list whose chats the test sets, channels, and a
// runner that records the actions it was given.

#include "ChatListPane/ChatListContext.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QTimer>
#include <QCoro/QCoroSignal>

#include <coroutine>
#include <deque>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace qelt::test {

inline ChatSummary chat(QString id, std::optional<qint64> minutesAgo = std::nullopt, QString type = QStringLiteral("group"))
{
    ChatSummary c;
    c.id = id;
    c.type = type;
    c.title = QStringLiteral("Чат ") + id;
    if (minutesAgo)
        c.lastAt = Date::fromMilliseconds(1'750'000'000'000 - *minutesAgo * 60'000);
    c.lastText = QStringLiteral("текст ") + id;
    return c;
}

// Holds the fakes' answers while closed; opening lets every held one go on at the next turn
// of the event loop. The held ones wait on the gate itself: awaiting a timer's private
// signal through QCoro binds a reference to the null argument Qt passes for it.
struct Gate {
    bool closed = false;
    std::vector<std::coroutine_handle<>> held;
    struct Wait {
        Gate& gate;
        bool await_ready() const noexcept { return !gate.closed; }
        void await_suspend(std::coroutine_handle<> waiting) { gate.held.push_back(waiting); }
        void await_resume() const noexcept {}
    };
    QCoro::Task<void> pass() { co_await Wait{*this}; }
    void open()
    {
        closed = false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [going = std::exchange(held, {})] {
                for (const std::coroutine_handle<>& waiting : going)
                    waiting.resume();
            },
            Qt::QueuedConnection);
    }
};

class FakeListSource final : public ChatListSource {
public:
    const std::optional<std::vector<ChatSummary>>& chats() const override { return m_chats; }
    // As the store tells it, unless the test wants the list taken whole every time.
    const ChatListChange& chatsChange() const override { return m_change; }
    std::optional<quint64> chatsRevision() const override
    {
        return keepsRevision ? std::optional<quint64>(m_revision) : std::nullopt;
    }
    const QSet<QString>& favorites() const override { return m_favorites; }
    const QHash<QString, ListTyping>& typing() const override { return m_typing; }
    std::optional<QString> myId() const override { return m_myId; }
    QCoro::Task<void> refresh() override
    {
        ++refreshes;
        // As a load still running: over when the next list (or none) is published.
        if (holdRefresh) {
            co_await qCoro(this, &ChatListSource::chatsChanged);
            co_return;
        }
        if (refreshGives && *refreshGives)
            setChats(*refreshGives);
        co_return;
    }
    void setChats(std::optional<std::vector<ChatSummary>> chats)
    {
        m_change = tellsChanges ? ChatListChange::between(m_chats, chats) : ChatListChange::everything();
        m_chats = std::move(chats);
        ++m_revision;
        Q_EMIT chatsChanged();
    }
    // A list changed as the store's can be while its signal is still to come.
    void setChatsUntold(std::vector<ChatSummary> chats)
    {
        m_change = ChatListChange::everything();
        m_chats = std::move(chats);
        ++m_revision;
    }
    bool tellsChanges = true;
    bool keepsRevision = true;
    void setFavorites(QSet<QString> favorites)
    {
        m_favorites = std::move(favorites);
        Q_EMIT favoritesChanged();
    }
    void setTyping(QHash<QString, ListTyping> typing)
    {
        m_typing = std::move(typing);
        Q_EMIT typingChanged();
    }
    std::optional<QString> m_myId = QStringLiteral("me");
    // The list a refresh gets; none is a failed load, which publishes nothing, as the store's.
    std::optional<std::optional<std::vector<ChatSummary>>> refreshGives;
    bool holdRefresh = false;
    int refreshes = 0;

private:
    std::optional<std::vector<ChatSummary>> m_chats;
    ChatListChange m_change;
    quint64 m_revision = 0;
    QSet<QString> m_favorites;
    QHash<QString, ListTyping> m_typing;
};

class FakeChannels final : public ChatListChannels {
public:
    const std::vector<ListChannel>& mine() const override { return m_mine; }
    const QSet<QString>& rowsInFlight() const override { return m_inFlight; }
    void setVisible(bool v) override { visible = v; }
    void refreshSoon() override { ++refreshes; }
    QCoro::Task<std::optional<QString>> perform(ChannelSwipeAction action, QString id) override
    {
        performed.push_back({action, id});
        co_await gate.pass();
        ++answered;
        co_return answer;
    }
    void setMine(std::vector<ListChannel> mine)
    {
        m_mine = std::move(mine);
        Q_EMIT mineChanged();
    }
    void setInFlight(QSet<QString> ids)
    {
        m_inFlight = std::move(ids);
        Q_EMIT rowsInFlightChanged();
    }
    bool visible = false;
    int refreshes = 0;
    std::optional<QString> answer;
    std::vector<std::pair<ChannelSwipeAction, QString>> performed;
    Gate gate;
    int answered = 0;

private:
    std::vector<ListChannel> m_mine;
    QSet<QString> m_inFlight;
};

struct RecordingRunner {
    std::vector<ListAction> actions;
    std::optional<QString> answer;
    // What the window's state held when each action ran.
    std::function<void()> onRun;
    Gate gate;
    int answered = 0;
    ListActionRunner runner()
    {
        return [this](ListAction action) -> QCoro::Task<std::optional<QString>> {
            if (onRun)
                onRun();
            actions.push_back(std::move(action));
            co_await gate.pass();
            ++answered;
            co_return answer;
        };
    }
};

inline bool eventually(const std::function<bool()>& condition, int seconds = 15)
{
    QDeadlineTimer deadline(std::chrono::seconds{seconds});
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace qelt::test
