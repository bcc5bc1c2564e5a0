#pragma once
// A person's small picture on the tree pages: the photo, or a grey figure chosen by the
// gender in a circle or a rounded square; and the drawing helpers the tree canvases
// share (the figure drawn into any painter, a cached placeholder, an aspect fill, colours
// from 0xAARRGGBB). The avatar is no element of its own for assistive technology: the
// row or card around it speaks for the person.

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <optional>

class QPainter;

namespace qelt {

struct KinAvatar {
    static constexpr quint32 tileGrey = 0xffcfcfcf;
    static constexpr quint32 figureGrey = 0xff2b2b2b;
    static constexpr double squareCorner = 0.18;

    QString gender;
    std::optional<QString> avatarUrl;
    double size = 0;
    bool square = false;

    // "gender|k|square", k the size in tenths rounded half away from zero.
    static QString placeholderKey(const QString& gender, double size, bool square);
    // The placeholder at twice its point size (device pixel ratio 2), cached per key; an
    // empty image for a size of nothing, which is not cached, so a later ask tries again.
    static QImage placeholderImage(const QString& gender, double size, bool square);
    // The tile and figure in the w × w square at the rectangle's origin (w its width).
    static void drawPlaceholder(QPainter& painter, const QRectF& rect, const QString& gender, bool square);
    // The whole image scaled to cover the rectangle, centred; callers clip first.
    static void drawAspectFill(QPainter& painter, const QImage& image, const QRectF& rect);
    static QColor colorFromArgb(quint32 argb);
    static QRectF aspectFillRect(QSizeF image, const QRectF& rect);

    // The avatar in `box`: `photo` when it has pixels, else the placeholder, in its clip.
    void paint(QPainter& painter, const QRectF& box, const QImage& photo) const;
};

// A standalone avatar that loads its photo through the kit's image source and repaints
// when it comes, without any transition.
class KinAvatarView final : public QWidget {
    Q_OBJECT
public:
    KinAvatarView(KinAvatar avatar, QWidget* parent = nullptr);
    const KinAvatar& avatar() const { return m_avatar; }
    void setAvatar(KinAvatar avatar);
    const QImage& photo() const { return m_photo; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void load();

    KinAvatar m_avatar;
    QImage m_photo;
    QString m_loading;
};

} // namespace qelt
