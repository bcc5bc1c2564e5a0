/*
 * Gives each message category its server word and its chip title, and turns a server word back
 * into a category. The way back compares against the words of the way out, so the two directions
 * cannot drift apart.
 */
#include "ChatSearch/GlobalSearchCategory093.h"

namespace qelt {

QString rawValue(GlobalSearchCategory093 category)
{
    switch (category) {
    case GlobalSearchCategory093::photo: return QStringLiteral("photo");
    case GlobalSearchCategory093::gif: return QStringLiteral("gif");
    case GlobalSearchCategory093::link: return QStringLiteral("link");
    case GlobalSearchCategory093::video: return QStringLiteral("video");
    case GlobalSearchCategory093::document: return QStringLiteral("document");
    case GlobalSearchCategory093::audio: return QStringLiteral("audio");
    case GlobalSearchCategory093::poll: return QStringLiteral("poll");
    case GlobalSearchCategory093::event: return QStringLiteral("event");
    }
    // Reached only by a value that is none of the enumerators; the switch has no default, so a
    // compiler can warn when a new one lacks its case.
    return {};
}

// The match is exact, case included: "photo" is found, "Photo" gives none. A new enumerator must
// also be listed in allCases to be found here.
template <> std::optional<GlobalSearchCategory093> fromRawValue<GlobalSearchCategory093>(QStringView raw)
{
    for (GlobalSearchCategory093 category : allCases<GlobalSearchCategory093>)
        if (rawValue(category) == raw)
            return category;
    return std::nullopt;
}

QString title(GlobalSearchCategory093 category)
{
    switch (category) {
    case GlobalSearchCategory093::photo: return QStringLiteral("Фото");
    case GlobalSearchCategory093::gif: return QStringLiteral("GIF");
    case GlobalSearchCategory093::link: return QStringLiteral("Ссылки");
    case GlobalSearchCategory093::video: return QStringLiteral("Видео");
    case GlobalSearchCategory093::document: return QStringLiteral("Документы");
    case GlobalSearchCategory093::audio: return QStringLiteral("Аудио");
    case GlobalSearchCategory093::poll: return QStringLiteral("Опросы");
    case GlobalSearchCategory093::event: return QStringLiteral("Мероприятия");
    }
    return {};
}

} // namespace qelt
