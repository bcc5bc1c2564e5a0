/*
 * Turns a palette into Qt colours and holds the colours and text scale that the widgets share.
 * Widgets read them through ViewTheme::current() and listen to changed(), which is emitted only
 * after the new value is stored, so a slot already reads the new one. Fonts come from a base size
 * per text style, multiplied by the scale.
 */
#include "ViewKit/ViewTheme.h"

#include <QtCore/QtMath>

namespace qelt {

QColor kitColor(const RGBAColor& color)
{
    return QColor::fromRgbF(float(color.r), float(color.g), float(color.b), float(color.a));
}

// Multiplies the alpha the colour already has: 0.5 with opacity 0.5 gives 0.25.
QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

KitColors KitColors::fromPalette(const Palette& palette)
{
    KitColors c;
    c.palette = palette;
    c.primary = kitColor(palette.primary);
    c.secondary = kitColor(palette.secondary);
    // Text on the primary or danger colour is picked from that colour, not taken from the palette.
    c.onPrimary = kitColor(Palette::contentColor(palette.primary));
    c.background = kitColor(palette.background);
    c.surface = kitColor(palette.surface);
    c.card = kitColor(palette.card);
    c.text = kitColor(palette.text);
    c.textSecondary = kitColor(palette.textSecondary);
    c.danger = kitColor(palette.danger);
    c.onDanger = kitColor(Palette::contentColor(palette.danger));
    // Dividers, borders and hover are the text colour made faint, so they follow both light and
    // dark palettes.
    c.divider = kitColor(palette.text.withAlpha(0.12));
    c.inputBorder = kitColor(palette.text.withAlpha(0.18));
    c.selection = kitColor(palette.primary.withAlpha(0.18));
    c.hover = kitColor(palette.text.withAlpha(0.07));
    return c;
}

namespace KitFonts {

double baseSize(KitTextStyle style)
{
    switch (style) {
    case KitTextStyle::largeTitle: return 26;
    case KitTextStyle::title: return 22;
    case KitTextStyle::title2: return 18;
    case KitTextStyle::title3: return 16;
    case KitTextStyle::headline: return 14;
    case KitTextStyle::subheadline: return 13;
    case KitTextStyle::body: return 14;
    case KitTextStyle::callout: return 13.5;
    case KitTextStyle::footnote: return 12;
    case KitTextStyle::caption: return 11;
    case KitTextStyle::caption2: return 10.5;
    }
    return 14;
}

QFont::Weight defaultWeight(KitTextStyle style)
{
    return style == KitTextStyle::headline ? QFont::DemiBold : QFont::Normal;
}

QFont font(double pixelSize, QFont::Weight weight)
{
    QFont f(QStringLiteral("Noto Sans"));
    // Point sizes are logical pixels here; pointSizeF keeps the fraction at 96 dpi.
    f.setPointSizeF(pixelSize * 72.0 / 96.0);
    f.setWeight(weight);
    return f;
}

} // namespace KitFonts

ViewTheme::ViewTheme(KitColors colors, double textScale, QObject* parent)
    : QObject(parent)
    , m_colors(std::move(colors))
    , m_textScale(textScale)
{
}

ViewTheme& ViewTheme::current()
{
    // Made at the first call and never deleted, so the reference holds until the process ends,
    // even for widgets destroyed late.
    static ViewTheme* theme = new ViewTheme();
    return *theme;
}

void ViewTheme::setColors(const KitColors& colors)
{
    // Setting equal colours emits nothing, which spares every listener a repaint.
    if (colors == m_colors)
        return;
    m_colors = colors;
    Q_EMIT changed();
}

void ViewTheme::setTextScale(double scale)
{
    if (qFuzzyCompare(scale, m_textScale))
        return;
    m_textScale = scale;
    Q_EMIT changed();
}

QFont ViewTheme::styleFont(KitTextStyle style, std::optional<QFont::Weight> weight) const
{
    // A headline (14) at scale 1.5 is 21 pixels, in its DemiBold unless a weight is given.
    return KitFonts::font(KitFonts::baseSize(style) * m_textScale, weight.value_or(KitFonts::defaultWeight(style)));
}

QFont ViewTheme::sizeFont(double size, QFont::Weight weight) const
{
    return KitFonts::font(size * m_textScale, weight);
}

} // namespace qelt
