#include "CallViews/CallAvatar.h"

#include "CallPorts/CallLinkReport.h"
#include "MediaCache/MediaAddress.h"
#include "Values/Trimming.h"
#include "Shell/HiddenAccessible.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QTextBoundaryFinder>
#include <QtGui/QAccessible>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>

#include <cmath>

namespace qelt {

namespace {

QAccessibleInterface* avatarFactory(const QString& key, QObject* object)
{
    if (key == QLatin1String("qelt::CallAvatarWidget"))
        if (auto* widget = qobject_cast<CallAvatarWidget*>(object))
            return new HiddenAccessible(widget);
    return nullptr;
}

QFont letterFont(double pixelSize)
{
    return KitFonts::font(pixelSize, QFont::DemiBold);
}

} // namespace

QString CallAvatar::initials(const QString& name, int letters)
{
    if (letters != 1) {
        const QString two = initialsOf(name);
        return two.isEmpty() ? QStringLiteral("?") : two;
    }
    // White space and line breaks only: a byte order mark is a character of the name.
    const QString text = trimmedWhiteSpaceAndLineBreaks(name);
    if (text.isEmpty())
        return QStringLiteral("?");
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = finder.toNextBoundary();
    if (end <= 0)
        end = text.size();
    return text.left(end).toUpper();
}

std::optional<QUrl> CallAvatar::pictureURL(const std::optional<QString>& url)
{
    if (!url || url->isEmpty())
        return std::nullopt;
    return MediaAddress::resolve(*url);
}

double CallAvatar::letterPixelSize() const
{
    // Set in the system font, so it grows with the text scale; the fit keeps it in the circle.
    const double nominal =
        radius * (letters == 1 ? letterScale : lettersScale) * ViewTheme::current().textScale();
    const double box = 2 * radius * (1 - 2 * insetScale);
    const QString text = initials();
    double size = nominal;
    while (size > nominal / 2) {
        if (QFontMetricsF(letterFont(size)).horizontalAdvance(text) <= box)
            return size;
        size = std::max(nominal / 2, size - std::max(0.5, nominal / 20));
    }
    return nominal / 2;
}

void paintCallAvatar(QPainter& painter, const QRectF& square, const QImage& picture, const CallAvatar& avatar)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(square);
    if (!picture.isNull()) {
        painter.setClipPath(circle, Qt::IntersectClip);
        const QSizeF size = QSizeF(picture.size()).scaled(square.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(square.center() - QPointF(size.width() / 2, size.height() / 2), size);
        painter.drawImage(target, picture);
        painter.restore();
        return;
    }
    painter.fillPath(circle, avatar.fill);
    const double inset = avatar.radius * CallAvatar::insetScale;
    painter.setFont(letterFont(avatar.letterPixelSize()));
    painter.setPen(Qt::white);
    painter.drawText(square.adjusted(inset, inset, -inset, -inset), Qt::AlignCenter | Qt::TextSingleLine,
                     avatar.initials());
    painter.restore();
}

CallAvatarWidget::CallAvatarWidget(CallAvatar avatar, QWidget* parent) : QWidget(parent), m_avatar(std::move(avatar))
{
    static const bool installed = [] {
        QAccessible::installFactory(avatarFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    const int side = int(std::ceil(2 * m_avatar.radius));
    setFixedSize(side, side);
    connect(&ViewTheme::current(), &ViewTheme::changed, this, qOverload<>(&QWidget::update));
    load();
}

void CallAvatarWidget::setAvatar(CallAvatar avatar)
{
    if (avatar == m_avatar)
        return;
    const bool moved = avatar.url != m_avatar.url;
    const bool resized = avatar.radius != m_avatar.radius;
    m_avatar = std::move(avatar);
    if (resized) {
        const int side = int(std::ceil(2 * m_avatar.radius));
        setFixedSize(side, side);
    }
    if (moved)
        load();
    update();
}

void CallAvatarWidget::setURL(std::optional<QString> url)
{
    CallAvatar avatar = m_avatar;
    avatar.url = std::move(url);
    setAvatar(std::move(avatar));
}

QSize CallAvatarWidget::sizeHint() const
{
    const int side = int(std::ceil(2 * m_avatar.radius));
    return {side, side};
}

void CallAvatarWidget::load()
{
    const std::optional<QUrl> url = m_avatar.pictureURL();
    if (url == m_loading)
        return;
    m_loading = url;
    m_picture = QImage();
    KitImageSource* source = KitImageSource::current();
    if (!url || !source)
        return;
    if (QImage ready = source->peek(*url); !ready.isNull()) {
        m_picture = std::move(ready);
        return;
    }
    source->load(*url, this, [this, asked = *url](const QImage& image) {
        // An answer for an address given up since is dropped.
        if (m_loading != asked)
            return;
        m_picture = image;
        update();
    });
}

void CallAvatarWidget::paintEvent(QPaintEvent*)
{
    // Kept drawn: a halo around it repaints it on every frame, and fitting the initials
    // measures text.
    const qreal ratio = devicePixelRatioF();
    const Drawn key{m_avatar, m_picture.cacheKey(), size(), ratio, ViewTheme::current().textScale()};
    if (m_drawnKey != key) {
        QPixmap pixmap(size() * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter into(&pixmap);
        const double side = 2 * m_avatar.radius;
        paintCallAvatar(into, QRectF((width() - side) / 2, (height() - side) / 2, side, side), m_picture, m_avatar);
        into.end();
        m_drawn = pixmap;
        m_drawnKey = key;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_drawn);
}

} // namespace qelt
