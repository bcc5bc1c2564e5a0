#pragma once
// Whether a message is emoji alone, which the feed shows at one large size.

#include <QtCore/QStringView>

namespace qelt {

struct EmojiOnly {
    // Points, whatever the number of emoji.
    static constexpr double fontSize = 48;

    // At least one emoji scalar and nothing but emoji, their modifiers, joiners and
    // variation selectors, and white space.
    static bool test(QStringView text);

    EmojiOnly() = delete;
};

} // namespace qelt
