#pragma once
// Carries the theme in force to the widgets: the colour set, the text scale, the
// application palette and fonts. Emits only when something really changed.

#include "Appearance/QeltColors.h"
#include "Appearance/TextScale.h"

#include <QtCore/QObject>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QPalette>

#include <optional>

namespace qelt {

class TextScaleSetting;
class ThemePort;

QColor toQColor(const RGBAColor& color);
// Noto Sans (with colour emoji after it); sizes are logical pixels.
QFont qeltFont(const FontChoice& wanted);
// The widget palette of a colour set; the tint stands in for the highlight.
QPalette qeltPalette(const QeltColors& colors);

class ThemeBridge : public QObject {
    Q_OBJECT
public:
    ThemeBridge(ThemePort& theme, TextScaleSetting& textScale, QObject* parent = nullptr);

    const QeltColors& colors() const { return m_colors; }
    TextScale textScale() const { return m_scale; }
    // None when the system decides (mode "system"); else the palette's own mode.
    std::optional<Palette::Mode> preferredColorScheme() const;

    QFont font(TextStyle style, std::optional<FontWeight> weight = std::nullopt,
               FontDesign design = FontDesign::standard) const;
    QFont font(double size, FontWeight weight = FontWeight::regular, FontDesign design = FontDesign::standard) const;

    // Sets the application's palette and body font now and after every change.
    void applyToApplication();

Q_SIGNALS:
    void colorsChanged(const qelt::QeltColors& colors);
    void textScaleChanged(qelt::TextScale scale);

private:
    void rebuild();
    void apply() const;

    ThemePort& m_theme;
    TextScaleSetting& m_textScale;
    QeltColors m_colors;
    TextScale m_scale;
    bool m_appliesToApplication = false;
};

} // namespace qelt
