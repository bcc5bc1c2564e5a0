/*
 * Builds the strip of a family chat and the searchable list of its subgroups from the flat chat
 * list. The strip holds the sections, then the tree, then the first subgroups in list order, and
 * closes with an entry that carries the unread of the remaining ones. Each item holds a
 * destination variant that says what it opens, and the hash of that variant has to agree with its
 * equality.
 */
#include "ChatListSync/FamilyHub.h"

#include "ChatListSync/ChatListRoutes.h"
#include "Values/Trimming.h"

namespace qelt {

QString title(FamilySection section)
{
    switch (section) {
    case FamilySection::events: return QStringLiteral("Мероприятия");
    case FamilySection::announcements: return QStringLiteral("Объявления");
    case FamilySection::voting: return QStringLiteral("Голосования");
    }
    return {};
}

qint64 unread(FamilySection section, const SectionUnread& sections, const std::vector<ChatSummary>& chats)
{
    qint64 total = 0;
    switch (section) {
    case FamilySection::events: total = sections.events; break;
    case FamilySection::announcements: total = sections.announcements; break;
    case FamilySection::voting: total = sections.voting; break;
    }
    const QString key = rawValue(section);
    for (const ChatSummary& chat : chats) {
        // A chat without a systemKey never equals the key, so ordinary chats add nothing here.
        if (chat.systemKey == key)
            total += chat.unread;
    }
    return total;
}

// Each alternative mixes in its own number from 0 to 3. Tree and Subgroups hold the same two
// strings, so without it both destinations of one family would hash alike. A new alternative needs
// its own overload and number.
size_t qHash(const FamilyHubDestination& destination, size_t seed)
{
    struct Hasher {
        size_t seed;
        size_t operator()(const FamilyHubDestination::Section& d) const
        {
            return qHashMulti(seed, 0, int(d.section), d.familyId);
        }
        size_t operator()(const FamilyHubDestination::Tree& d) const
        {
            return qHashMulti(seed, 1, d.familyId, d.familyName);
        }
        size_t operator()(const FamilyHubDestination::Chat& d) const
        {
            // Equal routes agree on these; the optional fields are left to equality.
            return qHashMulti(seed, 2, d.route.chatId, d.route.type, d.route.title);
        }
        size_t operator()(const FamilyHubDestination::Subgroups& d) const
        {
            return qHashMulti(seed, 3, d.familyId, d.familyName);
        }
    };
    return std::visit(Hasher{seed}, destination.value);
}

std::vector<ChatSummary> FamilyHub::subgroups(const QString& familyId, const std::vector<ChatSummary>& chats)
{
    std::vector<ChatSummary> result;
    for (const ChatSummary& chat : chats) {
        if (chat.familyId == familyId && chat.type == u"group" && !chat.systemKey)
            result.push_back(chat);
    }
    return result;
}

std::vector<ChatSummary> FamilyHub::subgroups(const QString& familyId, const std::vector<ChatSummary>& chats,
                                              const QString& matching)
{
    const QString needle = trimmed(matching).toLower();
    std::vector<ChatSummary> all = subgroups(familyId, chats);
    // A blank search returns the whole list, including subgroups without a title; any other search
    // drops those, as an empty title contains no needle.
    if (needle.isEmpty())
        return all;
    std::vector<ChatSummary> result;
    // The chats are moved out of the local copy, which is not used again afterwards.
    for (ChatSummary& chat : all) {
        if (chat.title.value_or(QString()).toLower().contains(needle))
            result.push_back(std::move(chat));
    }
    return result;
}

std::vector<FamilyHubItem> FamilyHub::items(const QString& familyId, const QString& familyName,
                                            const std::vector<ChatSummary>& chats, const SectionUnread& sections)
{
    using D = FamilyHubDestination;
    std::vector<FamilyHubItem> items;
    // Paired by position with allCases<FamilySection>, so this order has to follow that array. A
    // further section needs an icon here too, or icons[i] reads past the end.
    const std::array<FamilyHubItem::Icon, 3> icons{FamilyHubItem::Icon::events, FamilyHubItem::Icon::announcements,
                                                   FamilyHubItem::Icon::voting};
    for (std::size_t i = 0; i < allCases<FamilySection>.size(); ++i) {
        const FamilySection section = allCases<FamilySection>[i];
        items.push_back({rawValue(section), icons[i], title(section), unread(section, sections, chats),
                         D{D::Section{section, familyId}}});
    }
    items.push_back({QStringLiteral("tree"), FamilyHubItem::Icon::tree, QStringLiteral("Древо"), 0,
                     D{D::Tree{familyId, familyName}}});

    const std::vector<ChatSummary> all = subgroups(familyId, chats);
    qint64 rest = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const ChatSummary& chat = all[i];
        // With unread counts 1, 2, 3 and 4 the first two subgroups get entries of their own and
        // rest becomes 7, so no message is counted twice on the strip's subgroup entries.
        if (i < std::size_t(visibleSubgroups)) {
            items.push_back({QStringLiteral("sub-") + chat.id, FamilyHubItem::Icon::subgroup,
                             chat.title.value_or(QStringLiteral("Подгруппа")), chat.unread,
                             D{D::Chat{ChatListRoutes::subgroup(chat, familyId)}}});
        } else {
            rest += chat.unread;
        }
    }
    // Added even when the family has no subgroups or all of them are already visible; its count is
    // then 0.
    items.push_back({QStringLiteral("more"), FamilyHubItem::Icon::more, QStringLiteral("Ещё"), rest,
                     D{D::Subgroups{familyId, familyName}}});
    return items;
}

} // namespace qelt
