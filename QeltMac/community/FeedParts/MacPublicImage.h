#pragma once
// One picture of public content by its absolute address, filling the frame its owner gives
// it with its proportions kept (the overflow is the owner's to clip, or fitted inside
// when asked). While it loads it shows a grey plate with a small spinner, after a failure
// the photo mark. Loading is the pictures port's: the view asks once per address.

#include "Media/PublicPictures.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtGui/QRegion>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace qelt {

class KitSpinner;

class MacPublicImage final : public QWidget {
    Q_OBJECT
public:
    // Delivers at most once, on the main thread, while `context` lives; a null image is a failure.
    using Loader = std::function<void(const QUrl& url, QObject* context, std::function<void(const QImage&)> deliver)>;
    enum class Mode { fill, fit };
    using State = PublicPictureState;

    explicit MacPublicImage(Loader loader, Mode mode = Mode::fill, QWidget* parent = nullptr);
    // The port's loads; without a port every picture fails.
    static Loader loaderOf(PublicPictures* pictures);

    // A new address starts again from the plate; the same address changes nothing.
    void setURL(std::optional<QUrl> url);
    const std::optional<QUrl>& url() const { return m_url; }
    State state() const { return m_state; }
    const QImage& image() const { return m_image; }
    // The picture's rectangle in the view: filled (may overflow) or fitted inside.
    QRectF pictureRect() const;
    // The look without a picture: the grey plate, with the photo mark when it failed and,
    // while it loads, the spinner at `spinAngle` (none: the owner's spinner turns there).
    static void paintPlate(QPainter& painter, const QRectF& rect, State state, std::optional<int> spinAngle);
    // The picture filling `rect` with its proportions kept, centred (the overflow is the
    // owner's to clip).
    static QRectF filledRect(const QSizeF& picture, const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeSpinner();

    Loader m_loader;
    Mode m_mode;
    std::optional<QUrl> m_url;
    State m_state = State::loading;
    QImage m_image;
    // Each load answers only while it is the newest.
    QPointer<QObject> m_request;
    quint64 m_loads = 0;
    KitSpinner* m_spinner = nullptr;
};

// The public pictures of one painted list: each tile filled with its picture or drawn as
// MacPublicImage draws its plate, the spinners turning while any shows; a picture that
// failed is asked again when its tile comes back on screen (as a tile made anew would).
class PublicPictureTiles final : public QObject {
    Q_OBJECT
public:
    // `surface` is what the tiles are painted on (a list's viewport); it is repainted where
    // spinners turn and when a picture arrives.
    explicit PublicPictureTiles(QWidget* surface, PublicPictures* pictures = nullptr);

    void setLoader(PublicPictures* pictures);
    PublicPictures* loader() const { return m_loader; }
    // The addresses whose tiles are on screen now.
    void setOnScreen(const QSet<QUrl>& urls);
    // Draws the tile of `url` into `rect` (no address: the failed look); the caller clips.
    // Without `spinner` a loading tile is the bare plate (something is drawn over it).
    void paint(QPainter& painter, const QRectF& rect, const std::optional<QUrl>& url, bool spinner = true);
    MacPublicImage::State state(const QUrl& url);
    bool isSpinning() const { return m_spin.isActive(); }

private:
    QPointer<PublicPictures> m_loader;
    QPointer<QWidget> m_surface;
    QSet<QUrl> m_onScreen;
    QTimer m_spin;
    int m_angle = 0;
    // Where spinners were painted since the last step, in the surface's coordinates.
    QRegion m_spinning;
};

} // namespace qelt
