/*
 * Lets the user pick the theme mode and its schedule, the text size and a pair of themes, with an
 * optional wallpaper link between. What the user does goes to ThemePort, TextScaleSetting or
 * ThemeChoicePort, and their signals bring the state back through the refresh methods and
 * showThemes. Those fill the slider and the time fields with signals blocked, so that showing a
 * value does not store it again. The theme grid is painted by hand, and its painting, hit testing
 * and accessible rows all take their geometry from tileRect, so they agree on where a tile is.
 */
#include "SettingsViews/AppearancePage.h"

#include "Account/AppearanceTexts.h"
#include "Account/SettingsTexts.h"
#include "Appearance/TextScale.h"
#include "PaneNavigation/PaneScaffold.h"
#include "SettingsViews/ThemeChoicePort.h"
#include "Shell/TextScaleSetting.h"
#include "Shell/ThemePort.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/HubKit.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/RowKeys.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"
#include "ViewKit/WrappedLines.h"

#include <QtGui/QAccessible>
#include <QtGui/QHelpEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTimeEdit>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

namespace {

// What modeLook hands to the painting of a ModeRow. The symbol points to a string literal, so
// nobody has to own or free it.
struct ModeLook {
    const char* symbol;
    QColor tint;
};

ModeLook modeLook(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::system: return {"desktopcomputer", HubTint::gray()};
    case ThemeMode::light: return {"sun.max.fill", HubTint::orange()};
    case ThemeMode::dark: return {"moon.fill", HubTint::indigo()};
    case ThemeMode::schedule: return {"clock.fill", HubTint::blue()};
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new mode is not handled above.
    return {"desktopcomputer", HubTint::gray()};
}

QColor qcolor(const RGBAColor& color)
{
    return kitColor(color);
}

} // namespace

// MARK: ModeRow

ModeRow::ModeRow(ThemeMode mode, QWidget* parent) : QAbstractButton(parent), m_mode(mode)
{
    // Checkable only to mark the mode in force: read as a button, the current one selected.
    static const bool readable = [] {
        // The static local makes this run once, when the first row is created, however many rows
        // follow. The string names the class the maker is for and has to change along with it.
        setAccessibleMaker("qelt::ModeRow", makeButtonAccessible);
        return true;
    }();
    Q_UNUSED(readable);
    setCheckable(true);
    setText(title(mode));
    setAccessibleName(title(mode));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A theme change can bring other fonts as well as other colours, so the row's height is asked
    // for again and not only its painting.
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        updateGeometry();
        update();
    });
}

QString ModeRow::title(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::system: return QStringLiteral("Как в системе");
    case ThemeMode::light: return QStringLiteral("Всегда светлая");
    case ThemeMode::dark: return QStringLiteral("Всегда тёмная");
    case ThemeMode::schedule: return QStringLiteral("По расписанию");
    }
    // As in modeLook, only a value outside the enum comes here, and it gives an empty title.
    return {};
}

// Does nothing when the state is the same, so refresh can call it on every row at each signal. The
// check takes its room from the width of the texts, so a repaint is enough and the layout is left
// alone.
void ModeRow::setCurrent(bool current)
{
    if (current == m_current)
        return;
    m_current = current;
    setChecked(current);
    update();
}

// No subtitle and an empty one are different: nullopt gives a row of one line, while an empty
// string still takes the second line's height in sizeHint and paintEvent. The height may change
// either way, so the layout is told as well.
void ModeRow::setSubtitle(std::optional<QString> subtitle)
{
    if (subtitle == m_subtitle)
        return;
    m_subtitle = std::move(subtitle);
    setAccessibleDescription(m_subtitle.value_or(QString()));
    updateGeometry();
    update();
}

// Adds the line heights, 2 between them and 14 for the space above and below, but gives no less
// than 44. With a title 16 high and a subtitle 13 high that is 16 + 15 + 14 = 45; without the
// subtitle it is 30, so 44. The gap of 2 has to match the one in paintEvent.
QSize ModeRow::sizeHint() const
{
    const QFontMetrics title(ViewTheme::current().styleFont(KitTextStyle::body));
    const QFontMetrics sub(ViewTheme::current().styleFont(KitTextStyle::footnote));
    const int height = title.height() + (m_subtitle ? sub.height() + 2 : 0) + 14;
    return {320, std::max(44, height)};
}

// Paints the tile at the left, the texts in the middle and the check at the right, each centred in
// the height. The texts are cut with an ellipsis at the right limit, so a long title does not run
// under the check.
void ModeRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KitColors& colors = ViewTheme::current().colors();
    const ModeLook look = modeLook(m_mode);
    // The card gives the row its sides: the tile starts at the row's edge, so the dividers'
    // 36 points (the tile and the gap after it) end under the title.
    const double tile = 24;
    HubIcon::paint(p, QString::fromLatin1(look.symbol), look.tint, tile, QPointF(0, (height() - tile) / 2));
    const QFont titleFont = ViewTheme::current().styleFont(KitTextStyle::body);
    const QFont subFont = ViewTheme::current().styleFont(KitTextStyle::footnote);
    const QFontMetricsF tm(titleFont), sm(subFont);
    const double textLeft = tile + spacing;
    // The system font's 14-point check at any text scale; only the texts follow the scale.
    const double mark = KitIcons::boxFor(14);
    // The texts, the gap, the spacer of at least 8 and, on the current row, the gap and the check.
    const double right = width() - spacing - 8 - (m_current ? spacing + mark : 0);
    // The texts are centred as one block. In a row 45 high, with lines of 16 and 13, the block is
    // 31 and starts at y = 7.
    const double block = tm.height() + (m_subtitle ? 2 + sm.height() : 0);
    double y = (height() - block) / 2;
    p.setFont(titleFont);
    p.setPen(colors.text);
    p.drawText(QRectF(textLeft, y, right - textLeft, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(text(), Qt::ElideRight, right - textLeft));
    if (m_subtitle) {
        // Moves below the title by its height and the same gap of 2 that was counted in the block.
        y += tm.height() + 2;
        p.setFont(subFont);
        p.setPen(withOpacity(colors.text, 0.75));
        p.drawText(QRectF(textLeft, y, right - textLeft, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   sm.elidedText(*m_subtitle, Qt::ElideRight, right - textLeft));
    }
    if (m_current) {
        KitIcons::paint(p, QStringLiteral("checkmark"), QRectF(width() - mark, (height() - mark) / 2, mark, mark),
                        qcolor(colors.palette.systemTint()), KitIcons::Weight::semibold);
    }
    // Painted last, so that the focus mark lies over the row's contents.
    if (RowKeys::showsFocus(*this))
        RowKeys::paintFocus(p, QRectF(rect()), 8);
}

// MARK: TextSizeBlock

TextSizeBlock::TextSizeBlock(TextScaleSetting& setting, QWidget* parent) : QWidget(parent), m_setting(setting)
{
    // The slider and the setting drive each other: a moved slider sets the scale, and scaleChanged
    // brings refresh, which puts the slider where the setting says. The block keeps no scale of
    // its own.
    auto* column = new QVBoxLayout(this);
    // The card gives the sides their room; the block keeps 12 above and below.
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    m_title = new QLabel(AppearanceTexts::textSize, this);
    m_value = new QLabel(this);
    header->addWidget(m_title);
    header->addStretch(1);
    header->addSpacing(8);
    header->addWidget(m_value);
    column->addLayout(header);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    m_small = new QLabel(SettingsTexts::textSizeGlyph, this);
    m_large = new QLabel(SettingsTexts::textSizeGlyph, this);
    m_small->setFont(KitFonts::font(12, QFont::Normal));
    m_large->setFont(KitFonts::font(20, QFont::Normal));
    m_slider = new QSlider(Qt::Horizontal, this);
    // Its value is spoken as the step's name, not its index.
    setAccessibleSliderValue(m_slider, [](int index) { return TextScale::fromIndex(index).label(); });
    // The slider holds an index into TextScale::values() and not the scale itself, so with five
    // steps it runs from 0 to 4. TextScale::fromIndex and scale.index() translate between the two.
    m_slider->setRange(0, int(TextScale::values().size()) - 1);
    m_slider->setPageStep(1);
    m_slider->setTickPosition(QSlider::TicksBelow);
    m_slider->setAccessibleName(SettingsTexts::textSize);
    row->addWidget(m_small);
    row->addWidget(m_slider, 1);
    row->addWidget(m_large);
    column->addLayout(row);
    m_sample = new QLabel(SettingsTexts::textSizeSample, this);
    // The style sheet in refresh selects the label by this name; the two have to change together.
    m_sample->setObjectName(QStringLiteral("textSizeSample"));
    m_sample->setWordWrap(true);
    column->addWidget(m_sample);
    // Connected after the range is set and before the first refresh, which blocks the slider's
    // signals, so opening the page does not write the setting.
    connect(m_slider, &QSlider::valueChanged, this,
            [this](int index) { m_setting.set(TextScale::fromIndex(index).value); });
    connect(&m_setting, &TextScaleSetting::scaleChanged, this, &TextSizeBlock::refresh);
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &TextSizeBlock::refresh);
    // Nothing has been signalled yet, so the labels, the fonts and the slider get their first
    // values here.
    refresh();
}

// Reads the scale and the theme anew each time, so it serves both signals and the constructor
// alike.
void TextSizeBlock::refresh()
{
    const TextScale scale = m_setting.scale();
    {
        // Without the blocker setValue would emit valueChanged and write the setting that is just
        // being read. The handle still moves, because QSlider repaints itself without that signal.
        // The braces end the block right after the one call.
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(scale.index());
    }
    const KitColors& colors = ViewTheme::current().colors();
    m_value->setText(scale.label());
    m_slider->setAccessibleDescription(scale.label());
    // The texts in the size chosen, whatever the kit's fonts follow now.
    const QFont body = KitFonts::font(KitFonts::baseSize(KitTextStyle::body) * scale.value, QFont::Normal);
    for (QLabel* label : {m_title, m_value, m_sample})
        label->setFont(body);
    // The glyphs keep their sizes but take the theme's text colour, not the system's.
    for (QLabel* label : {m_title, m_small, m_large})
        setTextColor(label, colors.text);
    // The value is set apart from the loop because it is paler. The sample is in neither place, as
    // it takes its colour from the style sheet below.
    setTextColor(m_value, withOpacity(colors.text, 0.75));
    // The sample on a faint primary plate, 12 all round.
    m_sample->setStyleSheet(QStringLiteral("QLabel#textSizeSample { background: %1; border-radius: 10px; padding: 12px; color: %2; }")
                                .arg(withOpacity(colors.primary, 0.1).name(QColor::HexArgb), colors.text.name(QColor::HexArgb)));
}

// MARK: ThemeGridView

namespace {

// One half of a pair's preview: a miniature chat in one palette.
struct PairHalf {
    // Only a reference, so the palette must outlive the painting. paintEvent makes the half as a
    // temporary for a single call, while the tile that owns the palette stays in m_tiles.
    const Palette& palette;

    // Sets brushes but no pen and no clip. The caller has to turn the pen off, or every bubble
    // gets an outline, and has to clip to the preview's rounded corners.
    void paint(QPainter& p, const QRectF& half) const
    {
        p.fillRect(half, qcolor(palette.background));
        // An incoming and an outgoing bubble and the accent, 6 apart, centred in the half.
        const double inner = half.width() - 16;
        // The three shapes and their gaps add up to 19 + 6 + 19 + 6 + 7 = 57. In a preview 84 high
        // they start 13.5 below its top.
        const double top = half.top() + (half.height() - (19 + 6 + 19 + 6 + 7)) / 2;
        // Draws a bubble and, in its middle, a bar 4 high that stands for a line of text, with 6
        // free on the left and 16 on the right. The bar's width stops at 0 when the bubble is
        // narrower than 22.
        const auto bubble = [&](const QRectF& box, const QColor& fill, const QColor& ink) {
            p.setBrush(fill);
            p.drawRoundedRect(box, 7, 7);
            p.setBrush(withOpacity(ink, 0.7));
            p.drawRoundedRect(QRectF(box.left() + 6, box.center().y() - 2, std::max(0.0, box.width() - 22), 4), 2, 2);
        };
        bubble(QRectF(half.left() + 8, top, std::max(0.0, inner - 14), 19), qcolor(palette.surface),
               qcolor(palette.text));
        // Starts 14 further right than the first bubble and is just as wide, so it ends 8 short of
        // the half's right edge and the two look like the sides of a chat. The offset of 25 is the
        // first bubble's 19 and the gap of 6.
        bubble(QRectF(half.left() + 8 + 14, top + 25, std::max(0.0, inner - 14), 19), qcolor(palette.primary),
               qcolor(Palette::contentColor(palette.primary)));
        // The offset of 50 is both bubbles and both gaps: 19 + 6 + 19 + 6.
        p.setBrush(qcolor(palette.accent));
        p.drawRoundedRect(QRectF(half.left() + 8, top + 50, 28, 7), 4, 4);
    }
};

} // namespace

ThemeGridView::ThemeGridView(QWidget* parent) : QWidget(parent)
{
    PaintedListAccessible::install(this, this, QAccessible::Grouping);
    // Without tracking Qt sends move events only while a button is held, and there would be no
    // hover outline or hand cursor.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        updateGeometry();
        update();
    });
}

// Takes over the tiles and forgets the hover, whose index belonged to the old list. The selected
// key stays, because it names a group and not a position, so the same pair is still marked after a
// reload.
void ThemeGridView::setTiles(std::vector<PairTile> tiles)
{
    m_tiles = std::move(tiles);
    m_hover = -1;
    updateGeometry();
    update();
}

// A key that no tile has is allowed and leaves the grid without a selection, for instance until
// the tiles have been loaded.
void ThemeGridView::setSelectedKey(const QString& key)
{
    if (key == m_selected)
        return;
    m_selected = key;
    update();
}

// Columns n need n widths and n - 1 gaps, so one gap is added to the width to let the division
// come out even. Were the minimum 200 and the gap 10, a width of 620 would give 630 / 210 = 3 and
// 619 would give 2. There is at least one column however narrow the grid is, which also keeps the
// callers from dividing by zero.
int ThemeGridView::columnsFor(int width) const
{
    return std::max(1, (width + kSpacing) / (kMinColumn + kSpacing));
}

int ThemeGridView::columns() const
{
    return columnsFor(width());
}

// From the top: 8, the preview of 84, 8, two lines of the title and 8. Two lines in bold are
// counted for every tile, so neither a short name nor a change of selection alters the height. The
// 8 and 84 appear again in paintEvent and have to agree with it.
int ThemeGridView::tileHeight() const
{
    const QFontMetrics title(ViewTheme::current().styleFont(KitTextStyle::body, QFont::Bold));
    return 8 + 84 + 8 + 2 * title.lineSpacing() + 8;
}

// Works from the width asked about and not from the present one, so it can answer before the grid
// is resized. The rows are rounded up: 7 tiles in 3 columns give (7 + 2) / 3 = 3 rows, so three
// heights and two gaps. No tiles give 0, without the negative gap that the formula would yield.
int ThemeGridView::heightForWidth(int width) const
{
    const int rows = (int(m_tiles.size()) + columnsFor(width) - 1) / columnsFor(width);
    return rows == 0 ? 0 : rows * tileHeight() + (rows - 1) * kSpacing;
}

QSize ThemeGridView::sizeHint() const
{
    return {3 * kMinColumn + 2 * kSpacing, heightForWidth(3 * kMinColumn + 2 * kSpacing)};
}

// Fills the grid row by row: in 3 columns the tile 5 is in row 1, column 2. The columns share the
// width left after the gaps, rounded down, so a few pixels may stay free at the right edge.
QRect ThemeGridView::tileRect(int index) const
{
    const int cols = columns();
    const int w = (width() - (cols - 1) * kSpacing) / cols;
    const int row = index / cols, col = index % cols;
    return {col * (w + kSpacing), row * (tileHeight() + kSpacing), w, tileHeight()};
}

// Gives -1 for a point in a gap or past the last tile, and its callers test for that before using
// the index.
int ThemeGridView::indexAt(const QPoint& point) const
{
    for (int i = 0; i < int(m_tiles.size()); ++i)
        if (tileRect(i).contains(point))
            return i;
    return -1;
}

// Describes each tile to the accessibility code in the order it is painted. The id is the tile's
// index as text, which pressRow turns back into a number, so it holds only until the next
// setTiles.
std::vector<PaintedListRow> ThemeGridView::accessibleRows() const
{
    std::vector<PaintedListRow> rows;
    for (int i = 0; i < int(m_tiles.size()); ++i) {
        const PairTile& tile = m_tiles[std::size_t(i)];
        PaintedListRow row{QString::number(i), QRectF(tileRect(i)), AppearanceTexts::tileLabel(tile.title, tile.isDefault)};
        row.role = QAccessible::Button;
        row.selected = tile.group.key == m_selected;
        row.hasMenu = false;
        rows.push_back(std::move(row));
    }
    return rows;
}

// The press that comes from accessibility, ending in the same signal as a click. An id that is not
// a number makes toInt return 0, so without ok it would choose the first tile. The range check
// drops an id left over from a longer list.
void ThemeGridView::pressRow(const QString& id)
{
    bool ok = false;
    const int index = id.toInt(&ok);
    if (ok && index >= 0 && index < int(m_tiles.size()))
        Q_EMIT chosen(m_tiles[std::size_t(index)].group);
}

void ThemeGridView::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KitColors& colors = ViewTheme::current().colors();
    // Starts again at each paint event and then counts the tiles drawn, not those skipped as
    // outside the exposed part.
    m_lastPainted = 0;
    for (int i = 0; i < int(m_tiles.size()); ++i) {
        const QRect box = tileRect(i);
        // Only the tiles in the exposed part.
        if (!box.intersects(event->rect()))
            continue;
        ++m_lastPainted;
        const PairTile& tile = m_tiles[std::size_t(i)];
        // Inset by 1.5 because the selected outline is 3 wide and centred on this edge: half of it
        // reaches outwards and just fits in the tile's box.
        const QRectF card = QRectF(box).adjusted(1.5, 1.5, -1.5, -1.5);
        p.setPen(Qt::NoPen);
        p.setBrush(colors.card);
        p.drawRoundedRect(card, 16, 16);
        const QRectF preview(card.left() + 8, card.top() + 8, card.width() - 16, 84);
        QPainterPath clip;
        clip.addRoundedRect(preview, 12, 12);
        // Saved for the clip, which rounds the corners of the two halves. Left in force, it would
        // cut off the name and the outline drawn later outside the preview.
        p.save();
        p.setClipPath(clip);
        // The left half shows the pair's light palette and the right half its dark one, whichever
        // of them the application is using now.
        for (const bool dark : {false, true}) {
            const QRectF half(preview.left() + (dark ? preview.width() / 2 : 0), preview.top(), preview.width() / 2,
                              preview.height());
            PairHalf{dark ? tile.pair.dark : tile.pair.light}.paint(p, half);
        }
        p.restore();
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0, 0, 0, qRound(0.12 * 255)), 1));
        // Moved in by half of the 1-wide pen, so that the line stays inside the preview.
        p.drawRoundedRect(preview.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        const bool chosen = tile.group.key == m_selected;
        if (chosen) {
            // The 20-point check at any text scale, on a white disc 2 inside the symbol's frame,
            // the frame 6 in from the preview's top right corner; the drawn box keeps the icons'
            // margin around it.
            const double box = KitIcons::boxFor(20);
            // The symbol is taken to fill 20 parts of 24 of its box, so the margin is a twelfth of
            // the box on each side: a box of 24 has a margin of 2 and a frame of 20. The frame is
            // placed first and widened by the margin for painting, so that the visible symbol and
            // not its box keeps the distance of 6.
            const double margin = (box - box * 20.0 / 24.0) / 2;
            const QRectF frame(preview.right() - 6 - (box - 2 * margin), preview.top() + 6, box - 2 * margin,
                               box - 2 * margin);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawEllipse(frame.adjusted(2, 2, -2, -2));
            KitIcons::paint(p, QStringLiteral("checkmark.circle.fill"), frame.adjusted(-margin, -margin, margin, margin),
                            qcolor(tile.pair.light.systemTint()), KitIcons::Weight::semibold);
        }
        // The name, bold on the chosen tile, two lines at most, from the leading edge.
        const QFont titleFont = ViewTheme::current().styleFont(KitTextStyle::body, chosen ? QFont::Bold : QFont::Normal);
        p.setFont(titleFont);
        p.setPen(colors.text);
        // The name starts 4 further in than the preview and ends 4 before its right edge, hence
        // the 8 taken from the width.
        const QRectF titleBox(card.left() + 8 + 4, preview.bottom() + 8, card.width() - 16 - 8,
                              card.bottom() - preview.bottom() - 8);
        const WrappedLines lines = WrappedLines::of(tile.title, titleFont, titleBox.width(), 2);
        const QFontMetricsF metrics(titleFont);
        // Drawing text at a point sets its baseline there, so the ascent is added to bring the top
        // of the first line to the top of the box.
        for (int n = 0; n < lines.lines.size(); ++n)
            p.drawText(QPointF(titleBox.left(), titleBox.top() + n * metrics.lineSpacing() + metrics.ascent()),
                       lines.lines[n]);
        const bool selected = tile.group.key == m_selected;
        // Drawn last, over the card's edge. A tile both selected and under the pointer gets the
        // selected outline only.
        if (selected || i == m_hover) {
            p.setBrush(Qt::NoBrush);
            p.setPen(selected ? QPen(qcolor(colors.palette.systemTint()), 3) : QPen(colors.divider, 1));
            p.drawRoundedRect(card, 16, 16);
        }
    }
}

// Acts only when the pointer goes to another tile or into a gap, so moving within one tile causes
// no repainting.
void ThemeGridView::mouseMoveEvent(QMouseEvent* event)
{
    const int hover = indexAt(event->position().toPoint());
    if (hover != m_hover) {
        m_hover = hover;
        setCursor(hover >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
}

void ThemeGridView::leaveEvent(QEvent*)
{
    m_hover = -1;
    update();
}

// The tile is the one under the pointer at the release. Other buttons, the gaps and the space
// after the last tile choose nothing.
void ThemeGridView::mouseReleaseEvent(QMouseEvent* event)
{
    const int index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index >= 0)
        Q_EMIT chosen(m_tiles[std::size_t(index)].group);
}

bool ThemeGridView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = indexAt(help->pos());
        if (index >= 0) {
            const PairTile& tile = m_tiles[std::size_t(index)];
            // A theme's name comes from the server: shown as written, never as markup.
            QToolTip::showText(help->globalPos(), plainToolTip(AppearanceTexts::tileLabel(tile.title, tile.isDefault)),
                               this);
        } else {
            // Over a gap the tip of the tile just left is taken away. The event counts as handled
            // in both cases.
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(event);
}

// MARK: AppearancePage

AppearancePage::AppearancePage(ThemePort& theme, TextScaleSetting& textScale, std::unique_ptr<ThemeChoicePort> themes,
                               PaneNavigator* navigator, Links links, QWidget* parent)
    : QWidget(parent), m_theme(theme), m_model(std::move(themes))
{
    // The blocks go into the page from top to bottom in the order they are added here. The
    // controls are all made before the signals of the ports are connected and before refresh and
    // showThemes, which use them without a null check.
    auto* page = new HubPage(720);
    auto* modes = new HubSection(AppearanceTexts::sectionMode, std::nullopt, page->column());
    for (ThemeMode mode : allCases<ThemeMode>) {
        if (!m_modes.empty())
            modes->addRow(new HubDivider(36, modes->card()));
        auto* row = new ModeRow(mode, modes->card());
        // A click only asks the port for the mode. The check moves when appearanceChanged comes
        // back and refresh sets the current row.
        connect(row, &QAbstractButton::clicked, this, [this, mode] {
            // The mode in force: nothing changes and nothing is stored.
            if (m_theme.appearance().mode != mode)
                m_theme.setAppearanceKind(mode);
        });
        modes->addRow(row);
        m_modes.push_back(row);
    }
    // Kept in a member, unlike the dividers between the modes, because it has to be hidden
    // together with the times below it.
    m_scheduleDivider = new HubDivider(36, modes->card());
    modes->addRow(m_scheduleDivider);
    m_schedule = new QWidget(modes->card());
    auto* times = new QHBoxLayout(m_schedule);
    times->setContentsMargins(36, 10, 0, 10);
    times->setSpacing(20);
    // Adds a label and a time field to the row and returns the field, so that both ends of the
    // schedule look alike. The same label serves as the field's spoken name.
    const auto timeField = [this, times](const QString& label) {
        auto* field = new QHBoxLayout;
        field->setSpacing(8);
        field->addWidget(new QLabel(label, m_schedule));
        auto* edit = new QTimeEdit(m_schedule);
        edit->setDisplayFormat(QStringLiteral("HH:mm"));
        edit->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
        edit->setFixedWidth(90);
        edit->setAccessibleName(label);
        field->addWidget(edit);
        times->addLayout(field);
        return edit;
    };
    m_darkFrom = timeField(AppearanceTexts::darkFrom);
    m_lightFrom = timeField(AppearanceTexts::lightFrom);
    times->addStretch(1);
    modes->addRow(m_schedule);
    // Times of the day only: no date and no zone, so that no day's clock change moves them.
    connect(m_darkFrom, &QTimeEdit::timeChanged, this, [this](const QTime& t) {
        // Each field passes its own end and nullopt for the other, so an edit does not send on a
        // time read from the neighbouring field.
        m_theme.setSchedule(DayTime::make(t.hour(), t.minute()), std::nullopt);
    });
    connect(m_lightFrom, &QTimeEdit::timeChanged, this, [this](const QTime& t) {
        m_theme.setSchedule(std::nullopt, DayTime::make(t.hour(), t.minute()));
    });
    page->addBlock(modes);

    // The link is optional. Without it there is no section at all, rather than an empty card under
    // a header; with it the callback makes the row as a child of the card.
    if (links.wallpaper) {
        auto* wallpaper = new HubSection(QStringLiteral("Фон переписки"), std::nullopt, page->column());
        wallpaper->addRow(links.wallpaper(wallpaper->card()));
        page->addBlock(wallpaper);
    }

    auto* size = new HubSection(AppearanceTexts::sectionTextSize, std::nullopt, page->column());
    m_textSize = new TextSizeBlock(textScale, size->card());
    size->addRow(m_textSize);
    page->addBlock(size);

    auto* colour = new QWidget(page->column());
    auto* colourColumn = new QVBoxLayout(colour);
    colourColumn->setContentsMargins(0, 0, 0, 0);
    colourColumn->setSpacing(6);
    auto* header = new QLabel(AppearanceTexts::sectionColor, colour);
    header->setContentsMargins(12, 0, 0, 0);
    followTextStyle(header, KitTextStyle::footnote, QFont::DemiBold);
    setTextColor(header, withOpacity(ViewTheme::current().colors().text, 0.75));
    colourColumn->addWidget(header);
    auto* hint = new HubFooter(AppearanceTexts::colorHint, colour);
    hint->setContentsMargins(12, 0, 12, 0);
    colourColumn->addWidget(hint);
    // showThemes picks a page by its number, so the order of the addWidget calls matters: 0 is the
    // spinner, 1 the failure and 2 the grid.
    m_area = new QStackedWidget(colour);
    auto* busy = new QWidget(m_area);
    auto* busyColumn = new QVBoxLayout(busy);
    busyColumn->setContentsMargins(32, 32, 32, 32);
    busyColumn->addWidget(new KitSpinner(20, busy), 0, Qt::AlignHCenter);
    m_area->addWidget(busy);
    auto* failed = new QWidget(m_area);
    auto* failedColumn = new QVBoxLayout(failed);
    failedColumn->setContentsMargins(24, 24, 24, 24);
    failedColumn->setSpacing(12);
    m_failure = new QLabel(failed);
    // A failure may carry the server's own words.
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setWordWrap(true);
    m_failure->setAlignment(Qt::AlignCenter);
    m_retry = new TextButton(AppearanceTexts::retry, TextButtonLook::secondary, failed);
    failedColumn->addWidget(m_failure);
    failedColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
    m_area->addWidget(failed);
    m_grid = new ThemeGridView(m_area);
    m_area->addWidget(m_grid);
    colourColumn->addSpacing(6);
    colourColumn->addWidget(m_area);
    page->addBlock(colour);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new PaneScaffold(navigator, AppearanceTexts::title, std::nullopt, nullptr, page, this));
    m_toast = new Toast(this);

    // Retry takes the same path as the loading on show: a request to the model, whose stateChanged
    // then brings showThemes.
    connect(m_retry, &QPushButton::clicked, this, &AppearancePage::startLoad);
    connect(m_grid, &ThemeGridView::chosen, this, &AppearancePage::choose);
    connect(m_model.get(), &ThemeChoicePort::stateChanged, this, &AppearancePage::showThemes);
    connect(m_model.get(), &ThemeChoicePort::notSaved, this,
            [this](const QString& text) { m_toast->setMessage(text); });
    // Three signals share one refresh: the appearance decides the current row and the times, the
    // palette the words about the system theme, and the pair the selected tile.
    connect(&m_theme, &ThemePort::appearanceChanged, this, &AppearancePage::refresh);
    connect(&m_theme, &ThemePort::paletteChanged, this, &AppearancePage::refresh);
    connect(&m_theme, &ThemePort::pairChanged, this, &AppearancePage::refresh);
    refresh();
    showThemes();
}

AppearancePage::~AppearancePage() = default;

// Copies the port's state into the widgets and stores nothing. It reads everything again whichever
// signal called it, so the order in which the signals arrive does not matter.
void AppearancePage::refresh()
{
    const Appearance& appearance = m_theme.appearance();
    for (ModeRow* row : m_modes) {
        row->setCurrent(row->mode() == appearance.mode);
        switch (row->mode()) {
        case ThemeMode::system:
            row->setSubtitle(QStringLiteral("Меняется вместе с системой · ")
                             + (m_theme.palette().isDark() ? QStringLiteral("сейчас тёмная")
                                                                            : QStringLiteral("сейчас светлая")));
            break;
        case ThemeMode::schedule: row->setSubtitle(AppearanceTexts::scheduleHint(appearance)); break;
        default: row->setSubtitle(std::nullopt); break;
        }
    }
    const bool schedule = appearance.mode == ThemeMode::schedule;
    // The divider and the times are shown only in the schedule mode; in the others the card ends
    // with the last mode row.
    m_scheduleDivider->setVisible(schedule);
    m_schedule->setVisible(schedule);
    {
        // Without the blockers setTime would emit timeChanged and send the schedule just read back
        // to the port. The first call needs them too, as the fields are connected by then.
        const QSignalBlocker quietDark(m_darkFrom);
        const QSignalBlocker quietLight(m_lightFrom);
        m_darkFrom->setTime(QTime(appearance.from.hour, appearance.from.minute));
        m_lightFrom->setTime(QTime(appearance.to.hour, appearance.to.minute));
    }
    m_grid->setSelectedKey(m_theme.pair().key);
}

// Turns the model's state into one of the three pages of m_area. Only the loaded state replaces
// the tiles, so during a later load or after a failure the grid keeps its old ones out of sight.
void AppearancePage::showThemes()
{
    const ThemeChoicePort::State& state = m_model->state();
    switch (state.phase) {
    case ThemeChoicePort::Phase::loading: m_area->setCurrentIndex(0); break;
    case ThemeChoicePort::Phase::failed:
        m_failure->setText(state.message);
        m_area->setCurrentIndex(1);
        break;
    case ThemeChoicePort::Phase::loaded: {
        std::vector<ThemeGridView::PairTile> tiles;
        // Each group becomes one tile with its pair of palettes, in the order the groups come. The
        // grid reports the group itself when chosen, so no index has to be looked up here.
        for (const ThemeGroup& group : ThemePairs::groups(state.themes))
            tiles.push_back({group, ThemePairs::pair(group, state.themes), group.title(), group.isDefault()});
        m_grid->setTiles(std::move(tiles));
        m_area->setCurrentIndex(2);
        break;
    }
    }
    // A stacked widget asks for the room of its largest page, so the height is fixed to that of
    // the page shown. The grid's height follows from the width, and max keeps it at 1 at least
    // when there are no themes.
    m_area->setFixedHeight(m_area->currentIndex() == 2 ? std::max(1, m_grid->heightForWidth(m_area->width()))
                                                       : m_area->currentWidget()->sizeHint().height());
}

void AppearancePage::startLoad()
{
    m_model->requestLoad();
}

void AppearancePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    startLoad();
    // Later revisions of the list load it again; the one current now does not.
    if (!m_followingRevisions) {
        // showEvent runs each time the page is shown. Without the flag each showing would add a
        // connection, and one revision would then start several loads.
        m_followingRevisions = true;
        connect(&m_theme, &ThemePort::themeListRevisionChanged, this, &AppearancePage::startLoad);
    }
    // Measures the area again, since the call in the constructor came before the page had been
    // laid out to its width.
    showThemes();
}

// Only passes the request on. The selected tile changes when pairChanged brings refresh, and a
// notSaved from the model appears as a toast.
void AppearancePage::choose(const ThemeGroup& group)
{
    m_model->requestApply(group);
}

} // namespace qelt
