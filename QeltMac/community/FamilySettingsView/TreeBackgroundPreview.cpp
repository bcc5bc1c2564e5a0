/*
 * Paints the tree's background picture, or the default one, under a white veil. setPicture and
 * setVeil only store state and ask for a repaint; paintEvent picks the picture and draws it. A
 * null m_picture stands for the default, so clearing it is enough to fall back. A loaded image is
 * taken only while its address is still the wanted one.
 */
#include "FamilySettingsView/TreeBackgroundPreview.h"

#include "Api/AppConfig.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/UserAvatar.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

// Kept outside the namespace: Q_INIT_RESOURCE does not work inside one.
static void initTreeResources()
{
    // A static library's resources are not registered unless something asks for them.
    Q_INIT_RESOURCE(tree);
}

namespace qelt {

TreeBackgroundPreview::TreeBackgroundPreview(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A picture only, skipped by a screen reader: the slider carries the value.
    setAccessibleHidden(this);
}

// Decoded once, at the first call; later calls share the same image data.
QImage TreeBackgroundPreview::defaultPicture()
{
    static const QImage foliage = [] {
        initTreeResources();
        return QImage(QStringLiteral(":/tree/TreeFoliage.jpg"));
    }();
    return foliage;
}

void TreeBackgroundPreview::setPicture(const std::optional<QString>& bgUrl)
{
    if (bgUrl == m_url)
        return;
    m_url = bgUrl;
    m_picture = QImage();
    update();
    const auto address = AppConfig::mediaURL(bgUrl);
    if (!address)
        return;
    // Strict parsing rejects a malformed address instead of repairing it, and the default picture
    // stays.
    const QUrl url(*address, QUrl::StrictMode);
    KitImageSource* source = KitImageSource::current();
    if (!url.isValid() || url.isRelative() || !source)
        return;
    if (const QImage ready = source->peek(url); !ready.isNull()) {
        // No second update() is needed: the one above is only queued, so the paint already finds
        // this picture.
        m_picture = ready;
        return;
    }
    QPointer<TreeBackgroundPreview> self(this);
    // The address this load is for. If A is set and then B, a late answer for A no longer equals
    // m_url and is dropped.
    const std::optional<QString> asked = m_url;
    source->load(url, this, [self, asked](const QImage& image) {
        // A failure (a null image) keeps the default picture.
        if (!self || self->m_url != asked || image.isNull())
            return;
        self->m_picture = image;
        self->update();
    });
}

// Kept as given, so veil() may return a value outside 0 to 1; the limit is applied when painting.
void TreeBackgroundPreview::setVeil(double alpha)
{
    if (alpha == m_veil)
        return;
    m_veil = alpha;
    update();
}

void TreeBackgroundPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 12, 12);
    painter.setClipPath(clip);
    const QImage picture = m_picture.isNull() ? defaultPicture() : m_picture;
    if (!picture.isNull()) {
        // Aspect fill: cover the whole rectangle, cut what overflows.
        const QSizeF scaled = QSizeF(picture.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        // Centred, so both sides lose the same: a 400 x 300 picture in a 280 x 140 preview scales
        // to 280 x 210 and starts at y = -35.
        const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                            scaled.height());
        painter.drawImage(target, picture);
    }
    QColor veil(Qt::white);
    veil.setAlphaF(std::clamp(m_veil, 0.0, 1.0));
    painter.fillRect(rect(), veil);
}

} // namespace qelt
