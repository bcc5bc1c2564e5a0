#pragma once
// The media side of one open chat: the single intake that every source of media ends
// in (pickers, paste, drop, camera, stickers), the send draft it fills, and what the
// chat shows for it (alerts, toasts, the drop highlight, the camera sheet).
//
// Main thread only. Nothing here touches the disk on the main thread: existence checks,
// staging copies, PNG encoding and decoding run on the media worker
// (chatMediaWorker()) and are awaited; results are applied back here, in order.

#include "ChatMedia/ChatMediaPreparation.h"
#include "ChatMedia/ChatSticker116.h"
#include "ChatMedia/MediaAlert.h"
#include "ChatMedia/SendDraft.h"
#include "Media/PhotoEditorTexts.h"
#include "Media/VoiceRecorder.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMimeData;
class QWidget;

namespace qelt {

class ChatPaneRoom;

class ChatMediaController : public QObject {
    Q_OBJECT
public:
    static inline const QString openFailedText = QStringLiteral("Ошибка: не удалось открыть файл");
    static inline const QString captureFailedText = QStringLiteral("Не удалось сохранить снимок");
    static inline const QString stickerFailedText = QStringLiteral("Не удалось подготовить стикер");
    static inline const QString gifOpenFailedText = QStringLiteral("Не удалось открыть GIF");
    static inline const QString& photoFailedText = PhotoEditorTexts::photoFailed;
    static inline const QString mediaPanelTitle = QStringLiteral("Фото и видео");
    static inline const QString filePanelTitle = QStringLiteral("Файл");
    static inline const QString choosePrompt = QStringLiteral("Выбрать");
    static inline const QString chooseGIFPrompt = QStringLiteral("Выбрать GIF");
    // The gallery's import: what it says while it runs and for an item it could not take.
    static inline const QString importingText = QStringLiteral("Подготовка выбранных файлов…");
    static inline const QString importFailedText = QStringLiteral("Не удалось загрузить выбранный файл");
    static constexpr int maxGalleryItems = 30;
    static inline const QString gifSendFailedText =
        QStringLiteral("GIF не отправлен: повреждённый файл или превышен размер 8 МБ");
    static inline const QString videoTooLargeTitle = QStringLiteral("Видео слишком большое");
    static inline const QString fileTooLargeTitle = QStringLiteral("Файл слишком большой");
    static inline const QString videoBusyHereText = QStringLiteral("Одно видео уже готовится — дождитесь, пожалуйста");
    static inline const QString videoBusyElsewhereText =
        QStringLiteral("Компьютер сейчас готовит другое видео — попробуйте, пожалуйста, через минуту");
    static inline const QString microphoneTitle = QStringLiteral("Нужен доступ к микрофону");
    // The desktop has no settings page to link to: the alert names the way there.
    static inline const QString microphoneText = QStringLiteral(
        "Разрешите VAMO доступ к микрофону: настройки рабочего стола → Конфиденциальность и безопасность → Микрофон.");
    static inline const QString recordFailedText = QStringLiteral("Ошибка: не удалось начать запись");
    // A recording that reached the longest one is sent as it stands.
    static inline const QString recordingLimitText = QStringLiteral("Достигнута максимальная длина записи");
    static constexpr qint64 videoLimitBytes = 24'117'248;
    static constexpr std::chrono::milliseconds videoPause{350};

    // What the intake made of a list of files, off the main thread.
    struct Intake {
        std::vector<QUrl> photos;
        std::vector<PickedFile> videos;
        std::vector<PickedFile> files;
        int failures = 0;
    };
    // What a drop carried, read while the drop lasts.
    struct Dropped {
        QList<QUrl> files;
        // The first video, else the first picture, as raw bytes with the name to stage it under.
        QByteArray bytes;
        // A picture handed over as an image only: encoded to PNG on the worker.
        QImage image;
        QString name;
        bool isEmpty() const { return files.isEmpty() && bytes.isEmpty() && image.isNull(); }
    };

    explicit ChatMediaController(QObject* parent = nullptr);
    ~ChatMediaController() override;

    bool cameraOpen() const { return m_cameraOpen; }
    void setCameraOpen(bool open);
    SendDraft* draft() const { return m_draft; }
    const std::optional<MediaAlert>& alert() const { return m_alert; }
    void setAlert(std::optional<MediaAlert> alert);
    const std::optional<QString>& toast() const { return m_toast; }
    // A newer toast replaces the shown one, also with the same text.
    void setToast(std::optional<QString> text);
    bool dropTargeted() const { return m_dropTargeted; }
    void setDropTargeted(bool targeted);
    bool recording() const { return m_recording; }
    void setRecording(bool recording);
    ChatPaneRoom* model() const;
    void setModel(ChatPaneRoom* model);
    const QString& videoOwner() const { return m_videoOwner; }
    // The video being prepared for sending, while it is.
    VideoPreparationJob* videoJob() const { return m_videoJob; }
    void setVideoJob(VideoPreparationJob* job);
    bool closed() const { return m_closed; }
    void setClosed(bool closed) { m_closed = closed; }
    // Files are being staged or read: the chat shows that it is busy.
    bool busy() const { return m_busy > 0; }
    // The recorder voice messages are recorded with; the application's shared one unless
    // one is given. Once a given one is gone (its account signed out) there is none:
    // nothing is recorded, and never with another account's recorder.
    void setVoiceRecorder(VoiceRecorder* recorder);
    VoiceRecorder* voiceRecorder();

    // The common intake. Without bypass, pictures are copied into staging folders and
    // become photos, videos and other files are referenced in place; with it, every
    // file is a file item. GIFs and this process's stickers are file items either way.
    QCoro::Task<void> add(QList<QUrl> urls, bool bypassPreview);
    void stage(const std::vector<QUrl>& photos, const std::vector<PickedFile>& videos,
               const std::vector<PickedFile>& files);
    QCoro::Task<void> cameraCaptured(QUrl url);
    QCoro::Task<void> addSticker(ChatSticker116 sticker);
    void discardDraft();

    // Voice: the recording bar replaces the text field at once, before the microphone is
    // asked; a second start while one is pending does nothing. Stopping sends what was
    // recorded to the chat; cancelling drops it.
    void startRecording();
    void stopRecordingAndSend();
    void cancelRecording();

    // Pickers: window-modal file panels over `window`.
    void pickFiles(bool media, QWidget* window);
    // The gallery: the photo and video panel whose choice (at most 30) is imported.
    void pickPhotos(QWidget* window);
    // Copies the picked items one after another into private files, then hands the copies
    // to the intake in their order; an item that fails says so and the others go on. A
    // choice made while an import runs is not taken.
    QCoro::Task<void> importPickedPhotos(QList<QUrl> picked);
    bool importingPhotos() const { return m_importingPhotos; }
    void pickGIF(QWidget* window);
    QCoro::Task<void> stageGIF(QUrl url);
    // The mime data of a paste command: files, else a picture; false leaves it to the
    // text field (text wins over a picture).
    bool paste(const QMimeData* data);
    QCoro::Task<void> stagePastedImage(QByteArray data, QString ext);
    // The given drop's own data, never the clipboard's. False refuses the drop; the
    // loading finishes later.
    bool drop(const QMimeData* data);
    // Whether a drag carries anything a drop would take.
    static bool accepts(const QMimeData* data);
    static Dropped readDrop(const QMimeData* data);
    QCoro::Task<void> loadDropped(Dropped dropped);

    // The intake's file work, blocking: for the worker (and the tests).
    static Intake runIntake(const QList<QUrl>& urls, bool bypassPreview);

    // Sends the draft to the chat: its photos as one album or captioned singles, then
    // each video after a pause, then the files (GIFs and our stickers as pictures).
    // The draft leaves at once; without a chat nothing happens and the draft stays.
    // A send that runs keeps going when the chat is closed meanwhile (see sending()).
    void sendDraft();
    // Sends still running; the pane keeps the chat and this controller until they end.
    int sending() const { return m_sending; }
    void setPreparation(std::shared_ptr<ChatMediaPreparation> preparation);
    // "Этот ролик весит около N МБ, ..." with N the size in MiB rounded half up.
    static QString videoTooLargeText(qint64 bytes);
    // "Этот файл весит около N МБ, ..." likewise.
    static QString fileTooLargeText(qint64 bytes);

Q_SIGNALS:
    void cameraOpenChanged();
    void draftChanged();
    void alertChanged();
    void toastChanged();
    void dropTargetedChanged();
    void recordingChanged();
    void busyChanged();
    void videoJobChanged();
    void sendsFinished();
    void voiceRecorderChanged();
    void importingPhotosChanged();

private:
    struct Snapshot {
        std::vector<EditorPhoto> photos;
        PhotoQuality quality = PhotoQuality::standard;
        std::vector<PickedFile> videos;
        std::vector<PickedFile> files;
    };
    QCoro::Task<void> runSend(Snapshot snapshot);
    QCoro::Task<void> sendPhotos(std::vector<EditorPhoto> photos, PhotoQuality quality);
    QCoro::Task<void> sendVideo(PickedFile video);
    QCoro::Task<void> sendFile(PickedFile file);
    void setBusy(bool more);
    QCoro::Task<void> stageImage(QImage image);
    QCoro::Task<void> runStartRecording(QPointer<ChatPaneRoom> room);
    QCoro::Task<void> runStopRecording(QPointer<ChatPaneRoom> room);

    bool m_cameraOpen = false;
    SendDraft* m_draft = nullptr;
    std::optional<MediaAlert> m_alert;
    std::optional<QString> m_toast;
    bool m_dropTargeted = false;
    bool m_recording = false;
    QPointer<ChatPaneRoom> m_model;
    QString m_videoOwner;
    QPointer<VideoPreparationJob> m_videoJob;
    bool m_closed = false;
    bool m_importingPhotos = false;
    int m_busy = 0;
    QPointer<VoiceRecorder> m_recorder;
    bool m_recorderGiven = false;
    QMetaObject::Connection m_recordingLimit;
    std::shared_ptr<ChatMediaPreparation> m_preparation;
    int m_sending = 0;
};

} // namespace qelt
