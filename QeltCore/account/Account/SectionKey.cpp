#include "Account/SectionKey.h"

namespace qelt {

QString rawValue(SectionKey section)
{
    switch (section) {
    case SectionKey::events: return QStringLiteral("events");
    case SectionKey::announcements: return QStringLiteral("announcements");
    case SectionKey::voting: return QStringLiteral("voting");
    }
    return QString();
}

template <> std::optional<SectionKey> fromRawValue<SectionKey>(QStringView raw)
{
    for (SectionKey section : allCases<SectionKey>) {
        if (raw == rawValue(section))
            return section;
    }
    return std::nullopt;
}

QString proposalsTitle(SectionKey key)
{
    switch (key) {
    case SectionKey::events: return QStringLiteral("Предложить мероприятие");
    case SectionKey::announcements: return QStringLiteral("Предложить объявление");
    case SectionKey::voting: return QStringLiteral("Предложить вопрос");
    }
    return {};
}

std::optional<ChatSummary> proposalsChat(SectionKey key, const std::vector<ChatSummary>& chats,
                                         const std::optional<QString>& familyId)
{
    const QString raw = rawValue(key);
    std::optional<ChatSummary> first;
    for (const ChatSummary& chat : chats) {
        if (!chat.systemKey || *chat.systemKey != raw)
            continue;
        if (familyId && chat.familyId == familyId)
            return chat;
        if (!first)
            first = chat;
    }
    return first;
}

} // namespace qelt
