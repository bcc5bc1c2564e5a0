#pragma once
// The round avatar of call surfaces: the person's picture once it has loaded, else the
// initials in white on a disc. Decorative: hidden from screen readers.
//
// Pictures come only from the server's origin or its media hosts over https: an avatar
// address is supplied by other people, and fetching a third-party address as a call rings
// would tell that host the user's address and that they are online.

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

#include <optional>

class QPainter;

namespace qelt {

struct CallAvatar {
    std::optional<QString> url;
    QString name;
    double radius = 20;
    QColor fill;
    // 1 for one initial; any other value for up to two.
    int letters = 2;

    static constexpr double lettersScale = 0.72;
    static constexpr double letterScale = 1.0;
    static constexpr double insetScale = 0.15;

    // One letter: the first character of the name trimmed of white space and line breaks,
    // upper-cased; otherwise the initials of the first two words; "?" when there is nothing.
    static QString initials(const QString& name, int letters);
    QString initials() const { return initials(name, letters); }
    // The address to load; none for none, an empty or refused address.
    static std::optional<QUrl> pictureURL(const std::optional<QString>& url);
    std::optional<QUrl> pictureURL() const { return pictureURL(url); }
    // The initials' pixel size once fitted into the inset box: the nominal size at the text
    // scale in force, stepped down (to half of it at most) until the text is narrow enough.
    double letterPixelSize() const;

    friend bool operator==(const CallAvatar&, const CallAvatar&) = default;
};

// Paints the avatar into the square's inscribed circle: the picture scaled to fill
// (overflow cut by the circle) when it is not null, else the placeholder.
void paintCallAvatar(QPainter& painter, const QRectF& square, const QImage& picture, const CallAvatar& avatar);

class CallAvatarWidget final : public QWidget {
    Q_OBJECT
public:
    explicit CallAvatarWidget(CallAvatar avatar, QWidget* parent = nullptr);

    const CallAvatar& avatar() const { return m_avatar; }
    // A new address starts its load; the placeholder stays until the picture is there.
    void setAvatar(CallAvatar avatar);
    void setURL(std::optional<QString> url);
    bool showsPicture() const { return !m_picture.isNull(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void load();

    CallAvatar m_avatar;
    std::optional<QUrl> m_loading;
    QImage m_picture;
    struct Drawn {
        CallAvatar avatar;
        qint64 picture = 0;
        QSize size;
        qreal ratio = 0;
        double textScale = 1;
        friend bool operator==(const Drawn&, const Drawn&) = default;
    };
    std::optional<Drawn> m_drawnKey;
    QPixmap m_drawn;
};

} // namespace qelt
