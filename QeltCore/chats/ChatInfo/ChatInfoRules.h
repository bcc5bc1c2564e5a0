#pragma once
// Pure rules of a chat's info screen: header and count texts, the member search, the month
// groups of a list, the groups shared with a person, phone and contact texts, and the index
// of what the conversation shared.

#include "Account/PublicProfile.h"
#include "ChatInfo/ChatInfoValues.h"
#include "Chats/ChatSummary.h"
#include "ChatsApi/ChatInfoValues.h"
#include "Text/RussianPlural.h"
#include "Values/Date.h"

#include <QtCore/QSet>
#include <QtCore/QTimeZone>
#include <QtCore/QUrl>

#include <utility>
#include <vector>

namespace qelt {

struct ChatInfoRules {
    static inline const RussianPlural::Forms membersWord{QStringLiteral("участник"), QStringLiteral("участника"),
                                                         QStringLiteral("участников")};
    static inline const RussianPlural::Forms commonGroupsWord{
        QStringLiteral("общая группа"), QStringLiteral("общие группы"), QStringLiteral("общих групп")};
    // Members listed while the list is collapsed and nothing is searched.
    static constexpr int membersPreview = 10;
    // From this many members on the member search is offered.
    static constexpr int membersSearchFrom = 8;

    // The line under the chat title in the panel's header.
    static std::optional<QString> headerSubtitle(const ChatRoute& route, qint64 membersCount);
    // The line under the title on the info card.
    static std::optional<QString> subtitle(InfoKind kind, qint64 membersCount);
    // What an application section chat is for.
    static QString sectionHint(const ChatRoute& route, bool isAdmin);
    // Absent groups are not loaded yet, which reads differently from none.
    static QString commonHeader(const std::optional<std::vector<CommonGroup>>& groups);
    static QString membersHeader(qint64 count);
    // Members whose lower-cased name or login holds the trimmed, lower-cased query.
    static std::vector<ChatMember> filterMembers(const std::vector<ChatMember>& members, const QString& query);
    // The lower-cased names and logins of a member list, made once for many searches
    // (a family can have thousands of members and a search runs on every keystroke).
    struct MemberSearchIndex {
        std::vector<QString> names;
        std::vector<QString> logins;
        static MemberSearchIndex of(const std::vector<ChatMember>& members);
    };
    // The same as above over the index of `members`.
    static std::vector<ChatMember> filterMembers(const std::vector<ChatMember>& members,
                                                 const MemberSearchIndex& index, const QString& query);
    // The server's groups with the user's own titles and avatars of those chats; without
    // the server's answer, an estimate from the chats where the person has written.
    static std::vector<CommonGroup> commonGroups(const std::optional<std::vector<CommonGroup>>& server,
                                                 const std::vector<ChatSummary>& chats,
                                                 const QSet<QString>& chatsWithHisMessages);
    // A Russian mobile number ("+7" and 11 digits) in its display form; anything else as given.
    static QString readablePhone(const QString& phone);
    // "tel:" and the digits and "+" of the phone.
    static std::optional<QUrl> dialURL(const QString& phone);
    // The message that shares a person's contact: name, phone and login lines.
    static QString contactText(const std::optional<PublicProfile>& profile, const QString& fallbackName);

    // "Январь 2024"; the month is clamped into 1...12.
    static QString monthTitle(qint64 year, qint64 month);
    // The Gregorian year and month of the point in time in that zone.
    static std::pair<qint64, qint64> yearMonth(Date date, const QTimeZone& timeZone);

    // A new section wherever the year or month differs from the previous item's; the
    // items keep their order and nothing is sorted, so a month that comes back later
    // opens a second section of the same title.
    template<typename Item, typename At>
    static std::vector<MonthSection<Item>> byMonth(const std::vector<Item>& items, const QTimeZone& timeZone, At at)
    {
        std::vector<MonthSection<Item>> sections;
        std::pair<qint64, qint64> open{};
        for (const Item& item : items) {
            const std::pair<qint64, qint64> ym = yearMonth(at(item), timeZone);
            if (sections.empty() || ym != open) {
                sections.push_back({monthTitle(ym.first, ym.second), {}});
                open = ym;
            }
            sections.back().items.push_back(item);
        }
        return sections;
    }

    // The plain-text export of a chat: two header lines, then one line per message
    // (unsent local ones left out) with its time stamp in the zone, its author and body.
    // Author names and message texts keep their inner line breaks.
    static QString exportText(const QString& title, const std::vector<ChatMessage>& oldestFirst,
                              const std::optional<QString>& myId, const std::optional<QString>& myName,
                              const QTimeZone& timeZone, Date now);
    // The part of a message line after its author.
    static QString exportBody(const ChatMessage& message);
    // "<Фото>", "<Видео>", "<Голосовое сообщение 1:05>", "<Файл: имя>".
    static QString attachmentLabel(const Attachment& attachment);
    // "VAMO — Семья — 2024-03-05.txt": the title without characters that paths and
    // terminals take, at most 60 characters and 200 UTF-8 bytes, so the name fits 255 bytes.
    static QString exportFileName(const QString& title, Date now, const QTimeZone& timeZone);

    // A file of any kind but image, video and voice that has an address.
    static bool isDocument(const Attachment& attachment);
    // Media newest first; links and documents newest message first, each message once
    // and call records and unsent local messages left out.
    static ChatMediaIndex index(const std::vector<ChatMessage>& messages);
    // The media of the starred messages, in the index's order; no links or documents.
    static ChatMediaIndex starred(const ChatMediaIndex& index, const QSet<QString>& starredIds);
};

} // namespace qelt
