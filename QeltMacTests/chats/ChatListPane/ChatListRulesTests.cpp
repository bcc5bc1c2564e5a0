/*
 * Pins down how chats and channels become the ordered, labelled and painted rows of a list pane.
 * Small builders make chats and channels of a given age in minutes, and the rule functions turn
 * them into rows, whose ids are compared with a written list or with what the core sections give
 * for the same input. The model tests feed such rows in twice, since the step from one list to the
 * next is what they check. The delegate tests hold cut text and its pixels against Qt's own
 * elision. The view tests send real mouse and paint events to a shown list, so they need a
 * windowing platform and a running event loop.
 */
#include "ChatListPane/ChatListModel.h"
#include "ChatListPane/ChatListRules.h"
#include "ChatListPane/ChatRowDelegate.h"

#include "ListPaneFakes.h"

#include "ViewKit/ViewTheme.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QRegion>
#include <QtGui/QStaticText>
#include <QtCore/QCoreApplication>
#include <QtCore/QStringListModel>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace qelt;
using namespace qelt::test;

namespace {

// Ages count back from one fixed instant, 60'000 ms a minute, so 5 gives 1'749'999'700'000 and a
// smaller number is a newer channel. With no age the channel has no last post at all, and the
// order has to come from something else.
ListChannel channel(QString id, std::optional<qint64> minutesAgo, bool pinned = false)
{
    ListChannel c;
    c.id = id;
    c.name = QStringLiteral("Канал ") + id;
    c.slug = id;
    c.pinned = pinned;
    if (minutesAgo)
        c.lastPost = ListChannelPost{QStringLiteral("p"), QStringLiteral("пост"),
                                     Date::fromMilliseconds(1'750'000'000'000 - *minutesAgo * 60'000)};
    return c;
}

// Row ids carry their kind, as in "chat:old" or "channel:c2", and the archive entry is plain
// "archive". One list of strings therefore checks order and kind together.
QStringList ids(const std::vector<ChatListRow>& rows)
{
    QStringList out;
    for (const ChatListRow& row : rows)
        out << row.id();
    return out;
}

// Separators are kept as "-" so that an expected list also fixes where the menu's groups begin and
// end.
QStringList titles(const std::vector<ChatMenuEntry>& entries)
{
    QStringList out;
    for (const ChatMenuEntry& e : entries)
        out << (e.kind == ChatMenuEntry::Kind::separator ? QStringLiteral("-") : e.title);
    return out;
}

} // namespace

TEST(ChatListRules, MergeOrdersPinnedFirstThenActivityThenId)
{
    // An old chat with a pin has to rise above everything newer that has none, so its activity
    // lies 500 minutes back.
    ChatSummary pinnedChat = chat("old", 500);
    pinnedChat.pinnedAt = Date::fromMilliseconds(1);
    const std::vector<ChatSummary> chats{chat("b", 5), pinnedChat, chat("a", 5), chat("never")};
    // c1 is listed twice and must come out once. c3 shares its age of 5 minutes with chats a and
    // b, which leaves the order of those three to the tie rule.
    const std::vector<ListChannel> channels{channel("c1", 1), channel("c2", 900, true), channel("c1", 1),
                                            channel("c3", 5)};
    // The pinned rows lead, and between them activity decides: old at 500 minutes before c2 at
    // 900. Then c1 at 1 minute, then the tie at 5 minutes, where the order is that of the prefixed
    // ids: "channel:c3" before "chat:a" before "chat:b". The chat without a date comes last.
    EXPECT_EQ(ids(ChatListRules::merge(chats, channels, ChatFilter::all)),
              (QStringList{"chat:old", "channel:c2", "channel:c1", "channel:c3", "chat:a", "chat:b", "chat:never"}));
    EXPECT_EQ(ids(ChatListRules::merge(chats, channels, ChatFilter::channels)),
              (QStringList{"channel:c2", "channel:c1", "channel:c3"}));
    // Here the filter decides about channels alone. The same four chats come back under each of
    // these filters, so a caller has to narrow the chats before merging them.
    for (ChatFilter filter : {ChatFilter::unread, ChatFilter::favorites, ChatFilter::groups})
        EXPECT_EQ(ids(ChatListRules::merge(chats, channels, filter)),
                  (QStringList{"chat:old", "chat:a", "chat:b", "chat:never"}));
}

// A chat and a channel may share an id: the model tells their rows apart by kind as it
// removes, moves and inserts rows from one list to the next.
TEST(ChatListRules, TheModelKeepsAChatAndAChannelOfOneIdApart)
{
    const ChatSummary x = chat("x", 5);
    const ChatSummary y = chat("y", 6);
    const ListChannel cx = channel("x", 7);
    const auto chatRef = [](const ChatSummary& c) { return ChatListRowRef::ofChat(c); };
    const auto channelRef = [](const ListChannel& c) { return ChatListRowRef::ofChannel(c); };
    struct Case {
        const char* name;
        std::vector<ChatListRowRef> before;
        std::vector<ChatListRowRef> after;
        QStringList ids;
    };
    // Each case is a step between two lists. Matching rows by bare id would confuse the chat x
    // with the channel x, for instance taking "the chat gives way to the channel" for a row that
    // stayed.
    const std::vector<Case> cases = {
        {"swapped", {chatRef(x), channelRef(cx)}, {channelRef(cx), chatRef(x)}, {"channel:x", "chat:x"}},
        {"the chat goes", {chatRef(x), channelRef(cx)}, {channelRef(cx)}, {"channel:x"}},
        {"the channel comes", {chatRef(x)}, {chatRef(x), channelRef(cx)}, {"chat:x", "channel:x"}},
        {"the chat gives way to the channel", {chatRef(y), chatRef(x)}, {chatRef(y), channelRef(cx)},
         {"chat:y", "channel:x"}},
        {"with the archive", {ChatListRowRef::archiveEntry(1, 0), chatRef(x)},
         {ChatListRowRef::archiveEntry(2, 0), channelRef(cx), chatRef(x)}, {"archive", "channel:x", "chat:x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatListModel model;
        // The first call fills an empty model, and the second makes it work out removals, moves
        // and insertions from the rows it already has.
        model.setRows(c.before);
        model.setRows(c.after);
        EXPECT_EQ(model.rowIds(), c.ids);
        ASSERT_EQ(model.rowCount(), int(c.after.size()));
        for (int i = 0; i < model.rowCount(); ++i) {
            EXPECT_EQ(model.index(i).data(ChatListModel::rowIdRole).toString(), c.ids[i]);
            // Ids alone would not show a stale row. In the archive case the entry keeps its id
            // while its count goes from 1 to 2, so the model has to update the content of a row it
            // keeps.
            EXPECT_TRUE(c.after[size_t(i)].sameContent(*model.row(i)));
        }
    }
}

// Rows refer to summaries inside the caller's list instead of copying them, and the shared pointer
// handed over with the list stands for its lifetime. The model must hold that pointer as long as
// its rows refer to the list, and drop it once they refer to another.
TEST(ChatListRules, TheModelsRowsHoldALentListsSummariesAndLetTheListBeforeGo)
{
    const auto refsOf = [](const std::vector<ChatSummary>& chats) {
        std::vector<ChatListRowRef> refs;
        for (const ChatSummary& c : chats)
            refs.push_back(ChatListRowRef::ofChat(c));
        return refs;
    };
    // Compares addresses, not values: row i has to refer to the very element i of this vector. The
    // vector must be as long as the model and must not reallocate in between.
    const auto lends = [](const ChatListModel& model, const std::vector<ChatSummary>& chats) {
        for (int i = 0; i < model.rowCount(); ++i)
            if (!model.row(i)->chat.lends(&chats[size_t(i)]))
                return false;
        return true;
    };
    std::vector<ChatSummary> first{chat("x", 5), chat("y", 6)};
    auto firstKeeper = std::make_shared<int>(1);
    // A weak pointer watches the keeper without prolonging its life, so it expires exactly when
    // the last holder lets go.
    const std::weak_ptr<int> firstHeld = firstKeeper;
    ChatListModel model;
    model.setRows(refsOf(first), firstKeeper);
    EXPECT_TRUE(lends(model, first));

    // The same rows in a new list: held from it, the list before let go.
    std::vector<ChatSummary> second = first;
    auto secondKeeper = std::make_shared<int>(2);
    // The spy starts after the first fill, so it counts what later calls report and nothing from
    // before.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setRows(refsOf(second), secondKeeper);
    // The test gives up its own reference after the model has moved on. If the keeper is then
    // expired, the model no longer holds it either.
    firstKeeper.reset();
    EXPECT_TRUE(firstHeld.expired());
    EXPECT_TRUE(lends(model, second));
    // The rows now refer to other addresses, but their content is equal, so views are not told to
    // repaint.
    EXPECT_EQ(changed.count(), 0);

    // A change in place: the row keeps what it showed until it is told of the change.
    EXPECT_TRUE(model.ownChat(second[0], 0));
    // The call before already gave the row a summary of its own, so no row refers to second[0] any
    // more and there is nothing left to detach.
    EXPECT_FALSE(model.ownChat(second[0]));
    // The order matters: detach the row, change the summary, then announce it. Without the first
    // step the row would show 9 before any dataChanged, and the old content would be gone when the
    // two are to be compared.
    second[0].unread = 9;
    EXPECT_EQ(model.row(0)->chat->unread, 0);
    // One call both reports the change, with a single dataChanged, and makes the row refer to the
    // list's element again. That is why the lends check below holds for all rows.
    model.replaceChat(0, second[0], secondKeeper);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model.row(0)->chat->unread, 9);
    EXPECT_TRUE(lends(model, second));

    // A copy of a row is its own: the list's later changes do not reach it.
    const ChatListRow copy = *model.row(1);
    // Copying a row copies its summary too, so the copy may outlive the list and the keeper.
    EXPECT_FALSE(copy.chat.isLent());
    second[1].title = QStringLiteral("Другое");
    EXPECT_NE(copy.chat->title, second[1].title);
}

TEST(ChatListRules, AChannelWithoutPostsSortsByItsCreation)
{
    // No post and a creation time 3 minutes back: the creation time stands in for the activity,
    // and the row lands between the chats of 2 and 4 minutes.
    ListChannel bare = channel("bare", std::nullopt);
    bare.createdAt = Date::fromMilliseconds(1'750'000'000'000 - 3 * 60'000);
    EXPECT_EQ(ids(ChatListRules::merge({chat("x", 2), chat("y", 4)}, {bare}, ChatFilter::all)),
              (QStringList{"chat:x", "channel:bare", "chat:y"}));
}

TEST(ChatListRules, RowsOfTheArchiveAndTheArchiveEntry)
{
    // The archived chat is the newest of all, so it would lead the normal list if archiving did
    // not take it out.
    ChatSummary archived = chat("arch", 1);
    archived.archived = true;
    archived.unread = 2;
    // The family chat appears in none of the lists below: rows cover personal chats, and a family
    // chat is not one of them.
    ChatSummary family = chat("fam", 3, QStringLiteral("family"));
    const std::vector<ChatSummary> chats{chat("a", 4), archived, family};
    const PaneRows normal = ChatListRules::rows(chats, {channel("c", 2)}, ChatFilter::all, {}, false);
    EXPECT_EQ(ids(normal.rows), (QStringList{"archive", "channel:c", "chat:a"}));
    EXPECT_EQ(normal.rows.front().archivedCount, 1);
    // Counts chats with something unread, not messages: the one archived chat holds 2 unread
    // messages and adds 1.
    EXPECT_EQ(normal.rows.front().archivedUnread, 1);
    // The last argument switches to the archive's own list, which has neither the archive entry
    // nor channels.
    const PaneRows archive = ChatListRules::rows(chats, {channel("c", 2)}, ChatFilter::all, {}, true);
    EXPECT_EQ(ids(archive.rows), (QStringList{"chat:arch"}));
    // Chats that are not there yet differ from an empty list of chats: nothing is shown, not even
    // the channel that is already known.
    EXPECT_TRUE(ChatListRules::rows(std::nullopt, {channel("c", 2)}, ChatFilter::all, {}, false).rows.empty());
    // The archive entry shows only under "all".
    EXPECT_EQ(ids(ChatListRules::rows(chats, {}, ChatFilter::groups, {}, false).rows), (QStringList{"chat:a"}));
}

TEST(ChatListRules, ContentAndEmptyWording)
{
    const std::vector<ChatSummary> none;
    struct Case {
        bool inArchive;
        ChatFilter filter;
        QString text;
        bool newChat;
    };
    // In the archive the notice speaks of the archive whatever the filter says. The offer to start
    // a new chat comes with one case, the unfiltered list outside the archive.
    const Case cases[] = {
        {true, ChatFilter::all, "В архиве пусто", false},
        {false, ChatFilter::all, "Нет личных чатов", true},
        {false, ChatFilter::unread, "Все сообщения прочитаны", false},
        {false, ChatFilter::favorites,
         "Нет избранных чатов. Нажмите на чат и держите, затем — сердечко", false},
        {false, ChatFilter::groups, "Нет групповых чатов", false},
        {false, ChatFilter::channels, "Нет каналов", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ChatListRules::emptyNotice(c.inArchive, c.filter), (EmptyNotice{c.text, c.newChat}));
        // A user with channels of their own gets the list body even where this filter or
        // the archive lists none of them; without any, the notice.
        const PaneRows rows = ChatListRules::rows(none, {channel("c", 1)}, c.filter, {}, c.inArchive);
        // The last argument tells whether the user has channels, and it is enough for the list
        // body even when the row count is 0, as it is in the archive.
        EXPECT_EQ(ChatListRules::content(true, qsizetype(rows.rows.size()), true), ListContent::list);
        EXPECT_EQ(ChatListRules::content(true, 0, false), ListContent::empty);
    }
    EXPECT_EQ(ChatListRules::content(true, 1, false), ListContent::list);
    // Until the chats are loaded the first argument is false, and that outranks the channels the
    // user has.
    EXPECT_EQ(ChatListRules::content(false, 0, true), ListContent::load);
}

TEST(ChatListRules, TheWindowsChatOrderIsTheShownOrder)
{
    ChatSummary pinned = chat("p", 900);
    pinned.pinnedAt = Date::fromMilliseconds(5);
    const PaneRows rows = ChatListRules::rows(std::vector<ChatSummary>{chat("late", 50), chat("soon", 1), pinned},
                                              {channel("c", 2)}, ChatFilter::all, {}, false);
    // Takes the rows in their shown order and gives bare chat ids. The channel, shown between soon
    // and late, is skipped, and the pinned chat leads although it is the oldest.
    EXPECT_EQ(ChatListRules::visibleOrder(rows.rows), (std::vector<QString>{"p", "soon", "late"}));
}

// Two questions with different answers: which chats the action marks, and whether its menu entry
// is enabled. Targets are personal chats alone, while any unread chat turns the entry on.
TEST(ChatListRules, MarkAllReadTakesUnreadPersonalChatsAndIsOnForAnyUnreadChat)
{
    ChatSummary family = chat("fam", 1, QStringLiteral("family"));
    family.unread = 3;
    ChatSummary system = chat("sys", 1, QStringLiteral("direct"));
    system.systemKey = QStringLiteral("news");
    system.unread = 1;
    // Both unread chats fall outside the targets, one by its family type and one by its system
    // key, and the third has nothing unread. The target list is therefore empty while the entry is
    // on.
    const std::vector<ChatSummary> onlyOthers{family, system, chat("read", 2)};
    EXPECT_TRUE(ChatListRules::markAllReadTargets(onlyOthers).empty());
    auto enabled = [](const std::vector<HeaderMenuEntry>& entries) {
        for (const HeaderMenuEntry& e : entries)
            if (e.kind == HeaderMenuEntry::Kind::markAllRead)
                return e.enabled;
        // A menu without the entry reads as enabled, so the two false expectations below also
        // prove that the entry is there, though turned off.
        return true;
    };
    // An unread family or system chat enables it, though it marks neither.
    EXPECT_TRUE(enabled(ChatListMenus::moreMenu(onlyOthers)));
    EXPECT_FALSE(enabled(ChatListMenus::moreMenu(std::nullopt)));
    EXPECT_FALSE(enabled(ChatListMenus::moreMenu(std::vector<ChatSummary>{chat("read", 2)})));
    ChatSummary archived = chat("arch", 1);
    archived.archived = true;
    // A manual mark counts as unread without any unread messages, and being archived does not keep
    // a chat out of the targets.
    archived.markedUnread = true;
    std::vector<ChatSummary> mixed = onlyOthers;
    mixed.push_back(archived);
    // Stops the test on any other size, because front() on an empty vector is undefined.
    ASSERT_EQ(ChatListRules::markAllReadTargets(mixed).size(), 1u);
    EXPECT_EQ(ChatListRules::markAllReadTargets(mixed).front().id, "arch");
    EXPECT_TRUE(enabled(ChatListMenus::moreMenu(mixed)));
}

TEST(ChatListRules, TheFilterPanelCountsEveryUnreadChat)
{
    ChatSummary unread = chat("u", 1);
    unread.unread = 4;
    ChatSummary marked = chat("m", 2);
    marked.markedUnread = true;
    ChatSummary muted = chat("mu", 3);
    muted.unread = 1;
    muted.muted = true;
    ChatSummary archived = chat("a", 4);
    archived.archived = true;
    archived.unread = 9;
    ChatSummary family = chat("f", 5, QStringLiteral("family"));
    family.unread = 2;
    // Five of the six chats count, one each. A sum of messages would give 4 + 1 + 9 + 2 = 16, and
    // it would miss the chat that is marked by hand and has no unread messages.
    const std::vector<ChatSummary> chats{unread, marked, muted, archived, family, chat("r", 6)};
    // Personal, muted, archived and family chats alike; the read one does not count.
    EXPECT_EQ(ChatListRules::unreadChatCount(chats), 5);
    EXPECT_EQ(ChatListRules::unreadChatCount(std::nullopt), 0);
}

TEST(ChatListMenus, ChatMenuEntries)
{
    ChatSummary direct = chat("d", 1, QStringLiteral("direct"));
    direct.title = QStringLiteral("Борис");
    direct.peerId = QStringLiteral("boris");
    // The mark alone makes the menu offer "Прочитано" instead of "Непрочитанное".
    direct.markedUnread = true;
    EXPECT_EQ(titles(ChatListMenus::chat(direct, false, QStringLiteral("me"))),
              (QStringList{"Открыть", "-", "Прочитано", "Закрепить", "В архив", "-", "Без звука", "Данные контакта",
                           "Добавить в Избранное", "Очистить чат", "-", "Заблокировать Борис",
                           "Удалить чат"}));

    // The group is the other side of every toggle: archived offers the way out of the archive,
    // muted offers sound, and the true passed as favorite offers removal. Being archived, it gets
    // no pin entry, and being a group, it gets no block entry although it names a peer.
    ChatSummary group = chat("g", 1);
    group.archived = true;
    group.muted = true;
    group.peerId = QStringLiteral("someone");
    EXPECT_EQ(titles(ChatListMenus::chat(group, true, QStringLiteral("me"))),
              (QStringList{"Открыть", "-", "Непрочитанное", "Из архива", "-", "Со звуком", "Данные группы",
                           "Убрать из Избранного", "Очистить чат", "-", "Удалить чат"}));

    // Without a title the menu falls back to the word "Чат", and the blocked state turns the block
    // entry into its opposite.
    ChatSummary untitled = direct;
    untitled.title.reset();
    untitled.peerBlocked = true;
    const std::vector<ChatMenuEntry> entries = ChatListMenus::chat(untitled, false, QStringLiteral("me"));
    // The block entry sits just before the last one, which deletes the chat, so it is found from
    // the end whatever the number of entries above it.
    EXPECT_EQ(entries[entries.size() - 2].title, "Разблокировать Чат");
    EXPECT_TRUE(entries[entries.size() - 2].destructive);
    EXPECT_EQ(ChatSwipeRules::confirm(MoreItem::block, untitled)->title, "Заблокировать Чат?");
}

// Three ways to have nobody to block: the peer is the user, whose id is the menu's last argument,
// the peer is the system account, or there is no peer at all.
TEST(ChatListMenus, NoBlockEntryForOneselfOrTheSystemAccount)
{
    ChatSummary self = chat("self", 1, QStringLiteral("direct"));
    self.peerId = QStringLiteral("me");
    ChatSummary system = chat("sys", 1, QStringLiteral("direct"));
    system.peerId = QStringLiteral("vamo-system");
    ChatSummary noPeer = chat("np", 1, QStringLiteral("direct"));
    for (const ChatSummary& c : {self, system, noPeer}) {
        SCOPED_TRACE(c.id.toStdString());
        // Both directions are ruled out, blocking and unblocking. The kind is looked at first,
        // because the action says something only for entries of the kind "more".
        for (const ChatMenuEntry& e : ChatListMenus::chat(c, false, QStringLiteral("me")))
            EXPECT_TRUE(e.kind != ChatMenuEntry::Kind::more || (e.more != MoreItem::block && e.more != MoreItem::unblock));
    }
}

TEST(ChatListMenus, ChannelMenuAndHeaderMenus)
{
    ListChannel c = channel("c", 1, true);
    c.muted = true;
    // Marks disabled entries in the text, so one comparison covers titles, order and state.
    auto titlesOf = [](const std::vector<ChannelMenuEntry>& entries) {
        QStringList out;
        for (const ChannelMenuEntry& e : entries)
            out << e.title + (e.enabled ? "" : " (off)");
        return out;
    };
    EXPECT_EQ(titlesOf(ChatListMenus::channel(c, false)), (QStringList{"Открепить", "Со звуком", "Покинуть канал"}));
    c.role = QStringLiteral("owner");
    // The true as second argument keeps the entries in place but turns them off. The owner also
    // has no entry for leaving, which the channel's reader had above.
    EXPECT_EQ(titlesOf(ChatListMenus::channel(c, true)), (QStringList{"Открепить (off)", "Со звуком (off)"}));
    c.subscribed = false;
    // A channel the user is not subscribed to has no menu at all, rather than one of disabled
    // entries.
    EXPECT_TRUE(ChatListMenus::channel(c, false).empty());

    QStringList title;
    for (const HeaderMenuEntry& e : ChatListMenus::titleMenu(std::nullopt))
        title << e.title;
    EXPECT_EQ(title, (QStringList{"Все", "Непрочитанные", "Избранные", "Группы", "Каналы"}));
    ChatSummary family = chat("fam", 1, QStringLiteral("family"));
    family.title = QStringLiteral("Петровы");
    const std::vector<HeaderMenuEntry> withFamily = ChatListMenus::titleMenu(std::vector<ChatSummary>{family});
    // Five filters, a separator and one family make 7. The size is asserted first because the next
    // lines index entries 5 and 6.
    ASSERT_EQ(withFamily.size(), 7u);
    EXPECT_EQ(withFamily[5].kind, HeaderMenuEntry::Kind::separator);
    EXPECT_EQ(withFamily[6].title, "Петровы");
}

TEST(ChatListRules, TextsOfRowsAndCounters)
{
    // The id joins the action and the chat, so two actions waiting on one chat, or one action on
    // two chats, stay distinct.
    PendingMore pending{MoreItem::delete_, chat("42"), {}};
    EXPECT_EQ(pending.id(), "delete-42");
    ChatPreview preview;
    preview.text = QStringLiteral("привет");
    EXPECT_EQ(ChatListRules::chatAccessibleText("Анна", std::nullopt, preview), "Анна, " + preview.spoken());
    // While somebody types, the typing text takes the place of the preview instead of joining it.
    EXPECT_EQ(ChatListRules::chatAccessibleText("Анна", QStringLiteral("печатает…"), preview), "Анна, печатает…");
    EXPECT_EQ(ChatListRules::archiveAccessibleText(0, 0), "В архиве: 0");
    // The part about new messages appears when the second count is not 0; with 0 the text ends
    // after the total, as in the line before.
    EXPECT_EQ(ChatListRules::archiveAccessibleText(12, 3), "В архиве: 12, с новыми сообщениями: 3");
    EXPECT_EQ(ChatListRules::badgeText(250), "250");
    // 99'999 is the last number written out in full. Anything above it becomes "99999+", here with
    // the largest value a qint64 can hold.
    EXPECT_EQ(ChatListRules::badgeText(99'999), "99999");
    // A count from a broken server cannot push the name off the row.
    EXPECT_EQ(ChatListRules::badgeText(9'223'372'036'854'775'807), "99999+");

    ChatSummary direct = chat("d", 1, QStringLiteral("direct"));
    direct.title.reset();
    direct.peerId = QStringLiteral("p1");
    // Knows a name for one person and answers nothing for the rest, so both outcomes of a lookup
    // can occur.
    auto names = [](const QString& id) -> std::optional<QString> {
        return id == "p1" ? std::optional<QString>(QStringLiteral("Папа")) : std::nullopt;
    };
    EXPECT_EQ(ChatListRules::shownName(direct), "Чат");
    // An untitled one-to-one chat takes its peer's name once a lookup can give it; without a
    // lookup it is just "Чат". The group below names the same peer and still keeps its own title.
    EXPECT_EQ(ChatListRules::shownName(direct, names), "Папа");
    ChatSummary group = chat("g", 1);
    group.peerId = QStringLiteral("p1");
    EXPECT_EQ(ChatListRules::shownName(group, names), "Чат g");

    QHash<QString, ListTyping> typing;
    // Entries are found by chat id. Both chats have the same person typing, and the name is spoken
    // in the group alone, since in a one-to-one chat it could be nobody else.
    typing.insert("g", ListTyping{"g", QStringLiteral("Оля"), std::nullopt, true});
    typing.insert("d", ListTyping{"d", QStringLiteral("Оля"), std::nullopt, true});
    EXPECT_EQ(ChatListRules::typingText(group, typing), "Оля печатает…");
    EXPECT_EQ(ChatListRules::typingText(direct, typing), "печатает…");
    EXPECT_FALSE(ChatListRules::typingText(chat("x"), typing));
}

TEST(ChatListRules, TickFramesFollowTheTextScale)
{
    // The height is 8.5 and the width 11 for a single tick or 15 for a double one, each times the
    // scale: 11 * 1.5 = 16.5 and 8.5 * 1.5 = 12.75. A read message has the same frame as a
    // delivered one.
    EXPECT_EQ(ChatRowMetrics::tickFrame(LastTicks::sent, 1), QSizeF(11, 8.5));
    EXPECT_EQ(ChatRowMetrics::tickFrame(LastTicks::delivered, 1), QSizeF(15, 8.5));
    EXPECT_EQ(ChatRowMetrics::tickFrame(LastTicks::sent, 1.5), QSizeF(16.5, 12.75));
    EXPECT_EQ(ChatRowMetrics::tickFrame(LastTicks::read, 1.5), QSizeF(22.5, 12.75));
    // The line's thickness grows with the scale as well, 1.4 * 1.5 = 2.1, so ticks do not look
    // thinner beside larger text.
    EXPECT_DOUBLE_EQ(ChatRowMetrics::tickLine(1.5), 2.1);
    EXPECT_DOUBLE_EQ(ChatRowMetrics::markSize(1.5), 16.5);
}

TEST(ChatListRules, TheNextMidnightOfTheZone)
{
    // The zone is named, so the result does not depend on the zone of the machine that runs the
    // test.
    const QTimeZone zone(QByteArrayLiteral("Europe/Moscow"));
    const QDateTime evening(QDate(2026, 3, 10), QTime(23, 59, 30), zone);
    EXPECT_EQ(ChatListRules::msUntilNextMidnight(Date::fromMilliseconds(evening.toMSecsSinceEpoch()), zone), 30'000);
    // At midnight itself the answer is the whole day ahead, 86'400'000 ms, and not 0. A caller
    // that waits this long and asks again therefore never gets a zero wait at that instant.
    const QDateTime midnight(QDate(2026, 3, 11), QTime(0, 0), zone);
    EXPECT_EQ(ChatListRules::msUntilNextMidnight(Date::fromMilliseconds(midnight.toMSecsSinceEpoch()), zone),
              24LL * 3600 * 1000);
}

TEST(ChatListRules, RowsAgreeWithTheCoreSectionsForEveryFilter)
{
    std::vector<ChatSummary> chats;
    for (int i = 0; i < 40; ++i) {
        // Ages are i * 37 modulo 23, so chats i and i + 23 tie: 1 and 24 are both 14 minutes old.
        // The flags use different divisors so that they meet in many combinations, and chat 0 gets
        // nearly all of them at once.
        ChatSummary c = chat(QString::number(i), (i * 37) % 23, i % 3 ? QStringLiteral("group") : QStringLiteral("direct"));
        c.unread = i % 4 == 0 ? i : 0;
        c.markedUnread = i % 9 == 0;
        c.archived = i % 5 == 0;
        if (i % 7 == 0)
            c.pinnedAt = Date::fromMilliseconds(i);
        // Replaces the type set above, so chats 0, 11, 22 and 33 are family chats whatever the
        // remainder by 3 gave them.
        if (i % 11 == 0)
            c.type = QStringLiteral("family");
        if (i % 13 == 0)
            c.familyId = QStringLiteral("fam");
        if (i % 17 == 0)
            c.systemKey = QStringLiteral("news");
        chats.push_back(c);
    }
    const QSet<QString> favorites{"1", "2", "8", "12"};
    const std::vector<ListChannel> channels{channel("c1", 4), channel("c2", 30, true)};
    for (ChatFilter filter : allCases<ChatFilter>) {
        SCOPED_TRACE(rawValue(filter).toStdString());
        // The expected list is put together from the core's separate steps: split off the personal
        // chats, pick the sections for the filter, then merge in the channels. The pane's one call
        // must give the same, whatever way it takes.
        const ChatsTabLayout layout = ChatsTabLayout::fromChats(chats);
        const ChatListSections sections = ChatListSections::fromPersonal(layout.personal, filter, favorites, QString());
        QStringList expected;
        if (sections.showArchiveRow)
            expected << "archive";
        expected << ids(ChatListRules::merge(sections.shown, channels, filter));
        const PaneRows rows = ChatListRules::rows(chats, channels, filter, favorites, false);
        EXPECT_EQ(ids(rows.rows), expected);
        // The entry's counts are read from the first row, which is the archive entry when the
        // sections ask for one.
        if (sections.showArchiveRow) {
            EXPECT_EQ(rows.rows.front().archivedCount, qint64(sections.archived.size()));
            EXPECT_EQ(rows.rows.front().archivedUnread, sections.archivedUnread);
        }
        QStringList archived;
        for (const ChatSummary& c : ChatSwipeRules::archivedChats(layout.personal))
            archived << QStringLiteral("chat:") + c.id;
        // The archive's list is the same for every filter and favorite set: the archived personal
        // chats in the core's order, with no channels.
        EXPECT_EQ(ids(ChatListRules::rows(chats, channels, filter, favorites, true).rows), archived);
    }
}

// The lists come in any order: sorted, in a few sorted stretches (one to merge, an odd one
// left over), reversed or shuffled, with ties on time, pinned rows and rows without a date.
TEST(ChatListRules, RowsTakeTheSameOrderFromListsInAnyOrder)
{
    // Each length makes one stretch that runs from newest to oldest in steps of 2 minutes: {9, 12,
    // 7} gives 0 to 16, 0 to 22 and 0 to 12. Each stretch starts again at 0, so equal times meet
    // across them.
    const auto stretches = [](std::initializer_list<int> lengths) {
        std::vector<int> ages;
        for (int length : lengths)
            for (int i = 0; i < length; ++i)
                ages.push_back(i * 2);
        return ages;
    };
    // The first runs from oldest to newest, so no two neighbours are in order. The second jumps as
    // 0, 17, 11, 5, 22 and repeats after 23 entries, which adds ties.
    std::vector<int> reversed, shuffled;
    for (int i = 0; i < 40; ++i) {
        reversed.push_back(40 - i);
        shuffled.push_back((i * 17) % 23);
    }
    struct Case {
        const char* name;
        std::vector<int> chatAges; // minutes ago, -1 for no date
        std::vector<int> channelAges;
        // Stays 0 in the cases that do not name it, and then nothing is pinned.
        int pinEvery = 0;
    };
    const std::vector<Case> cases = {
        {"sorted", stretches({30}), {}},
        {"chats and channels, each sorted", stretches({30}), stretches({10})},
        {"three stretches", stretches({9, 12, 7}), stretches({5})},
        {"five stretches", stretches({4, 6, 5, 3, 8}), {}},
        {"pinned ones among them", stretches({12, 12}), stretches({6}), 5},
        {"reversed", reversed, stretches({4})},
        {"shuffled", shuffled, shuffled, 7},
        {"all at once", std::vector<int>(12, 3), std::vector<int>(5, 3)},
        {"some without a date", {-1, 0, 2, -1, 4, 1, -1}, {-1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ChatSummary> chats;
        for (size_t i = 0; i < c.chatAges.size(); ++i) {
            const int age = c.chatAges[i];
            // Ids against the list order, so that the ids' order is not the list's.
            chats.push_back(chat(QStringLiteral("%1").arg(99 - int(i)),
                                 age < 0 ? std::nullopt : std::optional<qint64>(age)));
            // The zero check has to come first, since a remainder by 0 is undefined. With 5, chats
            // 2, 7, 12 and so on are pinned, while channels use remainder 1.
            if (c.pinEvery && i % size_t(c.pinEvery) == 2)
                chats.back().pinnedAt = Date::fromMilliseconds(qint64(i));
        }
        std::vector<ListChannel> channels;
        for (size_t i = 0; i < c.channelAges.size(); ++i) {
            const int age = c.channelAges[i];
            channels.push_back(channel(QStringLiteral("%1").arg(i), age < 0 ? std::nullopt : std::optional<qint64>(age),
                                       c.pinEvery && i % size_t(c.pinEvery) == 1));
        }
        // The plain merge serves as the reference: with no archived or family chats and the filter
        // "all", both ways must name the same rows.
        EXPECT_EQ(ids(ChatListRules::rows(chats, channels, ChatFilter::all, {}, false).rows),
                  ids(ChatListRules::merge(chats, channels, ChatFilter::all)));
    }

    // A chat listed twice keeps the list's order of its two rows, in one stretch or two.
    const std::vector<std::pair<std::vector<int>, QStringList>> twice = {{{1, 2, 1}, {"0", "2", "1"}},
                                                                        {{1, 1, 2}, {"0", "1", "2"}}};
    for (const auto& [ages, order] : twice) {
        std::vector<ChatSummary> chats;
        for (size_t i = 0; i < ages.size(); ++i) {
            // The age also picks the chat, 1 for a and 2 for b, and the title records the place in
            // the list. {1, 2, 1} is a, b, a with the titles 0, 1, 2; sorted by time both a rows
            // come first, in list order, which reads 0, 2, 1.
            chats.push_back(chat(ages[i] == 1 ? QStringLiteral("a") : QStringLiteral("b"), ages[i]));
            chats.back().title = QString::number(i);
        }
        QStringList titles;
        for (const ChatListRow& row : ChatListRules::rows(chats, {}, ChatFilter::all, {}, false).rows)
            titles << *row.chat->title;
        EXPECT_EQ(titles, order);
    }
}

TEST(ChatRowDelegate, OnlyAOneToOneChatsAvatarShowsAPerson)
{
    ChatSummary direct = chat(QStringLiteral("d"), 1, QStringLiteral("direct"));
    direct.peerId = QStringLiteral("u1");
    ChatSummary directWithoutPeer = chat(QStringLiteral("n"), 1, QStringLiteral("direct"));
    ChatSummary group = chat(QStringLiteral("g"), 1);
    group.peerId = QStringLiteral("u1");
    struct Case {
        const char* name;
        ChatListRow row;
        std::optional<QString> person;
    };
    // A person is named in one case out of five. A group may carry a peer id too, so the chat's
    // type has to be checked and not just whether the id is there.
    const std::vector<Case> cases{
        {"one-to-one", ChatListRow::ofChat(direct), QStringLiteral("u1")},
        {"one-to-one without a peer", ChatListRow::ofChat(directWithoutPeer), std::nullopt},
        {"a group naming a person", ChatListRow::ofChat(group), std::nullopt},
        {"a channel", ChatListRow::ofChannel(channel(QStringLiteral("c"), 1)), std::nullopt},
        {"the archive", ChatListRow::archiveEntry(3, 1), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChatRowDelegate::avatarPerson(c.row), c.person);
    }
}

// A line laid out whole when it fits is cut exactly where the font's elision cuts it, at
// every width around the text's own: one a 64th of a pixel too narrow is cut.
TEST(ChatRowDelegate, ALineIsCutAsTheFontsElisionCutsIt)
{
    const QFont font = ViewTheme::current().styleFont(KitTextStyle::callout);
    const QFontMetricsF metrics(font);
    // Each text strains another part of the measuring: a ligature character, emoji joined from
    // several code points, right-to-left and mixed direction, scripts without spaces, a trailing
    // space, a line break and a tab, and very narrow and very wide letters.
    const QStringList texts{
        QStringLiteral("Привет"),
        QStringLiteral("Живое сообщение номер 7, пришло только что"),
        QStringLiteral("ok"),
        QStringLiteral("Ёжик ﬁ 😀 👨‍👩‍👧 é"),
        QStringLiteral("שלום עולם"),
        QStringLiteral("مرحبا بالعالم"),
        QStringLiteral("mixed עברית and English"),
        QStringLiteral("你好，世界，今天"),
        QStringLiteral("안녕하세요"),
        QStringLiteral("trailing space "),
        QStringLiteral("line\nbreak"),
        QStringLiteral("tab\there"),
        QStringLiteral("iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii"),
        QStringLiteral("WWWWWWWWWW"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        // The advance of the whole text is the boundary between fitting and being cut, so the
        // widths gather closely around it and then fall to 0, where no letter has room.
        const double whole = metrics.horizontalAdvance(text);
        for (const double width : {whole + 20, whole + 1, whole + 1.0 / 64, whole, whole - 1.0 / 64, whole - 1,
                                   whole / 2, whole * 0.9, 8.0, 0.0}) {
            SCOPED_TRACE(width);
            // Qt's own elision of the same text, font and width is the expected value, so the test
            // needs no fixed strings that would change with the installed fonts.
            EXPECT_EQ(ChatRowDelegate::cutLine(text, font, width).text(), metrics.elidedText(text, Qt::ElideRight, width));
        }
    }
}

// A long message is cut where the font's elision cuts the whole of it, though only its
// beginning is measured: in every script and mix, at widths from a few letters to a row's.
TEST(ChatRowDelegate, ALongMessageIsCutAsTheFontsElisionCutsItWhole)
{
    const QFont font = ViewTheme::current().styleFont(KitTextStyle::callout);
    const QFontMetricsF metrics(font);
    // Some texts hide a surprise far behind any cut: 400 characters of Latin before one Hebrew
    // word, or a line break after 30 repeats. Measuring just the beginning must still give what
    // measuring everything gives. The last one is 600 letters without a single place to break.
    const QStringList texts{
        QStringLiteral("Живое сообщение номер семь, пришло только что. ").repeated(20),
        QStringLiteral("fine office affluent waffle ").repeated(30),
        QStringLiteral("iiii llll ").repeated(60),
        QStringLiteral("WWWW MMMM ").repeated(40),
        QStringLiteral("你好世界 今天天气很好 ").repeated(30),
        QStringLiteral("😀👍 👨‍👩‍👧 🇷🇺 ").repeated(40),
        QStringLiteral("е́ каф́е ё̈ ").repeated(50),
        QStringLiteral("word ").repeated(80) + QStringLiteral("שלום"),
        QStringLiteral("short head, then ") + QStringLiteral("עברית ").repeated(40),
        QStringLiteral("first line ").repeated(30) + QStringLiteral("\nsecond line"),
        QStringLiteral("Строка\nс переносом ") + QStringLiteral("и ещё ").repeated(40),
        QStringLiteral("x").repeated(600),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.left(40).toStdString());
        // At 4 pixels there is hardly room for the ellipsis, while 480 takes many words. The
        // fractional widths catch rounding to whole pixels.
        for (const double width : {4.0, 12.0, 40.0, 100.0, 157.3, 233.156, 300.0, 480.0}) {
            SCOPED_TRACE(width);
            EXPECT_EQ(ChatRowDelegate::cutLine(text, font, width).text(), metrics.elidedText(text, Qt::ElideRight, width));
        }
    }
}

// A cut line draws the pixels of the elided text laid out on its own, wherever it is
// drawn: in each weight of the rows' line, across scripts, emoji kept or cut off, ligatures
// and kerning at the cut, and texts the one layout leaves to the elision.
TEST(ChatRowDelegate, ACutLineDrawsThePixelsOfTheElidedTextLaidOutAlone)
{
    const QStringList texts{
        QStringLiteral("Привет"),
        QStringLiteral("Живое сообщение номер 7, пришло только что"),
        QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю"),
        QStringLiteral("fine office affluent waffle fjord"),
        QStringLiteral("Ёжик ﬁ 😀 é and more words after it"),
        QStringLiteral("😀👍 Смотри, какое видео мы сняли вчера"),
        QStringLiteral("Смотри, какое видео мы сняли вчера 😀👍"),
        QStringLiteral("Привет, как дела у вас там? 你好世界今天天气很好"),
        QStringLiteral("你好世界 今天天气很好, и ещё несколько слов"),
        // A fallback font taller than the row's, cut off or kept.
        QStringLiteral("Привет, как дела у вас там? ༀ ༀ ༀ ༀ ༀ"),
        QStringLiteral("ༀ Привет, как дела у вас там, друзья?"),
        QStringLiteral("Т. Г. Ty. Yo. VA. ТТТ ГГГ УУУ \"Г\" 'Т'"),
        // Letters a font kerns before a period, cut before another of them.
        QStringLiteral("Т").repeated(40),
        QStringLiteral("Г").repeated(40),
        QStringLiteral("V").repeated(40),
        QStringLiteral("r").repeated(60),
        QStringLiteral("1234567890, 0987654321; 11:11 — 22.22"),
        QStringLiteral("е́ каф́е ё̈ with marks in the middle of it"),
        QStringLiteral("line\nbreak and then some more words here"),
        QStringLiteral("mixed עברית and English words"),
        QStringLiteral("Живое сообщение номер семь, пришло только что. ").repeated(12),
        // Narrow letters, which look longer than they are.
        QStringLiteral("illicit little lilies, filled in till mid-July"),
        QStringLiteral("1111 llll iiii ffff jjjj"),
    };
    const ViewTheme& theme = ViewTheme::current();
    // Bold letters have other advances, so the same text is cut elsewhere. The metrics below are
    // made anew for each font for that reason.
    const std::vector<QFont> fonts{theme.styleFont(KitTextStyle::callout),
                                   theme.styleFont(KitTextStyle::callout, QFont::Bold)};
    // Draws onto a white canvas of 360 by 48 logical pixels. The ratio multiplies the image's real
    // pixels while positions stay logical. Both drawings go through this one setup, so a
    // difference between them can come from the text alone.
    const auto drawn = [](const QFont& font, double ratio, const std::function<void(QPainter&)>& draw) {
        QImage image(int(360 * ratio), int(48 * ratio), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.translate(5, 3);
        p.setFont(font);
        p.setPen(QColor(40, 40, 60));
        draw(p);
        // Painting is finished before the image is handed back, so no painter is still active on
        // it at that moment.
        p.end();
        return image;
    };
    for (const QFont& font : fonts) {
        const QFontMetricsF metrics(font);
        for (const QString& text : texts) {
            SCOPED_TRACE(text.left(40).toStdString());
            // Also just as wide as the whole, and a little wider.
            const double whole = metrics.horizontalAdvance(text);
            for (const double width : {6.0, 40.0, 100.0, 157.3, 233.156, 300.0, whole, whole + 0.5}) {
                SCOPED_TRACE(width);
                const QString elided = metrics.elidedText(text, Qt::ElideRight, width);
                const RowLine line = ChatRowDelegate::cutLine(text, font, width);
                // Pixels are worth comparing only for equal text, so a different cut ends the test
                // here instead of failing in every position below.
                ASSERT_EQ(line.text(), elided);
                QStaticText alone(elided);
                // Keeps QStaticText from guessing the format: the text is laid out as it stands
                // and is not taken for rich text.
                alone.setTextFormat(Qt::PlainText);
                // On a screen of twice the pixels too.
                for (const double ratio : {1.0, 2.0})
                    for (const QPointF at : {QPointF(0, 0), QPointF(61.5, 7.25), QPointF(3.171875, 11.5078125)}) {
                        // One position is whole and two are fractional, such as 3 + 11/64, because
                        // glyphs placed between pixels are smoothed differently. A line that
                        // rounded its position would pass at the origin and fail at the others.
                        SCOPED_TRACE(at.x());
                        SCOPED_TRACE(ratio);
                        const QImage before = drawn(font, ratio, [&](QPainter& p) { p.drawStaticText(at, alone); });
                        const QImage after = drawn(font, ratio, [&](QPainter& p) { line.draw(p, at); });
                        // The images must be equal pixel for pixel, with no tolerance, smoothed
                        // edges included.
                        EXPECT_TRUE(before == after);
                    }
            }
        }
    }
}

TEST(ChatRowDelegate, ARowsAvatarGlowsOnlyForAOneToOneChatsUnblockedOnlinePeer)
{
    // The look of the person as such, glowing because they are online. Whether a row may show it
    // depends on the chat, and that is what the cases vary.
    AvatarDecorationLook online;
    online.glow = true;
    ChatSummary direct = chat(QStringLiteral("d"), 1, QStringLiteral("direct"));
    direct.peerId = QStringLiteral("u1");
    ChatSummary blocked = direct;
    blocked.peerBlocked = true;
    ChatSummary group = chat(QStringLiteral("g"), 1);
    group.peerId = QStringLiteral("u1");
    struct Case {
        const char* name;
        ChatSummary chat;
        AvatarDecorationLook person;
        bool glow;
    };
    const std::vector<Case> cases{
        {"online peer", direct, online, true},
        {"offline peer", direct, AvatarDecorationLook{}, false},
        {"blocked peer online", blocked, online, false},
        {"a group naming an online person", group, online, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The chat can take the glow away: a blocked peer and a group's peer both go in glowing
        // and come out without it.
        EXPECT_EQ(ChatRowDelegate::avatarLook(c.chat, c.person).glow, c.glow);
    }
}

// A click opens the row it pressed even when the list moved that row before the release (the
// chat just left takes its draft and moves up): the row under the release is another by then.
TEST(ChatRowList, AClickGoesToThePressedRowThoughTheListMovedItMeanwhile)
{
    QStringListModel model(QStringList{u"Сергей"_qs, u"Мама"_qs, u"Новости семьи"_qs});
    ChatRowList list;
    list.setModel(&model);
    list.resize(300, 300);
    list.show();
    // Row rectangles and mouse events need a list that is laid out on screen, so a window that
    // never appears ends the test here.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    std::vector<QString> clicked;
    // Stores the row's text at the moment of the click. Row numbers shift when a row is inserted,
    // so a stored number would not tell which row was meant.
    QObject::connect(&list, &ChatRowList::rowClicked, &list,
                     [&](const QModelIndex& index) { clicked.push_back(index.data().toString()); });
    // Taken once, before the list changes, and used again for the release: the pointer stays still
    // while the rows move under it.
    const QPoint at = list.visualRect(model.index(2)).center();
    QTest::mousePress(list.viewport(), Qt::LeftButton, {}, at);
    // A row comes in above it between the press and the release.
    model.insertRows(0, 1);
    model.setData(model.index(0), u"Черновик"_qs);
    // The pressed row has moved from 2 to 3, and the point now lies on "Мама". The click must
    // still name "Новости семьи", so the list has to follow the pressed row rather than look up
    // the point again.
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(clicked, std::vector<QString>{u"Новости семьи"_qs});
    // A plain click, and a drag that is no click.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(model.index(1)).center());
    EXPECT_EQ(clicked.back(), u"Сергей"_qs);
    QTest::mousePress(list.viewport(), Qt::LeftButton, {}, at);
    // The release comes 60 pixels below the press, so no click is reported and the count stays at
    // the two from before.
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, at + QPoint(0, 60));
    EXPECT_EQ(clicked.size(), 2u);
}

namespace {

// The viewport's painted areas, as its paint events give them.
class PaintedAreas final : public QObject {
public:
    // Watches the viewport without owning it. Qt drops the filter when this object is destroyed,
    // so one made per case begins with an empty region and ends with its case.
    explicit PaintedAreas(QWidget* viewport) { viewport->installEventFilter(this); }
    QRegion painted;
    int paints = 0;

protected:
    // Records and passes the event on. The base class does not swallow it, so the viewport still
    // paints as usual.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            // Regions add up over several paint events, so a repaint that comes in parts is still
            // seen as a whole. The cast is valid because the type was checked first.
            painted += static_cast<QPaintEvent*>(event)->region();
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// Changed rows repaint what Qt's whole-range repaint would: the span of the changed rows
// that lies on screen, a row half shown at the bottom included; rows off screen paint nothing.
TEST(ChatRowList, ChangedRowsRepaintTheirSpanOnScreen)
{
    QStringList names;
    for (int i = 0; i < 1000; ++i)
        names.append(QStringLiteral("Чат %1").arg(i + 1));
    QStringListModel model(names);
    ChatRowList list;
    list.setModel(&model);
    list.show();
    // The real height is asked of the view, since it depends on the style and font. The window's
    // size below is built from it.
    const int rowHeight = list.visualRect(model.index(0)).height();
    ASSERT_GT(rowHeight, 0);
    // Ten rows and a half on screen.
    list.resize(300, 10 * rowHeight + rowHeight / 2 + 2 * list.frameWidth());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));

    struct Case {
        const char* name;
        int top;  // the row scrolled to the top
        std::vector<int> changed;
    };
    // The changed rows are listed in ascending order, since the first and the last one are taken
    // as the ends of the span.
    const std::vector<Case> cases = {
        {"the first and the last row: all on screen", 0, {0, 999}},
        {"two rows on screen", 0, {3, 5}},
        {"the half-shown bottom row", 0, {10}},
        {"from on screen to far below", 500, {507, 620}},
        {"from far above to on screen", 500, {2, 503}},
        {"above the screen only", 500, {10, 20}},
        {"below the screen only", 0, {40, 999}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Scrolling causes paints of its own. They are worked off before the watcher is installed,
        // or they would be counted as the effect of the change.
        list.scrollTo(model.index(c.top), QAbstractItemView::PositionAtTop);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // Qt's own repaint: the changed rows' span, cut to the viewport.
        QRect span;
        // Unites the rectangles from the first changed row to the last, unchanged ones between
        // them included. With row 500 on top and rows 507 and 620 changed, the part left on screen
        // runs from row 507 to the viewport's lower edge.
        for (int row = c.changed.front(); row <= c.changed.back(); ++row)
            span |= list.visualRect(model.index(row));
        const QRect expected = span.intersected(list.viewport()->rect());

        PaintedAreas areas(list.viewport());
        // Each row is changed by a call of its own, so the view gets a separate dataChanged for
        // each and not one range for all of them.
        for (int row : c.changed)
            model.setData(model.index(row), model.index(row).data().toString() + u'!');
        // Paint events come later, from the event loop. Where one is expected, the wait ends at
        // the first, after 200 turns of 5 ms at most. Where none is expected, there is nothing to
        // wait for, so 20 turns, about 100 ms, give a wrong paint the time to show up.
        for (int turn = 0; turn < 200 && (expected.isEmpty() ? turn < 20 : areas.paints == 0); ++turn)
            QTest::qWait(5);
        if (expected.isEmpty()) {
            EXPECT_EQ(areas.paints, 0);
            continue;
        }
        // Tells a repaint that never came apart from one of the wrong area.
        ASSERT_GT(areas.paints, 0);
        // The bounding rectangle is compared, so for rows 3 and 5 it makes no difference whether
        // row 4 between them was painted too. Painting beyond the span or short of its ends does
        // fail.
        EXPECT_EQ(areas.painted.boundingRect(), expected);
    }
}
