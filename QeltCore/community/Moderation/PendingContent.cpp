/*
 * Turns the server's JSON for a queue into proposals and supplies the names of each kind. list()
 * goes through an array and calls fromJSON() for each element, which takes the title from a field
 * that depends on the kind and falls back to general labels.
 */
#include "Moderation/PendingContent.h"

#include "CommunityKit/CommunityJSON.h"

namespace qelt {

namespace {

QStringView titleKey(PendingContent::Kind kind)
{
    switch (kind) {
    case PendingContent::Kind::event: return u"title";
    case PendingContent::Kind::announcement: return u"text";
    case PendingContent::Kind::poll: return u"question";
    }
    return u"title";
}

} // namespace

// These strings also prefix the store's busy keys, so they must stay different for each kind.
QString rawValue(PendingContent::Kind kind)
{
    switch (kind) {
    case PendingContent::Kind::event: return QStringLiteral("event");
    case PendingContent::Kind::announcement: return QStringLiteral("announcement");
    case PendingContent::Kind::poll: return QStringLiteral("poll");
    }
    return {};
}

std::optional<PendingContent::Kind> pendingKindFromRawValue(QStringView raw)
{
    // Searches by rawValue(), so both directions share one table. The match is exact: "poll" is
    // found, "Poll" gives none.
    for (PendingContent::Kind kind : PendingContent::allKinds)
        if (rawValue(kind) == raw)
            return kind;
    return std::nullopt;
}

QString label(PendingContent::Kind kind)
{
    switch (kind) {
    case PendingContent::Kind::event: return QStringLiteral("Мероприятие");
    case PendingContent::Kind::announcement: return QStringLiteral("Объявление");
    case PendingContent::Kind::poll: return QStringLiteral("Голосование");
    }
    return {};
}

std::optional<PendingContent> PendingContent::fromJSON(const JSONValue& json, Kind kind)
{
    const std::optional<QString> id = CommunityJSON::recordId(json);
    // Without an id no decision could be addressed to the proposal, so it is dropped; a missing
    // title or family name only gets a substitute.
    if (!id)
        return std::nullopt;
    PendingContent content;
    content.id = *id;
    content.kind = kind;
    content.title = CommunityJSON::text(json, titleKey(kind)).value_or(label(kind));
    content.familyName = CommunityJSON::text(json[u"family"], u"name").value_or(QStringLiteral("Фамилия"));
    return content;
}

QList<PendingContent> PendingContent::list(const JSONValue& json, Kind kind)
{
    QList<PendingContent> items;
    // JSON that is not an array gives an empty list, not a failure. Of three elements with one
    // lacking an id, the other two remain in order.
    if (const JSONArray* array = json.array())
        for (const JSONValue& element : *array)
            if (std::optional<PendingContent> content = fromJSON(element, kind))
                items.push_back(std::move(*content));
    return items;
}

// A poll with the substitute family name reads "Голосование · Фамилия".
QString PendingContent::headerText() const { return label(kind) + QStringLiteral(" · ") + familyName; }

} // namespace qelt
