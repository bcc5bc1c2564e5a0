/*
 * Narrows a chat list by filter and search text and builds the list view's sections from the
 * result. A query and the texts it is sought in go through the same normalised(), which is what
 * makes them comparable. One apply() builds the texts as it goes, the other reads them from a
 * SearchIndex made beforehand. fromPersonal() ties this to the split into main and archived chats.
 */
#include "ChatListSync/ChatFilter.h"

#include "ChatListSync/ChatSwipeRules.h"
#include "Values/Trimming.h"

#include <algorithm>

namespace qelt {

QString ChatListFilter::normalised(QStringView text)
{
    // Lower-casing comes first so that one replacement covers both Ё and ё: " Ёлка " becomes
    // "ёлка" and then "елка".
    QString result = trimmed(text).toLower();
    result.replace(u'ё', u'е');
    return result;
}

namespace {

bool passesFilter(const ChatSummary& chat, ChatFilter filter, const QSet<QString>& favorites)
{
    switch (filter) {
    case ChatFilter::all: return true;
    case ChatFilter::unread: return chat.hasUnread();
    case ChatFilter::favorites: return favorites.contains(chat.id);
    case ChatFilter::groups: return !chat.isDirect();
    // Channels are listed elsewhere; no chat row is one.
    case ChatFilter::channels: return false;
    }
    // Reached only by a value outside the enum; such a filter shows nothing.
    return false;
}

std::array<QString, 3> searchedTexts(const ChatSummary& chat, const ChatDisplayTitle& displayTitle)
{
    const QString ownTitle = chat.title.value_or(QStringLiteral("Чат"));
    // An empty function object means no display titles, and calling it would throw, hence the
    // test. The own title stays searchable even when a contact name is shown in its place.
    const QString shown = displayTitle ? displayTitle(chat) : ownTitle;
    return {ChatListFilter::normalised(shown), ChatListFilter::normalised(ownTitle),
            ChatListFilter::normalised(chat.lastText.value_or(QString()))};
}

bool matches(const std::array<QString, 3>& texts, const QString& needle)
{
    // Each text is tested by itself, so a needle can't match across the end of a title and the
    // start of a message.
    return needle.isEmpty() || std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.contains(needle); });
}

} // namespace

std::vector<ChatSummary> ChatListFilter::apply(const std::vector<ChatSummary>& chats, ChatFilter filter,
                                               const QSet<QString>& favorites, const QString& query,
                                               const ChatDisplayTitle& displayTitle)
{
    const QString needle = normalised(query);
    std::vector<ChatSummary> result;
    for (const ChatSummary& chat : chats) {
        // The filter runs first and the texts are built only for a non-empty needle, so a list
        // without a search costs no normalising and no displayTitle calls.
        if (passesFilter(chat, filter, favorites) && (needle.isEmpty() || matches(searchedTexts(chat, displayTitle), needle)))
            result.push_back(chat);
    }
    return result;
}

ChatListFilter::SearchIndex ChatListFilter::SearchIndex::of(const std::vector<ChatSummary>& chats,
                                                            const ChatDisplayTitle& displayTitle)
{
    SearchIndex index;
    index.texts.reserve(chats.size());
    for (const ChatSummary& chat : chats)
        index.texts.push_back(searchedTexts(chat, displayTitle));
    return index;
}

std::vector<ChatSummary> ChatListFilter::apply(const std::vector<ChatSummary>& chats, ChatFilter filter,
                                               const QSet<QString>& favorites, const QString& query,
                                               const SearchIndex& index)
{
    const QString needle = normalised(query);
    std::vector<ChatSummary> result;
    // Chats and texts are paired by position, so an index of another list or another order would
    // match the wrong rows. The loop ends with the shorter of the two: 5 chats with an index of 3
    // give at most 3 rows, even without a query.
    for (std::size_t i = 0; i < chats.size() && i < index.texts.size(); ++i) {
        if (passesFilter(chats[i], filter, favorites) && matches(index.texts[i], needle))
            result.push_back(chats[i]);
    }
    return result;
}

bool ChatListFilter::allHave(const std::vector<ChatSummary>& chats, const std::function<bool(const ChatSummary&)>& test)
{
    // all_of is true for an empty range, so emptiness is ruled out first.
    return !chats.empty() && std::all_of(chats.begin(), chats.end(), test);
}

ChatListSections ChatListSections::fromPersonal(const std::vector<ChatSummary>& personal, ChatFilter filter,
                                                const QSet<QString>& favorites, const QString& query,
                                                const ChatDisplayTitle& displayTitle)
{
    // Trimmed before the tests below, so a query of blanks alone counts as no search and keeps the
    // archive row.
    const QString search = trimmed(query);
    ChatListSections sections;
    const std::vector<ChatSummary> main = ChatSwipeRules::mainChats(personal);
    sections.shown = ChatListFilter::apply(search.isEmpty() ? main : personal, filter, favorites, search, displayTitle);
    sections.archived = ChatSwipeRules::archivedChats(personal);
    // Counts chats, not messages: an archived chat with 5 unread messages adds 1. It is taken from
    // the whole archive, whatever the filter.
    sections.archivedUnread = std::count_if(sections.archived.begin(), sections.archived.end(),
                                            [](const ChatSummary& c) { return c.hasUnread(); });
    sections.unreadChats = std::count_if(main.begin(), main.end(), [](const ChatSummary& c) { return c.hasUnread(); });
    sections.showArchiveRow = filter == ChatFilter::all && search.isEmpty() && !sections.archived.empty();
    return sections;
}

} // namespace qelt
