#pragma once
// The faint community picture behind content, under a scrim in the surface colour.
// Draws nothing at all when the service has no picture; never takes clicks and is
// hidden from screen readers. Every backdrop follows the address the service publishes.

#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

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
    // The picture as shown: saturation 0.82 and a light blur.
    static QImage prepared(const QImage& image);

    bool drawsAnything() const { return m_url.has_value(); }
    bool hasPicture() const { return !m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_opacity;
    bool m_strongScrim;
    std::optional<QUrl> m_url;
    QImage m_picture;
    // Moves with every new address: an older picture is dropped.
    quint64 m_pictureRevision = 0;
};

} // namespace qelt
