#pragma once
// The pure rules of the chat list pane: which rows it lists and in which order, which
// content area it shows, the empty wording, the rows' texts for screen readers, the
// counts of the header and of the filter panel, and the row and header menus.

#include "ChatListPane/ChatListChannels.h"
#include "ChatListSync/ChatFilter.h"
#include "ChatListSync/ChatPreview.h"
#include "ChatListSync/ChatSwipeRules.h"
#include "ChatListSync/ChatsTabLayout.h"
#include "ChatListSync/ListTyping.h"
#include "Chats/ChatRoute.h"
#include "Chats/ChatSummary.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

#include <memory>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <functional>
#include <optional>
#include <vector>

namespace qelt {

// One row of the list: the archive entry, a chat or a channel.
// A channel row's channel, shared by the row's copies; the other rows hold none and read
// an empty one (a thousand chat rows held 230 KiB of empty channels).
class RowChannel {
public:
    RowChannel() = default;
    RowChannel(ListChannel channel) : m_channel(std::make_shared<const ListChannel>(std::move(channel))) {}
    const ListChannel& operator*() const { return m_channel ? *m_channel : none(); }
    const ListChannel* operator->() const { return &**this; }
    friend bool operator==(const RowChannel& a, const RowChannel& b) { return *a == *b; }

private:
    static const ListChannel& none();
    std::shared_ptr<const ListChannel> m_channel;
};

// A chat row's summary: the row's own, or lent by the list that holds it (a thousand
// rows held 560 KB of copies beside the list's). The list keeps a lent summary unchanged
// while the keeper is held, until it names the summary as changing; the model's rows
// then take a copy. A copy of a lent summary is the copy's own, so only the model's
// rows need to follow those notices.
class RowChat {
public:
    RowChat() = default;
    RowChat(ChatSummary chat) : m_chat(std::make_shared<const ChatSummary>(std::move(chat))) {}
    static RowChat lent(const ChatSummary& chat, std::shared_ptr<const void> keeper);
    RowChat(const RowChat& other) : m_chat(other.m_lent ? std::make_shared<const ChatSummary>(*other) : other.m_chat) {}
    RowChat& operator=(const RowChat& other)
    {
        if (this != &other)
            *this = RowChat(other);
        return *this;
    }
    RowChat(RowChat&&) noexcept = default;
    RowChat& operator=(RowChat&&) noexcept = default;

    const ChatSummary& operator*() const { return m_chat ? *m_chat : none(); }
    const ChatSummary* operator->() const { return &**this; }
    operator const ChatSummary&() const { return **this; }
    // Whether it is the list's own summary at that place.
    bool lends(const ChatSummary* chat) const { return m_lent && m_chat.get() == chat; }
    bool isLent() const { return m_lent; }
    friend bool operator==(const RowChat& a, const RowChat& b) { return a.m_chat == b.m_chat || *a == *b; }

private:
    static const ChatSummary& none();
    std::shared_ptr<const ChatSummary> m_chat;
    bool m_lent = false;
};

struct ChatListRow {
    enum class Kind { archive, chat, channel };
    Kind kind = Kind::chat;
    RowChat chat;
    RowChannel channel;
    qint64 archivedCount = 0;
    qint64 archivedUnread = 0;

    static ChatListRow archiveEntry(qint64 count, qint64 unread);
    static ChatListRow ofChat(ChatSummary chat);
    // The row of a summary of the list `keeper` keeps, lent; a copy without a keeper.
    static ChatListRow ofChat(const ChatSummary& chat, const std::shared_ptr<const void>& keeper);
    static ChatListRow ofChannel(ListChannel channel);

    // "archive", "chat:<id>" or "channel:<id>", formed when asked: a thousand rows kept
    // 66 KB of these texts.
    QString id() const;
    // The chat's or channel's own id ("archive" for the entry), shared with it.
    const QString& rawId() const;
    bool pinned() const;
    std::optional<Date> activity() const;

    friend bool operator==(const ChatListRow&, const ChatListRow&) = default;
};

// A row that points into the stores' values: what the pane sorts and compares on every
// change, so that only the rows that changed are copied.
struct ChatListRowRef {
    ChatListRow::Kind kind = ChatListRow::Kind::chat;
    const ChatSummary* chat = nullptr;
    const ListChannel* channel = nullptr;
    qint64 archivedCount = 0;
    qint64 archivedUnread = 0;
    // The chat's or channel's id ("archive" for the entry), and the sort keys.
    const QString* idRef = nullptr;
    const QString& rawId() const { return *idRef; }
    bool pinnedKey = false;
    qint64 timeKey = 0;

    ChatListRowRef() = default;
    // For emplace_back: a ref made apart and then copied into the vector is read back
    // while its stores are still in flight, a tenth of the merge's time.
    explicit ChatListRowRef(const ChatSummary& chat);
    explicit ChatListRowRef(const ListChannel& channel);
    static ChatListRowRef ofChat(const ChatSummary& chat);
    static ChatListRowRef ofChannel(const ListChannel& channel);
    static ChatListRowRef archiveEntry(qint64 count, qint64 unread);
    // The keys of a copied row; it points into the row.
    static ChatListRowRef of(const ChatListRow& row);

    // The same row, whatever its content.
    bool sameRow(const ChatListRow& row) const;
    bool sameRow(const ChatListRowRef& other) const { return kind == other.kind && rawId() == other.rawId(); }
    bool sameContent(const ChatListRow& row) const;
    // The row, its chat lent when the keeper of the list it points into is given.
    ChatListRow row(const std::shared_ptr<const void>& keeper = {}) const;
};

enum class ListContent { load, list, empty };

struct EmptyNotice {
    QString text;
    bool offersNewChat = false;
    friend bool operator==(const EmptyNotice&, const EmptyNotice&) = default;
};

// What the pane derives from the stores on every change.
struct PaneRows {
    std::vector<ChatSummary> listed;  // the chats among the rows, in their order
    std::vector<ChatListRow> rows;    // the archive entry first, then the merged rows
    bool archiveRow = false;
};

struct ChatListRules {
    // Pinned first, then the later activity, then the smaller id.
    static bool ordered(const ChatListRow& a, const ChatListRow& b);
    // Chats (dropped for the channel filter) and, for "all" and "channels", each channel
    // once, sorted.
    static std::vector<ChatListRow> merge(const std::vector<ChatSummary>& chats,
                                          const std::vector<ListChannel>& channels, ChatFilter filter);

    static bool orderedRefs(const ChatListRowRef& a, const ChatListRowRef& b);
    // Whether the main list (not the archive) shows the chat under the filter.
    static bool listsChat(const ChatSummary& chat, ChatFilter filter, const QSet<QString>& favorites);
    // The same rows as rows(), pointing into the given values, which must outlive them.
    static std::vector<ChatListRowRef> rowRefs(const std::optional<std::vector<ChatSummary>>& chats,
                                               const std::vector<ListChannel>& channels, ChatFilter filter,
                                               const QSet<QString>& favorites, bool inArchive);
    // Everything the list shows for the stores' values.
    static PaneRows rows(const std::optional<std::vector<ChatSummary>>& chats, const std::vector<ListChannel>& channels,
                         ChatFilter filter, const QSet<QString>& favorites, bool inArchive);

    // The list body whenever there is a row to show, and always for a user with channels
    // of their own (even where this filter or the archive lists none of them).
    static ListContent content(bool chatsPresent, qsizetype rowCount, bool ownChannels);
    static EmptyNotice emptyNotice(bool inArchive, ChatFilter filter);

    // The ids of the chats the list shows, in the shown order: what the previous and next
    // chat commands walk.
    static std::vector<QString> visibleOrder(const std::vector<ChatListRow>& rows);
    static std::vector<QString> visibleOrder(const std::vector<ChatListRowRef>& rows);

    // The personal chats, archived ones included, with something unread.
    static std::vector<ChatSummary> markAllReadTargets(const std::optional<std::vector<ChatSummary>>& chats);
    // The chats of every kind, muted and archived ones included, with something unread:
    // the filter panel's number on "Непрочитанные".
    static qint64 unreadChatCount(const std::optional<std::vector<ChatSummary>>& chats);

    // The title, "Чат" without one; a direct chat's peer by the contact name when known.
    static QString shownName(const ChatSummary& chat,
                             const std::function<std::optional<QString>(const QString&)>& contactName = {});
    static std::optional<QString> typingText(const ChatSummary& chat, const QHash<QString, ListTyping>& typing);
    // "Анна, Вы: привет": the name, then the typing text or the spoken preview.
    static QString chatAccessibleText(const QString& name, const std::optional<QString>& typing,
                                      const ChatPreview& preview);
    static QString archiveAccessibleText(qint64 count, qint64 unreadChats);
    // The unread counter's text; very large counts are cut so the badge keeps a bound width.
    static QString badgeText(qint64 unread);
    static constexpr qint64 badgeCap = 99'999;

    // Milliseconds from now to the next local midnight of the zone (at least 1).
    static qint64 msUntilNextMidnight(Date now, const QTimeZone& zone);

    ChatListRules() = delete;
};

// A chat action waiting for the user's confirmation.
struct PendingMore {
    MoreItem item = MoreItem::mute;
    ChatSummary chat;
    ChatConfirm confirm;
    // "delete-42": the item's name, a hyphen, the chat's id.
    QString id() const;
    friend bool operator==(const PendingMore&, const PendingMore&) = default;
};

struct ChatMenuEntry {
    enum class Kind { open, separator, swipe, more };
    Kind kind = Kind::separator;
    SwipeKind swipe = SwipeKind::read;
    MoreItem more = MoreItem::mute;
    QString title;
    bool destructive = false;
    friend bool operator==(const ChatMenuEntry&, const ChatMenuEntry&) = default;
};

struct ChannelMenuEntry {
    ChannelSwipeAction action = ChannelSwipeAction::pin;
    QString title;
    bool enabled = true;
    friend bool operator==(const ChannelMenuEntry&, const ChannelMenuEntry&) = default;
};

struct HeaderMenuEntry {
    enum class Kind { filter, separator, family, markAllRead, archive };
    Kind kind = Kind::separator;
    ChatFilter filter = ChatFilter::all;
    std::optional<ChatSummary> family;
    QString title;
    bool enabled = true;
    friend bool operator==(const HeaderMenuEntry&, const HeaderMenuEntry&) = default;
};

struct ChatListMenus {
    static QString title(SwipeKind kind);
    // Open; the read, pin and archive entries; the further actions; the dangerous ones.
    // Blocking is left out for the chat with oneself and the system account.
    static std::vector<ChatMenuEntry> chat(const ChatSummary& chat, bool favorite, const std::optional<QString>& myId);
    static std::vector<ChannelMenuEntry> channel(const ListChannel& channel, bool inFlight);
    // The filters, then the family chats.
    static std::vector<HeaderMenuEntry> titleMenu(const std::optional<std::vector<ChatSummary>>& chats);
    static std::vector<HeaderMenuEntry> moreMenu(const std::optional<std::vector<ChatSummary>>& chats);

    ChatListMenus() = delete;
};

} // namespace qelt
