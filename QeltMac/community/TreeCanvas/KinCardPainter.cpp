#include "TreeCanvas/KinCardPainter.h"

#include "TreeCanvas/KinAvatar.h"
#include "ViewKit/TextShadow.h"

#include <QtCore/QCache>
#include <QtCore/QHash>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace qelt::KinCardPainter {

namespace {

QFont makeFont(double points, QFont::Weight weight)
{
    QFont font;
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

bool hasPixels(const QImage& photo)
{
    return !photo.isNull() && photo.width() > 0 && photo.height() > 0;
}

// The fonts' measures, taken once: every card asks for the same ones.
struct Measures {
    double yearHeight = 0;
    double nameUnit = 0;
};

const Measures& measures()
{
    static const Measures m = [] {
        Measures made;
        made.yearHeight = QFontMetricsF(yearFont()).height();
        const QFontMetricsF names(nameFont());
        made.nameUnit = std::ceil(names.ascent() + names.descent() + names.leading());
        return made;
    }();
    return m;
}

// Kept per thread (cards are drawn on the GUI thread), a few thousand at most.
template<typename Key, typename Value, typename Make>
const Value& remembered(QHash<Key, Value>& table, const Key& key, Make make)
{
    if (const auto found = table.constFind(key); found != table.cend())
        return *found;
    if (table.size() >= 4096)
        table.clear();
    return *table.insert(key, make());
}

double yearAdvance(const QString& year)
{
    thread_local QHash<QString, double> advances;
    return remembered(advances, year, [&] { return QFontMetricsF(yearFont()).horizontalAdvance(year); });
}

// Cut as the device that draws it sets the font: the screen's measure on a card bitmap of
// another resolution cut names a third early.
QString elided(const QString& line, double width, QPaintDevice* device)
{
    thread_local QHash<QPair<QString, qint64>, QString> lines;
    const qint64 room = qRound64(width * 1024) * 1024 + (device ? device->logicalDpiX() : 0);
    return remembered(lines, qMakePair(line, room),
                      [&] { return QFontMetricsF(nameFont(), device).elidedText(line, Qt::ElideRight, width); });
}

// The name font's ascent as a device of this resolution sets it, measured once per resolution.
double nameAscentOn(QPaintDevice* device)
{
    thread_local QHash<int, double> ascents;
    const int dpi = device ? device->logicalDpiY() : 0;
    return remembered(ascents, dpi, [&] { return QFontMetricsF(nameFont(), device).ascent(); });
}

double yearAscent()
{
    static const double ascent = QFontMetricsF(yearFont()).ascent();
    return ascent;
}

void drawPlate(QPainter& painter, const KinCardContent& content)
{
    const QRectF card(0, 0, cardWidth, cardHeight);
    QPainterPath body;
    body.addRoundedRect(card, cornerRadius, cornerRadius);
    painter.fillPath(body, KinAvatar::colorFromArgb(content.fillColor));
    if (!content.isAccount && content.borderWidth > 0) {
        const double w = content.borderWidth;
        painter.setPen(QPen(KinAvatar::colorFromArgb(content.borderColor), w));
        painter.setBrush(Qt::NoBrush);
        const double r = std::max(0.0, cornerRadius - w / 2);
        painter.drawRoundedRect(card.adjusted(w / 2, w / 2, -w / 2, -w / 2), r, r);
    }
}

// The photo, or the figure of a card without one.
void drawPicture(QPainter& painter, const KinCardContent& content, const CardGeometry& g, const QImage& photo)
{
    if (hasPixels(photo)) {
        painter.save();
        QPainterPath clip;
        clip.addRoundedRect(g.photo, 0.18 * photoSide, 0.18 * photoSide);
        painter.setClipPath(clip, Qt::IntersectClip);
        KinAvatar::drawAspectFill(painter, photo, g.photo);
        painter.restore();
    } else {
        // The figure comes from the placeholder cache at the bitmap's own resolution:
        // drawing its paths into every card would cost more than the card's text.
        const double pixels = g.photo.width() * painter.transform().m11();
        // The cache's own figure, held here too: its key is a text made per lookup.
        thread_local QHash<QPair<QString, qint64>, QImage> figures;
        const qint64 side = qint64(std::ceil(pixels));
        const auto key = qMakePair(content.gender, side);
        QImage figure = figures.value(key);
        if (figure.isNull()) {
            figure = KinAvatar::placeholderImage(content.gender, double(side) / 2, true);
            if (!figure.isNull()) {
                if (figures.size() >= 64)
                    figures.clear();
                figures.insert(key, figure);
            }
        }
        const QTransform& t = painter.transform();
        if (figure.isNull()) {
            KinAvatar::drawPlaceholder(painter, g.photo, content.gender, true);
        } else if (t.type() <= QTransform::TxScale && t.m11() == t.m22()) {
            // Pixel for pixel on the device: a plain copy, not a scaled drawing.
            const QPointF at = t.map(g.photo.topLeft());
            figure.setDevicePixelRatio(1);
            painter.save();
            painter.resetTransform();
            painter.drawImage(QPoint(qRound(at.x()), qRound(at.y())), figure);
            painter.restore();
        } else {
            painter.drawImage(g.photo, figure);
        }
    }
}

// The year and the name lines, over the picture.
void drawTexts(QPainter& painter, const KinCardContent& content, const CardGeometry& g)
{
    QColor ink = KinAvatar::colorFromArgb(content.nameColor);
    // Baselines from the fonts as this device sets them.
    if (g.yearTopLeft) {
        QColor year = ink;
        year.setAlphaF(year.alphaF() * 0.7);
        painter.setPen(year);
        painter.setFont(yearFont());
        painter.drawText(QPointF(g.yearTopLeft->x(), g.yearTopLeft->y() + yearAscent()), *content.yearText);
    }
    const QStringList lines = content.nameLines.isEmpty() ? QStringList{KinCardContent::emptyName} : content.nameLines;
    painter.setPen(ink);
    painter.setFont(nameFont());
    const double ascent = nameAscentOn(painter.device());
    for (int i = 0; i < lines.size(); ++i) {
        const QRectF line = g.firstLine.translated(0, i * linePitch);
        painter.drawText(QPointF(line.left(), line.top() + ascent), elided(lines[i], line.width(), painter.device()));
    }
}

// Everything over the plate: the photo or figure, the year and the name lines.
void drawFace(QPainter& painter, const KinCardContent& content, const QImage& photo)
{
    const CardGeometry g = cardGeometry(content);
    drawPicture(painter, content, g, photo);
    drawTexts(painter, content, g);
}

struct PlateKey {
    quint32 fill = 0;
    quint32 border = 0;
    double borderWidth = 0;
    bool account = false;
    double scale = 0;
    double margin = 0;
    // A card without a photo keeps its figure on the plate, by its gender and place.
    QString figure;
    double figureX = 0, figureY = 0;
    friend bool operator==(const PlateKey&, const PlateKey&) = default;
};

size_t qHash(const PlateKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.fill, k.border, k.borderWidth, k.account, k.scale, k.margin, k.figure, k.figureX,
                      k.figureY);
}

// A plate as kept, with where each of its rows first stands in a run of equal ones: a
// card's rows are copied from there, so that the long run of its middle is read from one
// row kept near at hand, not from the whole plate again.
struct Plate {
    QImage image;
    std::vector<int> rows;
};

Plate keptPlate(QImage image)
{
    Plate plate{std::move(image), {}};
    const int h = plate.image.height();
    const size_t bytes = size_t(plate.image.bytesPerLine());
    plate.rows.resize(size_t(h));
    for (int y = 0; y < h; ++y) {
        const int previous = y > 0 ? plate.rows[size_t(y - 1)] : -1;
        plate.rows[size_t(y)] =
            previous >= 0 && std::memcmp(plate.image.constScanLine(y), plate.image.constScanLine(previous), bytes) == 0
                ? previous
                : y;
    }
    return plate;
}

QImage copyOf(const Plate& plate)
{
    QImage out(plate.image.size(), plate.image.format());
    if (out.isNull())
        return {};
    out.setDotsPerMeterX(plate.image.dotsPerMeterX());
    out.setDotsPerMeterY(plate.image.dotsPerMeterY());
    const qsizetype to = out.bytesPerLine(), from = plate.image.bytesPerLine();
    const size_t bytes = size_t(std::min(to, from));
    uchar* line = out.bits();
    const uchar* source = plate.image.constBits();
    for (int y = 0; y < out.height(); ++y, line += to)
        std::memcpy(line, source + plate.rows[size_t(y)] * from, bytes);
    return out;
}

} // namespace

const QFont& nameFont()
{
    static const QFont font = makeFont(12, QFont::Bold);
    return font;
}

const QFont& yearFont()
{
    static const QFont font = makeFont(10.5, QFont::DemiBold);
    return font;
}

const QFont& initialFont()
{
    static const QFont font = makeFont(18, QFont::ExtraBold);
    return font;
}

CardGeometry cardGeometry(const KinCardContent& content)
{
    CardGeometry g;
    const double f = content.isAccount ? accountInset : content.borderWidth;
    g.content = QRectF(f + 7, f + 6, cardWidth - 2 * f - 16, cardHeight - 2 * f - 12);
    double yw = 0, yh = 0;
    if (content.yearText) {
        yw = yearAdvance(*content.yearText);
        yh = measures().yearHeight;
    }
    g.columnWidth = content.yearText ? std::max(photoSide, std::ceil(yw)) : photoSide;
    const double half = content.yearText ? (std::ceil(yh) + 3 + photoSide) / 2 : photoSide / 2;
    g.photo = QRectF(g.content.left() + (g.columnWidth - photoSide) / 2, g.content.center().y() - half, photoSide,
                     photoSide);
    if (content.yearText)
        g.yearTopLeft = QPointF(g.content.left() + (g.columnWidth - yw) / 2, g.photo.bottom() + 3);
    g.lineCount = std::max<int>(1, int(content.nameLines.size()));
    const double u = measures().nameUnit;
    const double x = g.content.left() + g.columnWidth + 8;
    const double tw = std::max(0.0, g.content.right() - x);
    const double y0 = g.content.center().y() - g.lineCount * linePitch / 2;
    g.firstLine = QRectF(x, y0 + (linePitch - u) / 2, tw, u);
    return g;
}

void drawCard(QPainter& painter, const KinCardContent& content, const QImage& photo)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawPlate(painter, content);
    drawFace(painter, content, photo);
    painter.restore();
}

QImage cardBitmap(const KinCardContent& content, const QImage& photo, double scale, double shadowMargin)
{
    const int w = int(std::ceil((cardWidth + 2 * shadowMargin) * scale));
    const int h = int(std::ceil((cardHeight + 2 * shadowMargin) * scale));
    if (w <= 0 || h <= 0)
        return {};
    thread_local QCache<PlateKey, Plate> plates(16 * 1024 * 1024);
    const bool figure = !hasPixels(photo);
    const CardGeometry g = cardGeometry(content);
    const QPointF figureAt = figure ? g.photo.topLeft() : QPointF();
    const PlateKey key{content.fillColor, content.borderColor, content.borderWidth, content.isAccount, scale,
                       shadowMargin, figure ? content.gender : QString(), figureAt.x(), figureAt.y()};
    const Plate* kept = plates.object(key);
    std::optional<Plate> made;
    if (!kept) {
        QImage plate(w, h, QImage::Format_ARGB32_Premultiplied);
        if (plate.isNull())
            return {};
        // 72 dpi: a font of 12 points is 12 card points at every scale.
        plate.setDotsPerMeterX(2835);
        plate.setDotsPerMeterY(2835);
        plate.fill(Qt::transparent);
        {
            QPainter painter(&plate);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.scale(scale, scale);
            painter.translate(shadowMargin, shadowMargin);
            if (shadowMargin > 0) {
                // The shadow: the card in black at 2/15, blurred 1.5 and one point down.
                paintTextShadow(painter, QRectF(0, 0, cardWidth, cardHeight), 1.5, QColor::fromRgbF(0, 0, 0, 2.0f / 15),
                                QPointF(0, 1), [](QPainter& inner, const QRectF& at, const QColor& color) {
                                    inner.setPen(Qt::NoPen);
                                    inner.setBrush(color);
                                    inner.drawRoundedRect(at, cornerRadius, cornerRadius);
                                });
            }
            drawPlate(painter, content);
            if (figure) {
                painter.setRenderHint(QPainter::TextAntialiasing);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                drawPicture(painter, content, g, photo);
            }
        }
        made = keptPlate(std::move(plate));
        const qsizetype cost = made->image.sizeInBytes() + qsizetype(made->rows.size() * sizeof(int));
        // One larger than the whole cache is drawn on all the same, only not kept.
        if (cost <= plates.maxCost() && plates.insert(key, new Plate(*made), int(cost)))
            kept = plates.object(key);
        if (!kept)
            kept = &*made;
    }
    // The copy the face is drawn on; the kept plate stays as it is.
    QImage bitmap = copyOf(*kept);
    if (bitmap.isNull())
        return {};
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(scale, scale);
    painter.translate(shadowMargin, shadowMargin);
    if (!figure)
        drawPicture(painter, content, g, photo);
    drawTexts(painter, content, g);
    return bitmap;
}

void drawCompact(QPainter& painter, const KinCardContent& content, const QImage& photo, QSizeF size)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(QPointF(0, 0), size);
    if (hasPixels(photo)) {
        painter.save();
        QPainterPath clip;
        clip.addRoundedRect(box, 0.18 * size.width(), 0.18 * size.width());
        painter.setClipPath(clip, Qt::IntersectClip);
        KinAvatar::drawAspectFill(painter, photo, box);
        painter.restore();
    } else {
        KinAvatar::drawPlaceholder(painter, box, content.gender, true);
    }
    painter.setFont(initialFont());
    const QFontMetricsF metrics(initialFont());
    const QSizeF glyph(metrics.horizontalAdvance(content.initial), metrics.height());
    const QPointF at(size.width() / 2 - glyph.width() / 2, size.height() / 2 - glyph.height() / 2 + metrics.ascent());
    // The shadow: black at 0.54, blurred 3 all round, one point down.
    const double ascent = metrics.ascent();
    paintTextShadow(painter, QRectF(at - QPointF(0, ascent), glyph), 3, QColor::fromRgbF(0, 0, 0, 0.54f), QPointF(0, 1),
                    [&content, ascent](QPainter& inner, const QRectF& box, const QColor& color) {
                        inner.setFont(initialFont());
                        inner.setPen(color);
                        inner.drawText(box.topLeft() + QPointF(0, ascent), content.initial);
                    });
    painter.setPen(Qt::white);
    painter.drawText(at, content.initial);
    painter.restore();
}

} // namespace qelt::KinCardPainter
