/*
 * Turns a user id into a name colour: nameColor takes an index from nameColorIndex and reads the
 * table that namePalette returns. The id alone decides the index, so a person keeps one colour
 * without anything being stored per person. With eight entries, two people can share a colour.
 */
#include "CallScreen/CallColors.h"

#include "Appearance/Palette.h"

#include <cstdint>

namespace qelt::CallUI::CallColors {

RGBAColor background()
{
    return Palette::callBackground();
}

const std::array<RGBAColor, 8>& namePalette()
{
    static const std::array<RGBAColor, 8> palette = [] {
        const std::array<std::uint32_t, 8> bases{0xFFA36B, 0x7CC8FF, 0xB9A4FF, 0x8BE0A4,
                                                 0xFF8FB1, 0xFFD166, 0x6FE0D6, 0xD7B98E};
        std::array<RGBAColor, 8> out;
        for (std::size_t i = 0; i < bases.size(); ++i)
            out[i] = Palette::readable(RGBAColor::fromARGB(0xFF000000u | bases[i]), tile, 4.5);
        return out;
    }();
    return palette;
}

int nameColorIndex(const QString& userId)
{
    std::uint32_t hash = 2166136261u;
    for (QChar unit : userId) {
        hash ^= unit.unicode();
        hash *= 16777619u;
    }
    const auto h = static_cast<std::int32_t>(hash);
    // The remainder of a negative number is not positive in C++: -3 % 8 stays -3, and adding 8
    // brings it to index 5.
    return ((h % 8) + 8) % 8;
}

RGBAColor nameColor(const QString& userId)
{
    return namePalette()[std::size_t(nameColorIndex(userId))];
}

RGBAColor missed(bool dark)
{
    return dark ? missedOnDark : missedOnLight;
}

} // namespace qelt::CallUI::CallColors
