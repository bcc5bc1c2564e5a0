/*
 * Shows one picture fetched through an injected loader, switching between a loading plate with
 * spinner, the picture, and a failure mark. setURL() drives everything: it resets the state,
 * starts a load tied to a fresh request object, and the answer updates the image and state that
 * paintEvent() reads. An answer is taken only while its request object is still the current one.
 */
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
    // The same address is skipped while loading or shown, but after a failure it goes through
    // again, which makes a repeated call a retry.
    if (url == m_url && m_state != State::failed)
        return;
    m_url = std::move(url);
    m_image = {};
    m_state = m_url ? State::loading : State::failed;
    // The request object is the loader's context, so deleting it calls off the previous load;
    // deleting a null pointer is harmless.
    delete m_request;
    m_spinner->setVisible(m_state == State::loading);
    update();
    if (!m_url || !m_loader)
        return;
    auto* request = new QObject(this);
    // Stored before the loader runs, so that an answer delivered synchronously already passes the
    // check in the callback.
    m_request = request;
    QPointer<MacPublicImage> self(this);
    m_loader(*m_url, request, [self, request](const QImage& image) {
        if (!self || self->m_request != request)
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
    // A 400x200 picture in a 100x100 view becomes 200x100 at x = -50 when filling, and 100x50 at y
    // = 25 when fitting.
    const QSizeF size = QSizeF(m_image.size()).scaled(QSizeF(this->size()), m_mode == Mode::fill
                                                                                  ? Qt::KeepAspectRatioByExpanding
                                                                                  : Qt::KeepAspectRatio);
    return QRectF(QPointF(width() - size.width(), height() - size.height()) / 2, size);
}

void MacPublicImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_state == State::shown) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(pictureRect(), m_image);
        return;
    }
    painter.fillRect(rect(), QColor(128, 128, 128, 38));
    if (m_state == State::failed) {
        const double side = KitIcons::boxFor(20);
        KitIcons::paint(painter, QStringLiteral("photo"),
                        QRectF(QPointF(width() - side, height() - side) / 2, QSizeF(side, side)),
                        ViewTheme::current().colors().textSecondary);
    }
}

void MacPublicImage::resizeEvent(QResizeEvent*) { placeSpinner(); }

void MacPublicImage::placeSpinner()
{
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}

} // namespace qelt
