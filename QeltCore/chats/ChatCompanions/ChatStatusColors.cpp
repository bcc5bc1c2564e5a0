/*
 * Picks a red for a given background by trying a short list in order; the two public functions
 * differ only in their list and least contrast.
 */
#include "ChatCompanions/ChatStatusColors.h"

#include <cstdint>
#include <initializer_list>

namespace qelt {

namespace {

RGBAColor readable(const RGBAColor& background, std::initializer_list<std::uint32_t> candidates, double minimum)
{
    RGBAColor best;
    // Below any contrast ratio, so the first candidate replaces the default colour.
    double bestContrast = -1;
    for (const std::uint32_t word : candidates) {
        const RGBAColor candidate = RGBAColor::fromARGB(word);
        const double contrast = candidate.contrastRatio(background);
        // The first sufficient colour wins even if a later one contrasts more.
        if (contrast >= minimum)
            return candidate;
        if (contrast > bestContrast) {
            best = candidate;
            bestContrast = contrast;
        }
    }
    return best;
}

} // namespace

RGBAColor ChatStatusColors::failed(const RGBAColor& background)
{
    return readable(background, {0xFFFF5252, 0xFFC62828, 0xFF8E0000}, 3.0);
}

RGBAColor ChatStatusColors::missedCall(const RGBAColor& background)
{
    return readable(background, {0xFFFF5252, 0xFFC62828, 0xFF8E0000, 0xFFFF8A80}, 4.5);
}

} // namespace qelt
