/*
 * Gives the chat-list filters their stable ids, chip titles and empty-list texts. The switches
 * have no default branch, so a compiler that warns about unhandled enumerators can point to a
 * filter added without its texts; the empty string after each one serves values outside the enum.
 */
#include "Chats/ChatFilterKind.h"

namespace qelt {

QString rawValue(ChatFilter filter)
{
    switch (filter) {
    case ChatFilter::all: return QStringLiteral("all");
    case ChatFilter::unread: return QStringLiteral("unread");
    case ChatFilter::favorites: return QStringLiteral("favorites");
    case ChatFilter::groups: return QStringLiteral("groups");
    case ChatFilter::channels: return QStringLiteral("channels");
    }
    return {};
}

template <> std::optional<ChatFilter> fromRawValue<ChatFilter>(QStringView raw)
{
    // Compares against rawValue, so each id is spelled in one place. The match is exact: "unread"
    // is found, while "Unread" and an empty text give nullopt. A filter left out of allCases would
    // not be found.
    for (ChatFilter filter : allCases<ChatFilter>) {
        if (raw == rawValue(filter))
            return filter;
    }
    return std::nullopt;
}

QString title(ChatFilter filter)
{
    switch (filter) {
    case ChatFilter::all: return QStringLiteral("Все");
    case ChatFilter::unread: return QStringLiteral("Непрочитанные");
    case ChatFilter::favorites: return QStringLiteral("Избранные");
    case ChatFilter::groups: return QStringLiteral("Группы");
    case ChatFilter::channels: return QStringLiteral("Каналы");
    }
    return {};
}

QString emptyText(ChatFilter filter, bool searching)
{
    if (searching)
        return QStringLiteral("Ничего не нашлось");
    switch (filter) {
    case ChatFilter::all: return QStringLiteral("Нет личных чатов");
    case ChatFilter::unread: return QStringLiteral("Все сообщения прочитаны");
    case ChatFilter::favorites:
        return QStringLiteral("Нет избранных чатов. Нажмите на чат и держите, затем — сердечко");
    case ChatFilter::groups: return QStringLiteral("Нет групповых чатов");
    case ChatFilter::channels: return QStringLiteral("Нет каналов");
    }
    return {};
}

} // namespace qelt
