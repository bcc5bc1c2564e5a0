/*
 * Lets the user frame a picture in a square and writes the cut as a JPEG. loadAvatarPicture
 * decodes the file beforehand; the sheet then owns the picture, and the crop area refers to it and
 * holds the zoom and offset. The slider and setZoom feed the area's zoom, mouse drags its offset,
 * and each change is clamped again so that the square stays covered. finish copies picture, zoom
 * and offset for the worker, and the result goes to the done callback on return.
 */
#include "Camera/AvatarCropSheet.h"

#include "Media/AvatarCrop.h"
#include "Media/MacStatusMedia.h"
#include "Media/TempMedia.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QFile>
#include <QtGui/QImageReader>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace qelt {

namespace {

constexpr int sliderSteps = 300; // 1.00 to 4.00 in hundredths
constexpr qreal dragThreshold = 10;
constexpr int shownShorterSide = 1280; // the square at the largest zoom

QLabel* themedLabel(const QString& text, KitTextStyle style, std::optional<QFont::Weight> weight, bool secondary,
                    QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    followTextStyle(label, style, weight);
    setTextColor(label, secondary ? &KitColors::textSecondary : &KitColors::text);
    return label;
}

// A symbol of the zoom row in textSecondary. It has no font of its own: body text's size
// at the text scale.
QLabel* zoomSymbol(const QString& symbol, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(symbol);
    const auto draw = [label, symbol] {
        const double side = KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body) * ViewTheme::current().textScale());
        const qreal ratio = label->parentWidget() ? label->parentWidget()->devicePixelRatioF() : 1.0;
        // The pixmap has device pixels and is marked with the ratio, so it stays sharp: a side of
        // 20 at ratio 2 gives 40 by 40 pixels shown as 20 by 20.
        QPixmap mark(QSizeF(side, side).toSize() * ratio);
        mark.setDevicePixelRatio(ratio);
        mark.fill(Qt::transparent);
        QPainter p(&mark);
        KitIcons::paint(p, symbol, QRectF(0, 0, side, side), ViewTheme::current().colors().textSecondary);
        // Painting has to end before the label takes the pixmap.
        p.end();
        label->setPixmap(mark);
    };
    // Drawn again in a theme or text scale switched while the sheet is open.
    QObject::connect(&ViewTheme::current(), &ViewTheme::changed, label, draw);
    draw();
    return label;
}

} // namespace

void loadAvatarPicture(QString path, QObject* context, std::function<void(std::optional<QImage>)> loaded)
{
    std::function<std::optional<QImage>()> decoding = [path]() -> std::optional<QImage> {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        // Asked before decoding, so that a large picture can be scaled within read(). A format
        // that cannot tell its size in advance also ends as none.
        QSize size = reader.size();
        if (!size.isValid())
            return std::nullopt;
        if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
            size.transpose();
        const int longer = std::max(size.width(), size.height());
        if (longer > AvatarCrop::maxPictureSide) {
            // The reader scales before it turns the picture.
            QSize stored = reader.size();
            // Both stored sides shrink by the same factor: a picture whose longer side is twice
            // the limit is read at half its width and height.
            stored.scale(stored * AvatarCrop::maxPictureSide / longer, Qt::KeepAspectRatio);
            reader.setScaledSize(stored);
        }
        QImage image = reader.read();
        if (image.isNull())
            return std::nullopt;
        return image;
    };
    onChatMediaWorker<std::optional<QImage>>(std::move(decoding), context, std::move(loaded));
}

// m_picture is a reference, so the image passed in has to outlive the area; the sheet passes its
// own member and never a temporary.
AvatarCropArea::AvatarCropArea(const QImage& picture, QWidget* parent)
    : QWidget(parent)
    , m_picture(picture)
{
    setFixedSize(int(AvatarCrop::squarePoints), int(AvatarCrop::squarePoints));
    setCursor(Qt::OpenHandCursor);
    // The picture is decoration: a reader goes on to the zoom slider and the buttons.
    setAccessibleHidden(this);
    const int shorter = std::min(picture.width(), picture.height());
    // The smaller copy serves painting alone and makes each repaint cheaper; zoom and offset are
    // still reckoned from the full picture. 2000 by 1600 gives the factor 0.8 and a copy of 1600
    // by 1280.
    m_shown = shorter > shownShorterSide
        ? picture.scaled(picture.size() * (qreal(shownShorterSide) / shorter), Qt::KeepAspectRatio,
                         Qt::SmoothTransformation)
        : picture;
}

void AvatarCropArea::setZoom(qreal value)
{
    zoom = std::clamp(value, AvatarCrop::minZoom, AvatarCrop::maxZoom);
    // Zooming out leaves less room to move, so an offset that was allowed before may now bare an
    // edge. With the picture shown 640 wide over the 320 square the offset may reach 160 either
    // way, with 320 it has to be 0.
    offset = AvatarCrop::clampOffset(m_picture.size(), zoom, offset);
    update();
}

// The translation counts from the press, not from the last move, so it is added to the offset at
// the drag's start. Dragging 200 where 160 is the limit stops at 160, and the picture moves back
// only once the translation falls below 160.
void AvatarCropArea::drag(QPointF translation)
{
    if (!dragStart)
        dragStart = offset;
    offset = AvatarCrop::clampOffset(m_picture.size(), zoom, *dragStart + translation);
    update();
}

void AvatarCropArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal side = AvatarCrop::squarePoints;
    painter.setClipRect(rect());
    const qreal s = AvatarCrop::scale(m_picture.size(), zoom);
    const QSizeF shown(m_picture.width() * s, m_picture.height() * s);
    // Offset 0 centres the picture: shown 640 wide, its left edge lies at 160 - 320 = -160. The
    // size comes from m_picture, and drawImage stretches the smaller copy to it.
    const QRectF target(QPointF(side / 2 + offset.x() - shown.width() / 2, side / 2 + offset.y() - shown.height() / 2),
                        shown);
    painter.drawImage(target, m_shown);
    painter.setPen(QPen(QColor(255, 255, 255, 230), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(1, 1, side - 2, side - 2));
    painter.setPen(QPen(ViewTheme::current().colors().divider, 1));
    painter.drawRoundedRect(QRectF(0.5, 0.5, side - 1, side - 1), 2, 2);
}

void AvatarCropArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_press = event->position();
}

void AvatarCropArea::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_press)
        return;
    const QPointF translation = event->position() - *m_press;
    // A move of (6, 7) is about 9.2 long and ignored, (6, 8) is 10 and starts the drag. Once
    // dragStart is set the threshold no longer applies, so the picture also follows the mouse back
    // to where it was pressed.
    if (!dragStart && std::hypot(translation.x(), translation.y()) < dragThreshold)
        return;
    setCursor(Qt::ClosedHandCursor);
    drag(translation);
}

void AvatarCropArea::mouseReleaseEvent(QMouseEvent*)
{
    m_press.reset();
    // Without this the next drag would start from the old offset and the picture would jump.
    dragStart.reset();
    setCursor(Qt::OpenHandCursor);
}

AvatarCropSheet::AvatarCropSheet(QImage picture, std::function<void(std::optional<QString>)> done, QWidget* parent)
    : QDialog(parent)
    , m_picture(std::move(picture))
    , m_done(std::move(done))
{
    setWindowTitle(QStringLiteral("Фото профиля"));
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    setFixedWidth(width);
    fillWithBackground(*this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    column->addWidget(themedLabel(QStringLiteral("Фото профиля"), KitTextStyle::title3, QFont::DemiBold, false, this),
                      0, Qt::AlignHCenter);
    m_area = new AvatarCropArea(m_picture, this);
    column->addWidget(m_area, 0, Qt::AlignHCenter);

    auto* zoomRow = new QHBoxLayout;
    zoomRow->addStretch(1);
    zoomRow->addWidget(zoomSymbol(QStringLiteral("minus.magnifyingglass"), this));
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(0, sliderSteps);
    m_slider->setFixedWidth(220);
    m_slider->setAccessibleName(QStringLiteral("Масштаб"));
    zoomRow->addWidget(m_slider);
    zoomRow->addWidget(zoomSymbol(QStringLiteral("plus.magnifyingglass"), this));
    zoomRow->addStretch(1);
    column->addLayout(zoomRow);
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        // Position 150 gives 1 + 3 * 150 / 300 = 2.5.
        m_area->setZoom(AvatarCrop::minZoom + (AvatarCrop::maxZoom - AvatarCrop::minZoom) * value / sliderSteps);
    });

    auto* hint = themedLabel(QStringLiteral("Передвиньте фото мышью, чтобы лицо было в круге."), KitTextStyle::footnote,
                             std::nullopt, true, this);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancelButton = new TextButton(QStringLiteral("Отмена"), TextButtonLook::secondary, this);
    // Otherwise the button would become the default one when focused, and Return would cancel.
    m_cancelButton->setAutoDefault(false);
    m_doneButton = new TextButton(QStringLiteral("Готово"), TextButtonLook::primary, this);
    m_doneButton->setDefault(true);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_doneButton);
    column->addLayout(buttons);
    connect(m_cancelButton, &QPushButton::clicked, this, &AvatarCropSheet::reject);
    connect(m_doneButton, &QPushButton::clicked, this, [this] { finish(); });
}

qreal AvatarCropSheet::zoom() const { return m_area->zoom; }

void AvatarCropSheet::setZoom(qreal zoom)
{
    const qreal clamped = std::clamp(zoom, AvatarCrop::minZoom, AvatarCrop::maxZoom);
    // Moving the slider sets the area's zoom through valueChanged, but rounded to hundredths; the
    // call after it restores the exact value. 2.344 puts the slider at 134, which means 2.34, and
    // then the area gets 2.344.
    m_slider->setValue(int(std::lround((clamped - AvatarCrop::minZoom) / (AvatarCrop::maxZoom - AvatarCrop::minZoom)
                                       * sliderSteps)));
    m_area->setZoom(clamped);
}

QPointF AvatarCropSheet::offset() const { return m_area->offset; }
void AvatarCropSheet::drag(QPointF translation) { m_area->drag(translation); }
void AvatarCropSheet::endDrag() { m_area->dragStart.reset(); }

// QDialog::reject is not called, so the dialog stays open until the presenter acts. During an
// export the call is ignored, and a cancel cannot answer ahead of the file being written.
void AvatarCropSheet::reject()
{
    // Escape and "Отмена"; the presenter closes the sheet.
    if (m_done && !m_exporting)
        m_done(std::nullopt);
}

void AvatarCropSheet::finish()
{
    if (m_exporting)
        return;
    // Set before the work is handed over, so a second click cannot start another export.
    m_exporting = true;
    m_doneButton->setEnabled(false);
    // The worker gets copies and never touches the widgets; zooming or dragging during the export
    // does not alter the cut.
    const QImage picture = m_picture;
    const qreal zoom = m_area->zoom;
    const QPointF offset = m_area->offset;
    std::function<std::optional<QString>()> writing = [picture, zoom, offset]() -> std::optional<QString> {
        const QImage cut = AvatarCrop::render(picture, zoom, offset);
        if (cut.isNull())
            return std::nullopt;
        // A failed write becomes none, so the presenter gets the same answer as for a cancel.
        try {
            return MacStatusMedia::writeJPEG(cut, QStringLiteral("avatar"), AvatarCrop::jpegQuality);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    onChatMediaWorker<std::optional<QString>>(std::move(writing), this, [this](std::optional<QString> file) {
        // The sheet is made usable again before the callback, so that after a failed cut the user
        // can try once more if the presenter leaves it open.
        m_exporting = false;
        m_doneButton->setEnabled(true);
        if (m_done)
            m_done(file);
    });
}

} // namespace qelt
