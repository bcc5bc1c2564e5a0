/*
 * Converts the theme's colours and font choices into Qt's types and keeps the last colour set and
 * text scale seen. Signals from the theme port and the text size setting all lead to rebuild(),
 * which reads both sources again, compares them with the kept values, and only on a difference
 * updates the application and emits. The application itself is touched only after
 * applyToApplication() has been called once.
 */
#include "Shell/ThemeBridge.h"

#include "Shell/TextScaleSetting.h"
#include "Shell/ThemePort.h"

#include <QtGui/QGuiApplication>

namespace qelt {

QColor toQColor(const RGBAColor& color)
{
    return QColor::fromRgbF(float(color.r), float(color.g), float(color.b), float(color.a));
}

namespace {

QFont::Weight qtWeight(FontWeight weight)
{
    switch (weight) {
    case FontWeight::ultraLight:
        return QFont::ExtraLight;
    case FontWeight::thin:
        return QFont::Thin;
    case FontWeight::light:
        return QFont::Light;
    case FontWeight::regular:
        return QFont::Normal;
    case FontWeight::medium:
        return QFont::Medium;
    case FontWeight::semibold:
        return QFont::DemiBold;
    case FontWeight::bold:
        return QFont::Bold;
    case FontWeight::heavy:
        return QFont::ExtraBold;
    case FontWeight::black:
        return QFont::Black;
    }
    // The switch has no default, so that a compiler can warn about an enumerator without a case;
    // this line serves a value outside the enumeration.
    return QFont::Normal;
}

} // namespace

// The families are tried in order, with emoji last so that it supplies only the glyphs the text
// fonts lack. The style hint guides Qt when none of the named families is installed. A wanted size
// of 16 becomes 12 points.
QFont qeltFont(const FontChoice& wanted)
{
    QFont font;
    const QString emoji = QStringLiteral("Noto Color Emoji");
    switch (wanted.design) {
    case FontDesign::monospaced:
        font.setFamilies({QStringLiteral("Noto Sans Mono"), QStringLiteral("DejaVu Sans Mono"), emoji});
        font.setStyleHint(QFont::Monospace);
        break;
    case FontDesign::serif:
        font.setFamilies({QStringLiteral("Noto Serif"), QStringLiteral("DejaVu Serif"), emoji});
        font.setStyleHint(QFont::Serif);
        break;
    case FontDesign::standard:
    case FontDesign::rounded: // no rounded family: the standard one
        font.setFamilies({QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans"), emoji});
        font.setStyleHint(QFont::SansSerif);
        break;
    }
    // The design's sizes are logical pixels; a point is 4/3 of one at Qt's 96 dpi.
    font.setPointSizeF(wanted.size * 0.75);
    font.setWeight(qtWeight(wanted.weight));
    return font;
}

QPalette qeltPalette(const QeltColors& colors)
{
    QPalette palette;
    // Writes the role for the active, inactive and disabled groups alike.
    const auto set = [&](QPalette::ColorRole role, const RGBAColor& color) {
        palette.setColor(QPalette::All, role, toQColor(color));
    };
    set(QPalette::Window, colors.background);
    set(QPalette::WindowText, colors.text);
    set(QPalette::Base, colors.surface);
    set(QPalette::AlternateBase, colors.card);
    set(QPalette::Text, colors.text);
    // A prompt in a field reads fainter than the secondary labels around it, so that it is
    // never taken for typed text.
    set(QPalette::PlaceholderText, colors.textSecondary.withAlpha(colors.textSecondary.a * 0.6));
    set(QPalette::Button, colors.card);
    set(QPalette::ButtonText, colors.text);
    set(QPalette::Highlight, colors.systemTint);
    set(QPalette::HighlightedText, Palette::contentColor(colors.systemTint));
    set(QPalette::Link, colors.systemTint);
    set(QPalette::ToolTipBase, colors.card);
    set(QPalette::ToolTipText, colors.text);
    set(QPalette::BrightText, colors.danger);
    // These must come after the calls above, which fill the disabled group too and would overwrite
    // them.
    palette.setColor(QPalette::Disabled, QPalette::Text, toQColor(colors.textSecondary));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, toQColor(colors.textSecondary));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, toQColor(colors.textSecondary));
    // The style etches disabled text with the light colour under it; on a dark palette that
    // bright copy made disabled menu items look as sharp as enabled ones.
    palette.setColor(QPalette::Disabled, QPalette::Light, Qt::transparent);
    return palette;
}

// The port and the setting are held by reference and must outlive the bridge. Colours and scale
// are read here at once, so the getters are valid before any signal arrives and the first
// rebuild() has something to compare with.
ThemeBridge::ThemeBridge(ThemePort& theme, TextScaleSetting& textScale, QObject* parent)
    : QObject(parent)
    , m_theme(theme)
    , m_textScale(textScale)
    , m_colors(QeltColors::fromPalette(theme.palette()))
    , m_scale(textScale.scale())
{
    // The signals' arguments are dropped: rebuild() takes none and asks the sources for their
    // current state, so it does not matter which of them fired.
    connect(&theme, &ThemePort::paletteChanged, this, &ThemeBridge::rebuild);
    connect(&theme, &ThemePort::appearanceChanged, this, &ThemeBridge::rebuild);
    connect(&textScale, &TextScaleSetting::scaleChanged, this, &ThemeBridge::rebuild);
}

// Read from the port at each call, not from the kept colours.
std::optional<Palette::Mode> ThemeBridge::preferredColorScheme() const
{
    if (m_theme.appearance().mode == ThemeMode::system)
        return std::nullopt;
    return m_theme.palette().mode;
}

QFont ThemeBridge::font(TextStyle style, std::optional<FontWeight> weight, FontDesign design) const
{
    return qeltFont(TextStyles::font(style, m_scale, weight, design));
}

QFont ThemeBridge::font(double size, FontWeight weight, FontDesign design) const
{
    return qeltFont(sizedFont(size, m_scale, weight, design));
}

void ThemeBridge::applyToApplication()
{
    // Never cleared: from here on, each rebuild() that finds a difference also updates the
    // application. When called before the application object exists, it takes effect at the next
    // such rebuild.
    m_appliesToApplication = true;
    apply();
}

void ThemeBridge::rebuild()
{
    QeltColors colors = QeltColors::fromPalette(m_theme.palette());
    const TextScale scale = m_textScale.scale();
    // Both comparisons come before the assignments below, which overwrite the old values.
    const bool colorsMoved = !(colors == m_colors);
    const bool scaleMoved = !(scale == m_scale);
    // Both fields are replaced before anything is applied or emitted: apply() reads them, and a
    // slot of either signal that asks for colors() or font() gets the new colours together with
    // the new scale.
    m_colors = std::move(colors);
    m_scale = scale;
    if (colorsMoved || scaleMoved)
        apply();
    if (colorsMoved)
        Q_EMIT colorsChanged(m_colors);
    if (scaleMoved)
        Q_EMIT textScaleChanged(m_scale);
}

void ThemeBridge::apply() const
{
    // The cast gives null without an application object and also for a plain QCoreApplication,
    // which has no palette or font to set.
    if (!m_appliesToApplication || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    QGuiApplication::setPalette(qeltPalette(m_colors));
    QGuiApplication::setFont(font(TextStyle::body));
}

} // namespace qelt
