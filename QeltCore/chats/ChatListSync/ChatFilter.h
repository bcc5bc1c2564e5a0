#pragma once
// The filters and the search of the personal chat list, and the sections the list view
// draws: the rows to show, the archive and two unread counts.

#include "Chats/ChatFilterKind.h"
#include "Chats/ChatSummary.h"

#include <QtCore/QSet>

#include <QtCore/QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace qelt {

// A display title for a row (a contact name, say); without one the chat's own title
// is shown ("Чат" when it has none).
using ChatDisplayTitle = std::function<QString(const ChatSummary&)>;

struct ChatListFilter {
    // Blanks trimmed at both ends, lower-cased, and ё read as е.
    static QString normalised(QStringView text);
    // The chats that pass the filter and the search, in input order. The search looks in
    // the display title, the title and the last message's text.
    static std::vector<ChatSummary> apply(const std::vector<ChatSummary>& chats, ChatFilter filter,
                                          const QSet<QString>& favorites, const QString& query,
                                          const ChatDisplayTitle& displayTitle = {});
    // The texts a search looks in (display title, title, last message's text), normalised
    // once per list, so that a keystroke in a long list only tests them.
    struct SearchIndex {
        std::vector<std::array<QString, 3>> texts; // one per chat, in list order
        static SearchIndex of(const std::vector<ChatSummary>& chats, const ChatDisplayTitle& displayTitle = {});
    };
    // The same as apply, over the index made of these very chats.
    static std::vector<ChatSummary> apply(const std::vector<ChatSummary>& chats, ChatFilter filter,
                                          const QSet<QString>& favorites, const QString& query,
                                          const SearchIndex& index);
    // False for no chats.
    static bool allHave(const std::vector<ChatSummary>& chats, const std::function<bool(const ChatSummary&)>& test);

    ChatListFilter() = delete;
};

struct ChatListSections {
    std::vector<ChatSummary> shown;
    std::vector<ChatSummary> archived;
    bool showArchiveRow = false;
    qint64 archivedUnread = 0;
    qint64 unreadChats = 0; // main chats only, whatever the filter and the search

    // A search also finds archived chats; the archive row shows only under the "all"
    // filter without a search.
    static ChatListSections fromPersonal(const std::vector<ChatSummary>& personal, ChatFilter filter,
                                         const QSet<QString>& favorites, const QString& query,
                                         const ChatDisplayTitle& displayTitle = {});

    friend bool operator==(const ChatListSections&, const ChatListSections&) = default;
};

} // namespace qelt
