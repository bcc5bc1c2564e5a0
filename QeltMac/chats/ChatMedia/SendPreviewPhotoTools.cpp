/*
 * Builds the editing bars and the filter strip and keeps them in step with one photo of the
 * session. A click or a stage callback changes either a member here or the photo's stored edits;
 * refresh() then reads those edits anew and present() hands them to the stage, the buttons and the
 * tiles. m_cropGeometry is a working copy: startCrop() loads it, dragging, rotating and resetting
 * change it, and applyCrop() alone writes it to the photo. The small widgets before the
 * constructor only paint themselves and hold no editing state.
 */
#include "ChatMedia/SendPreviewPhotoTools.h"

#include "ChatMedia/PhotoPreviewCache.h"
#include "Media/PhotoEditorSession.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitToolButton.h"
#include "ViewKit/PlainPushButton.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

namespace {

QPushButton* textButton(const QString& title, QWidget* parent, const QString& tip = {})
{
    auto* button = new PlainPushButton(title, parent);
    // An auto-default button in a dialog would answer Return itself.
    button->setAutoDefault(false);
    button->setToolTip(tip.isEmpty() ? title : tip);
    button->setFont(ViewTheme::current().styleFont(KitTextStyle::callout, QFont::Medium));
    return button;
}

QPushButton* doneButton(QWidget* parent)
{
    QPushButton* button = textButton(PhotoEditorTexts::done, parent);
    button->setFlat(false);
    // Measured with the same style and weight as the font set below, so the height fits the text
    // really drawn. It must be known before the style sheet, which takes its radius from it: a
    // height of 40 gives 20.
    const int height = ViewTheme::current().sideForText(32, KitTextStyle::callout, QFont::DemiBold);
    button->setFixedHeight(height);
    button->setFont(ViewTheme::current().styleFont(KitTextStyle::callout, QFont::DemiBold));
    // A capsule at every text scale: its ends are half its height round.
    button->setStyleSheet(QStringLiteral("QPushButton { background: #21C063; color: black; border-radius: %1px; "
                                         "padding: 0 16px; }")
                              .arg(height / 2));
    return button;
}

// A symbol on a 34-point circle: white with a dark symbol while active (checked), faint
// white with a white symbol otherwise; dimmed when disabled.
class CircleIconButton final : public QAbstractButton {
public:
    CircleIconButton(QString symbol, const QString& tip, QWidget* parent) : QAbstractButton(parent), m_symbol(std::move(symbol))
    {
        setToolTip(tip);
        setAccessibleName(tip);
        setFixedSize(34, 34);
        setCursor(Qt::PointingHandCursor);
        // The symbol's size is worked out from the text scale at each paint, so a theme change
        // needs a repaint and nothing else.
        connect(&ViewTheme::current(), &ViewTheme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            p.setOpacity(0.4);
        // A button that was not made checkable is never checked, so crop, draw, undo and rotate
        // keep the faint look; only the filters button can turn white.
        const bool active = isChecked();
        p.setPen(Qt::NoPen);
        p.setBrush(active ? QColor(Qt::white) : QColor(255, 255, 255, 36));
        p.drawEllipse(QRectF(rect()));
        // The symbol is set in the system font: it grows with the text scale, the circle stays.
        const double box = KitIcons::boxFor(15 * ViewTheme::current().textScale());
        KitIcons::paint(p, m_symbol, QRectF(QRectF(rect()).center() - QPointF(box / 2, box / 2), QSizeF(box, box)),
                        active ? QColor(Qt::black) : QColor(Qt::white), KitIcons::Weight::semibold);
    }

private:
    QString m_symbol;
};

// A filter's tile: its 64-point picture in rounded corners (a faint square until the
// picture is made), ringed in white for the photo's filter, and its name under it.
class FilterTile : public QAbstractButton {
public:
    explicit FilterTile(const QString& title, QWidget* parent)
        : QAbstractButton(parent)
    {
        // The photo's filter is the selected one of a row of buttons, not a ticked box.
        setAccessibleElement(this, makeButtonAccessible);
        setText(title);
        setCheckable(true);
        // Tab reaches a tile but a click does not give it the focus, so clicking through filters
        // leaves no focus ring behind.
        setFocusPolicy(Qt::TabFocus);
        setFont(ViewTheme::current().styleFont(KitTextStyle::caption));
        // Taken after setFont, since the tile's size depends on the caption font. A title 80 wide
        // and 14 high gives a tile of 80 by 82 (64 + 4 + 14), with the picture starting at x = 8;
        // a shorter title leaves the width at 64.
        const QFontMetrics metrics(font());
        setFixedSize(std::max(picture, metrics.horizontalAdvance(title)), picture + gap + metrics.height());
    }

    QRectF pictureRect() const { return QRectF((width() - picture) / 2.0, 0, picture, picture); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box = pictureRect();
        QPainterPath rounded;
        rounded.addRoundedRect(box, 6, 6);
        // Asked for at the screen's pixel ratio, so the result may have more pixels than the
        // 64-point box; below, only its proportions count. A tile without an icon yields a null
        // pixmap.
        const QPixmap shot = icon().pixmap(QSize(picture, picture), devicePixelRatioF());
        if (shot.isNull()) {
            p.fillPath(rounded, QColor(255, 255, 255, 26));
        } else {
            p.save();
            p.setClipPath(rounded);
            // Scaled to fill: the shorter side meets the square, the rest is cut off.
            const QSizeF size = QSizeF(shot.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            // A picture twice as wide as high becomes 128 by 64 and is centred, so 32 points on
            // the left and on the right fall outside the clip.
            p.drawPixmap(QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size), shot,
                         QRectF(shot.rect()));
            // Lifts the rounded clip, which would otherwise cut off the name under the picture.
            p.restore();
        }
        if (isChecked() || hasFocus()) {
            p.setPen(QPen(isChecked() ? QColor(Qt::white) : QColor(255, 255, 255, 128), 2));
            p.setBrush(Qt::NoBrush);
            // The pen is 2 wide and centred on its path, so the path is moved in by 1 to keep the
            // whole ring inside the picture; the picture touches the tile's top edge, where an
            // outer half would be lost. A tile that has only the focus gets the half-transparent
            // ring.
            p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 6, 6);
        }
        p.setPen(Qt::white);
        p.drawText(QRectF(0, picture + gap, width(), height() - picture - gap), Qt::AlignHCenter | Qt::AlignTop,
                   text());
    }

private:
    static constexpr int picture = 64;
    static constexpr int gap = 4;
};

// Between the colours and the widths: a hairline 22 high in white at 30 %.
class ToolsDivider final : public QWidget {
public:
    static inline const QColor color{255, 255, 255, 77};
    explicit ToolsDivider(QWidget* parent) : QWidget(parent) { setFixedSize(1, 22); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color); }
};

// A filled circle of `diameter` in the middle of a square of `side`, with an optional ring
// on its edge (half of the ring's width outside the circle, so `side` leaves room for it).
QIcon circleIcon(const QColor& fill, double diameter, int side, std::optional<double> ring)
{
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // With a diameter of 26 in a side of 30 the circle starts at 2. A ring of 3 reaches 1.5 beyond
    // it, which leaves 0.5 free at each edge.
    const QRectF circle(QPointF((side - diameter) / 2, (side - diameter) / 2), QSizeF(diameter, diameter));
    // The ring's width also sets its strength: from 3 up it is solid white, below that half
    // transparent. Without a ring there is no outline at all.
    p.setPen(ring ? QPen(QColor(255, 255, 255, *ring >= 3 ? 255 : 128), *ring) : QPen(Qt::NoPen));
    p.setBrush(fill);
    p.drawEllipse(circle);
    return QIcon(pixmap);
}

// The chosen swatch's circle of 26 with its ring of 3 half outside it.
constexpr int swatchSide = 30;

} // namespace

SendPreviewPhotoTools::SendPreviewPhotoTools(PhotoEditorSession& session, PhotoStageView& stage,
                                             std::function<void()> removePhoto, QWidget* parent)
    : QWidget(parent), m_session(session), m_stage(stage), m_removePhoto(std::move(removePhoto))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_filterStrip = new QScrollArea(this);
    auto* strip = static_cast<QScrollArea*>(m_filterStrip);
    // The tiles' names are captions: the strip grows with them.
    strip->setFixedHeight(ViewTheme::current().sideForText(100, KitTextStyle::caption));
    strip->setFrameShape(QFrame::NoFrame);
    // The bars are hidden, yet the strip still scrolls by wheel or trackpad when the tiles are
    // wider than the view.
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* tiles = new QWidget(strip);
    auto* tileRow = new QHBoxLayout(tiles);
    tileRow->setContentsMargins(16, 8, 16, 8);
    tileRow->setSpacing(10);
    // Tiles are added in the order of allCases; present() and renderTiles() match tile i with
    // filter i, so the two orders must stay the same.
    for (PhotoFilter filter : allCases<PhotoFilter>) {
        auto* tile = new FilterTile(title(filter), tiles);
        connect(tile, &QAbstractButton::clicked, this, [this, filter] { chooseFilter(filter); });
        tileRow->addWidget(tile);
        m_filterTiles.push_back(tile);
    }
    tileRow->addStretch(1);
    strip->setWidget(tiles);
    // The inner widget fills the strip when there is room to spare, and the stretch at the row's
    // end then keeps the tiles to the left.
    strip->setWidgetResizable(true);
    strip->hide();
    column->addWidget(m_filterStrip);

    m_bars = new QStackedWidget(this);
    m_bars->setFixedHeight(ViewTheme::current().sideForText(50, KitTextStyle::callout));
    // Adds one page to the stack and returns its row. Pages must be made in the order of StageMode
    // (view, draw, crop), because setMode() uses the mode's number as the page index.
    const auto bar = [this]() {
        auto* page = new QWidget(m_bars);
        auto* row = new QHBoxLayout(page);
        row->setContentsMargins(16, 0, 16, 0);
        row->setSpacing(10);
        m_bars->addWidget(page);
        return row;
    };

    QHBoxLayout* view = bar();
    // The buttons start as children of the tools; adding them to a page's row moves them to that
    // page, so they show and hide with it.
    auto* crop = new CircleIconButton(QStringLiteral("crop.rotate"), PhotoEditorTexts::crop, this);
    auto* draw = new CircleIconButton(QStringLiteral("scribble"), PhotoEditorTexts::draw, this);
    m_filtersButton = new CircleIconButton(QStringLiteral("camera.filters"), PhotoEditorTexts::filters, this);
    m_filtersButton->setCheckable(true);
    m_viewReset = textButton(PhotoEditorTexts::reset, this);
    QPushButton* remove = textButton(PhotoEditorTexts::removePhoto, this);
    connect(crop, &QAbstractButton::clicked, this, &SendPreviewPhotoTools::startCrop);
    connect(draw, &QAbstractButton::clicked, this, &SendPreviewPhotoTools::startDrawing);
    // Checked only by the tools' own state.
    connect(m_filtersButton, &QAbstractButton::clicked, this, [this] {
        // Qt has already flipped the check when clicked arrives. It is put back first, then
        // toggleFilters() flips m_showFilters and present() sets the check from that.
        m_filtersButton->setChecked(m_showFilters);
        toggleFilters();
    });
    connect(m_viewReset, &QPushButton::clicked, this, &SendPreviewPhotoTools::resetEdits);
    connect(remove, &QPushButton::clicked, this, [this] {
        if (m_removePhoto)
            m_removePhoto();
    });
    for (QWidget* w : {static_cast<QWidget*>(crop), static_cast<QWidget*>(draw), static_cast<QWidget*>(m_filtersButton),
                       static_cast<QWidget*>(m_viewReset)})
        view->addWidget(w);
    view->addStretch(1);
    view->addWidget(remove);

    QHBoxLayout* drawing = bar();
    for (std::size_t i = 0; i < PhotoEditorPalette::colors.size(); ++i) {
        const quint32 color = PhotoEditorPalette::colors[i];
        auto* swatch = new KitToolButton(this);
        swatch->setIconSize(QSize(swatchSide, swatchSide));
        swatch->setToolTip(PhotoEditorTexts::colorNames[i]);
        swatch->setAccessibleName(PhotoEditorTexts::colorNames[i]);
        connect(swatch, &QToolButton::clicked, this, [this, color] { setBrushColor(color); });
        drawing->addWidget(swatch);
        // The swatches and, below, the widths are kept in palette order, since showBrush() finds
        // each one's colour or width by its index.
        m_swatches.push_back(swatch);
    }
    auto* divider = new ToolsDivider(this);
    divider->setObjectName(QStringLiteral("brushDivider"));
    drawing->addWidget(divider);
    for (std::size_t i = 0; i < PhotoEditorPalette::brushWidths.size(); ++i) {
        const double width = PhotoEditorPalette::brushWidths[i];
        auto* button = new KitToolButton(this);
        // The dot in a 30-point frame, which the chosen width's faint circle fills.
        button->setFixedSize(30, 30);
        button->setIconSize(QSize(30, 30));
        button->setToolTip(PhotoEditorTexts::brushNames[i]);
        button->setAccessibleName(PhotoEditorTexts::brushNames[i]);
        connect(button, &QToolButton::clicked, this, [this, width] { setBrushWidth(width); });
        drawing->addWidget(button);
        m_widths.push_back(button);
    }
    m_undo = new CircleIconButton(QStringLiteral("arrow.uturn.backward"), PhotoEditorTexts::undo, this);
    connect(m_undo, &QAbstractButton::clicked, this, &SendPreviewPhotoTools::undo);
    drawing->addWidget(m_undo);
    drawing->addStretch(1);
    QPushButton* drawDone = doneButton(this);
    connect(drawDone, &QPushButton::clicked, this, &SendPreviewPhotoTools::leaveTool);
    drawing->addWidget(drawDone);

    QHBoxLayout* cropping = bar();
    QPushButton* cancel = textButton(PhotoEditorTexts::cancel, this);
    auto* rotate = new CircleIconButton(QStringLiteral("rotate.left"), PhotoEditorTexts::rotate, this);
    m_cropReset = textButton(PhotoEditorTexts::reset, this);
    QPushButton* cropDone = doneButton(this);
    connect(cancel, &QPushButton::clicked, this, &SendPreviewPhotoTools::leaveTool);
    connect(rotate, &QAbstractButton::clicked, this, &SendPreviewPhotoTools::rotateCropLeft);
    connect(m_cropReset, &QPushButton::clicked, this, &SendPreviewPhotoTools::resetCrop);
    connect(cropDone, &QPushButton::clicked, this, &SendPreviewPhotoTools::applyCrop);
    cropping->addWidget(cancel);
    cropping->addStretch(1);
    cropping->addWidget(rotate);
    cropping->addWidget(m_cropReset);
    cropping->addStretch(1);
    cropping->addWidget(cropDone);
    column->addWidget(m_bars);

    m_stage.onStroke = [this](const StrokeOverlay& stroke) {
        // Kept on the photo it was drawn on.
        if (m_photo)
            m_session.edit(*m_photo, [&stroke](PhotoEdits& e) { e.overlays.push_back(stroke); });
    };
    m_stage.onCropChange = [this](const EditGeometry& geometry) {
        // A drag step changes only the working copy; refresh() hands it back to the stage and
        // updates the crop reset button.
        m_cropGeometry = geometry;
        refresh();
    };
    // Both calls come last because they touch the swatches, widths, tiles and buttons made above.
    // No photo is set yet, so refresh() leaves the tools hidden.
    showBrush();
    refresh();
}

std::optional<PhotoEdits> SendPreviewPhotoTools::edits() const
{
    if (!m_photo)
        return std::nullopt;
    // Looked up by id on each call and returned as a copy, so nothing here points into the
    // session's list. A photo that has left the session gives none, and refresh() then hides the
    // tools.
    for (const EditorPhoto& photo : m_session.photos())
        if (photo.id == *m_photo)
            return photo.edits;
    return std::nullopt;
}

void SendPreviewPhotoTools::setPhoto(std::optional<int> id)
{
    if (id != m_photo) {
        m_photo = id;
        // Two uncropped photos have equal geometry, so without this reset renderTiles() would take
        // the former photo's thumbnails for the new one's.
        m_tilesFor.reset();
        // Leaves any tool without storing the crop. An open filter strip stays open for the next
        // photo; setting the same photo again only refreshes and keeps the tool.
        setMode(StageMode::view);
    }
    refresh();
}

void SendPreviewPhotoTools::setPreviews(PhotoPreviewCache* previews)
{
    m_previews = previews;
    if (previews)
        connect(previews, &PhotoPreviewCache::sourcesChanged, this, [this] {
            // Thumbnails made before the sources changed may be out of date, so they are made
            // again even if the geometry is the same.
            m_tilesFor.reset();
            refresh();
        });
}

void SendPreviewPhotoTools::setMode(StageMode mode)
{
    const bool changed = mode != m_mode;
    m_mode = mode;
    m_stage.setMode(mode);
    m_bars->setCurrentIndex(int(mode));
    // Emitted last, when the member, the stage and the visible bar already agree on the new mode.
    if (changed)
        Q_EMIT modeChanged();
}

void SendPreviewPhotoTools::refresh()
{
    const std::optional<PhotoEdits> current = edits();
    setVisible(current.has_value());
    present(current);
}

void SendPreviewPhotoTools::present(const std::optional<PhotoEdits>& current)
{
    // Without a photo the stage keeps the edits it had last; the crop and the brush are still
    // passed on.
    if (current)
        m_stage.setEdits(*current);
    m_stage.setCropGeometry(m_cropGeometry);
    m_stage.setBrush(m_brushColor, m_brushWidth);
    m_viewReset->setVisible(current && !current->isEmpty());
    m_undo->setEnabled(current && current->hasStrokes());
    // Judged by the working crop, not the stored one, so the button follows each drag and turn.
    m_cropReset->setEnabled(!m_cropGeometry.isIdentity());
    m_filtersButton->setChecked(m_showFilters);
    m_filterStrip->setVisible(m_showFilters && current);
    if (current) {
        for (std::size_t i = 0; i < m_filterTiles.size(); ++i) {
            const PhotoFilter filter = allCases<PhotoFilter>[i];
            m_filterTiles[i]->setChecked(filter == current->filter);
            m_filterTiles[i]->setToolTip(PhotoEditorTexts::filter(filter, filter == current->filter));
        }
        // Thumbnails are made only while the strip is open; opening it comes through here and
        // makes those still lacking.
        if (m_showFilters)
            renderTiles(*current);
    }
}

void SendPreviewPhotoTools::showBrush()
{
    // Only a brush change repaints these: a refresh comes with every step of a crop drag.
    for (std::size_t i = 0; i < m_swatches.size(); ++i) {
        const bool chosen = PhotoEditorPalette::colors[i] == m_brushColor;
        m_swatches[i]->setIcon(circleIcon(QColor::fromRgba(PhotoEditorPalette::colors[i]), chosen ? 26 : 22, swatchSide,
                                          chosen ? 3.0 : 1.0));
    }
    for (std::size_t i = 0; i < m_widths.size(); ++i) {
        const double w = PhotoEditorPalette::brushWidths[i];
        // The dot is 4 points wider than the brush it stands for, so thin brushes stay visible: a
        // width of 6 would show a dot of 10.
        m_widths[i]->setIcon(circleIcon(Qt::white, 4 + w, 30, std::nullopt));
        m_widths[i]->setStyleSheet(w == m_brushWidth ? QStringLiteral("background: rgba(255,255,255,64); "
                                                                      "border-radius: 15px;")
                                                     : QString());
    }
}

void SendPreviewPhotoTools::renderTiles(const PhotoEdits& current)
{
    // The tiles show the photo's turn and crop under each filter, without its drawings.
    if (m_tilesFor == current.geometry || !m_previews || !m_photo)
        return;
    for (const EditorPhoto& photo : m_session.photos()) {
        if (photo.id != *m_photo || !m_previews->hasSource(photo.id))
            continue;
        // Noted only once the photo's source is there; until then every refresh with the strip
        // open tries again.
        m_tilesFor = current.geometry;
        for (std::size_t i = 0; i < m_filterTiles.size(); ++i)
            m_filterTiles[i]->setIcon(QIcon(m_previews->filterThumb(photo, allCases<PhotoFilter>[i])));
    }
}

void SendPreviewPhotoTools::startCrop()
{
    const std::optional<PhotoEdits> current = edits();
    if (!current)
        return;
    // Starts from the stored crop, replacing whatever a cancelled crop left in the working copy.
    m_cropGeometry = current->geometry;
    m_showFilters = false;
    setMode(StageMode::crop);
    refresh();
}

void SendPreviewPhotoTools::startDrawing()
{
    m_showFilters = false;
    setMode(StageMode::draw);
    refresh();
}

void SendPreviewPhotoTools::toggleFilters()
{
    m_showFilters = !m_showFilters;
    refresh();
}

void SendPreviewPhotoTools::resetEdits()
{
    // There is no refresh here, nor in undo(): the stage and buttons show the change at the next
    // refresh(), due after a change of the session.
    if (m_photo)
        m_session.edit(*m_photo, [](PhotoEdits& e) { e = PhotoEdits(); });
}

void SendPreviewPhotoTools::setBrushColor(quint32 color)
{
    m_brushColor = color;
    showBrush();
    // Passes the new brush to the stage by way of present(); showBrush() repaints only the
    // palette.
    refresh();
}

void SendPreviewPhotoTools::setBrushWidth(double width)
{
    m_brushWidth = width;
    showBrush();
    refresh();
}

void SendPreviewPhotoTools::undo()
{
    if (m_photo)
        m_session.edit(*m_photo, [](PhotoEdits& e) { e.undoStroke(); });
}

void SendPreviewPhotoTools::leaveTool()
{
    // Strokes were stored as each was finished, so leaving draw mode loses none. A crop in
    // progress is not written, and the photo keeps its former one.
    setMode(StageMode::view);
    refresh();
}

void SendPreviewPhotoTools::rotateCropLeft()
{
    m_cropGeometry = PhotoGeometry::rotateCcw(m_cropGeometry);
    refresh();
}

void SendPreviewPhotoTools::resetCrop()
{
    // Only the working copy becomes the full picture. Cancelling after this still leaves the photo
    // with its stored crop.
    m_cropGeometry = EditGeometry();
    refresh();
}

void SendPreviewPhotoTools::applyCrop()
{
    // Copied before setMode(), whose modeChanged signal may run code that changes the working
    // crop.
    const EditGeometry geometry = m_cropGeometry;
    setMode(StageMode::view);
    if (m_photo)
        m_session.edit(*m_photo, [geometry](PhotoEdits& e) { e.geometry = geometry; });
    refresh();
}

void SendPreviewPhotoTools::chooseFilter(PhotoFilter filter)
{
    if (m_photo)
        m_session.edit(*m_photo, [filter](PhotoEdits& e) { e.filter = filter; });
    // The click has flipped the tile's own check, so all checks are set again from the stored
    // filter. Otherwise clicking the current filter's tile would leave it looking unselected.
    refresh();
}

bool SendPreviewPhotoTools::done()
{
    // The result tells the caller whether a tool was open and has been closed. For a crop this
    // stores the result, as its done button does; drawing has nothing left to store.
    switch (m_mode) {
    case StageMode::view: return false;
    case StageMode::draw: leaveTool(); return true;
    case StageMode::crop: applyCrop(); return true;
    }
    return false;
}

} // namespace qelt
