#pragma once
// The kinds of message the global search narrows to, as its chips show them and the
// server names them.

#include "Values/EnumCases.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>

namespace qelt {

enum class GlobalSearchCategory093 { photo, gif, link, video, document, audio, poll, event };

template <>
inline constexpr std::array<GlobalSearchCategory093, 8> allCases<GlobalSearchCategory093>{
    GlobalSearchCategory093::photo, GlobalSearchCategory093::gif,      GlobalSearchCategory093::link,
    GlobalSearchCategory093::video, GlobalSearchCategory093::document, GlobalSearchCategory093::audio,
    GlobalSearchCategory093::poll,  GlobalSearchCategory093::event};

QString rawValue(GlobalSearchCategory093 category);
template <> std::optional<GlobalSearchCategory093> fromRawValue<GlobalSearchCategory093>(QStringView raw);
// The chip's title: "Фото", "GIF", "Ссылки", …
QString title(GlobalSearchCategory093 category);

} // namespace qelt
