#pragma once
// The avatar colour rules: a pair derived from a person's id, and the choice between
// it, the palette's avatar colours and explicit colours. Pure functions.

#include "Appearance/Palette.h"
#include "Appearance/RGBAColor.h"

#include <QtCore/QString>

#include <optional>

namespace qelt {

struct UserAvatarColor121 {
    struct Colors {
        RGBAColor background;
        RGBAColor foreground;
        friend bool operator==(const Colors&, const Colors&) = default;
    };

    // None for a missing, empty or blank id and for the system account.
    static std::optional<Colors> colors(const std::optional<QString>& userID);
    // Opaque black or white, whichever contrasts more (black on a tie).
    static RGBAColor foreground(const RGBAColor& background);
    static Colors resolve(const std::optional<QString>& userID, const Palette& palette, bool isNonUser,
                          const std::optional<RGBAColor>& explicitBackground,
                          const std::optional<RGBAColor>& explicitForeground);
};

} // namespace qelt
