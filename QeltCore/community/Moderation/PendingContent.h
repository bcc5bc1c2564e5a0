#pragma once
// One proposed event, announcement or poll waiting in the administrator's queue, as the
// queue lists it: what it is, its title and the family it belongs to.

#include "Values/JSONValue.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>

namespace qelt {

struct PendingContent {
    enum class Kind { event, announcement, poll };
    static constexpr std::array allKinds{Kind::event, Kind::announcement, Kind::poll};

    QString id;
    Kind kind = Kind::event;
    QString title;
    QString familyName;

    // The title is "title", "text" or "question" by kind, else the kind's label; the family
    // name is "family"."name", else "Фамилия". None without an object or a non-empty id.
    static std::optional<PendingContent> fromJSON(const JSONValue& json, Kind kind);
    // The readable elements of an array, in order; anything else gives none.
    static QList<PendingContent> list(const JSONValue& json, Kind kind);

    // "Мероприятие · Петровы".
    QString headerText() const;
    friend bool operator==(const PendingContent&, const PendingContent&) = default;
};

QString rawValue(PendingContent::Kind kind);
std::optional<PendingContent::Kind> pendingKindFromRawValue(QStringView raw);
// "Мероприятие", "Объявление", "Голосование".
QString label(PendingContent::Kind kind);

} // namespace qelt
