/*
 * Holds the two built-in palettes and the contrast helpers that choose or adjust a colour for a
 * given background. The built-ins are also the base that Palette::fromJSON fills in from, so a
 * change to them shows in every palette with missing colours.
 */
#include "Appearance/Palette.h"

#include <array>

namespace qelt {

namespace {

// The nine required colours in field order, primary to danger, as opaque ARGB.
Palette builtIn(QString id, QString name, Palette::Mode mode, const std::array<std::uint32_t, 9>& colours)
{
    Palette palette;
    palette.id = std::move(id);
    palette.name = std::move(name);
    palette.mode = mode;
    // This order must match the colour lists below; swapping two entries would compile and
    // silently exchange their colours.
    RGBAColor* fields[]
        = {&palette.primary, &palette.secondary,     &palette.background, &palette.surface, &palette.card,
           &palette.text,    &palette.textSecondary, &palette.accent,     &palette.danger};
    for (std::size_t i = 0; i < colours.size(); ++i)
        *fields[i] = RGBAColor::fromARGB(colours[i]);
    palette.family = QStringLiteral("emerald");
    return palette;
}

} // namespace

const Palette& Palette::lightDefault()
{
    // Built once on first use, so the returned reference stays valid for later callers.
    static const Palette palette = builtIn(
        QStringLiteral("emerald"), QStringLiteral("Изумруд"), Mode::light,
        {0xFF5FC596, 0xFFC8F0E6, 0xFFF8FCFA, 0xFFFFFFFF, 0xFFFEFFFE, 0xFF111B21, 0xFF54656F, 0xFF00A884, 0xFFD93A52});
    return palette;
}

const Palette& Palette::darkDefault()
{
    static const Palette palette = builtIn(
        QStringLiteral("emerald_dark"), QStringLiteral("Изумрудная ночь"), Mode::dark,
        {0xFF005C4B, 0xFF1F4E45, 0xFF0B141A, 0xFF111B21, 0xFF202C33, 0xFFE9EDEF, 0xFF8696A0, 0xFF00A884, 0xFFF15C6D});
    return palette;
}

RGBAColor Palette::callBackground() { return RGBAColor::fromARGB(0xFF16121F); }

RGBAColor Palette::readable(const RGBAColor& color, const RGBAColor& background, double target)
{
    // The direction is chosen once, from the background alone. A colour that already meets the
    // target comes back unchanged, and one that cannot reach it is returned after the last step.
    const RGBAColor goal = background.luminance() > 0.5 ? RGBAColor::black() : RGBAColor::white();
    RGBAColor moved = color;
    for (int step = 0; step < 20 && moved.contrastRatio(background) < target; ++step)
        moved = moved.mixed(goal, 0.1);
    return moved;
}

RGBAColor Palette::contentColor(const RGBAColor& background)
{
    const RGBAColor ink = RGBAColor::fromBytes(58, 53, 80);
    return background.contrastRatio(RGBAColor::white()) > background.contrastRatio(ink) ? RGBAColor::white() : ink;
}

} // namespace qelt
