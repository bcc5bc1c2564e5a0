/*
 * Takes a user's choice for one or more chats to the server or the block list and brings the
 * stored chat rows into line with the answer. swipe and more dispatch to the single actions. Pin
 * and mute go through checkAndOpen and then sendThenCommit, which writes the row after the
 * server's answer; the unread mark and archiving go through commitThenSend, which writes it first
 * and leaves a refusal to restore. Reading, clearing and deleting have no ticket and check
 * m_source between steps instead. A returned text is not necessarily an error: archive, clear,
 * delete and block also return one on success, while pin and mute return nothing then.
 */
#include "ChatListActions/ChatListActions.h"

#include "SafetyStores/SafetyTexts.h"

#include "Api/APIError.h"
#include "Api/APIErrorCases.h"
#include "Support/Error.h"
#include "Values/Trimming.h"

#include <QtCore/QLoggingCategory>

#include <algorithm>

namespace qelt {

Q_LOGGING_CATEGORY(lcListActions, "ru.soluvan.qelt.list-actions")

namespace {

// Keeps the order and any duplicates of the input. An empty input gives an empty list, which
// checkAndOpen answers with no ticket and no text.
QStringList idsOf(const std::vector<ChatSummary>& chats)
{
    QStringList ids;
    for (const ChatSummary& chat : chats)
        ids << chat.id;
    return ids;
}

// The error must not be null, since rethrowing a null exception_ptr is undefined behaviour;
// applyPin calls this after it has ruled that out.
bool isHttpStatus(const std::exception_ptr& error, qint64 status)
{
    try {
        std::rethrow_exception(error);
    } catch (const APIError& e) {
        // An APIError of another kind has no Http part, so the null check makes it count as a
        // different status.
        const auto* http = e.as<APIError::Http>();
        return http && http->status == status;
    } catch (...) {
        return false;
    }
}

// Dresses an answer that arrived but has no usable id as a server failure, so that the catch in
// createSubgroup handles it like a request that failed.
APIError answerWithoutId(JSONValue answer)
{
    return APIError(APIError::Http{500, std::move(answer)});
}

// For changes the server has already accepted: the failure goes to the debug log and not to the
// user. Exceptions that are not std::exception are dropped without a line.
void logLocalFailure(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        qCDebug(lcListActions) << "the local change after an accepted action failed:" << e.what();
    } catch (...) {
    }
}

} // namespace

ChatListActions::ChatListActions(ChatListActionNetwork084& api, ChatListActionStore084& chatList,
                                 ChatBlockList084* blocks, ActionSource084 source, Clock now)
    : m_api(api)
    , m_chatList(chatList)
    , m_blocks(blocks)
    , m_source(std::move(source))
    , m_now(std::move(now))
{
}

// A constructor cannot await, so the source is fetched here first and the constructor receives it
// ready made. From then on m_source is const, and every later check compares against this one.
QCoro::Task<std::unique_ptr<ChatListActions>> ChatListActions::make(ChatListActionNetwork084& api,
                                                                     ChatListActionStore084& chatList,
                                                                     ChatBlockList084* blocks, Clock now)
{
    auto taking = chatList.actionSource084();
    ActionSource084 source = co_await std::move(taking);
    // An empty std::function throws when called, so a missing clock is replaced here and m_now can
    // be called without a test.
    Clock clock = now ? std::move(now) : Clock(&Date::now);
    // Plain new, because the constructor is private and std::make_unique could not reach it.
    co_return std::unique_ptr<ChatListActions>(new ChatListActions(api, chatList, blocks, std::move(source),
                                                                   std::move(clock)));
}

QCoro::Task<bool> ChatListActions::isSourceCurrent084()
{
    auto checking = m_chatList.isSourceCurrent084(m_source);
    co_return co_await std::move(checking);
}

// The ticket is taken by reference and used by a coroutine, so the caller has to keep it alive
// until the await is over. Callers here hold it as a local or as a by-value parameter.
QCoro::Task<bool> ChatListActions::ticketHolds(const ActionTicket084& ticket)
{
    auto checking = m_chatList.isTicketCurrent084(ticket);
    co_return co_await std::move(checking);
}

// Opens a ticket under the source taken in make without asking whether that source is still
// current. Callers that need the check do it first, as checkAndOpen does.
QCoro::Task<ActionTicket084> ChatListActions::open(QStringList ids)
{
    auto beginning = m_chatList.beginAction084(std::move(ids), m_source);
    co_return co_await std::move(beginning);
}

// Three outcomes: a ticket; a network text when the source has gone; or neither when the list is
// empty. The source is checked first, so an empty list under a lost sign-in still gives the text.
QCoro::Task<ChatListActions::Opened> ChatListActions::checkAndOpen(QStringList ids)
{
    Opened opened;
    auto checking = isSourceCurrent084();
    if (!co_await std::move(checking)) {
        opened.refusal = ChatsErrorText::network;
        co_return opened;
    }
    if (ids.isEmpty())
        co_return opened;
    auto opening = open(std::move(ids));
    opened.ticket = co_await std::move(opening);
    co_return opened;
}

// MARK: Pin and mute

QCoro::Task<ChatListActions::SentChange> ChatListActions::sendThenCommit(ActionTicket084 ticket, QString chatId,
                                                                         std::function<QCoro::Task<void>()> send,
                                                                         std::function<std::function<void(ChatSummary&)>()> makeChange)
{
    // accepted and error are independent, and callers must read both. Error with accepted false
    // means the server did not confirm the change; error with accepted true means that only the
    // local part afterwards failed.
    SentChange result;
    try {
        // Checked before the request, so that a choice already overtaken by a newer one is not
        // sent at all.
        auto checking = ticketHolds(ticket);
        if (!co_await std::move(checking))
            throw CancellationError();
        // send is a by-value parameter, so the id and session its lambda captured stay in this
        // coroutine's frame while the request runs.
        auto sending = send();
        co_await std::move(sending);
        // Must stand between the request and the commit. Set any later, a throwing commit would
        // look like a refusal, and the user would be told of a failure the server never reported.
        result.accepted = true;
        // This chat only: the ticket of a list action covers all its chats.
        auto committing = m_chatList.commitLocally084(ticket, QStringList{chatId}, std::nullopt, makeChange());
        co_await std::move(committing);
        auto confirming = ticketHolds(ticket);
        if (co_await std::move(confirming))
            m_chatList.refreshSoon();
    } catch (...) {
        result.error = std::current_exception();
    }
    co_return result;
}

QCoro::Task<ChatListActions::ShownChange> ChatListActions::commitThenSend(ActionTicket084 ticket, QString chatId,
                                                                         std::function<void(ChatSummary&)> change,
                                                                         std::function<QCoro::Task<void>()> send)
{
    // before tells the caller whether there is something to undo. It stays empty when the commit
    // threw or changed no row; it is filled when the row changed and the request then failed.
    ShownChange result;
    try {
        auto committing = m_chatList.commitLocally084(ticket, QStringList{chatId}, std::nullopt, std::move(change));
        const std::vector<ChatSummary> before = co_await std::move(committing);
        if (!before.empty())
            result.before = before.front();
        // Reached even when the commit matched no row: the server still gets the change, and there
        // is just nothing to restore if it refuses.
        auto sending = send();
        co_await std::move(sending);
        result.accepted = true;
    } catch (...) {
        result.error = std::current_exception();
    }
    co_return result;
}

// change writes just the fields being put back into the row as it is now, so the row's other
// fields are left as they are.
QCoro::Task<void> ChatListActions::restore(ActionTicket084 ticket, QString chatId,
                                           std::function<void(ChatSummary&)> change)
{
    try {
        auto restoring = m_chatList.commitLocally084(ticket, QStringList{chatId}, std::nullopt, std::move(change));
        co_await std::move(restoring);
    } catch (...) {
    }
}

// Turns the pin over from the state in the passed copy, not from the list's row. A copy with
// pinnedAt set sends setPinned(id, false) and clears the date; one without it sends true and
// stores the time.
QCoro::Task<std::optional<QString>> ChatListActions::applyPin(ChatSummary chat, ActionTicket084 ticket)
{
    const bool wasPinned = chat.pinned();
    auto sending = sendThenCommit(
        ticket, chat.id, [this, id = chat.id, wasPinned, session = ticket.session] {
            return m_api.setPinned(id, !wasPinned, session);
        },
        [this, wasPinned]() -> std::function<void(ChatSummary&)> {
            const std::optional<Date> pinnedAt = wasPinned ? std::nullopt : std::optional<Date>(m_now());
            return [pinnedAt](ChatSummary& c) { c.pinnedAt = pinnedAt; };
        });
    const SentChange sent = co_await std::move(sending);
    if (!sent.error)
        co_return std::nullopt;
    // Asked again after the failure, because the ticket may have been overtaken during the
    // request. The answer decides both the refresh and the wording below.
    auto checking = ticketHolds(ticket);
    const bool current = co_await std::move(checking);
    if (sent.accepted) {
        // The server pinned it; a newer action or another sign-in only overtook the row.
        if (!isCancellation(sent.error)) {
            logLocalFailure(sent.error);
            if (current)
                m_chatList.refreshSoon();
        }
        co_return std::nullopt;
    }
    // Status 400 is shown as the pin limit, but only while the ticket holds; otherwise the general
    // text for the error is used.
    if (current && isHttpStatus(sent.error, 400))
        co_return pinLimitText;
    co_return ChatsErrorText::text(sent.error);
}

// Unlike applyPin this takes the wanted state outright, so the caller works out the direction and
// chat.muted is not read here.
QCoro::Task<std::optional<QString>> ChatListActions::applyMute(ChatSummary chat, ActionTicket084 ticket, bool muted)
{
    auto sending = sendThenCommit(
        ticket, chat.id, [this, id = chat.id, muted, session = ticket.session] {
            return m_api.setMuted(id, muted, session);
        },
        [muted]() -> std::function<void(ChatSummary&)> { return [muted](ChatSummary& c) { c.muted = muted; }; });
    const SentChange sent = co_await std::move(sending);
    if (!sent.error)
        co_return std::nullopt;
    if (sent.accepted) {
        if (!isCancellation(sent.error)) {
            logLocalFailure(sent.error);
            auto checking = ticketHolds(ticket);
            if (co_await std::move(checking))
                m_chatList.refreshSoon();
        }
        co_return std::nullopt;
    }
    co_return ChatsErrorText::text(sent.error);
}

QCoro::Task<std::optional<QString>> ChatListActions::togglePin(ChatSummary chat)
{
    auto opening = checkAndOpen(QStringList{chat.id});
    const Opened opened = co_await std::move(opening);
    // The id list has one entry and cannot be empty, so a missing ticket here means that the
    // source has gone.
    if (!opened.ticket)
        co_return opened.refusal;
    auto pinning = applyPin(std::move(chat), *opened.ticket);
    co_return co_await std::move(pinning);
}

QCoro::Task<std::optional<QString>> ChatListActions::toggleMute(ChatSummary chat)
{
    auto opening = checkAndOpen(QStringList{chat.id});
    const Opened opened = co_await std::move(opening);
    if (!opened.ticket)
        co_return opened.refusal;
    // Worked out from the passed copy, which lets more() steer the direction by setting chat.muted
    // before the call.
    const bool muted = !chat.muted;
    auto muting = applyMute(std::move(chat), *opened.ticket, muted);
    co_return co_await std::move(muting);
}

// Pins the chats that are not pinned yet, or unpins them all when every one is pinned. One ticket
// covers the whole selection, so the chats do not overtake each other.
QCoro::Task<std::optional<QString>> ChatListActions::pin(std::vector<ChatSummary> chats)
{
    auto opening = checkAndOpen(idsOf(chats));
    const Opened opened = co_await std::move(opening);
    if (!opened.ticket)
        co_return opened.refusal;
    const ActionTicket084 ticket = *opened.ticket;
    const bool allPinned = std::all_of(chats.begin(), chats.end(), [](const ChatSummary& c) { return c.pinned(); });
    for (ChatSummary chat : chats) {
        // applyPin flips what the copy says, so the copy must carry the opposite of the wanted
        // state. With A pinned and B not, A is skipped and B goes out as setPinned(B, true); with
        // both pinned, both go out as false.
        if (allPinned) {
            chat.pinnedAt = m_now();
        } else if (chat.pinned()) {
            continue;
        } else {
            chat.pinnedAt.reset();
        }
        // applyPin returns a text only on failure, so the first text ends the loop. If the second
        // of three chats fails, the first keeps its change and the third is not sent.
        auto pinning = applyPin(std::move(chat), ticket);
        if (const std::optional<QString> text = co_await std::move(pinning))
            co_return text;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ChatListActions::mute(std::vector<ChatSummary> chats)
{
    auto opening = checkAndOpen(idsOf(chats));
    const Opened opened = co_await std::move(opening);
    if (!opened.ticket)
        co_return opened.refusal;
    const ActionTicket084 ticket = *opened.ticket;
    // One unmuted chat is enough to make the target muted. Muted and unmuted together give true,
    // and only the unmuted one is sent; two muted chats give false, and both are sent.
    const bool target = !std::all_of(chats.begin(), chats.end(), [](const ChatSummary& c) { return c.muted; });
    for (const ChatSummary& chat : chats) {
        if (chat.muted == target)
            continue;
        auto muting = applyMute(chat, ticket, target);
        if (const std::optional<QString> text = co_await std::move(muting))
            co_return text;
    }
    co_return std::nullopt;
}

// MARK: Favourites

QCoro::Task<std::optional<QString>> ChatListActions::setFavorite(QStringList ids, bool favorite)
{
    try {
        // No request follows: the whole action is a local commit. The ids travel in the ticket
        // alone, as the commit gets no list of its own, and the row change is an empty function
        // because only the favourite flag is set.
        auto opening = open(ids);
        const ActionTicket084 ticket = co_await std::move(opening);
        std::function<void(ChatSummary&)> unchanged = [](ChatSummary&) {};
        auto committing = m_chatList.commitLocally084(ticket, std::nullopt, favorite, std::move(unchanged));
        co_await std::move(committing);
        co_return std::nullopt;
    } catch (...) {
        co_return ChatsErrorText::text(std::current_exception());
    }
}

QCoro::Task<std::optional<QString>> ChatListActions::favorite(std::vector<ChatSummary> chats)
{
    auto checking = isSourceCurrent084();
    if (!co_await std::move(checking))
        co_return ChatsErrorText::network;
    if (chats.empty())
        co_return std::nullopt;
    // Read after the awaited check, so the direction is worked out from the favourites as they are
    // now and not from before the wait.
    const QSet<QString> favorites = m_chatList.favorites();
    const QStringList ids = idsOf(chats);
    // Removes only when all the chats are favourites already. With one of two marked the target is
    // true, and both ids are passed, including the one that has it.
    const bool target = !std::all_of(ids.begin(), ids.end(), [&](const QString& id) { return favorites.contains(id); });
    auto setting = setFavorite(ids, target);
    co_return co_await std::move(setting);
}

// MARK: Read and unread

QCoro::Task<std::optional<QString>> ChatListActions::markOneRead(ChatSummary chat, bool swipeWording)
{
    auto beginning = m_chatList.beginReadIntent121(chat.id);
    const std::optional<ChatReadTail121> tail = co_await std::move(beginning);
    // Has to be read before the request: it is the value the check after the answer compares with.
    // If it is 7 here and 8 afterwards, and there is no tail, the local mark is left out.
    const qint64 intent = tail ? tail->intent : m_chatList.readIntent121(chat.id);
    try {
        auto sending = m_api.postRead(chat.id, m_source.session);
        co_await std::move(sending);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // Only the wording depends on the caller: a swipe uses the swipe texts, the list action
        // the general ones.
        co_return swipeWording ? ChatSwipeRules::errorText(error) : ChatsErrorText::text(error);
    }
    // The server has the read; a sign-in that moved on only skips the local mark.
    auto checking = isSourceCurrent084();
    if (!co_await std::move(checking))
        co_return std::nullopt;
    // Without a tail (none of the chat's messages are stored here) the read is still
    // shown at once, unless the user changed the chat's read state meanwhile; a message
    // that came after the read brings its own list load.
    if (tail || m_chatList.readIntent121(chat.id) == intent) {
        auto marking = m_chatList.markLocalRead(chat.id, tail, m_source);
        co_await std::move(marking);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ChatListActions::markRead(std::vector<ChatSummary> chats)
{
    auto checking = isSourceCurrent084();
    if (!co_await std::move(checking))
        co_return ChatsErrorText::network;
    for (const ChatSummary& chat : chats) {
        if (!chat.hasUnread())
            continue;
        // Chats are handled one after another, so a failure leaves the earlier ones read and the
        // later ones unsent.
        auto marking = markOneRead(chat, false);
        if (const std::optional<QString> text = co_await std::move(marking))
            co_return text;
        // markOneRead returns nothing both on success and when the sign-in moved on during its
        // request, so the loop has to ask for itself before it goes on.
        auto still = isSourceCurrent084();
        if (!co_await std::move(still))
            co_return std::nullopt; // nothing more is sent for a sign-in that has gone
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ChatListActions::setMarkedUnread(ChatSummary chat, bool unread)
{
    auto checking = isSourceCurrent084();
    if (!co_await std::move(checking))
        co_return ChatsErrorText::network;
    if (!unread) {
        auto marking = markOneRead(std::move(chat), true);
        co_return co_await std::move(marking);
    }

    // The number stands for this one marking and is taken before any further wait. The rollback
    // check and both settle calls below use it to tell this marking from a later one.
    const qint64 intent = m_chatList.noteManualUnread122(chat.id);
    auto opening = open(QStringList{chat.id});
    const ActionTicket084 ticket = co_await std::move(opening);
    auto marking = commitThenSend(
        ticket, chat.id, [](ChatSummary& c) { c.markedUnread = true; },
        [this, id = chat.id, session = ticket.session] { return m_api.setMarkedUnread(id, true, session); });
    const ShownChange shown = co_await std::move(marking);
    const std::exception_ptr error = shown.error;
    if (shown.accepted) {
        // Settled under the ticket by the store; done on the server whatever came since.
        auto settling = m_chatList.settleManualUnread122(chat.id, intent, ticket);
        co_await std::move(settling);
        co_return std::nullopt;
    }
    // Four conditions for putting the mark back: the error is no cancellation, a row was changed,
    // the ticket holds, and this is still the current unread mark. Without the last two, the
    // rollback could undo a newer choice by the user.
    if (!isCancellation(error) && shown.before) {
        auto holding = ticketHolds(ticket);
        const bool current = co_await std::move(holding);
        if (current && m_chatList.isUnreadMarkCurrent122(chat.id, intent)) {
            // The earlier value is restored, not plain false: a chat that was already marked
            // unread stays marked after a refusal.
            const bool was = shown.before->markedUnread;
            auto restoring = restore(ticket, chat.id, [was](ChatSummary& c) { c.markedUnread = was; });
            co_await std::move(restoring);
        }
    }
    const QString text = ChatSwipeRules::errorText(error);
    // The refused marking is settled too, and only after the restore, so that the intent does not
    // stay open whichever way the request ended.
    auto settling = m_chatList.settleManualUnread122(chat.id, intent, ticket);
    co_await std::move(settling);
    co_return text;
}

// MARK: Archive

QCoro::Task<std::optional<QString>> ChatListActions::setArchived(ChatSummary chat, bool archived)
{
    auto opening = checkAndOpen(QStringList{chat.id});
    const Opened opened = co_await std::move(opening);
    if (!opened.ticket)
        co_return opened.refusal;
    const ActionTicket084 ticket = *opened.ticket;
    // Read before the request, because the row shows the archive date at once; pinning takes its
    // time after the answer instead.
    const Date now = m_now();
    auto archiving = commitThenSend(
        ticket, chat.id,
        [archived, now](ChatSummary& c) {
            c.archived = archived;
            c.archivedAt = archived ? std::optional<Date>(now) : std::nullopt;
            if (archived)
                c.pinnedAt.reset(); // archiving unpins
        },
        [this, id = chat.id, archived, session = ticket.session] { return m_api.setArchived(id, archived, session); });
    const ShownChange shown = co_await std::move(archiving);
    const std::exception_ptr error = shown.error;
    // Asked once for both outcomes: an accepted change refreshes the list, and a refused one is
    // rolled back, only while the ticket holds. The returned text does not depend on it, apart
    // from the error itself.
    auto holding = ticketHolds(ticket);
    const bool current = co_await std::move(holding);
    if (shown.accepted) {
        if (current)
            m_chatList.refreshSoon();
        co_return archived ? ChatSwipeRules::archivedDone : ChatSwipeRules::unarchivedDone;
    }
    // The change can touch three fields, so three are put back. A pinned chat whose archiving is
    // refused gets its pin date again along with its archive state.
    if (!isCancellation(error) && current && shown.before) {
        const ChatSummary was = *shown.before;
        auto restoring = restore(ticket, chat.id, [was](ChatSummary& c) {
            c.archived = was.archived;
            c.archivedAt = was.archivedAt;
            c.pinnedAt = was.pinnedAt;
        });
        co_await std::move(restoring);
    }
    co_return ChatSwipeRules::errorText(error);
}

// MARK: Clear and delete

QCoro::Task<std::optional<QString>> ChatListActions::clearOrDelete(ChatSummary chat, bool remove)
{
    auto checking = isSourceCurrent084();
    if (!co_await std::move(checking))
        co_return ChatsErrorText::network;
    // Stays empty for a deletion. For clearing it is the date the server answered with, or the
    // local time when the answer has none, and it is handed on to the local clearing.
    std::optional<Date> upTo;
    try {
        if (remove) {
            auto hiding = m_api.hideChat(chat.id, m_source.session);
            co_await std::move(hiding);
        } else {
            auto clearing = m_api.clearChat(chat.id, m_source.session);
            upTo = co_await std::move(clearing);
            if (!upTo)
                upTo = m_now();
        }
    } catch (...) {
        co_return ChatSwipeRules::errorText(std::current_exception());
    }
    const QString done = remove ? ChatSwipeRules::deletedDone : ChatSwipeRules::clearedDone;
    // From here the server has done it: the text says so whatever happens locally.
    auto before = isSourceCurrent084();
    if (!co_await std::move(before))
        co_return done;
    try {
        auto applying = m_chatList.clearLocally084(chat.id, upTo, m_source);
        co_await std::move(applying);
    } catch (...) {
        logLocalFailure(std::current_exception());
    }
    // A local write that failed is mended by the server's list.
    auto after = isSourceCurrent084();
    if (co_await std::move(after))
        m_chatList.refreshSoon();
    co_return done;
}

QCoro::Task<std::optional<QString>> ChatListActions::clear(ChatSummary chat)
{
    auto clearing = clearOrDelete(std::move(chat), false);
    co_return co_await std::move(clearing);
}

QCoro::Task<std::optional<QString>> ChatListActions::delete_(ChatSummary chat)
{
    auto deleting = clearOrDelete(std::move(chat), true);
    co_return co_await std::move(deleting);
}

// MARK: Block

QCoro::Task<std::optional<QString>> ChatListActions::setBlocked(ChatSummary chat, bool blocked)
{
    auto checking = isSourceCurrent084();
    if (!co_await std::move(checking))
        co_return ChatsErrorText::network;
    // A chat without a peer, or an object made without a block list, has nothing to block: no
    // request and no text.
    if (!chat.peerId || !m_blocks)
        co_return std::nullopt;
    const QString peerId = *chat.peerId;
    QStringList ids;
    // Blocking concerns the person and not one chat, so every row with the same peer is collected
    // and gets the flag. Rows without a peer do not match.
    for (const ChatSummary& row : m_chatList.chats()) {
        if (row.peerId == peerId)
            ids << row.id;
    }
    auto opening = open(ids);
    const ActionTicket084 ticket = co_await std::move(opening);
    const QString name = ChatSwipeRules::who(chat);

    std::exception_ptr error;
    try {
        auto holding = ticketHolds(ticket);
        if (!co_await std::move(holding))
            throw CancellationError();
        // The block list reports a refusal in two ways: a returned reason, which gets the prefix,
        // or an exception, which is turned into a text further down.
        std::optional<QString> reason;
        if (blocked) {
            auto blocking = m_blocks->block(BlockedUser{peerId, name, chat.avatarURL}, ticket.session);
            reason = co_await std::move(blocking);
        } else {
            auto unblocking = m_blocks->unblock(peerId, ticket.session);
            reason = co_await std::move(unblocking);
        }
        if (reason)
            co_return (blocked ? blockFailedPrefix : unblockFailedPrefix) + *reason;
    } catch (...) {
        error = std::current_exception();
    }
    // Only an APIError brings its own message; anything else thrown above, including the
    // cancellation for a lost ticket, gives the network text.
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const APIError& e) {
            co_return e.userMessage();
        } catch (...) {
            co_return ChatsErrorText::network;
        }
    }

    // The block list took it: the rows follow while the ticket holds, and the text says
    // it is done even when a newer action overtook the rows.
    try {
        // The list may hold no row for this peer. The block itself has gone through all the same,
        // so just the commit is skipped.
        if (!ids.isEmpty()) {
            std::function<void(ChatSummary&)> change = [blocked](ChatSummary& c) { c.peerBlocked = blocked; };
            auto committing = m_chatList.commitLocally084(ticket, std::nullopt, std::nullopt, std::move(change));
            co_await std::move(committing);
        }
        auto confirming = ticketHolds(ticket);
        if (co_await std::move(confirming))
            m_chatList.refreshSoon();
    } catch (...) {
        if (!isCancellation(std::current_exception()))
            logLocalFailure(std::current_exception());
    }
    co_return blocked ? SafetyTexts::blocked(name) : SafetyTexts::unblocked(name);
}

// MARK: Dispatch

QCoro::Task<std::optional<QString>> ChatListActions::swipe(SwipeKind kind, ChatSummary chat)
{
    switch (kind) {
    case SwipeKind::unread: {
        auto marking = setMarkedUnread(std::move(chat), true);
        co_return co_await std::move(marking);
    }
    case SwipeKind::read: {
        auto marking = setMarkedUnread(std::move(chat), false);
        co_return co_await std::move(marking);
    }
    case SwipeKind::pin:
    case SwipeKind::unpin: {
        // The chat's own pin decides the direction, not the button.
        auto pinning = togglePin(std::move(chat));
        co_return co_await std::move(pinning);
    }
    // Nothing to send or write for this button, so it returns no text.
    case SwipeKind::more:
        co_return std::nullopt;
    case SwipeKind::archive: {
        auto archiving = setArchived(std::move(chat), true);
        co_return co_await std::move(archiving);
    }
    case SwipeKind::unarchive: {
        auto archiving = setArchived(std::move(chat), false);
        co_return co_await std::move(archiving);
    }
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ChatListActions::more(MoreItem item, ChatSummary chat)
{
    switch (item) {
    case MoreItem::mute:
    case MoreItem::unmute: {
        // toggleMute flips the copy, so it is set to the opposite of the chosen item. For mute the
        // copy says false and the request goes out with true, whatever the chat's state was on
        // entry.
        chat.muted = item == MoreItem::unmute;
        auto muting = toggleMute(std::move(chat));
        co_return co_await std::move(muting);
    }
    case MoreItem::info:
        co_return std::nullopt;
    case MoreItem::favoriteAdd:
    case MoreItem::favoriteRemove: {
        // setFavorite opens its ticket without checking the source, so the check is made here, as
        // favorite() does for a list.
        auto checking = isSourceCurrent084();
        if (!co_await std::move(checking))
            co_return ChatsErrorText::network;
        auto setting = setFavorite(QStringList{chat.id}, item == MoreItem::favoriteAdd);
        co_return co_await std::move(setting);
    }
    case MoreItem::clear: {
        auto clearing = clear(std::move(chat));
        co_return co_await std::move(clearing);
    }
    case MoreItem::block:
    case MoreItem::unblock: {
        auto blocking = setBlocked(std::move(chat), item == MoreItem::block);
        co_return co_await std::move(blocking);
    }
    case MoreItem::delete_: {
        auto deleting = delete_(std::move(chat));
        co_return co_await std::move(deleting);
    }
    }
    co_return std::nullopt;
}

// MARK: Subgroup

QCoro::Task<std::optional<ChatActionResult>> ChatListActions::createSubgroup(QString familyId, QString title,
                                                                              std::optional<APIRequestSession> expectedSession)
{
    // A session given by the caller that differs from the one in m_source fails the check below,
    // and nothing is created.
    const APIRequestSession session = expectedSession ? *expectedSession : m_source.session;
    auto checking = isCreationCurrent084(session);
    if (!co_await std::move(checking))
        co_return std::nullopt;
    // A title of blanks alone ends here without a request. The trimmed name is used both for the
    // server and for the title of the route.
    const QString name = trimmed(title);
    if (name.isEmpty())
        co_return std::nullopt;

    QString chatId;
    std::exception_ptr error;
    try {
        auto creating = m_api.createSubgroup(familyId, name, session);
        const JSONValue answer = co_await std::move(creating);
        // A missing id and one that is not a string both become empty here, and so both end as a
        // failure: without an id there is no chat to open.
        chatId = answer["id"].stringValue().value_or(QString());
        if (chatId.isEmpty())
            throw answerWithoutId(answer);
    } catch (...) {
        // Kept for later because co_await is not allowed inside a catch block, and the sign-in has
        // to be checked before it is decided whether to show the error.
        error = std::current_exception();
    }
    auto still = isCreationCurrent084(session);
    const bool current = co_await std::move(still);
    if (error) {
        // After a change of sign-in even a failure stays silent: it belongs to a session that is
        // no longer in use.
        if (!current)
            co_return std::nullopt;
        co_return ChatActionResult::failed(ChatsErrorText::text(error));
    }
    if (!current)
        co_return std::nullopt;
    // The subgroup exists by now, so a failed reload is only logged and the route to the new chat
    // is still returned.
    try {
        auto reloading = m_chatList.reloadList(session);
        co_await std::move(reloading);
    } catch (const std::exception& e) {
        qCDebug(lcListActions) << "reloading the list after a new subgroup failed:" << e.what();
    }
    auto after = isCreationCurrent084(session);
    if (!co_await std::move(after))
        co_return std::nullopt;
    ChatRoute route;
    route.chatId = chatId;
    route.title = name;
    route.type = QStringLiteral("group");
    route.familyId = familyId;
    co_return ChatActionResult::opened(std::move(route));
}

// MARK: Queries

QCoro::Task<std::optional<ChatSummary>> ChatListActions::currentChat110(ChatSummary chat)
{
    auto checking = isSourceCurrent084();
    if (!co_await std::move(checking))
        co_return std::nullopt;
    for (const ChatSummary& row : m_chatList.chats()) {
        if (row.id != chat.id)
            continue;
        // A row with the same id but another identity is not passed off as the chat asked for; the
        // search ends with nothing.
        if (!ChatRowActions110::sameIdentity(row, chat))
            co_return std::nullopt;
        ChatSummary current = row;
        // Either side can report the block: the row's own flag or the block list. With the row at
        // false and the peer on the list the result is true; the list cannot take back a true in
        // the row. Only the returned copy is changed.
        current.peerBlocked = row.peerBlocked || (m_blocks && row.peerId && m_blocks->isBlocked(*row.peerId));
        co_return current;
    }
    co_return std::nullopt;
}

// False also stands for a source that has gone, so it does not prove that the chat is no
// favourite.
QCoro::Task<bool> ChatListActions::isFavorite110(QString chatId)
{
    auto checking = isSourceCurrent084();
    if (!co_await std::move(checking))
        co_return false;
    co_return m_chatList.favorites().contains(chatId);
}

// Needs both a source that still holds and the same session. createSubgroup asks before the
// request, after it and after the reload, since each wait can outlast the sign-in.
QCoro::Task<bool> ChatListActions::isCreationCurrent084(APIRequestSession session)
{
    auto checking = isSourceCurrent084();
    if (!co_await std::move(checking))
        co_return false;
    co_return session == m_source.session;
}

} // namespace qelt
