#pragma once
// Where the user checks what is about to go into the chat: the selected item large on a
// dark stage (a photo with its edits, a video, or a file's icon, name and size), the
// painted strip of every item with removal and "add more", the recipient, HD for photos,
// the photo's caption and send. It never sends or closes itself: it hands the draft to
// the media controller's send or discard, and the chat closes it when the controller
// lets the draft go. Its pictures come from its own preview cache, which decodes off the
// main thread and keeps stage images only for the photo on the stage and its neighbours.

#include "Media/PhotoEditorSession.h"
#include "Media/PhotoEditorTexts.h"
#include "Media/PhotoEdits.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMessageBox>

#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace qelt {

class ChatMediaController;
class IconButton;
class LocalVideoPlayer;
class PhotoPreviewCache;
class PhotoStageView;
class SendDraft;
class SendPreviewPhotoTools;
class SendPreviewStrip;

// The stage: black, with the selected photo on the photo stage (its edits drawn, the
// editing tools' mode) and the broken-photo note when it does not decode; a video with
// its name and size under it; or a file's icon, name, size and warning.
class SendPreviewStage final : public QWidget {
    Q_OBJECT
public:
    explicit SendPreviewStage(QWidget* parent = nullptr);
    void showNothing();
    void showPhoto(const QImage& image, bool broken);
    void showFile(const QPixmap& icon, const QString& name, const QString& size, const QString& warning);
    // The video played in place, paused at its start, its name and size under it; its first
    // picture (null: none yet) stands in until the player shows one of its own.
    void showVideo(const QUrl& video, const QImage& poster, const QString& name, const QString& size);
    const QStringList& lines() const { return m_lines; }
    // The name as drawn at the present width: at most two lines, the second ending with «…»
    // when more would follow.
    QStringList nameLines() const;
    bool showsImage() const { return !m_image.isNull(); }
    const QImage& image() const { return m_image; }
    bool showsIcon() const { return !m_icon.isNull(); }
    // Where a video plays: the stage above the video's name and size.
    QRect videoPlace() const;
    PhotoStageView* photoStage() const { return m_photo; }
    LocalVideoPlayer* videoPlayer() const { return m_player; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The file info block's height: the name's two lines and the size's.
    int infoHeight() const;

    PhotoStageView* m_photo = nullptr;
    LocalVideoPlayer* m_player = nullptr;
    QImage m_image;
    QPixmap m_icon;
    bool m_video = false;
    bool m_file = false;
    QStringList m_lines;
};

class SendPreviewSheet final : public QDialog {
    Q_OBJECT
public:
    static inline const QString closeTip = PhotoEditorTexts::close + QStringLiteral(" (Esc)");
    static inline const QString& hdText = PhotoEditorTexts::hd;
    static inline const QString& hdOnTip = PhotoEditorTexts::hdOn;
    static inline const QString& hdOffTip = PhotoEditorTexts::hdOff;
    static inline const QString& captionPlaceholder = PhotoEditorTexts::caption;
    static inline const QString& sendText = PhotoEditorTexts::send;
    static inline const QString& addMoreTip = PhotoEditorTexts::addMore;
    static inline const QString& photoBrokenText = PhotoEditorTexts::photoBroken;
    static inline const QString& discardTitle = PhotoEditorTexts::discardTitle;
    static inline const QString& discardText = PhotoEditorTexts::discardText;
    static inline const QString& discardYes = PhotoEditorTexts::discardYes;
    static inline const QString& discardNo = PhotoEditorTexts::discardNo;
    static constexpr qint64 fileWarningBytes = 24'117'248;

    SendPreviewSheet(SendDraft& draft, QString recipient, ChatMediaController& media, QWidget* parent = nullptr);

    // Esc and the close button: out of a tool first; then straight to discard, or the
    // confirmation when a photo carries edits or a caption.
    void requestClose();
    // Nothing while a tool is open or nothing is left.
    void send();
    // A strip tile's click, by its place.
    void selectTile(int index);
    void reject() override { requestClose(); }
    static QString recipientText(const QString& title) { return PhotoEditorTexts::recipient(title); }

    QLabel* recipientLabel() const { return m_recipient; }
    QAbstractButton* hdSwitch() const { return m_hd; }
    QLineEdit* captionField() const { return m_caption; }
    SendPreviewStrip* strip() const { return m_strip; }
    QPushButton* sendButton() const { return m_send; }
    SendPreviewStage* stage() const { return m_stage; }
    PhotoPreviewCache* previews() const { return m_previews; }
    QMessageBox* discardBox() const { return m_confirm; }
    SendPreviewPhotoTools* photoTools() const { return m_tools; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuildStrip();
    void followSelection();
    void updateStage();
    void followMode();
    // The selected video's large first picture, until the inline player shows it; one at a time.
    void loadStagePoster(const QUrl& video);
    bool hasChanges() const;
    std::optional<EditorPhoto> currentPhoto() const;
    QPixmap fileIcon(const QUrl& file, int side) const;

    QPointer<SendDraft> m_draft;
    QPointer<ChatMediaController> m_media;
    PhotoPreviewCache* m_previews = nullptr;
    std::optional<QUrl> m_stagePosterFor;
    QImage m_stagePoster;

    QLabel* m_recipient = nullptr;
    QAbstractButton* m_hd = nullptr;
    SendPreviewStage* m_stage = nullptr;
    SendPreviewPhotoTools* m_tools = nullptr;
    QLineEdit* m_caption = nullptr;
    QScrollArea* m_stripScroll = nullptr;
    SendPreviewStrip* m_strip = nullptr;
    QPushButton* m_send = nullptr;
    QPointer<QMessageBox> m_confirm;
};

} // namespace qelt
