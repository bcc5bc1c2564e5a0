#pragma once
// The realtime theme events: which names carry them and how one is read from its
// JSON data. Only what the theme controller's rules look at is kept: the theme's
// id, name, family (its group) and palette, or a deleted theme's id.

#include "Appearance/ThemeRules.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace qelt::ThemeEvents {

inline const QStringList names = {QStringLiteral("theme:default"), QStringLiteral("theme:updated"),
                                  QStringLiteral("theme:created"), QStringLiteral("theme:deleted")};

// The event of a name and its data; none for a name that carries no theme event.
// Unreadable or absent data gives the event without its theme (or id).
std::optional<ThemeEvent> fromEvent(const QString& name, const std::optional<QByteArray>& data);

// The theme group of a palette's family text (trimmed) or, without one, of the
// theme's name in the built-in table of the preset themes.
std::optional<QString> family(const std::optional<QString>& paletteFamily, const std::optional<QString>& name);

} // namespace qelt::ThemeEvents
