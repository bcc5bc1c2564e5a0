/*
 * Loads one picture and draws it scaled into a dialog. The sheet first resolves the address and
 * creates the area only if that succeeds; the area then starts loading in its constructor and
 * leaves the loading state through deliver(), which receives a picture or a null image for a
 * failure. All ways of closing meet in reject(), which only calls the presenter's callback.
 */
#include "ChatInfo/ImagePreviewSheet.h"

#include <QtCore/QPointer>

#include "Api/AppConfig.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/SheetParts.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

ImagePreviewArea::ImagePreviewArea(const QUrl& url, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("previewArea"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The spinner and the label have no default value and deliver() uses both, so they are created
    // before anything can call it, including the early exit below.
    m_busy = new KitSpinner(20, this);
    m_busy->setObjectName(QStringLiteral("previewBusy"));
    const KitColors& colors = ViewTheme::current().colors();
    m_failed = kitLabel(failedText, KitTextStyle::body, std::nullopt, colors.textSecondary, this);
    m_failed->setObjectName(QStringLiteral("previewFailed"));
    m_failed->setAlignment(Qt::AlignCenter);
    m_failed->hide();
    // Without an image pipeline nothing can come: say so rather than wait for ever.
    KitImageSource* source = KitImageSource::current();
    if (!source) {
        deliver({});
        return;
    }
    source->load(url, this, [this](const QImage& image) { deliver(image); });
}

// Replaces the picture and the state together, so that paintEvent() draws only when there is a
// picture to draw.
void ImagePreviewArea::deliver(const QImage& image)
{
    m_image = image;
    m_state = image.isNull() ? State::failed : State::shown;
    m_busy->hide();
    m_failed->setVisible(m_state == State::failed);
    update();
}

// A 1000 x 500 picture in a 520 x 500 area becomes 520 x 260 and starts at y = 250 - 130 = 120.
// Small pictures are enlarged as well: 100 x 100 becomes 500 x 500 at x = 10. An empty picture or
// area gives an empty rectangle.
QRectF ImagePreviewArea::fitted(const QSizeF& picture, const QRectF& area)
{
    if (picture.isEmpty() || area.isEmpty())
        return {};
    const QSizeF size = picture.scaled(area.size(), Qt::KeepAspectRatio);
    return QRectF(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2, size.width(),
                  size.height());
}

// The area has no layout, so its children are placed by hand at each resize; the label fills the
// whole area and centres its own text.
void ImagePreviewArea::resizeEvent(QResizeEvent*)
{
    m_busy->move((width() - m_busy->width()) / 2, (height() - m_busy->height()) / 2);
    m_failed->setGeometry(rect());
}

void ImagePreviewArea::paintEvent(QPaintEvent*)
{
    if (m_state != State::shown)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Scaled from the full image at each paint, so resizing loses no detail.
    painter.drawImage(fitted(m_image.size(), rect()), m_image);
}

ImagePreviewSheet::ImagePreviewSheet(std::optional<QString> url, QString title, std::function<void()> close,
                                     QWidget* parent)
    : QDialog(parent), m_close(std::move(close))
{
    QVBoxLayout* layout = SheetParts::column(*this, title, {kWidth, kHeight});
    fillWithBackground(*this);
    QHBoxLayout* header = SheetParts::header(*this, title, KitTextStyle::headline, QFont::Normal, 14);
    m_done = SheetParts::button(header, doneText, QStringLiteral("doneButton"), *this);
    connect(m_done, &QPushButton::clicked, this, &ImagePreviewSheet::reject);

    // Without a usable address m_area stays null, and callers of area() have to expect that.
    if (const auto address = resolved(url)) {
        layout->addLayout(header);
        m_area = new ImagePreviewArea(*address, this);
        layout->addWidget(m_area, 1);
    } else {
        // The header alone sits in the sheet's vertical middle.
        layout->addStretch(1);
        layout->addLayout(header);
        layout->addStretch(1);
    }
}

std::optional<QUrl> ImagePreviewSheet::resolved(const std::optional<QString>& url)
{
    const std::optional<QString> address = AppConfig::mediaURL(url);
    if (!address)
        return std::nullopt;
    // Strict parsing refuses malformed text instead of repairing it, so "a b.jpg" with its bare
    // space is invalid.
    const QUrl parsed(*address, QUrl::StrictMode);
    // A text without a scheme, such as "photos/1.jpg", parses as valid but relative; it names no
    // place to load from and counts as unresolved.
    if (!parsed.isValid() || parsed.isRelative())
        return std::nullopt;
    return parsed;
}

// The base method is not called, so the dialog neither hides nor reports a result; without a
// callback, "Готово" and Esc have no effect.
void ImagePreviewSheet::reject()
{
    if (m_close)
        m_close();
}

void ImagePreviewSheet::closeEvent(QCloseEvent* event)
{
    // The close control answers nothing, and the window goes whatever the presenter does
    // with that: a refused close kept the program from quitting.
    QPointer<ImagePreviewSheet> self(this);
    // The callback may delete the sheet, so the pointer is tested before going on.
    reject();
    if (self)
        event->accept();
}

} // namespace qelt
