#pragma once
// The window-modal sheet in which the user takes one photo or records one movie with
// the camera, reviews it and uses it or takes it again. It never closes itself: its
// presenter does, in `accept` (after copying the file, which goes when the sheet goes)
// or in `cancel` (Escape, "Закрыть", or the program leaving the foreground).

#include "Camera/MacCameraCapture.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace qelt {

class MediaPlayer;
class VideoSurface;

class CameraCaptureSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int width = 600, pictureHeight = 340;

    CameraCaptureSheet(CameraBackend& backend, std::function<bool()> callInProgress,
                       std::function<void(QString file)> accept, std::function<void()> cancel,
                       QWidget* parent = nullptr);

    MacCameraCapture& capture() { return m_capture; }
    VideoSurface* preview() const { return m_preview; }
    QLabel* review() const { return m_review; }
    // A recorded movie's review: its picture and the player, made with the first movie;
    // it waits for "Воспроизвести".
    VideoSurface* reviewVideo() const { return m_reviewVideo; }
    MediaPlayer* reviewPlayer() const { return m_player; }
    QPushButton* playButton() const { return m_play; }
    QLabel* errorLabel() const { return m_error; }
    QPushButton* photoButton() const { return m_photo; }
    QPushButton* recordButton() const { return m_record; }
    QPushButton* switchButton() const { return m_switch; }
    QPushButton* retakeButton() const { return m_retake; }
    QPushButton* useButton() const { return m_use; }
    bool showsReview() const;

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void refreshPlayButton();

    MacCameraCapture m_capture;
    std::function<void(QString)> m_accept;
    std::function<void()> m_cancel;
    QStackedWidget* m_pages;
    VideoSurface* m_preview;
    QLabel* m_review;
    VideoSurface* m_reviewVideo;
    QPushButton* m_play;
    MediaPlayer* m_player = nullptr;
    QLabel* m_error;
    QPushButton* m_switch;
    QPushButton* m_photo;
    QPushButton* m_record;
    QPushButton* m_retake;
    QPushButton* m_use;
};

// The composer's presenter: shows the sheet over `over` with `backend`, which goes with
// the sheet. "Использовать" copies the take into a staging folder of the temporary media
// folder on the media worker, closes the sheet (which deletes its takes) and hands the
// copy to `use`, or nothing when the copy failed, for the caller to tell; "Закрыть" and
// Escape close it.
CameraCaptureSheet* presentCameraSheet(QWidget* over, std::unique_ptr<CameraBackend> backend,
                                       std::function<bool()> callInProgress,
                                       std::function<void(std::optional<QString> file)> use);

} // namespace qelt
