#include "Media/PhotoStage.h"

#include "Support/LateLibrary.h"
#include "Media/MediaProbe.h"
#include "Media/MediaRules.h"
#include "Media/PhotoEditorTexts.h"
#include "Media/TempMedia.h"
#include "Support/PrivateFiles.h"
#include "Support/SerialQueue.h"

#include <QtCore/QBuffer>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QImageWriter>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <future>
#include <memory>

#include <webp/encode.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qelt {

QString PhotoRenderError::description() const
{
    return which == Case::unreadable ? QStringLiteral("photo unreadable") : QStringLiteral("photo not encoded");
}

namespace {

QColor colorOf(quint32 argb)
{
    return QColor::fromRgba(argb);
}

// Start, quadratic curves through the midpoints, a line to the end.
void drawStroke(QPainter& painter, const std::vector<NPoint>& points, quint32 color, double width,
                const StageFit& fit, double w, double h)
{
    if (points.empty())
        return;
    const double lineWidth = std::max(width * fit.unit, 1.0);
    painter.save();
    const QColor colour = colorOf(color);
    if (points.size() == 1) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        const QPointF c = fit.toView(points[0], w, h);
        painter.drawEllipse(c, lineWidth / 2, lineWidth / 2);
        painter.restore();
        return;
    }
    QPainterPath path(fit.toView(points[0], w, h));
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        const QPointF p = fit.toView(points[i], w, h), next = fit.toView(points[i + 1], w, h);
        path.quadTo(p, (p + next) / 2);
    }
    path.lineTo(fit.toView(points.back(), w, h));
    QPen pen(colour, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

// The transparent parts come out white, as a JPEG or WebP has no alpha.
QImage canvas(int w, int h, const QColor& fill)
{
    QImage out(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
    if (!out.isNull())
        out.fill(fill);
    return out;
}

} // namespace

std::optional<QImage> PhotoStage::loadImage(const QString& path, int maxPixelSize)
{
    return MediaProbe::imageThumbnail(path, std::max(maxPixelSize, 1));
}

namespace {

// Whether the matrix leaves alpha as it is: then an opaque picture stays opaque, and its
// pixels can be filtered where they lie in their own format.
bool keepsAlpha(const ColorMatrix& m)
{
    return m[15] == 0 && m[16] == 0 && m[17] == 0 && m[18] == 1 && m[19] == 0;
}

bool filtersInPlace(const QImage& image, const ColorMatrix& m)
{
    return image.format() == QImage::Format_RGB32 && keepsAlpha(m);
}

#if defined(__x86_64__)
// Asked while the program starts, perhaps before the processor's features are read.
const bool hasAVX2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

// One output channel of eight pixels: the weights of red, green and blue and the folded
// term, as the plain loop below sums them.
__attribute__((target("avx2"))) inline __m256i filteredChannel(__m256i r, __m256i g, __m256i b, const qint32* k)
{
    const __m256i sum = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(_mm256_set1_epi32(k[0]), r), _mm256_mullo_epi32(_mm256_set1_epi32(k[1]), g)),
        _mm256_add_epi32(_mm256_mullo_epi32(_mm256_set1_epi32(k[2]), b), _mm256_set1_epi32(k[3])));
    return _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(sum, 12), _mm256_setzero_si256()),
                            _mm256_set1_epi32(255));
}

// The row's pixels eight at a time, the same sums as the plain loop's; answers the first
// pixel left.
__attribute__((target("avx2"))) int filterEightsAVX2(QRgb* px, int n, const std::array<qint32, 12>& k)
{
    const __m256i low = _mm256_set1_epi32(0xff);
    const __m256i opaque = _mm256_set1_epi32(int(0xff000000u));
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + x));
        const __m256i r = _mm256_and_si256(_mm256_srli_epi32(p, 16), low);
        const __m256i g = _mm256_and_si256(_mm256_srli_epi32(p, 8), low);
        const __m256i b = _mm256_and_si256(p, low);
        const __m256i out = _mm256_or_si256(
            _mm256_or_si256(opaque, _mm256_slli_epi32(filteredChannel(r, g, b, &k[0]), 16)),
            _mm256_or_si256(_mm256_slli_epi32(filteredChannel(r, g, b, &k[4]), 8), filteredChannel(r, g, b, &k[8])));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(px + x), out);
    }
    return x;
}
#endif

// The matrix on the opaque pixels of `area`, in fixed point with 12 bits of fraction (the
// same colours to within rounding, several times faster than floating point).
void filterOpaque(QImage& image, const ColorMatrix& m, QRect area)
{
    area &= image.rect();
    if (area.isEmpty())
        return;
    // Per output row: the weights of red, green and blue, then the alpha term (alpha is
    // 255) and the offset folded into one, with half a unit for rounding.
    std::array<qint32, 12> k{};
    for (int row = 0; row < 3; ++row) {
        for (int c = 0; c < 3; ++c)
            k[row * 4 + c] = qint32(std::lround(m[row * 5 + c] * 4096.0));
        k[row * 4 + 3] = qint32(std::lround((m[row * 5 + 3] * 255 + m[row * 5 + 4]) * 4096.0)) + 2048;
    }
    const auto channel = [](qint32 v) { return quint32(std::clamp(v >> 12, 0, 255)); };
    for (int y = area.top(); y <= area.bottom(); ++y) {
        QRgb* px = reinterpret_cast<QRgb*>(image.scanLine(y)) + area.left();
        int x = 0;
        const int n = area.width();
#if defined(__x86_64__)
        if (hasAVX2)
            x = filterEightsAVX2(px, n, k);
#endif
        for (; x < n; ++x) {
            const QRgb p = px[x];
            const qint32 r = qint32((p >> 16) & 0xff), g = qint32((p >> 8) & 0xff), b = qint32(p & 0xff);
            px[x] = 0xff000000u | channel(k[0] * r + k[1] * g + k[2] * b + k[3]) << 16
                    | channel(k[4] * r + k[5] * g + k[6] * b + k[7]) << 8
                    | channel(k[8] * r + k[9] * g + k[10] * b + k[11]);
        }
    }
}

} // namespace

QImage PhotoStage::applyFilter(QImage image, PhotoFilter filter)
{
    const std::optional<ColorMatrix> m = matrix(filter);
    if (!m || image.isNull())
        return image;
    // A picture of its own is converted where it lies, without a second copy of its pixels.
    QImage out = std::move(image);
    if (filtersInPlace(out, *m)) {
        filterOpaque(out, *m, out.rect());
        return out;
    }
    out.convertTo(QImage::Format_RGBA8888);
    if (out.isNull())
        return out;
    // Fixed point, 12 bits of fraction: the same colours to within rounding, a few times faster.
    std::array<qint32, 20> k{};
    for (std::size_t i = 0; i < k.size(); ++i)
        k[i] = qint32(std::lround((*m)[i] * 4096.0));
    const auto channel = [](qint32 v) { return uchar(std::clamp((v + 2048) >> 12, 0, 255)); };
    for (int y = 0; y < out.height(); ++y) {
        uchar* px = out.scanLine(y);
        for (int x = 0; x < out.width(); ++x, px += 4) {
            const qint32 r = px[0], g = px[1], b = px[2], a = px[3];
            px[0] = channel(k[0] * r + k[1] * g + k[2] * b + k[3] * a + k[4]);
            px[1] = channel(k[5] * r + k[6] * g + k[7] * b + k[8] * a + k[9]);
            px[2] = channel(k[10] * r + k[11] * g + k[12] * b + k[13] * a + k[14]);
            px[3] = channel(k[15] * r + k[16] * g + k[17] * b + k[18] * a + k[19]);
        }
    }
    return out;
}

void PhotoStage::drawSticker(QPainter& painter, const StickerOverlay& sticker, QPointF at, double fontSize,
                             double degrees)
{
    const double size = std::max(fontSize, 1.0);
    QFont font = QGuiApplication::font();
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setBold(!sticker.emoji);
    const QFontMetricsF metrics(font);
    const double step = std::ceil(metrics.ascent() + metrics.descent() + metrics.leading());
    const QStringList lines = sticker.text.split(QLatin1Char('\n'));
    const double block = double(lines.size()) * step;

    painter.save();
    painter.translate(at);
    painter.rotate(degrees);
    QPainterPath text;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const double width = metrics.horizontalAdvance(lines[i]);
        text.addText(QPointF(-width / 2, double(i) * step - block / 2 + metrics.ascent()), font, lines[i]);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    if (!sticker.emoji) {
        // A bright text gets a dark outline, a dark one a light outline.
        const bool bright = PhotoEditorPalette::luminance(sticker.color) > PhotoEditorPalette::darkOutlineAbove;
        QColor outline = bright ? QColor(0, 0, 0) : QColor(255, 255, 255);
        outline.setAlphaF(bright ? 0.7 : 0.8);
        painter.setPen(QPen(outline, size * 0.111, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(text);
        painter.fillPath(text, colorOf(sticker.color));
    } else {
        painter.setPen(Qt::black);
        painter.setFont(font);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const double width = metrics.horizontalAdvance(lines[i]);
            painter.drawText(QPointF(-width / 2, double(i) * step - block / 2 + metrics.ascent()), lines[i]);
        }
    }
    painter.restore();
}

void PhotoStage::drawOverlays(QPainter& painter, const PhotoEdits& edits, const StageFit& fit, double w, double h,
                              const std::optional<LiveStroke>& live)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const PhotoOverlay& overlay : edits.overlays) {
        if (const auto* stroke = std::get_if<StrokeOverlay>(&overlay.value)) {
            drawStroke(painter, stroke->points, stroke->color, stroke->width, fit, w, h);
        } else {
            const auto& sticker = std::get<StickerOverlay>(overlay.value);
            drawSticker(painter, sticker, fit.toView(sticker.center, w, h), sticker.size * fit.unit,
                        PhotoGeometry::stickerAngle(sticker, edits.geometry.quarterTurns));
        }
    }
    if (live)
        drawStroke(painter, live->points, live->color, live->width, fit, w, h);
    painter.restore();
}

std::optional<QImage> PhotoStage::renderSquareThumbnail(const QImage& image, const PhotoEdits& edits, int side)
{
    const int s = std::max(side, 1);
    QImage out = canvas(s, s, QColor::fromRgbF(0.13, 0.13, 0.13));
    if (out.isNull() || image.isNull())
        return std::nullopt;
    const StageFit fit =
        PhotoGeometry::fit(image.width(), image.height(), edits.geometry, s, s, 1, 0, 0, /*cover=*/true);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(fit.transform);
    painter.drawImage(QPointF(0, 0), applyFilter(image, edits.filter));
    painter.resetTransform();
    drawOverlays(painter, edits, fit, image.width(), image.height());
    painter.end();
    return out;
}

namespace {

// libwebp itself, opened on the first sent photo (Qt's plugin loads the same library): Qt's
// writer offers the quality alone, and the encode is most of a render.
struct WebP {
    decltype(&WebPConfigInitInternal) configInit = nullptr;
    decltype(&WebPValidateConfig) validate = nullptr;
    decltype(&WebPPictureInitInternal) pictureInit = nullptr;
    decltype(&WebPPictureImportBGRX) importBGRX = nullptr;
    decltype(&WebPPictureFree) pictureFree = nullptr;
    decltype(&WebPMemoryWriterInit) writerInit = nullptr;
    decltype(&WebPMemoryWrite) write = nullptr;
    decltype(&WebPMemoryWriterClear) writerClear = nullptr;
    decltype(&WebPEncode) encode = nullptr;
    bool ok = false;

    static const WebP& get() { return LateLibrary::loaded<WebP>(); }
    void load()
    {
        using LateLibrary::resolve;
        static QLibrary lib(QStringLiteral("webp"), 7);
        if (!lib.load())
            return;
        ok = resolve(lib, configInit, "WebPConfigInitInternal") && resolve(lib, validate, "WebPValidateConfig")
            && resolve(lib, pictureInit, "WebPPictureInitInternal")
            && resolve(lib, importBGRX, "WebPPictureImportBGRX") && resolve(lib, pictureFree, "WebPPictureFree")
            && resolve(lib, writerInit, "WebPMemoryWriterInit") && resolve(lib, write, "WebPMemoryWrite")
            && resolve(lib, writerClear, "WebPMemoryWriterClear") && resolve(lib, encode, "WebPEncode");
    }
};

// The opaque canvas as a lossy WebP at `quality` (0-100) with the preset Qt's writer uses;
// empty when libwebp is missing or fails.
QByteArray encodeWebP(const QImage& rgb32, int quality)
{
    const WebP& webp = WebP::get();
    if (!webp.ok || rgb32.format() != QImage::Format_RGB32 || quality >= 100)
        return {};
    WebPConfig config;
    WebPPicture picture;
    if (!webp.configInit(&config, WEBP_PRESET_DEFAULT, float(quality), WEBP_ENCODER_ABI_VERSION)
        || !webp.pictureInit(&picture, WEBP_ENCODER_ABI_VERSION))
        return {};
    config.thread_level = 1;
    // Qt's writer codes at method 4; method 2 codes a sent photo in 40 % of the time, for
    // files about 5 % larger at the same fidelity (0.05 dB less).
    config.method = 2;
    if (!webp.validate(&config))
        return {};
    picture.width = rgb32.width();
    picture.height = rgb32.height();
    picture.use_argb = 0; // straight to the lossy coder's planes, without an ARGB copy
    // Format_RGB32 lies in memory as B, G, R, X.
    if (!webp.importBGRX(&picture, rgb32.constBits(), int(rgb32.bytesPerLine())))
        return {};
    WebPMemoryWriter writer;
    webp.writerInit(&writer);
    picture.writer = webp.write;
    picture.custom_ptr = &writer;
    QByteArray bytes;
    if (webp.encode(&config, &picture))
        bytes = QByteArray(reinterpret_cast<const char*>(writer.mem), qsizetype(writer.size));
    webp.writerClear(&writer);
    webp.pictureFree(&picture);
    return bytes;
}

} // namespace

bool PhotoStage::canWriteWebP()
{
    // Asking lists every image plugin; the set does not change while the program runs.
    static const bool webp = QImageWriter::supportedImageFormats().contains("webp");
    return webp;
}

namespace {

// The canvas of a sent photo and how the decoded picture (of `source` pixels) lies on it.
struct SentCanvas {
    StageFit fit;
    int width = 1;
    int height = 1;
};

SentCanvas sentCanvas(QSize source, const EditGeometry& geometry, qint64 side)
{
    const PxRect crop = PhotoGeometry::cropPixels(source.width(), source.height(), geometry);
    auto [cw, ch] = MediaRules::fitLongSide(crop.width(), crop.height(), side);
    cw = std::max<qint64>(cw, 1);
    ch = std::max<qint64>(ch, 1);
    const double scale = double(cw) / double(std::max<qint64>(crop.width(), 1));
    SentCanvas out;
    out.fit.transform = PhotoGeometry::affine(source.width(), source.height(), geometry, scale, 0, 0);
    out.fit.frame = QRectF(0, 0, double(cw), double(ch));
    out.fit.unit = double(std::max(std::min(source.width(), source.height()), 1)) * scale;
    out.width = int(cw);
    out.height = int(ch);
    return out;
}

// The overlays alone over transparency, as they are laid on the canvas.
QImage overlayLayer(const PhotoEdits& edits, const SentCanvas& canvas, QSize source)
{
    QImage layer(canvas.width, canvas.height, QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        return layer;
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    painter.setClipRect(canvas.fit.frame);
    PhotoStage::drawOverlays(painter, edits, canvas.fit, source.width(), source.height());
    return layer;
}

// The overlays' own two threads, kept for the process: Qt keeps its font engines and glyphs
// per thread, and a thread made for each render found the stickers' fonts and shaped their
// glyphs anew every time. Never destroyed: their fonts must not be torn down after the
// application.
SerialQueue& overlayWorker(int which)
{
    static SerialQueue* const workers[2] = {new SerialQueue(QStringLiteral("ru.soluvan.qelt.photo-overlays")),
                                            new SerialQueue(QStringLiteral("ru.soluvan.qelt.photo-overlays"))};
    return *workers[which];
}

// Where the overlays split in two runs of about the same drawing time, the first drawn
// under the second: a stroke costs about its points, an outlined letter of a sticker
// about 50 of them (an emoji is a copied picture).
std::size_t overlaySplit(const std::vector<PhotoOverlay>& overlays)
{
    std::vector<double> costs;
    costs.reserve(overlays.size());
    for (const PhotoOverlay& overlay : overlays) {
        if (const auto* stroke = std::get_if<StrokeOverlay>(&overlay.value))
            costs.push_back(double(std::max<std::size_t>(stroke->points.size(), 1)));
        else if (const auto& sticker = std::get<StickerOverlay>(overlay.value); sticker.emoji)
            costs.push_back(5);
        else
            costs.push_back(50.0 * double(std::max<qsizetype>(sticker.text.size(), 1)));
    }
    double total = 0;
    for (double cost : costs)
        total += cost;
    std::size_t split = 0;
    double before = 0;
    while (split + 1 < costs.size() && before + costs[split] <= total / 2)
        before += costs[split++];
    // Past the middle when that leaves the halves closer.
    if (split + 1 < costs.size() && std::abs(total - 2 * (before + costs[split])) < std::abs(total - 2 * before))
        ++split;
    return split;
}

} // namespace

ProcessedImage PhotoStage::render(const QString& path, const PhotoEdits& edits, PhotoQuality quality)
{
    using Case = PhotoRenderError::Case;
    const auto size = MediaProbe::imageSize(path);
    if (!size || size->first < 1 || size->second < 1)
        throw PhotoRenderError(Case::unreadable);
    const auto [width, height] = *size;
    const EditGeometry& geometry = edits.geometry;
    const PxRect wanted = PhotoGeometry::cropPixels(width, height, geometry);
    const qint64 side = maxSide(quality);
    // Decoded only as large as the crop needs to reach the output's size.
    const auto target = MediaRules::fitLongSide(wanted.width(), wanted.height(), side);
    const double ratio = std::min(double(target.first) / double(std::max<qint64>(wanted.width(), 1)), 1.0);
    const int decode = std::max(int(std::ceil(double(std::max(width, height)) * ratio)), 1);

    // The overlays need only the size the picture decodes to, which its header tells.
    // Antialiased strokes and outlined text take the raster engine about as long as the
    // decode: they are drawn on a worker of their own meanwhile, which ends with the render.
    // Two workers draw a run of them each, into a layer of its own, laid on in order.
    const std::optional<QSize> expected = edits.overlays.empty() ? std::nullopt : MediaProbe::thumbnailSize(path, decode);
    std::future<QImage> layers[2];
    if (expected) {
        const std::size_t split = overlaySplit(edits.overlays);
        const SentCanvas onCanvas = sentCanvas(*expected, geometry, side);
        for (int part = 0; part < 2; ++part) {
            PhotoEdits run;
            run.geometry = geometry;
            if (split == 0 && part == 0)
                run.overlays = edits.overlays;
            else if (split > 0)
                run.overlays.assign(edits.overlays.begin() + (part == 0 ? 0 : std::ptrdiff_t(split)),
                                    part == 0 ? edits.overlays.begin() + std::ptrdiff_t(split) : edits.overlays.end());
            if (run.overlays.empty())
                continue;
            auto drawn = std::make_shared<std::promise<QImage>>();
            layers[part] = drawn->get_future();
            overlayWorker(part).submit([drawn, run = std::move(run), onCanvas, source = *expected] {
                try {
                    drawn->set_value(overlayLayer(run, onCanvas, source));
                } catch (...) {
                    drawn->set_exception(std::current_exception());
                }
            });
        }
    }
    // Whatever ends the render, the layers' drawing is over first.
    struct Awaited {
        std::future<QImage> (&layers)[2];
        ~Awaited()
        {
            for (std::future<QImage>& layer : layers)
                if (layer.valid())
                    layer.wait();
        }
    } awaited{layers};

    std::optional<QImage> loaded = loadImage(path, decode);
    if (!loaded || loaded->isNull())
        throw PhotoRenderError(Case::unreadable);
    QImage source = std::move(*loaded);
    const SentCanvas sent = sentCanvas(source.size(), geometry, side);
    const StageFit& fit = sent.fit;

    // The filter works on the picture before the turn and the crop. A colour matrix acts
    // on each pixel alone, so only the pixels the canvas samples (and a margin for the
    // smooth scaling) need it.
    if (const std::optional<ColorMatrix> m = matrix(edits.filter); m && filtersInPlace(source, *m)) {
        const QRect sampled = fit.transform.inverted().mapRect(fit.frame).toAlignedRect().adjusted(-2, -2, 2, 2);
        filterOpaque(source, *m, sampled);
    } else {
        source = applyFilter(std::move(source), edits.filter);
    }

    QImage out = canvas(sent.width, sent.height, Qt::white);
    if (out.isNull())
        throw PhotoRenderError(Case::encodingFailed);
    {
        QPainter painter(&out);
        painter.setClipRect(fit.frame);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setTransform(fit.transform);
        painter.drawImage(QPointF(0, 0), source);
        painter.resetTransform();
        std::vector<QImage> drawn;
        bool whole = expected && source.size() == *expected;
        for (std::future<QImage>& layer : layers) {
            if (!layer.valid())
                continue;
            try {
                drawn.push_back(layer.get());
                whole = whole && !drawn.back().isNull();
            } catch (...) {
                whole = false; // drawn here instead, below
            }
        }
        // A picture that decoded to another size than its header told gets them drawn here.
        if (whole) {
            for (const QImage& layer : drawn)
                painter.drawImage(QPointF(0, 0), layer);
        } else if (!edits.overlays.empty()) {
            drawOverlays(painter, edits, fit, source.width(), source.height());
        }
    }

    const bool webp = canWriteWebP();
    const MediaRules::PhotoFormat format = webp ? MediaRules::PhotoFormat::webp : MediaRules::PhotoFormat::jpeg;
    const int percent = int(std::lround(qelt::quality(quality, format) * 100));
    QByteArray bytes = webp ? encodeWebP(out, percent) : QByteArray();
    if (bytes.isEmpty()) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!out.save(&buffer, webp ? "WEBP" : "JPEG", percent))
            throw PhotoRenderError(Case::encodingFailed);
    }
    if (tempMediaDirectory().isEmpty())
        throw PhotoRenderError(Case::encodingFailed);
    const QUrl url = tempMediaURL(QStringLiteral("image"), webp ? QStringLiteral("webp") : QStringLiteral("jpg"));
    if (!writePrivateFile(url.toLocalFile(), bytes))
        throw PhotoRenderError(Case::encodingFailed);
    return ProcessedImage{url, webp ? ImageFileFormat::webp : ImageFileFormat::jpeg, sent.width, sent.height,
                          bytes.size()};
}

} // namespace qelt
