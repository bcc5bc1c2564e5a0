#include "ViewKit/HeritageBackground.h"

#include "ViewKit/HiddenAccessible.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QPointer>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>

#include <algorithm>
#include <unordered_set>

namespace qelt {

namespace {

// Main thread only, like the widgets.
std::optional<QString>& published()
{
    static std::optional<QString> url;
    return url;
}

std::unordered_set<HeritageBackground*>& shown()
{
    static std::unordered_set<HeritageBackground*> backdrops;
    return backdrops;
}

} // namespace

void HeritageBackground::publishImageURL(const std::optional<QString>& url)
{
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
    const quint64 generation = ++m_pictureRevision;
    update();
    if (!m_url || !KitImageSource::current())
        return;
    QPointer<HeritageBackground> self(this);
    KitImageSource::current()->load(*m_url, this, [self, generation](const QImage& image) {
        // An answer for an address that has since changed is dropped.
        if (!self || generation != self->m_pictureRevision || image.isNull())
            return;
        self->m_picture = prepared(image);
        self->update();
    });
}

QImage HeritageBackground::prepared(const QImage& source)
{
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    if (image.width() > kMaxSide || image.height() > kMaxSide)
        image = image.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            const double gray = 0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p);
            auto mix = [&](int c) { return std::clamp(int(gray + 0.82 * (c - gray) + 0.5), 0, 255); };
            line[x] = qRgba(mix(qRed(p)), mix(qGreen(p)), mix(qBlue(p)), qAlpha(p));
        }
    }
    // A 3 x 3 box blur stands in for the 1.5-point softening.
    if (image.width() < 3 || image.height() < 3)
        return image;
    QImage blurred(image.size(), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(blurred.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            int r = 0, g = 0, b = 0, a = 0, n = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                const int yy = y + dy;
                if (yy < 0 || yy >= image.height())
                    continue;
                const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(yy));
                for (int dx = -1; dx <= 1; ++dx) {
                    const int xx = x + dx;
                    if (xx < 0 || xx >= image.width())
                        continue;
                    r += qRed(in[xx]);
                    g += qGreen(in[xx]);
                    b += qBlue(in[xx]);
                    a += qAlpha(in[xx]);
                    ++n;
                }
            }
            out[x] = qRgba(r / n, g / n, b / n, a / n);
        }
    }
    return blurred;
}

void HeritageBackground::paintEvent(QPaintEvent*)
{
    if (!m_url)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = rect();
    if (!m_picture.isNull() && m_opacity > 0) {
        // Scaled to fill, cut evenly on both sides.
        const QSizeF fitted = QSizeF(m_picture.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
        p.save();
        p.setClipRect(area);
        p.setOpacity(m_opacity);
        p.drawImage(QRectF((area.width() - fitted.width()) / 2, (area.height() - fitted.height()) / 2,
                           fitted.width(), fitted.height()),
                    m_picture);
        p.restore();
    }
    const QColor surface = ViewTheme::current().colors().surface;
    QLinearGradient scrim(area.topLeft(), area.bottomLeft());
    scrim.setColorAt(0, withOpacity(surface, 0.3));
    scrim.setColorAt(1, withOpacity(surface, scrimBottom(m_strongScrim)));
    p.fillRect(area, scrim);
}

} // namespace qelt
