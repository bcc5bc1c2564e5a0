/*
 * Splits a flat chat list into family pills and personal chats, caps badge counts and cuts a name
 * into its first two words. Chats are sorted by type, familyId and systemKey. A subgroup appears
 * in neither list, but its unread count goes into the pill of the family with the same familyId.
 */
#include "ChatListSync/ChatsTabLayout.h"

#include "ChatListSync/ChatListRoutes.h"
#include "Values/Trimming.h"

#include <QtCore/QHash>

namespace qelt {

namespace {

bool isFamilyChat(const ChatSummary& chat) { return chat.type == u"family"; }
bool isSubgroup(const ChatSummary& chat) { return chat.type == u"group" && chat.familyId && !chat.systemKey; }

} // namespace

ChatRoute ChatsTabLayout::FamilyPill::route() const { return ChatListRoutes::family(chat); }

ChatsTabLayout ChatsTabLayout::fromChats(const std::vector<ChatSummary>& chats)
{
    ChatsTabLayout layout;
    layout.families = familiesOf(chats);
    for (const ChatSummary& chat : chats) {
        // A group without a familyId stays personal, while a non-family chat with a systemKey
        // lands in neither list.
        if (!isFamilyChat(chat) && !chat.systemKey && !isSubgroup(chat))
            layout.personal.push_back(chat);
    }
    return layout;
}

std::vector<ChatsTabLayout::FamilyPill> ChatsTabLayout::familiesOf(const std::vector<ChatSummary>& chats)
{
    // Summed in a pass of its own, so that a subgroup listed before its family still counts.
    QHash<QString, qint64> subgroupUnread;
    for (const ChatSummary& chat : chats) {
        if (isSubgroup(chat))
            subgroupUnread[*chat.familyId] += chat.unread;
    }
    std::vector<FamilyPill> families;
    for (const ChatSummary& chat : chats) {
        if (isFamilyChat(chat)) {
            // A family with 2 unread and subgroups with 3 and 4 shows 9; without a familyId it
            // shows only its own 2.
            const qint64 extra = chat.familyId ? subgroupUnread.value(*chat.familyId) : 0;
            families.push_back({chat, chat.title.value_or(QStringLiteral("Фамилия")), chat.unread + extra});
        }
    }
    return families;
}

ChatsFamilyMenuModel115 ChatsFamilyMenuModel115::fromChats(const std::optional<std::vector<ChatSummary>>& chats)
{
    if (!chats)
        return {};
    return {ChatsTabLayout::familiesOf(*chats)};
}

std::optional<ChatsTabLayout::FamilyPill> ChatsFamilyMenuModel115::item(const QString& chatID) const
{
    for (const auto& pill : items) {
        if (pill.chat.id == chatID)
            return pill;
    }
    return std::nullopt;
}

QString ChatsBadge::missedCallsLabel(qint64 count) { return count > 98 ? QStringLiteral("99+") : QString::number(count); }
QString ChatsBadge::hubLabel(qint64 count) { return count > 99 ? QStringLiteral("99+") : QString::number(count); }

AvatarNames AvatarNames::from(const QString& name)
{
    const QString text = trimmed(name);
    std::vector<QString> words;
    qsizetype start = -1;
    // The index runs one past the end, where blank is true without reading a character, so a word
    // that ends the text is still closed. In "Ab Cd" the words close at i = 2 and i = 5.
    for (qsizetype i = 0; i <= text.size() && words.size() < 2; ++i) {
        const bool blank = i == text.size() || isTrimmedWhiteSpace(text.at(i).unicode());
        if (blank && start >= 0) {
            words.push_back(text.mid(start, i - start));
            start = -1;
        } else if (!blank && start < 0) {
            start = i;
        }
    }
    AvatarNames names;
    if (!words.empty())
        names.lastName = words[0];
    if (words.size() > 1)
        names.firstName = words[1];
    return names;
}

} // namespace qelt
