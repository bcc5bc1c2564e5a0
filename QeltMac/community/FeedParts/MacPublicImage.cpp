#include "FeedParts/MacPublicImage.h"

#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>

namespace qelt {

MacPublicImage::MacPublicImage(Loader loader, Mode mode, QWidget* parent)
    : QWidget(parent), m_loader(std::move(loader)), m_mode(mode)
{
    m_spinner = new KitSpinner(13, this);
    placeSpinner();
}

void MacPublicImage::setURL(std::optional<QUrl> url)
{
    if (url == m_url && m_state != State::failed)
        return;
    m_url = std::move(url);
    m_image = {};
    m_state = m_url ? State::loading : State::failed;
    delete m_request;
    m_spinner->setVisible(m_state == State::loading);
    update();
    if (!m_url || !m_loader)
        return;
    auto* request = new QObject(this);
    m_request = request;
    // A number, not the request's address: a new request may be made where the old one was.
    const quint64 load = ++m_loads;
    QPointer<MacPublicImage> self(this);
    m_loader(*m_url, request, [self, load](const QImage& image) {
        if (!self || self->m_loads != load)
            return;
        self->m_image = image;
        self->m_state = image.isNull() ? State::failed : State::shown;
        self->m_spinner->hide();
        self->update();
    });
}

QRectF MacPublicImage::pictureRect() const
{
    if (m_image.isNull())
        return QRectF(rect());
    if (m_mode == Mode::fill)
        return filledRect(QSizeF(m_image.size()), QRectF(rect()));
    const QSizeF size = QSizeF(m_image.size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
    return QRectF(QPointF(width() - size.width(), height() - size.height()) / 2, size);
}

QRectF MacPublicImage::filledRect(const QSizeF& picture, const QRectF& rect)
{
    const QSizeF size = picture.scaled(rect.size(), Qt::KeepAspectRatioByExpanding);
    return QRectF(rect.center() - QPointF(size.width(), size.height()) / 2, size);
}

void MacPublicImage::paintPlate(QPainter& painter, const QRectF& rect, State state, std::optional<int> spinAngle)
{
    painter.fillRect(rect, QColor(128, 128, 128, 38));
    const ViewTheme& theme = ViewTheme::current();
    if (state == State::failed) {
        // The mark has no font of its own: it is set at body size in the text's colour, and
        // grows with the text scale.
        const double side = KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body) * theme.textScale());
        KitIcons::paint(painter, QStringLiteral("photo"),
                        QRectF(rect.center() - QPointF(side, side) / 2, QSizeF(side, side)), theme.colors().text);
    } else if (state == State::loading && spinAngle) {
        constexpr double side = 13;
        KitSpinner::paintArc(painter, QRectF(rect.center() - QPointF(side, side) / 2, QSizeF(side, side)), *spinAngle,
                             theme.colors().textSecondary);
    }
}

void MacPublicImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_state == State::shown) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(pictureRect(), m_image);
        return;
    }
    paintPlate(painter, QRectF(rect()), m_state, std::nullopt);
}

MacPublicImage::Loader MacPublicImage::loaderOf(PublicPictures* pictures)
{
    QPointer<PublicPictures> held(pictures);
    return [held](const QUrl& url, QObject* context, std::function<void(const QImage&)> deliver) {
        if (held)
            held->load(url, context, std::move(deliver));
        else
            deliver({});
    };
}

void MacPublicImage::resizeEvent(QResizeEvent*) { placeSpinner(); }

void MacPublicImage::placeSpinner()
{
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}

PublicPictureTiles::PublicPictureTiles(QWidget* surface, PublicPictures* pictures)
    : QObject(surface), m_loader(pictures), m_surface(surface)
{
    m_spin.setInterval(40);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        // Only spinners painted since the last step keep it going.
        if (m_spinning.isEmpty() || !m_surface) {
            m_spin.stop();
            return;
        }
        const QRegion due = std::exchange(m_spinning, QRegion());
        m_surface->update(due);
    });
}

void PublicPictureTiles::setLoader(PublicPictures* pictures)
{
    m_loader = pictures;
    if (m_surface)
        m_surface->update();
}

void PublicPictureTiles::setOnScreen(const QSet<QUrl>& urls)
{
    if (m_loader)
        for (const QUrl& url : urls)
            if (!m_onScreen.contains(url))
                m_loader->retry(url);
    m_onScreen = urls;
}

MacPublicImage::State PublicPictureTiles::state(const QUrl& url)
{
    if (!m_loader)
        return MacPublicImage::State::loading;
    QPointer<QWidget> surface = m_surface;
    return m_loader->tile(url, this, [surface] {
        if (surface)
            surface->update();
    }).state;
}

void PublicPictureTiles::paint(QPainter& painter, const QRectF& rect, const std::optional<QUrl>& url, bool spinner)
{
    PublicPictures::Tile tile{{}, url ? MacPublicImage::State::loading : MacPublicImage::State::failed};
    if (url && m_loader) {
        QPointer<QWidget> surface = m_surface;
        tile = m_loader->tile(*url, this, [surface] {
            if (surface)
                surface->update();
        });
    }
    if (tile.state == MacPublicImage::State::shown) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(MacPublicImage::filledRect(QSizeF(tile.image.size()), rect), tile.image);
        painter.restore();
        return;
    }
    MacPublicImage::paintPlate(painter, rect, tile.state, spinner ? std::optional<int>(m_angle) : std::nullopt);
    if (spinner && tile.state == MacPublicImage::State::loading) {
        const QRectF box(rect.center() - QPointF(9, 9), QSizeF(18, 18));
        m_spinning += painter.deviceTransform().mapRect(box.intersected(rect)).toAlignedRect();
        if (!m_spin.isActive())
            m_spin.start();
    }
}

} // namespace qelt
