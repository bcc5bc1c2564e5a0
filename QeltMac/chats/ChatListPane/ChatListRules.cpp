/*
 * Turns the chat and channel values into the pane's rows, their order, their texts and the menus;
 * apart from a few constant statics it keeps no state. Data runs from the caller's vectors through
 * the ref builder, which filters, counts archived chats and sorts small keys, to refs that point
 * back into those vectors, and from there into rows that own or borrow their content. The list
 * order is written both as direct comparisons and as a packed number, so a change to one has to be
 * made to the other. Refs hold only while the values they point into stay in place.
 */
#include "ChatListPane/ChatListRules.h"

#include "Chats/ChatKind.h"
#include "Chats/SystemAccount066.h"

#include <QtCore/QDateTime>

#include <algorithm>
#include <limits>

namespace qelt {

namespace {

// Returned by reference so that rawId() and a ref's idRef can point at it: the static outlives
// every row, where a temporary string would leave them dangling.
const QString& archiveId()
{
    static const QString id = QStringLiteral("archive");
    return id;
}

// The prefix keeps a chat and a channel with the same id apart: id 7 gives "chat:7" and
// "channel:7". The archive entry ignores the id passed in, as there is one such row.
QString rowKey(ChatListRow::Kind kind, const QString& id)
{
    switch (kind) {
    case ChatListRow::Kind::archive: return archiveId();
    case ChatListRow::Kind::chat: return QStringLiteral("chat:") + id;
    case ChatListRow::Kind::channel: return QStringLiteral("channel:") + id;
    }
    return {};
}

} // namespace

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

ChatListRow ChatListRow::ofChat(const ChatSummary& chat, const std::shared_ptr<const void>& keeper)
{
    // Without a keeper nothing would hold the list alive, so the summary is copied through the
    // one-argument overload.
    if (!keeper)
        return ofChat(chat);
    ChatListRow row;
    row.kind = Kind::chat;
    // The temporary is moved in, which keeps it lent. Assigning from a named RowChat would go
    // through its copy constructor and turn it into an own copy.
    row.chat = RowChat::lent(chat, keeper);
    return row;
}

RowChat RowChat::lent(const ChatSummary& chat, std::shared_ptr<const void> keeper)
{
    RowChat lent;
    // The aliasing constructor shares the keeper's ownership but points at the summary, so nothing
    // is copied. The summary must live inside what the keeper holds, since the keeper's count is
    // all that keeps it valid.
    lent.m_chat = std::shared_ptr<const ChatSummary>(std::move(keeper), &chat);
    lent.m_lent = true;
    return lent;
}

// Read by rows that hold no summary, so that dereferencing them gives a default one instead of
// following a null pointer. It is shared and constant, and lives until the program ends.
const ChatSummary& RowChat::none()
{
    static const ChatSummary empty;
    return empty;
}

QString ChatListRow::id() const { return rowKey(kind, rawId()); }

// The reference points into the summary or channel the row holds, so it must not be kept longer
// than that content.
const QString& ChatListRow::rawId() const
{
    switch (kind) {
    case Kind::archive: return archiveId();
    case Kind::chat: return chat->id;
    case Kind::channel: return channel->id;
    }
    return archiveId();
}

const ListChannel& RowChannel::none()
{
    static const ListChannel empty;
    return empty;
}

ChatListRow ChatListRow::ofChannel(ListChannel channel)
{
    ChatListRow row;
    row.kind = Kind::channel;
    row.channel = std::move(channel);
    return row;
}

// The archive entry falls through both tests and counts as not pinned.
bool ChatListRow::pinned() const
{
    return kind == Kind::chat ? chat->pinned() : kind == Kind::channel && channel->pinned;
}

std::optional<Date> ChatListRow::activity() const
{
    return kind == Kind::chat ? chat->lastAt : kind == Kind::channel ? channel->activity() : std::nullopt;
}

namespace {

// Stands for "no date". As the smallest value it loses to every other time when later times go
// first, and sortOrder() tests for it by name.
constexpr qint64 distantPast = std::numeric_limits<qint64>::min();

qint64 timeOf(const std::optional<Date>& date) { return date ? date->microsecondsSinceEpoch : distantPast; }

// Looks at the filter alone: the callers test for personal and archived chats themselves. Under
// the channels filter no chat passes.
bool passesFilter(const ChatSummary& chat, ChatFilter filter, const QSet<QString>& favorites)
{
    switch (filter) {
    case ChatFilter::all: return true;
    case ChatFilter::unread: return chat.hasUnread();
    case ChatFilter::favorites: return favorites.contains(chat.id);
    case ChatFilter::groups: return !chat.isDirect();
    case ChatFilter::channels: return false;
    }
    return false;
}

// Each channel once, where the filter lists channels.
template<typename Add>
void forEachListedChannel(const std::vector<ListChannel>& channels, ChatFilter filter, const Add& add)
{
    if (filter != ChatFilter::all && filter != ChatFilter::channels)
        return;
    // Views of the ids, which outlive the set: a set of the texts themselves took and
    // dropped a reference to each, two atomic operations per channel.
    QSet<QStringView> seen;
    seen.reserve(qsizetype(channels.size()));
    // The first of several channels with one id wins: for ids 5, 7, 5 the third is skipped even if
    // its other fields differ. The callback gets the vector's own element, which rowRefs() relies
    // on to work out its place.
    for (const ListChannel& channel : channels) {
        // One hash per channel: the insert tells whether it was there.
        const qsizetype before = seen.size();
        seen.insert(channel.id);
        if (seen.size() != before)
            add(channel);
    }
}

// The order of the rows' ids as texts: "archive", then "channel:", then "chat:", and
// within a kind the ids decide.
int kindRank(ChatListRow::Kind kind)
{
    switch (kind) {
    case ChatListRow::Kind::archive: return 0;
    case ChatListRow::Kind::channel: return 1;
    case ChatListRow::Kind::chat: return 2;
    }
    return 3;
}

bool keyLess(ChatListRow::Kind a, const QString& idA, ChatListRow::Kind b, const QString& idB)
{
    if (a != b)
        return kindRank(a) < kindRank(b);
    return idA < idB;
}

// Pinned first, then the later time, in one number; the ids only break ties.
struct SortKey {
    quint64 order;
    quint32 index;
};

// Packs the order into one number where smaller comes first. Bit 63 is set for unpinned rows, so
// any pinned row precedes them whatever its age; the age fills the lower 63 bits and cannot reach
// that bit.
quint64 sortOrder(bool pinned, qint64 time)
{
    constexpr quint64 unpinnedBit = quint64(1) << 63;
    constexpr quint64 latest = unpinnedBit - 1;
    // Later times give smaller numbers; no date sorts last among its kind.
    const quint64 age = time == distantPast
        ? latest
        : quint64(std::clamp<qint64>(-time, -(qint64(1) << 62), (qint64(1) << 62) - 1) + (qint64(1) << 62));
    return (pinned ? 0 : unpinnedBit) | age;
}

// A stable sort that takes the stretches already in order as they stand: the chats and
// the channels each come mostly in time order, which merges in a pass or two where
// std::stable_sort makes a dozen. Many short stretches go to std::stable_sort.
template<typename T, typename Less>
void sortByRuns(std::vector<T>& items, const Less& less)
{
    // The limit on runs grows with the input but is at least 8: 100 items allow 8 runs, 1,000
    // items allow 62.
    const size_t maxRuns = std::max<size_t>(8, items.size() / 16);
    std::vector<size_t> bounds{0};
    for (size_t i = 1; i < items.size(); ++i) {
        // A new run starts only where an item is strictly less than the one before. Equal
        // neighbours stay in one run, which the stability of the sort depends on.
        if (!less(items[i], items[i - 1]))
            continue;
        // Nothing has been moved yet at this point, so the fallback sorts the items in their
        // original order.
        if (bounds.size() == maxRuns) {
            std::stable_sort(items.begin(), items.end(), less);
            return;
        }
        bounds.push_back(i);
    }
    bounds.push_back(items.size());
    // One run, or no items at all (bounds 0 and 0), is already sorted and needs no buffer.
    if (bounds.size() <= 2)
        return;
    std::vector<T> buffer(items.size());
    std::vector<T>* from = &items;
    std::vector<T>* to = &buffer;
    std::vector<size_t> merged;
    // Each pass merges neighbouring runs from one vector into the other and about halves their
    // number. Bounds 0, 3, 5, 9 become 0, 5, 9 by merging the first two runs and copying the odd
    // one across, then 0, 9. The odd run has to be copied too, because the next pass reads only
    // from the target.
    while (bounds.size() > 2) {
        merged.assign(1, 0);
        for (size_t r = 0; r + 1 < bounds.size(); r += 2) {
            const auto first = from->begin();
            if (r + 2 < bounds.size()) {
                // Ties take the earlier run's first, as a stable sort does.
                std::merge(first + bounds[r], first + bounds[r + 1], first + bounds[r + 1], first + bounds[r + 2],
                           to->begin() + bounds[r], less);
                merged.push_back(bounds[r + 2]);
            } else {
                std::copy(first + bounds[r], first + bounds[r + 1], to->begin() + bounds[r]);
                merged.push_back(bounds[r + 1]);
            }
        }
        bounds.swap(merged);
        std::swap(from, to);
    }
    // After an odd number of passes the result lies in the buffer, so the vectors trade contents;
    // after an even number it is already in items.
    if (from != &items)
        items.swap(*from);
}

} // namespace

bool ChatListRules::ordered(const ChatListRow& a, const ChatListRow& b)
{
    if (a.pinned() != b.pinned())
        return a.pinned();
    const qint64 ta = timeOf(a.activity());
    const qint64 tb = timeOf(b.activity());
    if (ta != tb)
        return ta > tb;
    return keyLess(a.kind, a.rawId(), b.kind, b.rawId());
}

// Gives the same order as ordered() for chats and channels, but from the keys stored when the ref
// was made, without asking the summary or channel again.
bool ChatListRules::orderedRefs(const ChatListRowRef& a, const ChatListRowRef& b)
{
    if (a.pinnedKey != b.pinnedKey)
        return a.pinnedKey;
    if (a.timeKey != b.timeKey)
        return a.timeKey > b.timeKey;
    return keyLess(a.kind, a.rawId(), b.kind, b.rawId());
}

// The ref keeps addresses, so the summary must outlive it and stay where it is. The pinned and
// time keys are a snapshot: a later change to the summary does not reach them.
ChatListRowRef::ChatListRowRef(const ChatSummary& chat)
    : kind(ChatListRow::Kind::chat), chat(&chat), idRef(&chat.id), pinnedKey(chat.pinned()), timeKey(timeOf(chat.lastAt))
{
}

ChatListRowRef::ChatListRowRef(const ListChannel& channel)
    : kind(ChatListRow::Kind::channel), channel(&channel), idRef(&channel.id), pinnedKey(channel.pinned),
      timeKey(timeOf(channel.activity()))
{
}

ChatListRowRef ChatListRowRef::ofChat(const ChatSummary& chat) { return ChatListRowRef(chat); }

ChatListRowRef ChatListRowRef::ofChannel(const ListChannel& channel) { return ChatListRowRef(channel); }

ChatListRowRef ChatListRowRef::archiveEntry(qint64 count, qint64 unread)
{
    ChatListRowRef ref;
    ref.kind = ChatListRow::Kind::archive;
    ref.archivedCount = count;
    ref.archivedUnread = unread;
    ref.idRef = &archiveId();
    return ref;
}

ChatListRowRef ChatListRowRef::of(const ChatListRow& row)
{
    switch (row.kind) {
    case ChatListRow::Kind::archive: return archiveEntry(row.archivedCount, row.archivedUnread);
    case ChatListRow::Kind::chat: return ofChat(row.chat);
    case ChatListRow::Kind::channel: return ofChannel(*row.channel);
    }
    return {};
}

// rowRefs() makes these same tests while it walks the chats, so a condition added here belongs
// there as well.
bool ChatListRules::listsChat(const ChatSummary& chat, ChatFilter filter, const QSet<QString>& favorites)
{
    return ChatKind::isPersonal(chat) && !chat.archived && passesFilter(chat, filter, favorites);
}

bool ChatListRowRef::sameRow(const ChatListRow& row) const
{
    if (row.kind != kind)
        return false;
    switch (kind) {
    // There is one archive entry, so the kind alone identifies it; changed counts are a matter for
    // sameContent().
    case ChatListRow::Kind::archive: return true;
    case ChatListRow::Kind::chat: return row.chat->id == rawId();
    case ChatListRow::Kind::channel: return row.channel->id == rawId();
    }
    return false;
}

// Expects that sameRow() already holds, as the row's kind is not checked: a row of another kind
// would be compared through its empty chat or channel.
bool ChatListRowRef::sameContent(const ChatListRow& row) const
{
    switch (kind) {
    case ChatListRow::Kind::archive: return row.archivedCount == archivedCount && row.archivedUnread == archivedUnread;
    // A lent row reads the very summary the ref points at, so equal addresses settle it without
    // comparing fields. For the same reason a change made in place to a lent summary cannot be
    // noticed here.
    case ChatListRow::Kind::chat: return &*row.chat == chat || *row.chat == *chat;
    case ChatListRow::Kind::channel: return *row.channel == *channel;
    }
    return false;
}

// The keeper matters for chats only; a channel is copied into the row either way.
ChatListRow ChatListRowRef::row(const std::shared_ptr<const void>& keeper) const
{
    switch (kind) {
    case ChatListRow::Kind::archive: return ChatListRow::archiveEntry(archivedCount, archivedUnread);
    case ChatListRow::Kind::chat: return ChatListRow::ofChat(*chat, keeper);
    case ChatListRow::Kind::channel: return ChatListRow::ofChannel(*channel);
    }
    return {};
}

// The filter decides here only whether chats and channels take part at all. Chats are not tested
// for unread, favorites or groups, so the caller passes them already selected.
std::vector<ChatListRow> ChatListRules::merge(const std::vector<ChatSummary>& chats,
                                              const std::vector<ListChannel>& channels, ChatFilter filter)
{
    std::vector<ChatListRow> rows;
    if (filter != ChatFilter::channels) {
        rows.reserve(chats.size() + channels.size());
        for (const ChatSummary& chat : chats)
            rows.push_back(ChatListRow::ofChat(chat));
    }
    forEachListedChannel(channels, filter, [&rows](const ListChannel& c) { rows.push_back(ChatListRow::ofChannel(c)); });
    // The ids are unique, so the order is total.
    std::sort(rows.begin(), rows.end(), &ChatListRules::ordered);
    return rows;
}

// The chat list's own sections (ChatsTabLayout's personal chats, ChatListSections'
// shown and archived ones, ChannelDiscovery's merge) in one pass over pointers: with
// 5,000 chats the copies those steps make cost more than the rest of an update.
std::vector<ChatListRowRef> ChatListRules::rowRefs(const std::optional<std::vector<ChatSummary>>& chats,
                                                   const std::vector<ListChannel>& channels, ChatFilter filter,
                                                   const QSet<QString>& favorites, bool inArchive)
{
    std::vector<ChatListRowRef> rows;
    // While the chats are absent the result stays empty even if channels are there, which goes
    // with content() answering load in that case.
    if (!chats)
        return rows;
    rows.reserve(chats->size() + channels.size() + 1);
    // The archive view ignores the filter, the favorites and the channels, and gets no archive
    // entry of its own.
    if (inArchive) {
        // In list order, not sorted.
        for (const ChatSummary& chat : *chats)
            if (ChatKind::isPersonal(chat) && chat.archived)
                rows.emplace_back(chat);
        return rows;
    }
    // Sorted through small keys, the rows made once, in their final place: moving or
    // copying the refs costs more than comparing. A key's index is the chat's place in
    // the list, or the list's size plus the channel's place.
    const quint32 channelBase = quint32(chats->size());
    std::vector<SortKey> keys;
    keys.reserve(chats->size() + channels.size());
    qint64 archived = 0;
    qint64 archivedUnread = 0;
    for (quint32 i = 0; i < channelBase; ++i) {
        const ChatSummary& chat = (*chats)[i];
        if (!ChatKind::isPersonal(chat))
            continue;
        // Archived chats are counted under every filter, before the filter is applied, and never
        // get a key. The second counter adds one per chat with something unread, not its number of
        // messages.
        if (chat.archived) {
            ++archived;
            archivedUnread += chat.hasUnread() ? 1 : 0;
            continue;
        }
        if (passesFilter(chat, filter, favorites))
            keys.push_back({sortOrder(chat.pinned(), timeOf(chat.lastAt)), i});
    }
    forEachListedChannel(channels, filter, [&](const ListChannel& c) {
        // The address difference gives the channel's place in the vector. With 3 chats, the
        // channel at place 1 gets index 4, and the lookups below subtract the 3 again.
        keys.push_back({sortOrder(c.pinned, timeOf(c.activity())), channelBase + quint32(&c - channels.data())});
    });
    const auto kindOf = [channelBase](quint32 index) {
        return index < channelBase ? ChatListRow::Kind::chat : ChatListRow::Kind::channel;
    };
    const auto idOf = [&](quint32 index) -> const QString& {
        return index < channelBase ? (*chats)[index].id : channels[index - channelBase].id;
    };
    // Ids are looked up only when the packed numbers tie, so most of the sorting stays within the
    // small key array.
    sortByRuns(keys, [&](const SortKey& a, const SortKey& b) {
        if (a.order != b.order)
            return a.order < b.order;
        return keyLess(kindOf(a.index), idOf(a.index), kindOf(b.index), idOf(b.index));
    });
    // The entry is put in front by hand, not sorted: it stays above pinned rows too. It appears
    // only under the filter for all chats, and only when something is archived.
    if (filter == ChatFilter::all && archived > 0)
        rows.push_back(ChatListRowRef::archiveEntry(archived, archivedUnread));
    for (const SortKey& key : keys) {
        if (key.index < channelBase)
            rows.emplace_back((*chats)[key.index]);
        else
            rows.emplace_back(channels[key.index - channelBase]);
    }
    return rows;
}

// Rows are made without a keeper, so they own their chats and the result may outlive the
// arguments. The archive flag and the listed chats are gathered in the same walk, which keeps the
// chats in row order.
PaneRows ChatListRules::rows(const std::optional<std::vector<ChatSummary>>& chats,
                             const std::vector<ListChannel>& channels, ChatFilter filter,
                             const QSet<QString>& favorites, bool inArchive)
{
    PaneRows out;
    for (const ChatListRowRef& ref : rowRefs(chats, channels, filter, favorites, inArchive)) {
        out.rows.push_back(ref.row());
        if (ref.kind == ChatListRow::Kind::archive)
            out.archiveRow = true;
        if (ref.kind == ChatListRow::Kind::chat)
            out.listed.push_back(*ref.chat);
    }
    return out;
}

// Absent chats win over everything else. With chats present and 0 rows, a user with own channels
// still gets the list, anyone else the empty notice.
ListContent ChatListRules::content(bool chatsPresent, qsizetype rowCount, bool ownChannels)
{
    if (!chatsPresent)
        return ListContent::load;
    return rowCount == 0 && !ownChannels ? ListContent::empty : ListContent::list;
}

// The archive's notice takes precedence over the filter. Only the unfiltered main list offers to
// start a new chat.
EmptyNotice ChatListRules::emptyNotice(bool inArchive, ChatFilter filter)
{
    if (inArchive)
        return {QStringLiteral("В архиве пусто"), false};
    switch (filter) {
    case ChatFilter::all: return {QStringLiteral("Нет личных чатов"), true};
    case ChatFilter::unread: return {QStringLiteral("Все сообщения прочитаны"), false};
    case ChatFilter::favorites:
        return {QStringLiteral("Нет избранных чатов. Нажмите на чат и держите, затем — сердечко"), false};
    case ChatFilter::groups: return {QStringLiteral("Нет групповых чатов"), false};
    case ChatFilter::channels: return {QStringLiteral("Нет каналов"), false};
    }
    return {};
}

std::vector<QString> ChatListRules::visibleOrder(const std::vector<ChatListRow>& rows)
{
    std::vector<QString> order;
    order.reserve(rows.size());
    for (const ChatListRow& row : rows)
        if (row.kind == ChatListRow::Kind::chat)
            order.push_back(row.chat->id);
    return order;
}

std::vector<QString> ChatListRules::visibleOrder(const std::vector<ChatListRowRef>& rows)
{
    std::vector<QString> order;
    order.reserve(rows.size());
    for (const ChatListRowRef& row : rows)
        if (row.kind == ChatListRow::Kind::chat)
            order.push_back(row.chat->id);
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

qint64 ChatListRules::unreadChatCount(const std::optional<std::vector<ChatSummary>>& chats)
{
    if (!chats)
        return 0;
    return std::count_if(chats->begin(), chats->end(), [](const ChatSummary& chat) { return chat.hasUnread(); });
}

QString ChatListRules::shownName(const ChatSummary& chat,
                                 const std::function<std::optional<QString>(const QString&)>& contactName)
{
    const QString fallback = chat.title.value_or(QStringLiteral("Чат"));
    // The lookup must be tested before use, since calling an empty std::function throws. Without a
    // lookup or a peer id even a system peer keeps the chat's title, because that check comes
    // after this one.
    if (!chat.isDirect() || !contactName || !chat.peerId)
        return fallback;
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
    // The second part is left out at zero: 5 and 0 give "В архиве: 5", while 5 and 2 add ", с
    // новыми сообщениями: 2".
    if (unreadChats >= 1)
        text += QStringLiteral(", с новыми сообщениями: ") + QString::number(unreadChats);
    return text;
}

QString ChatListRules::badgeText(qint64 unread)
{
    // The cap itself is still written in full: 99999 stays "99999", and 100000 becomes "99999+".
    if (unread > badgeCap)
        return QString::number(badgeCap) + u'+';
    return QString::number(unread);
}

qint64 ChatListRules::msUntilNextMidnight(Date now, const QTimeZone& zone)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(now.milliseconds(), zone);
    // Takes the next calendar day in the zone instead of adding 24 hours, so days made shorter or
    // longer by a clock change come out right. At 23:59:59.250 the result is 750.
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
    // Has no wording because ChatListMenus::chat() leaves this kind out and lists the further
    // actions themselves.
    case SwipeKind::more: return {};
    case SwipeKind::archive: return QStringLiteral("В архив");
    case SwipeKind::unarchive: return QStringLiteral("Из архива");
    }
    return {};
}

namespace {

// Either sign of a system account is enough to refuse. When the own id or the peer id is unknown
// the chat cannot be recognised as one with oneself, and blocking stays allowed.
bool mayBlock(const ChatSummary& chat, const std::optional<QString>& myId)
{
    if (chat.isSystemAccount || SystemAccount066::isSystemPeer(chat.peerId))
        return false;
    return !(myId && chat.peerId && *myId == *chat.peerId);
}

// An entry left at its defaults is a separator, so the default kind in ChatMenuEntry must not
// change.
ChatMenuEntry separator() { return {}; }

} // namespace

std::vector<ChatMenuEntry> ChatListMenus::chat(const ChatSummary& chat, bool favorite,
                                               const std::optional<QString>& myId)
{
    std::vector<ChatMenuEntry> entries;
    // The entry's kind tells which of the swipe and more fields counts; the other one holds a
    // filler value, here both.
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
        // Unblocking is dropped together with blocking; the other dangerous actions are kept for
        // such chats.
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
    std::vector<ChannelSwipeAction> actions = ChannelSwipeRules::leading(channel.channel());
    const std::vector<ChannelSwipeAction> trailing = ChannelSwipeRules::trailing(channel.channel());
    actions.insert(actions.end(), trailing.begin(), trailing.end());
    // While a request is in flight the entries stay in place but are all disabled. The title call
    // is qualified because the class's own title() would otherwise hide the one in the namespace.
    for (ChannelSwipeAction action : actions)
        entries.push_back({action, qelt::title(action), !inFlight});
    return entries;
}

std::vector<HeaderMenuEntry> ChatListMenus::titleMenu(const std::optional<std::vector<ChatSummary>>& chats)
{
    std::vector<HeaderMenuEntry> entries;
    for (ChatFilter filter : allCases<ChatFilter>)
        entries.push_back({HeaderMenuEntry::Kind::filter, filter, std::nullopt, qelt::title(filter), true});
    // The families alone: the menu is filled with every list the pane takes.
    const std::vector<ChatsTabLayout::FamilyPill> families =
        chats ? ChatsTabLayout::familiesOf(*chats) : std::vector<ChatsTabLayout::FamilyPill>();
    // The separator is added only when families follow it, so absent chats or a list without
    // families leave just the filters.
    if (!families.empty()) {
        entries.push_back({});
        for (const ChatsTabLayout::FamilyPill& pill : families)
            entries.push_back({HeaderMenuEntry::Kind::family, ChatFilter::all, pill.chat, pill.title, true});
    }
    return entries;
}

std::vector<HeaderMenuEntry> ChatListMenus::moreMenu(const std::optional<std::vector<ChatSummary>>& chats)
{
    using Kind = HeaderMenuEntry::Kind;
    return {
        {Kind::filter, ChatFilter::unread, std::nullopt, QStringLiteral("Непрочитанные"), true},
        {Kind::filter, ChatFilter::favorites, std::nullopt, QStringLiteral("Избранные"), true},
        {Kind::filter, ChatFilter::groups, std::nullopt, QStringLiteral("Группы"), true},
        {},
        // Any unread chat enables it, though only the personal ones are marked.
        {Kind::markAllRead, ChatFilter::all, std::nullopt, QStringLiteral("Отметить все прочитанными"),
         ChatListRules::unreadChatCount(chats) > 0},
        {Kind::archive, ChatFilter::all, std::nullopt, QStringLiteral("Архив"), true},
    };
}

} // namespace qelt
