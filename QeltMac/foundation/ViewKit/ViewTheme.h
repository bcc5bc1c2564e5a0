#pragma once
// What the kit's widgets paint with: the colour set in force, the text scale and the
// fonts made from them, and the system's time zone their times are worded in. One instance
// is current for the process; the shell has it follow the theme bridge, tests and the
// gallery set it directly. Main thread only.

#include "Appearance/Palette.h"
#include "Appearance/RGBAColor.h"

#include <QtCore/QObject>
#include <QtCore/QTimeZone>
#include <QtGui/QColor>
#include <QtGui/QFont>

#include <optional>
#include <vector>

class QAbstractItemView;
class QLabel;
class QScrollArea;
class QTimer;
class QWidget;

namespace qelt {

struct QeltColors;
class ThemeBridge;

QColor kitColor(const RGBAColor& color);
// `color` with its alpha multiplied by the opacity.
QColor withOpacity(QColor color, double opacity);

struct KitColors {
    Palette palette;
    QColor primary;
    QColor secondary;
    QColor onPrimary;
    QColor background;
    QColor surface;
    QColor card;
    QColor text;
    QColor textSecondary;
    QColor danger;
    QColor onDanger;
    QColor divider;
    QColor inputBorder;
    QColor selection;
    QColor hover;
    QColor accent;
    // Text on accent, kept readable on it.
    QColor onAccent;
    // Text and marks in the section pages' accent that read on both the page and the
    // card: walked from primary (or, for warnings, from danger) towards the text colour.
    QColor sectionTint;
    QColor warningTint;
    // The palette's own tint (Palette::systemTint), kept: it is walked towards contrast step
    // by step, too dear for every row laid out.
    QColor systemTint;

    static KitColors fromColorSet(const QeltColors& set);
    // The colour set the shell derives from the palette.
    static KitColors fromPalette(const Palette& palette);

    friend bool operator==(const KitColors&, const KitColors&) = default;
};

// The desktop's named colours, which views draw where no role of the theme fits (a call
// bar, the online glow, an answer's mark). Each has a light and a dark variant.
enum class SystemColor { green, orange, red, blue, gray, yellow, indigo, pink, purple, teal };
QColor systemColor(SystemColor color, bool dark);
// The variant of the theme in force.
QColor systemColor(SystemColor color);

enum class KitTextStyle { largeTitle, title, title2, title3, headline, subheadline, body, callout, footnote, caption, caption2 };

namespace KitFonts {
// Base sizes in points before the text scale.
double baseSize(KitTextStyle style);
// Semibold for the headline, regular for the rest.
QFont::Weight defaultWeight(KitTextStyle style);
// The system font of `pixelSize` (fractions kept) in that weight.
QFont font(double pixelSize, QFont::Weight weight);
// Resolves the fonts a first chat list is set in (at the usual text scale) on the calling
// thread: the font database and fontconfig keep what they find for every thread, so the
// GUI thread's first texts find less to look up. Any thread.
void resolveAhead();
} // namespace KitFonts

class ViewTheme : public QObject {
    Q_OBJECT
public:
    explicit ViewTheme(KitColors colors = KitColors::fromPalette(Palette::lightDefault()), double textScale = 1.0,
                       QObject* parent = nullptr);

    // The process's theme; made on first use with the light palette.
    static ViewTheme& current();

    const KitColors& colors() const { return m_colors; }
    double textScale() const { return m_textScale; }

    // Takes the shell's colour set and text scale now and after every change.
    void follow(ThemeBridge& bridge);
    // Both emit `changed` only when the value really changes.
    void setColors(const KitColors& colors);
    void setTextScale(double scale);

    // The style's base size times the text scale.
    QFont styleFont(KitTextStyle style, std::optional<QFont::Weight> weight = std::nullopt) const;
    // `size` times the text scale.
    QFont sizeFont(double size, QFont::Weight weight = QFont::Normal) const;
    // A box `side` long at the usual text scale around a text in the style, grown by as
    // much as the style's line grows at the scale in force: the text keeps its room.
    int sideForText(int side, KitTextStyle style, std::optional<QFont::Weight> weight = std::nullopt) const;
    // The kit's fonts a signed-in start's first page is set in: the chat list's rows and
    // header, the empty chat pane. Qt makes each thread's font engines at a font's first
    // measure or draw; a start measures these while it waits, and a text left out makes
    // its own engine as before.
    std::vector<QFont> firstPageFonts() const;

    // The system's time zone as last asked. Qt tells nothing of a change of the system's
    // setting: the current theme asks again when the application becomes active and at
    // midnight, and emits `timeZoneChanged` once for a zone that is really another.
    const QTimeZone& timeZone() const { return m_zone; }
    // Asks the system's zone now (the watch's own check; tests raise it after setting TZ).
    void checkTimeZone();

Q_SIGNALS:
    void changed();
    void timeZoneChanged();

private:
    void watchTimeZone();
    void armZoneMidnight();

    KitColors m_colors;
    double m_textScale;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    QTimer* m_zoneMidnight = nullptr;
};

// The widget's font in the style (or size) of the theme in force, now and after every change
// of the text scale, for as long as the widget lives: a view left open while the scale
// changes takes the new size, and its layout follows from the size hints. Its other font
// attributes (underline, spacing) stay; a font of another size given by hand ends the
// following, and a second call takes the place of the first.
void followTextStyle(QWidget* widget, KitTextStyle style, std::optional<QFont::Weight> weight = std::nullopt);
void followTextSize(QWidget* widget, double size, QFont::Weight weight = QFont::Normal);

// The list lays its rows out again after a change of the text scale, once every answer to
// the change has run: a delegate that works a row's height out from the theme's fonts is
// asked again, where the view would keep the heights it was first given.
void relayOutRowsOnTextScale(QAbstractItemView* view);

// A plain-text label in a style (or font) of the current theme and a colour; in a style
// it follows the text scale.
QLabel* kitLabel(const QString& text, KitTextStyle style, std::optional<QFont::Weight> weight, const QColor& color,
                 QWidget* parent);
QLabel* kitLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent);
// The colour a label's or a field's text is drawn in.
void setTextColor(QWidget* widget, const QColor& color);
// The theme's colour of that field, now and after every change of theme. Where two fields
// hold the same colour (a section tint that is the primary colour as it stands), a colour
// given by value would follow the first of them.
void setTextColor(QWidget* widget, QColor KitColors::*field);
// The desktop's colour in its variant for the theme in force, now and after every change of
// theme (an error line a view draws in red).
void setTextColor(QWidget* widget, SystemColor color);
// A tooltip's text that shows `text` as written: a tip renders whatever looks like markup, so
// such a text goes in escaped and any other as it is.
QString plainToolTip(const QString& text);
// A menu entry's or a button's text that shows `text` as written: an "&" in it (a name, a
// title) is doubled so that it is no shortcut mark.
QString plainMenuText(QString text);
// Paints the widget's own background in the theme's background colour.
void fillWithBackground(QWidget& widget);
// Paints the widget's own background in the theme's colour of that field, now and after
// every change of theme.
void fillWith(QWidget& widget, QColor KitColors::*field);
// A frameless area that scrolls its content vertically at the area's width, shows the
// parent's background and takes no Tab stop of its own (it scrolls to the focused child).
QScrollArea* plainScrollArea(QWidget* parent);
// A frameless strip that scrolls its row sideways, without scroll bars and without a Tab
// stop of its own (it scrolls to the focused child); the wheel's turn moves it sideways, so
// that a mouse without a sideways wheel reaches the row's end too.
QScrollArea* sidewaysStrip(QWidget* parent);

} // namespace qelt
