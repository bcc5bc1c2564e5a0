/*
 * Paints a faint, blurred picture filling the widget under a vertical scrim, doing the pixel work
 * on a worker queue. An address goes through setImageURL() to the image source, then prepared() on
 * the worker, then back to the main thread as m_picture. Painting asks for a blurred copy at the
 * exact device size and draws the plain picture until that copy arrives. Results are matched by
 * m_pictureRevision, which moves with each new address, so late answers are dropped. Living
 * backdrops sit in a shared set through which a published address reaches them.
 */
#include "ViewKit/HeritageBackground.h"

#include "Shell/HiddenAccessible.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"
#include "Support/SerialQueue.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>

namespace qelt {

namespace {

// Widths of three box passes that together blur as a Gaussian of `sigma` pixels.
std::array<int, 3> gaussBoxes(double sigma)
{
    // The ideal width is rarely an odd whole number, so the passes mix the two odd widths around
    // it. For sigma 3 it is 6.08: lower is 5, upper 7, lowerCount 1.5 rounds to 2, and the answer
    // is 5, 5, 7. Odd widths have a centre pixel, so the blur does not shift the picture.
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double lowerCount =
        (12 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9) / (-4.0 * lower - 4);
    const int m = int(std::lround(lowerCount));
    return {0 < m ? lower : upper, 1 < m ? lower : upper, 2 < m ? lower : upper};
}

// One box pass along rows (or columns) of premultiplied pixels; beyond the image is clear.
void boxPass(const QImage& from, QImage& to, int radius, bool rows)
{
    // The two images must be distinct, equal in size and 32 bits a pixel: source pixels are still
    // read after their neighbours have been written.
    const int length = rows ? from.width() : from.height();
    const int lines = rows ? from.height() : from.width();
    const int span = 2 * radius + 1;
    const auto at = [&](const QImage& image, int line, int i) -> QRgb {
        return rows ? reinterpret_cast<const QRgb*>(image.constScanLine(line))[i]
                    : reinterpret_cast<const QRgb*>(image.constScanLine(i))[line];
    };
    for (int line = 0; line < lines; ++line) {
        int sum[4] = {0, 0, 0, 0};
        const auto add = [&](int i, int sign) {
            if (i < 0 || i >= length)
                return;
            const QRgb p = at(from, line, i);
            sum[0] += sign * qAlpha(p);
            sum[1] += sign * qRed(p);
            sum[2] += sign * qGreen(p);
            sum[3] += sign * qBlue(p);
        };
        // Loads the window for pixel 0 except its last member, which the main loop adds first.
        // Each step then adds one pixel and removes one, so the cost does not grow with the
        // radius.
        for (int i = -radius; i < radius; ++i)
            add(i, 1);
        for (int i = 0; i < length; ++i) {
            add(i + radius, 1);
            // The divisor stays the full span even at the borders, where part of the window is
            // outside, and this makes edges fade. Adding span / 2 rounds to nearest: with radius 1
            // a lone 255 becomes 85 in three pixels.
            const QRgb out = qRgba((sum[1] + span / 2) / span, (sum[2] + span / 2) / span, (sum[3] + span / 2) / span,
                                   (sum[0] + span / 2) / span);
            if (rows)
                reinterpret_cast<QRgb*>(to.scanLine(line))[i] = out;
            else
                reinterpret_cast<QRgb*>(to.scanLine(i))[line] = out;
            add(i - radius, -1);
        }
    }
}

// Colour passes over a whole picture stay off the GUI thread.
SerialQueue& pictureWorker()
{
    static SerialQueue queue(QStringLiteral("heritage-picture"), SerialQueue::Priority::utility);
    return queue;
}

// Main thread only, like the widgets.
std::optional<QString>& published()
{
    static std::optional<QString> url;
    return url;
}

// Raw pointers, valid because the constructor inserts and the destructor erases.
std::unordered_set<HeritageBackground*>& shown()
{
    static std::unordered_set<HeritageBackground*> backdrops;
    return backdrops;
}

} // namespace

void HeritageBackground::publishImageURL(const std::optional<QString>& url)
{
    // Stored first, so a backdrop made later starts with this address as well.
    published() = url;
    for (HeritageBackground* backdrop : shown())
        backdrop->setImageURL(url);
}

const std::optional<QString>& HeritageBackground::publishedImageURL()
{
    return published();
}

HeritageBackground::HeritageBackground(double opacity, bool strongScrim, QWidget* parent)
    : QWidget(parent)
    , m_opacity(opacity)
    , m_strongScrim(strongScrim)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleElement(this, [](QWidget* w) -> QAccessibleInterface* { return new HiddenAccessible(w); });
    connect(&ViewTheme::current(), &ViewTheme::changed, this, qOverload<>(&QWidget::update));
    shown().insert(this);
    setImageURL(published());
}

HeritageBackground::~HeritageBackground()
{
    shown().erase(this);
}

// An empty, invalid or scheme-less address, such as "example.org/a.png", counts as none and clears
// the picture. An unchanged address returns early and starts no second load.
void HeritageBackground::setImageURL(const std::optional<QString>& url)
{
    std::optional<QUrl> parsed;
    if (url && !url->isEmpty()) {
        const QUrl candidate(*url, QUrl::StrictMode);
        if (candidate.isValid() && !candidate.scheme().isEmpty())
            parsed = candidate;
    }
    if (parsed == m_url)
        return;
    m_url = parsed;
    m_picture = QImage();
    // Makes answers still on their way for the former address recognisable as old.
    const quint64 generation = ++m_pictureRevision;
    update();
    if (!m_url || !KitImageSource::current())
        return;
    QPointer<HeritageBackground> self(this);
    KitImageSource::current()->load(*m_url, this, [self, generation](const QImage& image) {
        // An answer for an address that has since changed is dropped.
        if (!self || generation != self->m_pictureRevision || image.isNull())
            return;
        pictureWorker().submit([self, generation, image] {
            QImage picture = prepared(image);
            // Nothing is shown once the application has gone.
            QCoreApplication* app = QCoreApplication::instance();
            if (!app)
                return;
            // Widgets may be touched on the main thread alone, so the result is queued to the
            // application object's thread. The checks are repeated there, as the address may have
            // changed or the widget gone during the work.
            QMetaObject::invokeMethod(
                app,
                [self, generation, picture = std::move(picture)] {
                    if (!self || generation != self->m_pictureRevision)
                        return;
                    self->m_picture = picture;
                    self->update();
                },
                Qt::QueuedConnection);
        });
    });
}

QImage HeritageBackground::prepared(const QImage& source)
{
    // Not premultiplied, so the colour mix below works on true channel values even where the
    // picture is translucent.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    if (image.width() > kMaxSide || image.height() > kMaxSide)
        image = image.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            // Each channel keeps 0.82 of its distance from the pixel's luminance. Pure red has a
            // gray of 54.2 and becomes 219, 10, 10.
            const double gray = 0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p);
            auto mix = [&](int c) { return std::clamp(int(gray + 0.82 * (c - gray) + 0.5), 0, 255); };
            line[x] = qRgba(mix(qRed(p)), mix(qGreen(p)), mix(qBlue(p)), qAlpha(p));
        }
    }
    return image;
}

QImage HeritageBackground::softened(const QImage& picture, QSize shown, qreal dpr, int* margin)
{
    const double sigma = kBlur * dpr;
    // Room for the blur to run out: at dpr 2 sigma is 3 and the pad 10, while the three passes
    // reach 2 + 2 + 3 = 7 pixels.
    const int pad = int(std::ceil(3 * sigma)) + 1;
    if (margin)
        *margin = pad;
    QImage out(shown + QSize(2 * pad, 2 * pad), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    if (picture.isNull() || shown.isEmpty())
        return out;
    // Scaled first, so that the softening is the same in points however large the picture.
    QImage scaled = picture.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        // The inner block ends the painter before the passes work on the same image.
        QPainter painter(&out);
        painter.drawImage(QPoint(pad, pad), scaled);
    }
    // Around the picture is nothing: its edges fade rather than stay solid.
    QImage between(out.size(), QImage::Format_ARGB32_Premultiplied);
    // Rows go into the spare image and columns come back, so each round finishes in out. The spare
    // needs no clearing, as a pass writes every pixel.
    for (const int width : gaussBoxes(sigma)) {
        const int radius = (width - 1) / 2;
        boxPass(out, between, radius, true);
        boxPass(between, out, radius, false);
    }
    // Set last: the steps above count in device pixels, and a ratio set earlier would scale the
    // painter's coordinates.
    out.setDevicePixelRatio(dpr);
    return out;
}

QRectF HeritageBackground::fittedRect() const
{
    const QRectF area = rect();
    // Covers the area and centres the overflow: a 400 by 300 picture in an 800 by 400 widget
    // becomes 800 by 600, starting at y -100.
    const QSizeF fitted = QSizeF(m_picture.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
    return QRectF((area.width() - fitted.width()) / 2, (area.height() - fitted.height()) / 2, fitted.width(),
                  fitted.height());
}

bool HeritageBackground::hasSoftenedPicture() const
{
    if (m_picture.isNull())
        return false;
    const qreal dpr = devicePixelRatioF();
    const QSize shown = (fittedRect().size() * dpr).toSize();
    return !m_softened.image.isNull() && m_softened.revision == m_pictureRevision && m_softened.shown == shown
           && m_softened.dpr == dpr;
}

void HeritageBackground::soften(QSize shown, qreal dpr)
{
    // paintEvent() comes here at each paint until the result arrives; without this check every
    // repaint would queue the same work again.
    if (m_askedShown == shown && m_askedDpr == dpr && m_askedRevision == m_pictureRevision)
        return;
    m_askedShown = shown;
    m_askedDpr = dpr;
    m_askedRevision = m_pictureRevision;
    // The counter is shared and atomic, so the worker can read it without touching the widget,
    // which may be gone by then.
    const quint64 ask = ++*m_latestAsk;
    QPointer<HeritageBackground> self(this);
    pictureWorker().submit([self, latest = m_latestAsk, ask, picture = m_picture, shown, dpr,
                            revision = m_pictureRevision] {
        // A resize asks again at once: only the last ask is worth the pass.
        if (latest->load() != ask)
            return;
        int margin = 0;
        QImage image = softened(picture, shown, dpr, &margin);
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [self, shown, dpr, revision, margin, image = std::move(image)] {
                // Size is not checked here: a result for a former size is stored, but paintEvent()
                // compares size and dpr and will not draw it.
                if (!self || revision != self->m_pictureRevision)
                    return;
                self->m_softened = Softened{shown, dpr, revision, margin, image};
                self->update();
            },
            Qt::QueuedConnection);
    });
}

void HeritageBackground::paintEvent(QPaintEvent*)
{
    // Without an address even the scrim is left out; with one, the scrim is painted while the
    // picture is still loading.
    if (!m_url)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = rect();
    if (!m_picture.isNull() && m_opacity > 0) {
        // Scaled to fill, cut evenly on both sides.
        const QRectF fitted = fittedRect();
        const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : devicePixelRatioF();
        const QSize shown = (fitted.size() * dpr).toSize();
        p.save();
        p.setClipRect(area);
        p.setOpacity(m_opacity);
        if (m_softened.revision == m_pictureRevision && m_softened.shown == shown && m_softened.dpr == dpr
            && !m_softened.image.isNull()) {
            // The margin is kept in device pixels and the painter works in points: 10 pixels at
            // dpr 2 move the image out by 5, which puts the picture itself back on the fitted
            // rectangle.
            const double margin = m_softened.margin / dpr;
            p.drawImage(fitted.topLeft() - QPointF(margin, margin), m_softened.image);
        } else {
            // Until the softened picture for this size is ready, the plain one stands in.
            p.drawImage(fitted, m_picture);
            soften(shown, dpr);
        }
        // Ends the picture's opacity and clip, so the scrim is painted at its own strength.
        p.restore();
    }
    const QColor surface = ViewTheme::current().colors().surface;
    QLinearGradient scrim(area.topLeft(), area.bottomLeft());
    scrim.setColorAt(0, withOpacity(surface, 0.3));
    scrim.setColorAt(1, withOpacity(surface, scrimBottom(m_strongScrim)));
    p.fillRect(area, scrim);
}

} // namespace qelt
