/*
 * Decides which rows the chat list shows, in what order and with what words, and which entries its
 * menus have. rows() is the main path: the personal chats are cut into sections by the filter,
 * merged with the channels, sorted, and headed by the archive entry when the sections call for it.
 * The functions keep no state of their own and work from the chats, channels and settings passed
 * in. Absent chats mean that the list is still loading, which is not the same as an empty list.
 */
#include "ChatListPane/ChatListRules.h"

#include "ChatList/ChatKind.h"
#include "Chats/SystemAccount066.h"

#include <QtCore/QDateTime>

#include <algorithm>
#include <limits>

namespace qelt {

ChatListRow ChatListRow::archiveEntry(qint64 count, qint64 unread)
{
    ChatListRow row;
    row.kind = Kind::archive;
    row.archivedCount = count;
    row.archivedUnread = unread;
    return row;
}

ChatListRow ChatListRow::ofChat(ChatSummary chat)
{
    ChatListRow row;
    row.kind = Kind::chat;
    row.chat = std::move(chat);
    return row;
}

ChatListRow ChatListRow::ofChannel(ListChannel channel)
{
    ChatListRow row;
    row.kind = Kind::channel;
    row.channel = std::move(channel);
    return row;
}

// The prefix keeps a chat and a channel with the same id apart: 7 becomes chat:7 or channel:7. The
// list model matches old and new rows by this text, so it must stay the same while a row's
// contents change.
QString ChatListRow::id() const
{
    switch (kind) {
    case Kind::archive: return QStringLiteral("archive");
    case Kind::chat: return QStringLiteral("chat:") + chat.id;
    case Kind::channel: return QStringLiteral("channel:") + channel.id;
    }
    return {};
}

bool ChatListRow::pinned() const
{
    return kind == Kind::chat ? chat.pinned() : kind == Kind::channel && channel.pinned;
}

std::optional<Date> ChatListRow::activity() const
{
    return kind == Kind::chat ? chat.lastAt : kind == Kind::channel ? channel.activity() : std::nullopt;
}

// Pinned rows come first, then the latest activity, then the id, so that equal times still give
// one fixed order. A row without a time counts as the oldest of its pinned or unpinned group:
// unpinned rows at 300, none and 500 come out as 500, 300, none.
bool ChatListRules::ordered(const ChatListRow& a, const ChatListRow& b)
{
    if (a.pinned() != b.pinned())
        return a.pinned();
    constexpr qint64 distantPast = std::numeric_limits<qint64>::min();
    const qint64 ta = a.activity() ? a.activity()->microsecondsSinceEpoch : distantPast;
    const qint64 tb = b.activity() ? b.activity()->microsecondsSinceEpoch : distantPast;
    if (ta != tb)
        return ta > tb;
    return a.id() < b.id();
}

// The chats come filtered by the caller; here the filter only picks the sources: all takes both,
// channels takes channels alone, the other filters take chats alone.
std::vector<ChatListRow> ChatListRules::merge(const std::vector<ChatSummary>& chats,
                                              const std::vector<ListChannel>& channels, ChatFilter filter)
{
    std::vector<ChatListRow> rows;
    if (filter != ChatFilter::channels) {
        rows.reserve(chats.size() + channels.size());
        for (const ChatSummary& chat : chats)
            rows.push_back(ChatListRow::ofChat(chat));
    }
    if (filter == ChatFilter::all || filter == ChatFilter::channels) {
        QSet<QString> seen;
        for (const ListChannel& channel : channels) {
            // A channel listed twice keeps its first entry; two rows with one id would upset the
            // fixed order and the model's matching.
            if (seen.contains(channel.id))
                continue;
            seen.insert(channel.id);
            rows.push_back(ChatListRow::ofChannel(channel));
        }
    }
    // The ids are unique, so the order is total and a plain sort is stable enough.
    std::sort(rows.begin(), rows.end(), &ChatListRules::ordered);
    return rows;
}

PaneRows ChatListRules::rows(const std::optional<std::vector<ChatSummary>>& chats,
                             const std::vector<ListChannel>& channels, ChatFilter filter,
                             const QSet<QString>& favorites, bool inArchive)
{
    PaneRows out;
    // Until the chats are there nothing is listed, not even channels that have already come.
    if (!chats)
        return out;
    const ChatsTabLayout layout = ChatsTabLayout::fromChats(*chats);
    if (inArchive) {
        // The archive keeps the order archivedChats gives and has no channels and no archive entry
        // of its own.
        out.listed = ChatSwipeRules::archivedChats(layout.personal);
        out.rows.reserve(out.listed.size());
        for (const ChatSummary& chat : out.listed)
            out.rows.push_back(ChatListRow::ofChat(chat));
        return out;
    }
    const ChatListSections sections = ChatListSections::fromPersonal(layout.personal, filter, favorites, QString());
    // listed keeps the order of the sections, while rows takes the order of merge and may hold
    // channels as well.
    out.listed = sections.shown;
    out.archiveRow = sections.showArchiveRow;
    std::vector<ChatListRow> merged = merge(out.listed, channels, filter);
    out.rows.reserve(merged.size() + 1);
    // Added before the merged rows and not sorted with them, so the archive entry stays on top,
    // above pinned chats too.
    if (out.archiveRow)
        out.rows.push_back(ChatListRow::archiveEntry(qint64(sections.archived.size()), sections.archivedUnread));
    std::move(merged.begin(), merged.end(), std::back_inserter(out.rows));
    return out;
}

ListContent ChatListRules::content(bool chatsPresent, const std::vector<ChatListRow>& rows)
{
    if (!chatsPresent)
        return ListContent::load;
    // The archive entry counts as a row, so a list holding nothing else is still shown as a list.
    return rows.empty() ? ListContent::empty : ListContent::list;
}

EmptyNotice ChatListRules::emptyNotice(bool inArchive, ChatFilter filter)
{
    if (inArchive)
        return {QStringLiteral("В архиве пусто"), false};
    switch (filter) {
    case ChatFilter::all: return {QStringLiteral("Нет личных чатов"), true};
    case ChatFilter::unread: return {QStringLiteral("Все сообщения прочитаны"), false};
    case ChatFilter::favorites:
        return {QStringLiteral("Нет избранных чатов. Щёлкните по чату правой кнопкой и выберите «Добавить в Избранное»"),
                false};
    case ChatFilter::groups: return {QStringLiteral("Нет групповых чатов"), false};
    case ChatFilter::channels: return {QStringLiteral("Нет каналов"), false};
    }
    return {};
}

// Leaves out the archive entry and the channels but keeps the order: archive, A, channel, B gives
// A, B.
std::vector<ChatSummary> ChatListRules::visibleOrder(const std::vector<ChatListRow>& rows)
{
    std::vector<ChatSummary> order;
    order.reserve(rows.size());
    for (const ChatListRow& row : rows)
        if (row.kind == ChatListRow::Kind::chat)
            order.push_back(row.chat);
    return order;
}

std::vector<ChatSummary> ChatListRules::markAllReadTargets(const std::optional<std::vector<ChatSummary>>& chats)
{
    std::vector<ChatSummary> targets;
    if (!chats)
        return targets;
    for (const ChatSummary& chat : *chats)
        if (ChatKind::isPersonal(chat) && chat.hasUnread())
            targets.push_back(chat);
    return targets;
}

// Counted by the same sections that rows() builds its list from.
qint64 ChatListRules::unreadFilterCount(const std::optional<std::vector<ChatSummary>>& chats)
{
    if (!chats)
        return 0;
    const ChatsTabLayout layout = ChatsTabLayout::fromChats(*chats);
    return ChatListSections::fromPersonal(layout.personal, ChatFilter::unread, {}, QString()).unreadChats;
}

QString ChatListRules::shownName(const ChatSummary& chat,
                                 const std::function<std::optional<QString>(const QString&)>& contactName)
{
    const QString fallback = chat.title.value_or(QStringLiteral("Чат"));
    if (!chat.isDirect() || !contactName || !chat.peerId)
        return fallback;
    // Tested before contactName, so a saved contact name does not replace the fixed one.
    if (SystemAccount066::isSystemPeer(chat.peerId))
        return QStringLiteral("Система");
    return contactName(*chat.peerId).value_or(fallback);
}

std::optional<QString> ChatListRules::typingText(const ChatSummary& chat, const QHash<QString, ListTyping>& typing)
{
    const auto found = typing.constFind(chat.id);
    if (found == typing.constEnd())
        return std::nullopt;
    return found->label(chat.isDirect());
}

QString ChatListRules::chatAccessibleText(const QString& name, const std::optional<QString>& typing,
                                          const ChatPreview& preview)
{
    return name + QStringLiteral(", ") + (typing ? *typing : preview.spoken());
}

QString ChatListRules::archiveAccessibleText(qint64 count, qint64 unreadChats)
{
    QString text = QStringLiteral("В архиве: ") + QString::number(count);
    if (unreadChats >= 1)
        text += QStringLiteral(", с новыми сообщениями: ") + QString::number(unreadChats);
    return text;
}

// The cap itself is still written as a plain number; from one above it on, the text stays at the
// cap with a plus.
QString ChatListRules::badgeText(qint64 unread)
{
    if (unread > badgeCap)
        return QString::number(badgeCap) + u'+';
    return QString::number(unread);
}

// The target is 00:00 of the next calendar day in the zone, not 24 hours ahead, so a day with a
// clock change comes out shorter or longer. At 23:59:30 the result is 30000; at exactly midnight
// it is the whole coming day. The result is never below 1.
qint64 ChatListRules::msUntilNextMidnight(Date now, const QTimeZone& zone)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(now.milliseconds(), zone);
    const QDateTime midnight(local.date().addDays(1), QTime(0, 0), zone);
    return std::max<qint64>(1, midnight.toMSecsSinceEpoch() - now.milliseconds());
}

QString PendingMore::id() const { return rawValue(item) + u'-' + chat.id; }

QString ChatListMenus::title(SwipeKind kind)
{
    switch (kind) {
    case SwipeKind::unread: return QStringLiteral("Непрочитанное");
    case SwipeKind::read: return QStringLiteral("Прочитано");
    case SwipeKind::pin: return QStringLiteral("Закрепить");
    case SwipeKind::unpin: return QStringLiteral("Открепить");
    // Needs no title in the chat menu, which leaves this kind out and lists its items one by one.
    case SwipeKind::more: return {};
    case SwipeKind::archive: return QStringLiteral("В архив");
    case SwipeKind::unarchive: return QStringLiteral("Из архива");
    }
    return {};
}

namespace {

// An unknown own id or peer id does not forbid blocking; only a system account or a match of the
// two ids does.
bool mayBlock(const ChatSummary& chat, const std::optional<QString>& myId)
{
    if (chat.isSystemAccount || SystemAccount066::isSystemPeer(chat.peerId))
        return false;
    return !(myId && chat.peerId && *myId == *chat.peerId);
}

ChatMenuEntry separator() { return {}; }

} // namespace

std::vector<ChatMenuEntry> ChatListMenus::chat(const ChatSummary& chat, bool favorite,
                                               const std::optional<QString>& myId)
{
    std::vector<ChatMenuEntry> entries;
    // The kind tells which of the next two fields counts; here neither does, so read and mute are
    // just fillers. The last field is true only for the entries of the danger group at the end.
    entries.push_back({ChatMenuEntry::Kind::open, SwipeKind::read, MoreItem::mute, QStringLiteral("Открыть"), false});
    entries.push_back(separator());
    std::vector<SwipeKind> kinds = ChatSwipeRules::start(chat, chat.archived);
    const std::vector<SwipeKind> end = ChatSwipeRules::end(chat.archived);
    kinds.insert(kinds.end(), end.begin(), end.end());
    for (SwipeKind kind : kinds)
        if (kind != SwipeKind::more)
            entries.push_back({ChatMenuEntry::Kind::swipe, kind, MoreItem::mute, title(kind), false});
    entries.push_back(separator());
    const MoreMenu more = ChatSwipeRules::moreMenu(chat, favorite);
    for (MoreItem item : more.main)
        entries.push_back(
            {ChatMenuEntry::Kind::more, SwipeKind::read, item, ChatSwipeRules::moreTitle(item, chat), false});
    entries.push_back(separator());
    for (MoreItem item : more.danger) {
        // Only blocking depends on whose chat it is; the other items of this group stay.
        if ((item == MoreItem::block || item == MoreItem::unblock) && !mayBlock(chat, myId))
            continue;
        entries.push_back(
            {ChatMenuEntry::Kind::more, SwipeKind::read, item, ChatSwipeRules::moreTitle(item, chat), true});
    }
    return entries;
}

std::vector<ChannelMenuEntry> ChatListMenus::channel(const ListChannel& channel, bool inFlight)
{
    std::vector<ChannelMenuEntry> entries;
    std::vector<ChannelSwipeAction> actions = ChannelSwipeRules::leading(channel);
    const std::vector<ChannelSwipeAction> trailing = ChannelSwipeRules::trailing(channel);
    actions.insert(actions.end(), trailing.begin(), trailing.end());
    // While an action is in flight the entries stay in the menu but are disabled.
    for (ChannelSwipeAction action : actions)
        entries.push_back({action, qelt::title(action), !inFlight});
    return entries;
}

std::vector<HeaderMenuEntry> ChatListMenus::titleMenu(const std::optional<std::vector<ChatSummary>>& chats)
{
    std::vector<HeaderMenuEntry> entries;
    for (ChatFilter filter : allCases<ChatFilter>)
        entries.push_back({HeaderMenuEntry::Kind::filter, filter, std::nullopt, qelt::title(filter), true});
    // Chats that are not loaded count as an empty list: the filters are still offered, without a
    // family part.
    const ChatsTabLayout layout = ChatsTabLayout::fromChats(chats.value_or(std::vector<ChatSummary>{}));
    if (!layout.families.empty()) {
        entries.push_back({});
        for (const ChatsTabLayout::FamilyPill& pill : layout.families)
            entries.push_back({HeaderMenuEntry::Kind::family, ChatFilter::all, pill.chat, pill.title, true});
    }
    return entries;
}

std::vector<HeaderMenuEntry> ChatListMenus::moreMenu(const std::optional<std::vector<ChatSummary>>& chats)
{
    using Kind = HeaderMenuEntry::Kind;
    // The entries are a snapshot: whether marking is enabled is worked out from the chats given
    // now, and takes a new menu when they change.
    return {
        {Kind::filter, ChatFilter::unread, std::nullopt, QStringLiteral("Непрочитанные"), true},
        {Kind::filter, ChatFilter::favorites, std::nullopt, QStringLiteral("Избранные"), true},
        {Kind::filter, ChatFilter::groups, std::nullopt, QStringLiteral("Группы"), true},
        {},
        // Enabled only when it would mark something: unread family or system chats are
        // not among the chats it marks.
        {Kind::markAllRead, ChatFilter::all, std::nullopt, QStringLiteral("Отметить все прочитанными"),
         !ChatListRules::markAllReadTargets(chats).empty()},
        {Kind::archive, ChatFilter::all, std::nullopt, QStringLiteral("Архив"), true},
    };
}

} // namespace qelt
