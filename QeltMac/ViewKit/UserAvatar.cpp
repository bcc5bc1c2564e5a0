/*
 * Decodes avatar pictures within a size bound, works out what an avatar shows without a photo, and
 * paints it as a widget. The widget asks the current KitImageSource for its photo once, when
 * constructed, and paints the look from UserAvatar::look until a picture arrives. Both faces go
 * through m_face, keyed by the photo or by the two colours. The source is a shared plain pointer,
 * so it has to be set before the avatars that need it are made.
 */
#include "ViewKit/UserAvatar.h"

#include "Appearance/ChatAccents.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/PaintCache.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QBuffer>
#include <QtCore/QPointer>
#include <QtCore/QTextBoundaryFinder>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

namespace qelt {

// Returns a null image when the data cannot be decoded. Proportions are kept: 4000x3000 with
// maxSide 1000 gives 1000x750, and smaller pictures are not enlarged.
QImage decodeBoundedImage(const QByteArray& data, int maxSide)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize stored = reader.size();
    // Scaled while decoding, so a huge picture never takes its full size in memory.
    if (stored.isValid() && (stored.width() > maxSide || stored.height() > maxSide))
        reader.setScaledSize(stored.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    // Some formats do not tell their size before decoding, so the bound is checked again on the
    // result.
    if (!image.isNull() && (image.width() > maxSide || image.height() > maxSide))
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

namespace {
// Not owned here: whoever sets it must keep it alive, or set null before it goes.
KitImageSource* g_source = nullptr;

// A grapheme, not a QChar, so that an emoji or a letter with combining marks is not cut in half.
QString firstGrapheme(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, *text);
    const qsizetype end = finder.toNextBoundary();
    return text->left(end > 0 ? end : 1);
}
} // namespace

KitImageSource* KitImageSource::current()
{
    return g_source;
}

void KitImageSource::setCurrent(KitImageSource* source)
{
    g_source = source;
}

// The last name's letter comes first: first name "anna" with last name "smith" gives "SA". A
// missing name adds nothing, and "?" stands in when both are missing.
QString UserAvatar::initials(const std::optional<QString>& firstName, const std::optional<QString>& lastName)
{
    const QString joined = (firstGrapheme(lastName) + firstGrapheme(firstName)).toUpper();
    return joined.isEmpty() ? QStringLiteral("?") : joined;
}

// Gives nullopt for an empty address, one the source does not resolve, and one that is malformed
// or has no scheme. Without a source the address is parsed as it stands.
std::optional<QUrl> UserAvatar::photoURL(const std::optional<QString>& url)
{
    if (!url || url->isEmpty())
        return std::nullopt;
    const KitImageSource* source = KitImageSource::current();
    const std::optional<QString> resolved = source ? source->address(*url) : url;
    if (!resolved)
        return std::nullopt;
    const QUrl parsed(*resolved, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        return std::nullopt;
    return parsed;
}

// A fallback symbol marks something other than a user: it takes the place of the initials and
// turns off the colour derived from an ID.
AvatarLook UserAvatar::look(const UserAvatarInput& input, const Palette& palette)
{
    AvatarLook look;
    const bool isNonUser = input.fallbackSystemImage.has_value();
    // colorUserID wins over userID, so an avatar can take its colour from another ID than its own.
    const std::optional<QString> colorID = input.colorUserID ? input.colorUserID : input.userID;
    const UserAvatarColor121::Colors pair =
        UserAvatarColor121::resolve(colorID, palette, isNonUser, std::nullopt, std::nullopt);
    // An explicit background replaces the resolved pair as a whole, glyph colour included.
    if (input.background) {
        look.disc = *input.background;
        look.glyph = kitColor(ChatAccents::of(palette, std::nullopt).onAvatar);
    } else {
        look.disc = kitColor(pair.background);
        look.glyph = kitColor(pair.foreground);
    }
    if (input.fallbackSystemImage) {
        look.symbol = input.fallbackSystemImage;
        // Symbols are drawn larger than initials: at radius 20 a symbol is 18 and initials are 14.
        look.glyphSize = 0.9 * input.radius;
    } else {
        look.initials = initials(input.firstName, input.lastName);
        look.glyphSize = 0.7 * input.radius;
    }
    return look;
}

UserAvatar::UserAvatar(UserAvatarInput input, QWidget* parent)
    : QWidget(parent)
    , m_input(std::move(input))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // sizeHint reads m_input, which the initializer list has already filled.
    setFixedSize(sizeHint());
    // A repaint is enough: paintEvent compares palettes and renews the look itself.
    connect(&ViewTheme::current(), &ViewTheme::changed, this, qOverload<>(&QWidget::update));
    if (const auto url = photoURL(m_input.url); url && KitImageSource::current()) {
        QPointer<UserAvatar> self(this);
        KitImageSource::current()->load(*url, this, [self](const QImage& image) {
            // The avatar may be gone before the load answers; a null image leaves the symbol or
            // initials in place.
            if (!self || image.isNull())
                return;
            self->m_photo = image;
            self->update();
        });
    }
}

QSize UserAvatar::sizeHint() const
{
    // Rounded up so that a fractional diameter is not clipped: radius 15.3 gives a side of 31.
    const int side = int(std::ceil(2 * m_input.radius));
    return {side, side};
}

void UserAvatar::paintEvent(QPaintEvent*)
{
    const double d = 2 * m_input.radius;
    const QRectF box(0, 0, d, d);
    QPainter painter(this);
    // Cut by the circle once per photo and look: a clip path costs more than the rest.
    if (!m_photo.isNull()) {
        // The photo's cacheKey with zero colours cannot match the key below, which has a zero in
        // its place, so the two faces are not confused.
        m_face.draw(painter, QPointF(0, 0), box.size(), Face{m_photo.cacheKey(), 0, 0}, [&](QPainter& p) {
            p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            QPainterPath circle;
            circle.addEllipse(box);
            p.setClipPath(circle);
            // Scaled to fill, the overflow cut by the circle.
            const QSizeF fitted = QSizeF(m_photo.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRectF((d - fitted.width()) / 2, (d - fitted.height()) / 2, fitted.width(), fitted.height()),
                        m_photo);
        });
        return;
    }
    const Palette& palette = ViewTheme::current().colors().palette;
    // The look is worked out at the first paint and again only when the palette differs from the
    // one it was made with.
    if (!m_look || m_look->first != palette)
        m_look.emplace(palette, UserAvatar::look(m_input, palette));
    const AvatarLook& look = m_look->second;
    m_face.draw(painter, QPointF(0, 0), box.size(), Face{0, look.disc.rgba(), look.glyph.rgba()}, [&](QPainter& q) {
        q.setRenderHints(QPainter::Antialiasing);
        QPainterPath circle;
        circle.addEllipse(box);
        q.fillPath(circle, look.disc);
        if (look.symbol) {
            const double side = KitIcons::boxFor(look.glyphSize);
            KitIcons::paint(q, *look.symbol, QRectF((d - side) / 2, (d - side) / 2, side, side), look.glyph);
            return;
        }
        q.setClipPath(circle);
        // Fixed sizes: the text scale does not reach avatar glyphs.
        q.setFont(KitFonts::font(look.glyphSize, QFont::Bold));
        q.setPen(look.glyph);
        q.drawText(box, Qt::AlignCenter, look.initials);
    });
}

// Only a direct chat carries a user ID, so it gets that user's colour and initials; other chats
// get the group symbol, and their names then go unused in the look.
UserAvatarInput chatAvatarInput(const ChatAvatarInput& chat)
{
    UserAvatarInput input;
    input.url = chat.url;
    input.lastName = chat.lastName;
    input.firstName = chat.firstName;
    input.radius = chat.radius;
    if (chat.isDirect) {
        input.userID = chat.userID;
    } else {
        input.fallbackSystemImage = QStringLiteral("person.2.fill");
    }
    return input;
}

} // namespace qelt
