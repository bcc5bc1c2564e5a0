/*
 * Builds a two-page dialog, live picture and review, around a MacCameraCapture and redraws it from
 * that capture's state. Button clicks go to the capture, its changed() signal comes back to
 * refresh(), and refresh() alone chooses the page, the enabled buttons, the player's source and
 * the error text. Showing the sheet starts the capture and hiding it closes the capture for good,
 * so one sheet serves one presentation. presentCameraSheet() ties sheet, backend and callbacks
 * together: an accepted take is copied first, then the sheet is hidden and deleted, and the
 * backend goes after it.
 */
#include "Camera/CameraCaptureSheet.h"

#include "ViewKit/FormControls.h"
#include "ViewKit/ViewTheme.h"

#include "Media/TempMedia.h"
#include "VideoKit/MediaPlayer.h"
#include "VideoKit/VideoSurface.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

// m_capture is a member without a QObject parent, so it is destroyed with the sheet's own members,
// before the QWidget base deletes the child widgets and before destroyed() is emitted.
// presentCameraSheet() relies on that order to keep the backend alive for the capture's last
// stop().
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
    title->setObjectName(QStringLiteral("cameraTitle"));
    followTextStyle(title, KitTextStyle::headline);
    auto* close = new TextButton(QStringLiteral("Закрыть"), TextButtonLook::secondary, this);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &CameraCaptureSheet::reject);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(close);
    column->addLayout(header);

    m_pages = new QStackedWidget(this);
    auto* live = new QWidget(m_pages);
    auto* liveColumn = new QVBoxLayout(live);
    liveColumn->setContentsMargins(0, 0, 0, 0);
    // The picture and its buttons are parts of the sheet's column, 12 apart as the rest.
    liveColumn->setSpacing(12);
    m_preview = new VideoSurface(live);
    m_preview->setFit(VideoSurface::Fit::aspectFill);
    m_preview->setCornerRadius(16);
    m_preview->setFixedHeight(pictureHeight);
    m_preview->setAccessibleName(QStringLiteral("Камера"));
    liveColumn->addWidget(m_preview);
    auto* liveButtons = new QHBoxLayout;
    liveButtons->setSpacing(8);
    m_switch = new TextButton(QStringLiteral("Сменить камеру"), TextButtonLook::secondary, live);
    m_photo = new TextButton(QStringLiteral("Сфотографировать"), TextButtonLook::secondary, live);
    m_record = new TextButton(QStringLiteral("Записать видео"), TextButtonLook::secondary, live);
    liveButtons->addWidget(m_switch);
    liveButtons->addStretch(1);
    liveButtons->addWidget(m_photo);
    liveButtons->addWidget(m_record);
    liveColumn->addLayout(liveButtons);
    m_pages->addWidget(live);

    auto* review = new QWidget(m_pages);
    auto* reviewColumn = new QVBoxLayout(review);
    reviewColumn->setContentsMargins(0, 0, 0, 0);
    reviewColumn->setSpacing(12);
    m_review = new QLabel(review);
    m_review->setAlignment(Qt::AlignCenter);
    m_review->setFixedHeight(pictureHeight);
    reviewColumn->addWidget(m_review);
    // Only the live picture is rounded; the recorded movie plays in a plain frame.
    m_reviewVideo = new VideoSurface(review);
    m_reviewVideo->setFixedHeight(pictureHeight);
    m_reviewVideo->setAccessibleName(QStringLiteral("Записанное видео"));
    reviewColumn->addWidget(m_reviewVideo);
    auto* reviewButtons = new QHBoxLayout;
    reviewButtons->setSpacing(8);
    m_play = new TextButton(QStringLiteral("Воспроизвести"), TextButtonLook::secondary, review);
    m_play->setAutoDefault(false);
    reviewButtons->addWidget(m_play);
    m_retake = new TextButton(QStringLiteral("Переснять"), TextButtonLook::secondary, review);
    m_use = new TextButton(QStringLiteral("Использовать"), TextButtonLook::primary, review);
    // Return presses this button; the others give up auto-default so that having the focus does
    // not make one of them the default instead.
    m_use->setDefault(true);
    reviewButtons->addWidget(m_retake);
    reviewButtons->addStretch(1);
    reviewButtons->addWidget(m_use);
    reviewColumn->addLayout(reviewButtons);
    m_pages->addWidget(review);
    column->addWidget(m_pages);

    m_error = new QLabel(this);
    // An error may name a device or quote the system.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The system red of the theme in force, light or dark.
    setTextColor(m_error, SystemColor::red);
    column->addWidget(m_error);

    for (QPushButton* button : {m_switch, m_photo, m_record, m_retake})
        button->setAutoDefault(false);
    connect(m_switch, &QPushButton::clicked, &m_capture, &MacCameraCapture::switchCamera);
    connect(m_photo, &QPushButton::clicked, &m_capture, &MacCameraCapture::takePhoto);
    connect(m_record, &QPushButton::clicked, &m_capture, &MacCameraCapture::toggleRecording);
    connect(m_retake, &QPushButton::clicked, &m_capture, &MacCameraCapture::retake);
    connect(m_play, &QPushButton::clicked, this, [this] {
        if (!m_player)
            return;
        if (m_player->playbackState() == MediaPlayer::PlayingState)
            m_player->pause();
        else
            m_player->play();
    });
    connect(m_use, &QPushButton::clicked, this, [this] {
        if (m_capture.captured() && m_accept)
            m_accept(*m_capture.captured());
    });
    // The one path from the capture back to the widgets: the click handlers above change no widget
    // themselves, they wait for this signal.
    connect(&m_capture, &MacCameraCapture::changed, this, &CameraCaptureSheet::refresh);
    // Leaving the foreground ends the sheet: the camera is not left on behind the user's back.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // A sheet already hidden but not yet deleted must not cancel a second time, hence
        // isVisible(). Closing here stops the camera even without a cancel callback; the close()
        // that follows from hideEvent() then returns at once.
        if (state != Qt::ApplicationActive && isVisible()) {
            m_capture.close();
            if (m_cancel)
                m_cancel();
        }
    });
    // Last, because refresh() touches nearly every widget made above. With nothing ready yet it
    // disables the three live buttons and hides the empty error line.
    refresh();
}

// The indexes follow the order of the addWidget() calls: 0 is the live page, 1 the review page.
bool CameraCaptureSheet::showsReview() const { return m_pages->currentIndex() == 1; }

// Recomputes everything from the capture, so it may run any number of times and after any change;
// it keeps no record of what changed.
void CameraCaptureSheet::refresh()
{
    // While a movie is being recorded, switching and photographing are off, but the record button
    // stays enabled because it is also the one that stops.
    const bool live = m_capture.ready() && !m_capture.recording();
    m_switch->setEnabled(live);
    m_photo->setEnabled(live);
    m_record->setEnabled(m_capture.ready());
    m_record->setText(m_capture.recording() ? QStringLiteral("Остановить запись") : QStringLiteral("Записать видео"));
    const std::optional<QString>& captured = m_capture.captured();
    m_pages->setCurrentIndex(captured ? 1 : 0);
    // The suffix is enough to tell the kinds apart: the capture names its photos ".jpg" and its
    // movies ".mov".
    const bool movie = captured && captured->endsWith(QLatin1String(".mov"));
    // The take is deleted on retake and when the sheet goes: the player lets go of it first.
    if (m_player && (!movie || m_player->source() != QUrl::fromLocalFile(*captured))) {
        // After a retake `captured` is empty, so `movie` is false and the player is emptied here;
        // the next movie then finds an empty source below and is loaded. clear() takes the old
        // movie's last frame off the surface.
        m_player->stop();
        m_player->setSource({});
        m_reviewVideo->clear();
    }
    m_review->setVisible(captured && !movie);
    m_reviewVideo->setVisible(movie);
    m_play->setVisible(movie);
    if (movie) {
        if (!m_player) {
            // Made with the first movie: a photo never starts the media backend.
            m_player = new MediaPlayer(this);
            m_player->setVideoSink(m_reviewVideo->sink());
            connect(m_player, &MediaPlayer::playbackStateChanged, this, &CameraCaptureSheet::refreshPlayButton);
        }
        // Another changed() for the same take finds the source already set and leaves playback
        // where it is.
        if (m_player->source().isEmpty())
            m_player->setSource(QUrl::fromLocalFile(*captured));
        refreshPlayButton();
    } else if (captured) {
        // The width is the sheet's 600 less its two margins of 20, so the photo is fitted into 560
        // x 340. A 1920 x 1080 photo becomes 560 x 315, bounded by the width; a 1600 x 1200 one
        // becomes 453 x 340, bounded by the height.
        const QImage& photo = m_capture.capturedPhoto();
        m_review->setPixmap(QPixmap::fromImage(
            photo.scaled(width - 40, pictureHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    m_error->setText(m_capture.error().value_or(QString()));
    m_error->setVisible(m_capture.error().has_value());
}

void CameraCaptureSheet::refreshPlayButton()
{
    // Runs on each playback state change as well, so the label returns to "Воспроизвести" when a
    // movie plays to its end, not just on a click.
    const bool playing = m_player && m_player->playbackState() == MediaPlayer::PlayingState;
    m_play->setText(playing ? QStringLiteral("Пауза") : QStringLiteral("Воспроизвести"));
}

// QDialog sends Escape and the window's closing here. The base reject() is deliberately not
// called, since it would hide the sheet before the presenter has decided.
void CameraCaptureSheet::reject()
{
    if (m_cancel)
        m_cancel();
}

void CameraCaptureSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The sink belongs to the live page's surface. A sheet shown again after being hidden gets no
    // picture, because its capture is closed and start() returns.
    m_capture.start(m_preview->sink());
}

void CameraCaptureSheet::hideEvent(QHideEvent* event)
{
    // The player gives up the file before close() queues its removal.
    if (m_player) {
        m_player->stop();
        m_player->setSource({});
    }
    m_capture.close();
    QDialog::hideEvent(event);
}

namespace {

// Hiding deletes the takes; a close would ask reject(), which is the presenter's.
void endSheet(CameraCaptureSheet* sheet)
{
    // hide() runs hideEvent(), which closes the capture. Deletion is deferred because this may be
    // running inside the clicked() signal of one of the sheet's own buttons.
    sheet->hide();
    sheet->deleteLater();
}

// The sheet stays up while the worker copies: ending it earlier would queue the removal of the
// very file being copied. The path is captured by value because the job runs on another thread.
void useTake(CameraCaptureSheet* sheet, QString take, std::function<void(std::optional<QString>)> use)
{
    onChatMediaWorker<std::optional<QUrl>>(
        [take]() -> std::optional<QUrl> { return stageCopy(QUrl::fromLocalFile(take)); }, sheet,
        [sheet, use = std::move(use)](std::optional<QUrl> staged) {
            // The sheet ends either way; a failed copy is the caller's to tell.
            endSheet(sheet);
            if (use)
                use(staged ? std::optional<QString>(staged->toLocalFile()) : std::nullopt);
        });
}

} // namespace

CameraCaptureSheet* presentCameraSheet(QWidget* over, std::unique_ptr<CameraBackend> backend,
                                       std::function<bool()> callInProgress,
                                       std::function<void(std::optional<QString>)> use)
{
    CameraBackend* camera = backend.get();
    // Both callbacks need the sheet, yet must exist before its constructor runs. They share this
    // holder, which is filled once the sheet is made; the QPointer inside turns null when the
    // sheet is deleted, and late callbacks then do nothing.
    auto sheet = std::make_shared<QPointer<CameraCaptureSheet>>();
    auto* made = new CameraCaptureSheet(
        *camera, std::move(callInProgress),
        [sheet, use = std::move(use)](QString take) {
            if (*sheet)
                useTake(*sheet, std::move(take), use);
        },
        [sheet] {
            if (*sheet)
                endSheet(*sheet);
        },
        over);
    *sheet = made;
    // The backend outlives the capture that drives it.
    backend.release()->setParent(nullptr);
    // destroyed() comes after the sheet's members are gone, so the capture's destructor can still
    // stop the backend. Without a parent, nothing else deletes the backend earlier.
    QObject::connect(made, &QObject::destroyed, camera, &QObject::deleteLater);
    made->show();
    return made;
}

} // namespace qelt
