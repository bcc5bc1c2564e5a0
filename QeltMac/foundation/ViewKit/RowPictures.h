#pragma once
// What painted list rows draw again and again, drawn once: the icon set's symbols at a
// size and colour, and avatars (the photo asked of the current image source once per
// address and cut round at the row's size; until then the disc with the initials or
// the symbol). Main thread only.

#include "ViewKit/KitIcons.h"
#include "ViewKit/RoundPhotos.h"
#include "ViewKit/UserAvatar.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtGui/QImage>

#include <optional>

class QPainter;

namespace qelt {

class RowPictures final : public QObject {
    Q_OBJECT
public:
    // How many avatar photos it keeps; addresses asked at most once each until forgotten.
    static constexpr int kPhotoLimit = RoundPhotos::limit;

    explicit RowPictures(QObject* parent = nullptr);

    void paintIcon(QPainter& p, const QString& symbol, const QRectF& box, const QColor& color,
                   KitIcons::Weight weight = KitIcons::Weight::regular) const;
    // The avatar's circle centred in `frame`; its look is kept under `key`. A decorated
    // one has its glow and ring around it (kept with the circle) and its sparkles at the
    // sparkle clock's phase.
    void paintAvatar(QPainter& p, const QRectF& frame, const UserAvatarInput& input, const QString& key,
                     const AvatarDecorationLook& decoration = {}) const;
    // The picture of a bare avatar (its round photo, else its disc), made now unless kept;
    // drawPlain draws it as paintAvatar does, on any thread.
    struct PlainAvatar {
        QImage image;
        // A photo, drawn fitted to the circle.
        bool fitted = false;
    };
    PlainAvatar plainAvatar(const UserAvatarInput& input, const QString& key, double dpr) const;
    static void drawPlain(QPainter& p, const QRectF& circle, const PlainAvatar& avatar);
    bool hasPhoto(const QString& url) const { return m_photos.has(url); }
    // Forgets the symbols and looks drawn: after a change of theme or text scale.
    void invalidate();

Q_SIGNALS:
    // A photo arrived: the rows showing initials in its place paint again.
    void photoArrived();

private:
    // How many drawn avatar discs it keeps before it starts again.
    static constexpr int kDrawnAvatarLimit = 400;
    // Decorated ones are larger and fewer: the people online or with statuses on screen.
    static constexpr int kDecoratedAvatarLimit = 120;

    void paintLook(QPainter& p, const QRectF& circle, const AvatarLook& look) const;
    const AvatarLook& lookOf(const UserAvatarInput& input, const QString& key) const;
    void paintDecorated(QPainter& p, const QRectF& circle, const UserAvatarInput& input, const QString& key,
                        const AvatarDecorationLook& decoration, double dpr) const;
    const QImage& sparklesAt(double radius, double dpr, double phase) const;

    // A look by its key and radius (its initials' size follows the radius), and a drawn
    // disc by those and the pixel ratio: a repaint formats no key.
    struct AvatarKey {
        QString key;
        double radius;
        double dpr;
        friend bool operator==(const AvatarKey&, const AvatarKey&) = default;
        friend size_t qHash(const AvatarKey& k, size_t seed = 0) { return qHashMulti(seed, k.key, k.radius, k.dpr); }
    };
    // A decorated disc by its drawn disc's key, the decoration's parts (with the theme's mode)
    // and the photo in it.
    struct DecoratedKey {
        AvatarKey disc;
        int parts;
        qint64 photo;
        friend bool operator==(const DecoratedKey&, const DecoratedKey&) = default;
        friend size_t qHash(const DecoratedKey& k, size_t seed = 0)
        {
            return qHashMulti(seed, qHash(k.disc), k.parts, k.photo);
        }
    };
    mutable QHash<QString, QImage> m_icons;
    mutable QHash<AvatarKey, AvatarLook> m_avatars;
    mutable QHash<AvatarKey, QImage> m_drawnAvatars;
    mutable QHash<DecoratedKey, QImage> m_decoratedAvatars;
    // The sparkles turn together on every avatar: at each size and screen, the picture of
    // them at the phase last painted.
    struct Sparkles {
        double phase = 0;
        QImage image;
    };
    mutable QHash<std::pair<double, double>, Sparkles> m_sparkles;
    mutable RoundPhotos m_photos;
};

} // namespace qelt
