#pragma once
// One picture of public content by its absolute address, filling the frame its owner gives
// it with its proportions kept (the overflow is the owner's to clip, or fitted inside
// when asked). While it loads it shows a grey plate with a small spinner, after a failure
// the photo mark. Loading is the loader's: the view asks once per address.

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

namespace qelt {

class KitSpinner;

class MacPublicImage final : public QWidget {
    Q_OBJECT
public:
    // Delivers at most once, on the main thread, while `context` lives; a null image is a failure.
    using Loader = std::function<void(const QUrl& url, QObject* context, std::function<void(const QImage&)> deliver)>;
    enum class Mode { fill, fit };
    enum class State { loading, shown, failed };

    explicit MacPublicImage(Loader loader, Mode mode = Mode::fill, QWidget* parent = nullptr);

    // A new address starts again from the plate; the same address changes nothing.
    void setURL(std::optional<QUrl> url);
    const std::optional<QUrl>& url() const { return m_url; }
    State state() const { return m_state; }
    const QImage& image() const { return m_image; }
    // The picture's rectangle in the view: filled (may overflow) or fitted inside.
    QRectF pictureRect() const;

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
    KitSpinner* m_spinner = nullptr;
};

} // namespace qelt
