#pragma once
// What the chat list pane and the filter panel are given: the chat list, the window's
// state, the user's channels, the runner of the chat-list actions, the clock and the
// names of contacts. The container builds one over the real stores (Services/ChatListPaneServices);
// tests give fakes.

#include "ChatList/ChatListChange.h"
#include "ChatListPane/ChatListChannels.h"
#include "ChatListSync/ChatSwipeRules.h"
#include "ChatListSync/ListTyping.h"
#include "Chats/ChatSummary.h"
#include "Values/Date.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QTimeZone>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qelt {

class MainState;

// The chat list as the pane reads it.
class ChatListSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Absent until a list was loaded.
    virtual const std::optional<std::vector<ChatSummary>>& chats() const = 0;
    // What the last chatsChanged changed; a source that does not know says "everything".
    virtual const ChatListChange& chatsChange() const;
    // A number that moves with every change of chats(); none from a source that keeps
    // no count, whose list is taken again at every signal.
    virtual std::optional<quint64> chatsRevision() const { return std::nullopt; }
    // While held, the rows of chats() stay where they are, unchanged but for those
    // chatChanging names first, also once a later list replaced them: the pane's rows
    // then hold them instead of copies. None from a source that does not keep them so.
    virtual std::shared_ptr<const void> chatsKeeper() const { return {}; }
    virtual const QSet<QString>& favorites() const = 0;
    virtual const QHash<QString, ListTyping>& typing() const = 0;
    virtual std::optional<QString> myId() const = 0;
    // Waits for the running load, else runs one; the outcome is in chats().
    virtual QCoro::Task<void> refresh() = 0;
    // As refresh, returning at once: loaded() runs on context once the load is over
    // (the outcome is in chats()), not when context or this source went meanwhile.
    void load(QObject* context, std::function<void()> loaded);

Q_SIGNALS:
    void chatsChanged();
    void favoritesChanged();
    void typingChanged();
    // The row a new message will make of its chat, told while its write is under way;
    // chatsChanged publishes it once the write is answered, or not at all.
    void liveRowComing(const qelt::ChatSummary& row);
    // A new message's frame is about to be read: liveRowComing may follow shortly.
    void messageComing();
    // A row of chats() is about to change in place: a holder of it through chatsKeeper()
    // copies it now.
    void chatChanging(const qelt::ChatSummary& row);
};

// One chat-list action: a read, pin or archive entry, a further action, or marking
// several chats read.
struct ListAction {
    enum class Kind { swipe, more, markRead };
    Kind kind = Kind::swipe;
    SwipeKind swipe = SwipeKind::read;
    MoreItem more = MoreItem::mute;
    std::vector<ChatSummary> chats;

    static ListAction ofSwipe(SwipeKind kind, ChatSummary chat);
    static ListAction ofMore(MoreItem item, ChatSummary chat);
    static ListAction ofMarkRead(std::vector<ChatSummary> chats);
    friend bool operator==(const ListAction&, const ListAction&) = default;
};

// Carries out the action and answers the text to show, if any.
using ListActionRunner = std::function<QCoro::Task<std::optional<QString>>(ListAction)>;

// Starts the action and returns at once: the run goes on to its end on its own, and
// answered() gets the text on context unless context went meanwhile.
void startListAction(ListActionRunner runner, ListAction action, QObject* context,
                     std::function<void(std::optional<QString>)> answered);

struct ChatListContext {
    ChatListSource* list = nullptr;
    MainState* state = nullptr;
    ChatListChannels* channels = nullptr;
    ListActionRunner run;
    std::function<Date()> now = &Date::now;
    QTimeZone zone = QTimeZone::systemTimeZone();
    // A contact's name for a user id, none when unknown.
    std::function<std::optional<QString>(const QString&)> contactName;
};

} // namespace qelt
