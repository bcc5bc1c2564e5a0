#pragma once
// The faint community picture behind content, under a scrim in the surface colour.
// Draws nothing at all when the service has no picture; never takes clicks and is
// hidden from screen readers. Every backdrop follows the address the service publishes.

#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <atomic>
#include <memory>
#include <optional>

namespace qelt {

class HeritageBackground : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxSide = 2048;

    // Starts with the address published last.
    HeritageBackground(double opacity, bool strongScrim, QWidget* parent = nullptr);
    ~HeritageBackground() override;

    void setImageURL(const std::optional<QString>& url);

    // The service's address now and after every change: every shown backdrop takes it.
    static void publishImageURL(const std::optional<QString>& url);
    static const std::optional<QString>& publishedImageURL();

    // Opacity of the scrim's bottom end.
    static double scrimBottom(bool strongScrim) { return strongScrim ? 0.62 : 0.45; }
    // The picture as shown before its softening: saturation 0.82, at most kMaxSide a side.
    static QImage prepared(const QImage& image);
    // The softening radius in points, at the size the picture is shown.
    static constexpr double kBlur = 1.5;
    // `picture` scaled to `shown` device pixels and softened by kBlur points at `dpr`, its
    // edges fading into a transparent margin of `margin` device pixels on every side.
    static QImage softened(const QImage& picture, QSize shown, qreal dpr, int* margin = nullptr);

    bool drawsAnything() const { return m_url.has_value(); }
    bool hasPicture() const { return !m_picture.isNull(); }
    // The softened picture for the backdrop's present size is ready.
    bool hasSoftenedPicture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Softened {
        QSize shown;
        qreal dpr = 0;
        quint64 revision = 0;
        int margin = 0;
        QImage image;
    };
    QRectF fittedRect() const;
    void soften(QSize shown, qreal dpr);

    double m_opacity;
    bool m_strongScrim;
    std::optional<QUrl> m_url;
    QImage m_picture;
    // Moves with every new address: an older picture is dropped.
    quint64 m_pictureRevision = 0;
    Softened m_softened;
    // The size last asked of the worker; a newer ask makes an older one moot.
    QSize m_askedShown;
    qreal m_askedDpr = 0;
    quint64 m_askedRevision = 0;
    std::shared_ptr<std::atomic<quint64>> m_latestAsk = std::make_shared<std::atomic<quint64>>(0);
};

} // namespace qelt
