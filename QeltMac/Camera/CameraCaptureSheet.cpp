/*
 * Shows a window-modal camera dialog with two pages, the live preview and the review of what was
 * captured. The buttons drive m_capture, and its changed signal runs refresh(), which derives the
 * page, the buttons and the error text from the capture's state alone. Showing the sheet starts
 * the capture into the preview's sink and hiding it closes the capture. The sheet does not hide
 * itself on use or cancel: it only calls the callback it was given, and the owner has to take it
 * down.
 */
#include "Camera/CameraCaptureSheet.h"

#include "MediaViewer/VideoSurface.h"

#include <QtGui/QGuiApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

CameraCaptureSheet::CameraCaptureSheet(CameraBackend& backend, std::function<bool()> callInProgress,
                                       std::function<void(QString)> accept, std::function<void()> cancel,
                                       QWidget* parent)
    : QDialog(parent)
    , m_capture(backend, std::move(callInProgress))
    , m_accept(std::move(accept))
    , m_cancel(std::move(cancel))
{
    setWindowTitle(QStringLiteral("Камера"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Камера"), this);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    // Push buttons in a QDialog are auto-default, so Enter could press this one. It is turned off
    // here and for four more buttons below, which leaves Enter to m_use.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &CameraCaptureSheet::reject);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(close);
    column->addLayout(header);

    // The order of the two addWidget calls fixes the page numbers: live is 0 and review is 1.
    // refresh() and showsReview() rely on them.
    m_pages = new QStackedWidget(this);
    auto* live = new QWidget(m_pages);
    auto* liveColumn = new QVBoxLayout(live);
    liveColumn->setContentsMargins(0, 0, 0, 0);
    m_preview = new VideoSurface(live);
    m_preview->setFit(VideoSurface::Fit::aspectFill);
    m_preview->setCornerRadius(16);
    m_preview->setFixedHeight(pictureHeight);
    m_preview->setAccessibleName(QStringLiteral("Камера"));
    liveColumn->addWidget(m_preview);
    auto* liveButtons = new QHBoxLayout;
    m_switch = new QPushButton(QStringLiteral("Сменить камеру"), live);
    m_photo = new QPushButton(QStringLiteral("Сфотографировать"), live);
    m_record = new QPushButton(QStringLiteral("Записать видео"), live);
    liveButtons->addWidget(m_switch);
    liveButtons->addStretch(1);
    liveButtons->addWidget(m_photo);
    liveButtons->addWidget(m_record);
    liveColumn->addLayout(liveButtons);
    m_pages->addWidget(live);

    auto* review = new QWidget(m_pages);
    auto* reviewColumn = new QVBoxLayout(review);
    reviewColumn->setContentsMargins(0, 0, 0, 0);
    m_review = new QLabel(review);
    m_review->setAlignment(Qt::AlignCenter);
    // The same height as the preview, so the picture area does not jump when the page changes.
    m_review->setFixedHeight(pictureHeight);
    reviewColumn->addWidget(m_review);
    auto* reviewButtons = new QHBoxLayout;
    m_retake = new QPushButton(QStringLiteral("Переснять"), review);
    m_use = new QPushButton(QStringLiteral("Использовать"), review);
    m_use->setDefault(true);
    reviewButtons->addWidget(m_retake);
    reviewButtons->addStretch(1);
    reviewButtons->addWidget(m_use);
    reviewColumn->addLayout(reviewButtons);
    m_pages->addWidget(review);
    column->addWidget(m_pages);

    m_error = new QLabel(this);
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, QColor(0xd7, 0x26, 0x3d));
    m_error->setPalette(red);
    column->addWidget(m_error);

    for (QPushButton* button : {m_switch, m_photo, m_record, m_retake})
        button->setAutoDefault(false);
    connect(m_switch, &QPushButton::clicked, &m_capture, &CameraCapture::switchCamera);
    connect(m_photo, &QPushButton::clicked, &m_capture, &CameraCapture::takePhoto);
    connect(m_record, &QPushButton::clicked, &m_capture, &CameraCapture::toggleRecording);
    connect(m_retake, &QPushButton::clicked, &m_capture, &CameraCapture::retake);
    // Hands over the captured path only. The sheet stays open unless the accept callback closes
    // it.
    connect(m_use, &QPushButton::clicked, this, [this] {
        if (m_capture.captured() && m_accept)
            m_accept(*m_capture.captured());
    });
    connect(&m_capture, &CameraCapture::changed, this, &CameraCaptureSheet::refresh);
    // Leaving the foreground ends the sheet: the camera is not left on behind the user's back.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // The visibility test keeps a hidden sheet from calling cancel whenever the application
        // loses the foreground. The capture is closed before the callback; if that callback hides
        // the sheet, hideEvent() calls close() a second time.
        if (state != Qt::ApplicationActive && isVisible()) {
            m_capture.close();
            if (m_cancel)
                m_cancel();
        }
    });
    // Sets the first state, since changed has not been emitted to this sheet yet.
    refresh();
}

bool CameraCaptureSheet::showsReview() const { return m_pages->currentIndex() == 1; }

void CameraCaptureSheet::refresh()
{
    // While recording, switching and taking a photo are disabled, but the record button stays
    // enabled because it is then the way to stop.
    const bool live = m_capture.ready() && !m_capture.recording();
    m_switch->setEnabled(live);
    m_photo->setEnabled(live);
    m_record->setEnabled(m_capture.ready());
    m_record->setText(m_capture.recording() ? QStringLiteral("Остановить запись") : QStringLiteral("Записать видео"));
    const std::optional<QString>& captured = m_capture.captured();
    m_pages->setCurrentIndex(captured ? 1 : 0);
    if (captured) {
        const QImage& photo = m_capture.capturedPhoto();
        // A capture with a null photo is a video, for which only a line of text is shown. A photo
        // is scaled to fit, with 40 taken off the width for the column's left and right margins of
        // 20. QLabel drops its earlier text or pixmap when the other is set.
        if (photo.isNull())
            m_review->setText(QStringLiteral("Видео записано"));
        else
            m_review->setPixmap(QPixmap::fromImage(
                photo.scaled(width - 40, pictureHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    m_error->setText(m_capture.error().value_or(QString()));
    m_error->setVisible(m_capture.error().has_value());
}

// Escape, the close button and the window's own close all arrive here. QDialog::reject() is not
// called, so with an empty cancel callback the sheet stays open.
void CameraCaptureSheet::reject()
{
    if (m_cancel)
        m_cancel();
}

void CameraCaptureSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Runs at showing rather than in the constructor, so a sheet that is built but not shown does
    // not start the camera.
    m_capture.start(m_preview->sink());
}

void CameraCaptureSheet::hideEvent(QHideEvent* event)
{
    // Covers the ways of hiding that pass through neither reject() nor the foreground handler,
    // such as the owner hiding the sheet after an accepted capture.
    m_capture.close();
    QDialog::hideEvent(event);
}

} // namespace qelt
