/*
 * Works out what a chat's info screen shows, from values handed in and without keeping state
 * between calls. The member search can run on the list alone or on a MemberSearchIndex built from
 * it beforehand. The shared content takes one pass through index, which drops calls and unsent
 * messages, takes media from the gallery and gathers links and documents itself; starred then
 * narrows a finished index. Absent optionals often mean something other than empty values here, so
 * the two must not be merged.
 */
#include "ChatInfo/ChatInfoRules.h"

#include "Account/User.h"
#include "ChatCompanions/ChatTexts.h"
#include "ChatInfo/ChatLinks.h"
#include "Chats/ChatRecordText.h"
#include "Chats/SystemAccount066.h"
#include "Dates/DartDateTime.h"
#include "Text/PhoneFormatter.h"

#include <QtCore/QCollator>
#include <QtCore/QHash>
#include <QtCore/QLocale>

#include <algorithm>
#include <array>

namespace qelt {

namespace {

// Spaces, tabs and the other space separators; line breaks stay.
bool isWhiteSpace(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

// Empty text counts as blank, since all_of holds for an empty range; text with a line break does
// not.
bool isBlankOfWhiteSpace(QStringView text)
{
    return std::all_of(text.begin(), text.end(), isWhiteSpace);
}

// A count below 1 is left out, so the head stands alone: 3 gives "Группа · 3 участника", 0 gives
// "Группа".
QString withCount(const QString& head, qint64 count)
{
    return count >= 1 ? head + QStringLiteral(" · ") + RussianPlural::count(count, ChatInfoRules::membersWord) : head;
}

} // namespace

std::optional<QString> ChatInfoRules::headerSubtitle(const ChatRoute& route, qint64 membersCount)
{
    // The peer is checked before the count, so a one-to-one chat never shows a number of members,
    // whatever membersCount holds.
    if (route.peerId) {
        if (SystemAccount066::isSystemPeer(route.peerId))
            return SystemAccount066::subtitle;
        return std::nullopt;
    }
    // An unknown or zero count gives no line at all here, while the info card still shows the bare
    // word.
    if (!route.systemKey && membersCount > 0)
        return RussianPlural::count(membersCount, membersWord);
    return std::nullopt;
}

std::optional<QString> ChatInfoRules::subtitle(InfoKind kind, qint64 membersCount)
{
    switch (kind) {
    case InfoKind::contact:
        return std::nullopt;
    case InfoKind::group:
        return withCount(QStringLiteral("Группа"), membersCount);
    case InfoKind::familyHub:
        return withCount(QStringLiteral("Фамилия"), membersCount);
    case InfoKind::section:
        return QStringLiteral("Общий раздел для всех");
    }
    // Reached only by a value outside the enumerators; each named kind has returned above.
    return std::nullopt;
}

QString ChatInfoRules::sectionHint(const ChatRoute& route, bool isAdmin)
{
    return ChatTexts::moderationHint(route, isAdmin)
        .value_or(QStringLiteral("Раздел приложения — в нём состоят все пользователи VAMO."));
}

QString ChatInfoRules::commonHeader(const std::optional<std::vector<CommonGroup>>& groups)
{
    if (!groups)
        return QStringLiteral("Общие группы");
    if (groups->empty())
        return QStringLiteral("Общих групп нет");
    return RussianPlural::count(qint64(groups->size()), commonGroupsWord);
}

QString ChatInfoRules::membersHeader(qint64 count)
{
    return count < 1 ? QStringLiteral("Участники") : RussianPlural::count(count, membersWord);
}

// The two lists run parallel to `members`: entry i belongs to member i. A member without a login
// gets an empty string to keep the positions aligned, and that string can't match, because the
// search never runs with an empty query.
ChatInfoRules::MemberSearchIndex ChatInfoRules::MemberSearchIndex::of(const std::vector<ChatMember>& members)
{
    MemberSearchIndex index;
    index.names.reserve(members.size());
    index.logins.reserve(members.size());
    for (const ChatMember& member : members) {
        index.names.push_back(member.name.toLower());
        index.logins.push_back(member.login.value_or(QString()).toLower());
    }
    return index;
}

std::vector<ChatMember> ChatInfoRules::filterMembers(const std::vector<ChatMember>& members,
                                                     const MemberSearchIndex& index, const QString& query)
{
    const QString lowered = ChatRecordText::trimmedWhiteSpaceAndLineBreaks(query).toLower();
    // A blank query means no filter, so the whole list comes back in its order.
    if (lowered.isEmpty())
        return members;
    std::vector<ChatMember> found;
    // The index must come from this same list in this same order. The smallest size keeps the loop
    // in bounds when they differ, but members beyond it are not searched, and a reordered list
    // goes unnoticed, so rebuild the index whenever the members change.
    const std::size_t n = std::min({members.size(), index.names.size(), index.logins.size()});
    for (std::size_t i = 0; i < n; ++i) {
        if (index.names[i].contains(lowered) || index.logins[i].contains(lowered))
            found.push_back(members[i]);
    }
    return found;
}

// Lowers each name and login again on every call, which suits short lists or single searches; with
// an up-to-date index both overloads find the same members.
std::vector<ChatMember> ChatInfoRules::filterMembers(const std::vector<ChatMember>& members, const QString& query)
{
    const QString lowered = ChatRecordText::trimmedWhiteSpaceAndLineBreaks(query).toLower();
    if (lowered.isEmpty())
        return members;
    std::vector<ChatMember> found;
    for (const ChatMember& member : members) {
        if (member.name.toLower().contains(lowered) || member.login.value_or(QString()).toLower().contains(lowered))
            found.push_back(member);
    }
    return found;
}

std::vector<CommonGroup> ChatInfoRules::commonGroups(const std::optional<std::vector<CommonGroup>>& server,
                                                     const std::vector<ChatSummary>& chats,
                                                     const QSet<QString>& chatsWithHisMessages)
{
    if (server) {
        // Points into `chats`, which stays unchanged for the whole call. Of chats with the same id
        // the first one wins.
        QHash<QString, const ChatSummary*> byId;
        for (const ChatSummary& chat : chats)
            if (!byId.contains(chat.id))
                byId.insert(chat.id, &chat);
        std::vector<CommonGroup> groups = *server;
        for (CommonGroup& group : groups) {
            // A group missing from the user's list gives a null pointer and keeps the server's
            // title and avatar.
            const ChatSummary* chat = byId.value(group.id);
            if (!chat)
                continue;
            // A blank local title must not wipe out the server's; the avatar is replaced on its
            // own, whether or not the title was.
            if (chat->title && !isBlankOfWhiteSpace(*chat->title))
                group.title = *chat->title;
            if (chat->avatarURL)
                group.avatarUrl = chat->avatarURL;
        }
        return groups;
    }
    // No answer from the server: a chat counts as shared if the person has written in it and it is
    // neither direct, nor tied to a peer, nor a section. Groups where the person has stayed silent
    // are therefore not found. An empty answer from the server does not lead here.
    std::vector<CommonGroup> groups;
    for (const ChatSummary& chat : chats) {
        if (!chatsWithHisMessages.contains(chat.id) || chat.type == u"direct" || chat.peerId || chat.systemKey)
            continue;
        CommonGroup group;
        group.id = chat.id;
        group.type = chat.type;
        group.title = chat.title.value_or(QStringLiteral("Группа"));
        group.avatarUrl = chat.avatarURL;
        group.familyId = chat.familyId;
        group.membersCount = chat.membersCount;
        groups.push_back(std::move(group));
    }
    QCollator collator{QLocale(QLocale::Russian)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Sorted by Russian collation, ignoring case; equal titles keep the order of `chats`. The
    // server's list above is returned in its own order instead.
    std::stable_sort(groups.begin(), groups.end(), [&](const CommonGroup& a, const CommonGroup& b) {
        return collator.compare(a.title, b.title) < 0;
    });
    return groups;
}

QString ChatInfoRules::readablePhone(const QString& phone)
{
    // The 11 digits include the 7 of the prefix, so "+7" needs ten more. Spaces, brackets and
    // dashes are not counted, which lets an already spaced number qualify.
    const auto digits = std::count_if(phone.begin(), phone.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    return phone.startsWith(QStringLiteral("+7")) && digits == 11 ? PhoneFormatter::format(phone) : phone;
}

std::optional<QUrl> ChatInfoRules::dialURL(const QString& phone)
{
    QString dial = QStringLiteral("tel:");
    // Drops the punctuation people write in numbers, so "+7 (900) 12" becomes "tel:+790012". A "+"
    // is kept wherever it stands.
    for (const QChar c : phone)
        if ((c >= u'0' && c <= u'9') || c == u'+')
            dial += c;
    QUrl url(dial, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QString ChatInfoRules::contactText(const std::optional<PublicProfile>& profile, const QString& fallbackName)
{
    QString name;
    if (profile) {
        name = SystemAccount066::isSystemPeer(profile->id)
            ? SystemAccount066::title
            : ChatRecordText::trimmedWhiteSpaceAndLineBreaks(User::composeFullName(
                  profile->lastName, profile->firstName, profile->middleName, profile->maidenName));
    }
    // Reached with an empty name when there is no profile or its name parts come out empty; the
    // fallback then fills the first line.
    if (name.isEmpty())
        name = ChatRecordText::trimmedWhiteSpaceAndLineBreaks(fallbackName);
    QString text = QStringLiteral("👤 ") + name;
    // Without a profile the text is the name line alone. A blank phone or login drops its line
    // rather than leaving a label with nothing after it.
    if (profile) {
        if (profile->phone && !isBlankOfWhiteSpace(*profile->phone))
            text += QStringLiteral("\nТелефон: ") + readablePhone(*profile->phone);
        if (profile->login && !isBlankOfWhiteSpace(*profile->login))
            text += QStringLiteral("\nВ VAMO: @") + *profile->login;
    }
    return text;
}

QString ChatInfoRules::monthTitle(qint64 year, qint64 month)
{
    static const std::array<QString, 12> names{
        QStringLiteral("Январь"), QStringLiteral("Февраль"), QStringLiteral("Март"),
        QStringLiteral("Апрель"), QStringLiteral("Май"), QStringLiteral("Июнь"),
        QStringLiteral("Июль"), QStringLiteral("Август"), QStringLiteral("Сентябрь"),
        QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"), QStringLiteral("Декабрь")};
    // Keeps the array index within 0...11: month 0 reads as January and 13 as December, with the
    // year unchanged.
    const qint64 m = std::clamp<qint64>(month, 1, 12);
    return names[size_t(m - 1)] + u' ' + QString::number(year);
}

// The zone decides the month: 31 January 22:30 UTC belongs to February at UTC+3. Sections built
// with another zone can therefore split differently.
std::pair<qint64, qint64> ChatInfoRules::yearMonth(Date date, const QTimeZone& timeZone)
{
    const DartDateTime::Fields f = DartDateTime::fromDate(date, false).fields(timeZone);
    return {f.year, f.month};
}

// Tests for what the kind is not, so an unknown kind counts as a document as long as it has an
// address.
bool ChatInfoRules::isDocument(const Attachment& attachment)
{
    return attachment.kind != QLatin1String("image") && attachment.kind != QLatin1String("video") &&
           attachment.kind != QLatin1String("audio") && !attachment.url.isEmpty();
}

ChatMediaIndex ChatInfoRules::index(const std::vector<ChatMessage>& messages)
{
    // Filtered once up front, so that media, links and documents all draw on the same messages.
    std::vector<ChatMessage> kept;
    kept.reserve(messages.size());
    for (const ChatMessage& m : messages) {
        if (m.type != QLatin1String("call") && !m.isPending())
            kept.push_back(m);
    }
    ChatMediaIndex index;
    index.media = ChatGallery::collect(kept);
    std::reverse(index.media.begin(), index.media.end());

    // Newest first; of equal times the later one in the list first.
    std::vector<size_t> order(kept.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorts positions instead of the messages themselves. The position breaks ties, so no two
    // entries compare equal and the result is fixed without a stable sort: times 10, 20, 20 give
    // the order 2, 1, 0.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (kept[a].createdAt != kept[b].createdAt)
            return kept[b].createdAt < kept[a].createdAt;
        return a > b;
    });
    QSet<QString> metMessages;
    QSet<QString> metDocs;
    for (const size_t i : order) {
        const ChatMessage& m = kept[i];
        // Of copies with the same id only the newest adds links and documents. Media were
        // collected above and don't pass this check.
        if (metMessages.contains(m.id))
            continue;
        metMessages.insert(m.id);
        if (m.text) {
            // Made anew for each message: a link repeated within one text is listed once, but the
            // same link in two messages gives two entries.
            QSet<QString> metLinks;
            for (const TextLink& link : ChatLinks::find(*m.text)) {
                if (metLinks.contains(link.url))
                    continue;
                metLinks.insert(link.url);
                index.links.push_back({m, link.url});
            }
        }
        for (const Attachment& a : m.attachments) {
            if (!isDocument(a))
                continue;
            // The same form as DocEntry::id, so the ids of the listed documents stay distinct. One
            // address sent in two messages is still two documents.
            const QString key = m.id + u'|' + a.url;
            if (metDocs.contains(key))
                continue;
            metDocs.insert(key);
            index.docs.push_back({m, a});
        }
    }
    return index;
}

// Links and documents stay empty in the result, so its total() counts media only.
ChatMediaIndex ChatInfoRules::starred(const ChatMediaIndex& index, const QSet<QString>& starredIds)
{
    ChatMediaIndex result;
    for (const ChatGalleryItem& item : index.media) {
        if (starredIds.contains(item.message.id))
            result.media.push_back(item);
    }
    return result;
}

} // namespace qelt
