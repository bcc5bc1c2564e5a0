#include "MediaViewer/ZoomImageView.h"

#include "MediaViewer/ZoomGeometry.h"
#include "Support/SerialQueue.h"
#include "ViewKit/KitAccessible.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <QtGui/QMouseEvent>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qelt {

namespace {

SerialQueue& pyramidWorker()
{
    static SerialQueue worker(QStringLiteral("ru.soluvan.qelt.media-pyramid"));
    // Smooth scaling runs on Qt's global thread pool, which does not outlive the
    // application object: the application's end waits for the copy being made (one
    // no longer wanted stops after its current level) instead of letting it run on
    // into the pool's destruction.
    static const bool drainedAtExit = [] {
        qAddPostRoutine([] { pyramidWorker().drain(); });
        return true;
    }();
    Q_UNUSED(drainedAtExit);
    return worker;
}

std::vector<QImage> halves(QImage image, const std::atomic_bool& wanted)
{
    std::vector<QImage> out;
    while (std::max(image.width(), image.height()) > ZoomImageView::smallestLevelSide) {
        if (!wanted.load())
            return {};
        image = image.scaled(std::max(1, image.width() / 2), std::max(1, image.height() / 2), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
        out.push_back(image);
    }
    return out;
}

// Each pixel of `low` as two by two in `full` (a row or column left over repeats the last).
void doubled(const QImage& low, QImage& full)
{
    const int lw = low.width(), lh = low.height();
    const int fw = full.width();
    for (int y = 0; y < full.height(); ++y) {
        auto* out = reinterpret_cast<quint32*>(full.scanLine(y));
        if (y % 2 == 1 && y / 2 < lh) {
            std::memcpy(out, full.constScanLine(y - 1), std::size_t(fw) * 4);
            continue;
        }
        const auto* in = reinterpret_cast<const quint32*>(low.constScanLine(std::min(y / 2, lh - 1)));
        const int pairs = std::min(fw / 2, lw);
        for (int x = 0; x < pairs; ++x)
            out[2 * x] = out[2 * x + 1] = in[x];
        for (int x = 2 * pairs; x < fw; ++x)
            out[x] = in[std::min(x / 2, lw - 1)];
    }
}

// Pixels copied as they are: opaque ones, or premultiplied ones over black.
bool sampledDirectly(const QImage& picture)
{
    return picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32_Premultiplied;
}

constexpr quint32 opaqueBlack = 0xff000000u;

#if defined(__x86_64__)
// Asked while the program starts, perhaps before the processor's features are read.
const bool gathers = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

// Whole blocks k up to `pairs`, eight at a time: their pixels gathered by column in one
// step, each written twice along the row. Answers the first block left.
__attribute__((target("avx2"))) int gatherPairs(const quint32* in, const int* at, int k, int pairs, quint32 alpha,
                                                quint32* o)
{
    const __m256i opaque = _mm256_set1_epi32(int(alpha));
    const __m256i low = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    const __m256i high = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
    for (; k + 8 <= pairs; k += 8, o += 16) {
        const __m256i columns = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + k));
        const __m256i v =
            _mm256_or_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(in), columns, 4), opaque);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), _mm256_permutevar8x32_epi32(v, low));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 8), _mm256_permutevar8x32_epi32(v, high));
    }
    return k;
}
#endif

// A coarse frame of a picture lying on `shown` (in the frame's pixels), black around
// it: one sample, the picture's pixel nearest to the centre, for each two by two block
// of the frame (an odd last row or column is a block of its own). A quarter of the
// samples of a full frame, each written twice along its row and the row copied below
// it; a block row that samples the same picture row as the one above it is a copy of it.
class CoarseFrame {
public:
    CoarseFrame(const QImage& picture, const QRectF& shown, QSize frame)
        : m_picture(picture), m_shown(shown), m_width(frame.width()), m_height(frame.height())
    {
        // The picture's column of each block column that falls on it; they are contiguous.
        const double sx = double(picture.width()) / shown.width();
        const int blocks = (m_width + 1) / 2;
        m_columns.reserve(std::size_t(blocks));
        int first = blocks;
        for (int k = 0; k < blocks; ++k) {
            const double centre = std::min(2.0 * k + 1, m_width - 0.5);
            if (centre < shown.left() || centre >= shown.right())
                continue;
            first = std::min(first, k);
            m_columns.push_back(std::clamp(int((centre - shown.left()) * sx), 0, picture.width() - 1));
        }
        m_count = int(m_columns.size());
        m_left = 2 * first;
        m_right = std::min(m_width, 2 * (first + m_count));
        m_alpha = picture.format() == QImage::Format_RGB32 ? 0 : opaqueBlack;
    }

    // The frame's rows from `top` (even) on, as many as `out` holds.
    void rows(int top, QImage& out) const
    {
        const int w = m_width;
        int previous = -2;
        const quint32* previousLine = nullptr;
        for (int y = 0; y < out.height(); y += 2) {
            auto* line = reinterpret_cast<quint32*>(out.scanLine(y));
            const int row = sampledRow(top + y);
            if (row == previous && previousLine)
                std::memcpy(line, previousLine, std::size_t(w) * 4);
            else if (row < 0)
                std::fill(line, line + w, opaqueBlack);
            else
                sampleSpan(reinterpret_cast<const quint32*>(m_picture.constScanLine(row)), 0, w, line);
            if (y + 1 < out.height())
                std::memcpy(out.scanLine(y + 1), line, std::size_t(w) * 4);
            previous = row;
            previousLine = line;
        }
    }

    // The frame's pixels of `area` (in the device's pixels) written straight into the
    // device's pixels, the frame's top-left corner lying at `shift` there.
    void paint(uchar* bits, qsizetype bytesPerLine, const QRect& area, QPoint shift) const
    {
        const int x0 = area.left() - shift.x(), x1 = area.right() + 1 - shift.x();
        const std::size_t bytes = std::size_t(x1 - x0) * 4;
        int previous = -2;
        const quint32* previousLine = nullptr;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            auto* line = reinterpret_cast<quint32*>(bits + y * bytesPerLine) + area.left();
            const int row = sampledRow(y - shift.y());
            if (row == previous && previousLine)
                std::memcpy(line, previousLine, bytes);
            else if (row < 0)
                std::fill(line, line + (x1 - x0), opaqueBlack);
            else
                sampleSpan(reinterpret_cast<const quint32*>(m_picture.constScanLine(row)), x0, x1, line);
            // The picture row two block rows on is asked for while this one is written:
            // rows far apart are not foreseen by the processor, and one row ahead is
            // too little time for a row from memory.
            if (row >= 0 && (y - shift.y()) % 2 == 0 && y + 4 <= area.bottom())
                prefetchRow(sampledRow(y + 4 - shift.y()), row);
            previous = row;
            previousLine = line;
        }
    }

private:
    void prefetchRow(int row, int current) const
    {
        if (row < 0 || row == current || m_count == 0)
            return;
        const char* line = reinterpret_cast<const char*>(m_picture.constScanLine(row));
        const char* from = line + std::size_t(m_columns.front()) * 4;
        const char* to = line + std::size_t(m_columns.back()) * 4;
        for (const char* at = from; at <= to; at += 64)
            __builtin_prefetch(at);
    }

    // The picture's row that the frame's row `y` samples, or -1 where it is black.
    int sampledRow(int y) const
    {
        const double centre = std::min(2.0 * (y / 2) + 1.0, m_height - 0.5);
        if (centre < m_shown.top() || centre >= m_shown.bottom() || m_count == 0)
            return -1;
        const int ph = m_picture.height();
        return std::clamp(int((centre - m_shown.top()) * (double(ph) / m_shown.height())), 0, ph - 1);
    }

    // The frame's columns [x0, x1) of a row sampling `in`, from `out` on.
    void sampleSpan(const quint32* in, int x0, int x1, quint32* out) const
    {
        const int a = std::clamp(m_left, x0, x1), b = std::clamp(m_right, x0, x1);
        std::fill(out, out + (a - x0), opaqueBlack);
        std::fill(out + (b - x0), out + (x1 - x0), opaqueBlack);
        if (a >= b)
            return;
        const int* at = m_columns.data();
        const quint32 alpha = m_alpha;
        quint32* o = out + (a - x0);
        // A span that starts on a block's second column takes that one alone.
        int k = (a - m_left) / 2;
        if ((a - m_left) % 2 == 1)
            *o++ = in[at[k++]] | alpha;
        // Whole blocks, each written twice along the row; an odd column left at the end
        // is the first of its block.
        const int pairs = (b - m_left) / 2;
#if defined(__x86_64__)
        if (gathers) {
            const int from = k;
            k = gatherPairs(in, at, k, pairs, alpha, o);
            o += 2 * (k - from);
        }
#endif
#if defined(__SSE2__)
        const __m128i opaque = _mm_set1_epi32(int(alpha));
        for (; k + 4 <= pairs; k += 4, o += 8) {
            const __m128i v = _mm_or_si128(
                _mm_setr_epi32(int(in[at[k]]), int(in[at[k + 1]]), int(in[at[k + 2]]), int(in[at[k + 3]])), opaque);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi32(v, v));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4), _mm_unpackhi_epi32(v, v));
        }
#endif
        for (; k < pairs; ++k, o += 2)
            o[0] = o[1] = in[at[k]] | alpha;
        if ((b - m_left) % 2 == 1 && k == pairs)
            *o = in[at[pairs]] | alpha;
    }

    const QImage& m_picture;
    QRectF m_shown;
    int m_width, m_height;
    std::vector<int> m_columns;
    int m_count = 0, m_left = 0, m_right = 0;
    quint32 m_alpha = 0;
};

// The pixels of a painter's device, when the frame can be written there as the painter
// would draw it: a raster image of 32-bit opaque-capable pixels, the painter only moving
// the frame by whole pixels at `ratio` device pixels per point, drawing opaquely, clipped
// (beyond the clip the caller sets) to one rectangle at most.
struct RasterTarget {
    uchar* bits;
    qsizetype bytesPerLine;
    QRect clip;   // in the device's pixels
    QPoint shift; // where the frame's top-left pixel lies in the device
};

std::optional<RasterTarget> rasterTarget(QPainter& painter, qreal ratio)
{
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || painter.hasClipping() || painter.opacity() < 1.0
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return std::nullopt;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return std::nullopt;
    auto* image = static_cast<QImage*>(device);
    if (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied)
        return std::nullopt;
    const QTransform& t = painter.deviceTransform();
    const auto whole = [](qreal v) { return std::abs(v - std::round(v)) < 1e-6; };
    if (t.type() > QTransform::TxScale || std::abs(t.m11() - ratio) > 1e-9 || std::abs(t.m22() - ratio) > 1e-9
        || !whole(t.dx()) || !whole(t.dy()))
        return std::nullopt;
    QRect clip = image->rect();
    const QRegion system = engine->systemClip();
    if (!system.isEmpty()) {
        if (system.rectCount() != 1)
            return std::nullopt;
        clip &= system.boundingRect();
    }
    // The engine writes these same bytes; the image is not detached under it.
    return RasterTarget{const_cast<uchar*>(image->constBits()), image->bytesPerLine(), clip,
                        QPoint(int(std::lround(t.dx())), int(std::lround(t.dy())))};
}

// Rows of a moving frame made and drawn at a time: small enough to stay in the
// processor's cache between being written and being copied to the screen.
constexpr int stripRows = 32;

} // namespace

ZoomImageView::ZoomImageView(QWidget* parent)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
{
    // The picture, read as one image.
    setAccessibleMaker("qelt::ZoomImageView",
                       [](QWidget* w) -> QAccessibleInterface* { return new LeafAccessible(w, QAccessible::Graphic); });
    setAccessibleName(QStringLiteral("Фото"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    m_settle->setInterval(120);
    connect(m_settle, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

ZoomImageView::~ZoomImageView()
{
    if (m_copiesWanted)
        m_copiesWanted->store(false);
}

void ZoomImageView::moving()
{
    m_settle->start();
}

void ZoomImageView::setRestDelay(int ms)
{
    m_settle->setInterval(ms);
}

bool ZoomImageView::isMoving() const
{
    return m_settle->isActive() || m_animation->state() == QAbstractAnimation::Running;
}

void ZoomImageView::setDeviceScale(qreal scale)
{
    m_deviceScale = scale;
    relayout();
}

void ZoomImageView::setImage(const QImage& image)
{
    if (!image.isNull() && image.cacheKey() == m_imageKey)
        return;
    m_animation->stop();
    m_image = image;
    m_imageKey = image.cacheKey();
    m_levels.clear();
    if (m_copiesWanted)
        m_copiesWanted->store(false);
    m_copiesWanted.reset();
    m_atFit = true;
    relayout();
    if (std::max(image.width(), image.height()) <= smallestLevelSide)
        return;
    QPointer<ZoomImageView> self(this);
    const qint64 key = m_imageKey;
    m_copiesWanted = std::make_shared<std::atomic_bool>(true);
    pyramidWorker().submit([self, key, image, wanted = m_copiesWanted] {
        std::vector<QImage> levels = halves(image, *wanted);
        if (levels.empty())
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, key, levels = std::move(levels)]() mutable {
                // A picture replaced meanwhile keeps its own.
                if (!self || self->m_imageKey != key)
                    return;
                self->m_levels = std::move(levels);
                self->m_drawnFor = {};
                self->update();
                Q_EMIT self->levelsChanged();
            },
            Qt::QueuedConnection);
    });
}

const QImage& ZoomImageView::source(qreal shownWidth) const
{
    for (auto level = m_levels.rbegin(); level != m_levels.rend(); ++level) {
        if (level->width() >= shownWidth)
            return *level;
    }
    return m_image;
}

const QImage& ZoomImageView::coarseSource(qreal ratio) const
{
    // Half the resolution of what is shown, as a frame drawn at half size would take.
    return source(pointSize().width() * m_magnification * ratio / 2);
}

QSizeF ZoomImageView::pointSize() const
{
    return ZoomGeometry::pointSize(m_image.size(), m_deviceScale > 0 ? m_deviceScale : devicePixelRatioF());
}

qreal ZoomImageView::fitMagnification() const { return ZoomGeometry::fitMagnification(pointSize(), size()); }

void ZoomImageView::relayout()
{
    if (pointSize().isEmpty()) {
        update();
        return;
    }
    const qreal fit = fitMagnification();
    if (m_atFit)
        m_magnification = fit;
    m_magnification = std::clamp(m_magnification, ZoomGeometry::minimumMagnification(fit),
                                 ZoomGeometry::maximumMagnification(fit));
    m_offset = ZoomGeometry::clampOffset(m_offset, pointSize() * m_magnification, size());
    update();
}

void ZoomImageView::zoomTo(qreal magnification, QPointF anchor)
{
    moving();
    m_offset = ZoomGeometry::zoomAbout(m_offset, m_magnification, magnification, anchor);
    m_magnification = magnification;
    m_offset = ZoomGeometry::clampOffset(m_offset, pointSize() * m_magnification, size());
    update();
}

void ZoomImageView::pan(QPointF by)
{
    moving();
    m_offset = ZoomGeometry::clampOffset(m_offset + by, pointSize() * m_magnification, size());
    update();
}

void ZoomImageView::toggleZoom(QPointF at)
{
    if (pointSize().isEmpty())
        return;
    const qreal fit = fitMagnification();
    const qreal target = m_atFit ? ZoomGeometry::doubleClickTarget(fit) : fit;
    m_atFit = !m_atFit;
    m_animation->stop();
    if (m_animationMs <= 0) {
        zoomTo(target, at);
        return;
    }
    m_animation->disconnect(this);
    m_animation->setDuration(m_animationMs);
    m_animation->setStartValue(m_magnification);
    m_animation->setEndValue(target);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this, at](const QVariant& value) { zoomTo(value.toReal(), at); });
    m_animation->start();
}

void ZoomImageView::draw(QPainter& painter, bool smooth, qreal pixelsPerPoint) const
{
    painter.fillRect(rect(), Qt::black);
    if (m_image.isNull() || m_magnification <= 0)
        return;
    const qreal shownWidth = pointSize().width() * m_magnification;
    const QImage& picture = source(shownWidth * pixelsPerPoint);
    // Picture pixels per view pixel, and the visible part of the picture only.
    const qreal scale = qreal(picture.width()) / shownWidth;
    const QRectF target = QRectF(m_offset, pointSize() * m_magnification).intersected(QRectF(rect()));
    if (target.isEmpty())
        return;
    const QRectF part((target.topLeft() - m_offset) * scale, target.size() * scale);
    // Smooth while shrinking or enlarging a little; deep zoom shows the pixels themselves.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth && m_magnification < 4.0);
    painter.drawImage(target, picture, part);
}

void ZoomImageView::paintEvent(QPaintEvent* event)
{
    const qreal ratio = devicePixelRatioF();
    const Drawn now{m_imageKey, m_magnification, m_offset, size(), ratio};
    const bool atRest = !isMoving();
    if (atRest && (m_drawnFor != now || m_drawn.isNull())) {
        m_drawn = QImage((QSizeF(size()) * ratio).toSize(), QImage::Format_RGB32);
        m_drawn.setDevicePixelRatio(ratio);
        QPainter into(&m_drawn);
        draw(into, true, ratio);
        m_drawnFor = now;
    }
    QPainter painter(this);
    if (atRest || m_drawnFor == now) {
        painter.drawImage(QPointF(0, 0), m_drawn);
        return;
    }
    // Moving: one sample per two by two pixels, nearest (a quarter of the samples, no
    // scaled draw), written straight into the device's pixels where the painter would
    // only copy them there, else made a strip of rows at a time and drawn; the smooth
    // frame at rest replaces it.
    const QSize full = (QSizeF(size()) * ratio).toSize();
    const QImage* picture = m_image.isNull() || m_magnification <= 0 ? nullptr : &coarseSource(ratio);
    // Asked before the clip below is set: written straight, the frame keeps to the
    // event's rectangle itself.
    const std::optional<RasterTarget> target = rasterTarget(painter, ratio);
    painter.setClipRect(event->rect());
    if (picture && sampledDirectly(*picture)) {
        const CoarseFrame frame(*picture, QRectF(m_offset * ratio, pointSize() * m_magnification * ratio), full);
        if (target) {
            // The event's rectangle in the device as the painter's clip would map it.
            const QRect area = painter.deviceTransform()
                                   .mapRect(event->rect())
                                   .intersected(QRect(target->shift, full))
                                   .intersected(target->clip);
            if (!area.isEmpty())
                frame.paint(target->bits, target->bytesPerLine, area, target->shift);
            return;
        }
        if (m_strip.width() != full.width())
            m_strip = QImage(full.width(), stripRows, QImage::Format_RGB32);
        const QRect wanted = QRectF(QRectF(event->rect()).topLeft() * ratio, QSizeF(event->rect().size()) * ratio)
                                 .toAlignedRect();
        for (int top = wanted.top() - wanted.top() % stripRows; top < std::min(full.height(), wanted.bottom() + 1);
             top += stripRows) {
            QImage strip(m_strip.bits(), full.width(), std::min(stripRows, full.height() - top), m_strip.bytesPerLine(),
                         QImage::Format_RGB32);
            strip.setDevicePixelRatio(ratio);
            frame.rows(top, strip);
            painter.drawImage(QPointF(0, top / ratio), strip);
        }
        return;
    }
    // Other pixel formats are drawn at half the resolution by the painter, then doubled.
    // The half is a scale of the painter's own: it takes no device pixel ratio under 1.
    const QSize low = (full / 2).expandedTo(QSize(1, 1));
    if (m_moving.size() != low)
        m_moving = QImage(low, QImage::Format_RGB32);
    {
        QPainter into(&m_moving);
        into.scale(qreal(low.width()) / width(), qreal(low.height()) / height());
        draw(into, false, qreal(low.width()) / width());
    }
    if (m_movingFull.size() != full)
        m_movingFull = QImage(full, QImage::Format_RGB32);
    m_movingFull.setDevicePixelRatio(ratio);
    doubled(m_moving, m_movingFull);
    painter.drawImage(QPointF(0, 0), m_movingFull);
}

void ZoomImageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ZoomImageView::wheelEvent(QWheelEvent* event)
{
    if (pointSize().isEmpty())
        return;
    const bool control = event->modifiers().testFlag(Qt::ControlModifier);
    const std::optional<qreal> delta = ZoomGeometry::wheelDelta(event->pixelDelta(), event->angleDelta(), control);
    if (!delta) {
        if (!event->pixelDelta().isNull())
            pan(QPointF(event->pixelDelta()));
        event->accept();
        return;
    }
    m_animation->stop();
    const qreal fit = fitMagnification();
    zoomTo(ZoomGeometry::wheelZoom(m_magnification, *delta, fit), event->position());
    m_atFit = ZoomGeometry::isAtFit(m_magnification, fit);
    event->accept();
}

bool ZoomImageView::event(QEvent* event)
{
    if (event->type() != QEvent::NativeGesture)
        return QWidget::event(event);
    const auto* gesture = static_cast<QNativeGestureEvent*>(event);
    switch (gesture->gestureType()) {
    case Qt::BeginNativeGesture:
        m_animation->stop();
        break;
    case Qt::ZoomNativeGesture:
        if (!pointSize().isEmpty()) {
            m_animation->stop();
            zoomTo(ZoomGeometry::pinchZoom(m_magnification, gesture->value(), fitMagnification()), gesture->position());
        }
        break;
    case Qt::EndNativeGesture:
        // Whether the pinch ended at the fit decides whether a resize refits.
        m_atFit = ZoomGeometry::isAtFit(m_magnification, fitMagnification());
        break;
    default:
        return QWidget::event(event);
    }
    event->accept();
    return true;
}

void ZoomImageView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_dragFrom = event->position();
    setCursor(Qt::ClosedHandCursor);
}

void ZoomImageView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragFrom)
        return QWidget::mouseMoveEvent(event);
    pan(event->position() - *m_dragFrom);
    m_dragFrom = event->position();
}

void ZoomImageView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragFrom.reset();
        unsetCursor();
    }
    QWidget::mouseReleaseEvent(event);
}

void ZoomImageView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        toggleZoom(event->position());
}

} // namespace qelt
