#pragma once
// Where the user checks what is about to go into the chat: the selected item large on a
// dark stage (a photo, or a video's or file's name and size), the strip of every item
// with "add more" and removal, the recipient, HD for photos, the photo's caption and
// send. It never sends or closes itself: it hands the draft to the media controller's
// send or discard, and the chat closes it when the controller lets the draft go.
// Pictures and video posters are decoded on the media worker; a video whose first
// picture does not decode keeps its plain tile.

#include "Media/PhotoEditorTexts.h"
#include "Media/PhotoEdits.h"

#include <QtCore/QPointer>
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMessageBox>

#include <map>
#include <set>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace qelt {

class ChatMediaController;
class IconButton;
class PhotoStageView;
class SendDraft;
class SendPreviewPhotoTools;

// The stage: black, with the selected photo on the photo stage (its edits drawn, the
// editing tools' mode), or a file's name, size and warning.
class SendPreviewStage final : public QWidget {
    Q_OBJECT
public:
    explicit SendPreviewStage(QWidget* parent = nullptr);
    void showNothing();
    void showPhoto(const QImage& image, bool broken);
    void showFile(const QString& name, const QString& size, const QString& warning);
    // The poster fitted with a play mark, the name and size along the bottom.
    void showVideo(const QImage& poster, const QString& name, const QString& size);
    const QStringList& lines() const { return m_lines; }
    bool showsImage() const { return !m_image.isNull(); }
    const QImage& image() const { return m_image; }
    PhotoStageView* photoStage() const { return m_photo; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    PhotoStageView* m_photo = nullptr;
    QImage m_image;
    bool m_video = false;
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
    static inline const QString removeTip = QStringLiteral("Убрать");
    static inline const QString& photoBrokenText = PhotoEditorTexts::photoBroken;
    static inline const QString& discardTitle = PhotoEditorTexts::discardTitle;
    static inline const QString& discardText = PhotoEditorTexts::discardText;
    static inline const QString& discardYes = PhotoEditorTexts::discardYes;
    static inline const QString& discardNo = PhotoEditorTexts::discardNo;
    static constexpr qint64 fileWarningBytes = 24'117'248;

    SendPreviewSheet(SendDraft& draft, QString recipient, ChatMediaController& media, QWidget* parent = nullptr);

    // Esc and the close button: straight to discard, or the confirmation when a photo
    // carries edits or a caption.
    void requestClose();
    void send();
    void reject() override { requestClose(); }
    static QString recipientText(const QString& title) { return PhotoEditorTexts::recipient(title); }

    QLabel* recipientLabel() const { return m_recipient; }
    QCheckBox* hdSwitch() const { return m_hd; }
    QLineEdit* captionField() const { return m_caption; }
    QListWidget* strip() const { return m_strip; }
    QPushButton* sendButton() const { return m_send; }
    IconButton* removeButton() const { return m_remove; }
    IconButton* addMoreButton() const { return m_addMore; }
    SendPreviewStage* stage() const { return m_stage; }
    QMessageBox* discardBox() const { return m_confirm; }
    SendPreviewPhotoTools* photoTools() const { return m_tools; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuildStrip();
    void followSelection();
    void updateStage();
    void loadPicture(int photoId, const QUrl& source);
    void loadPoster(const QUrl& video);
    bool hasChanges() const;
    std::optional<int> currentPhotoId() const;
    QIcon stripTile(int photoId, const PhotoEdits& edits);

    QPointer<SendDraft> m_draft;
    QPointer<ChatMediaController> m_media;
    std::map<int, QImage> m_pictures;
    // A 256-pixel copy of each, for the strip's and the filters' tiles.
    std::map<int, QImage> m_small;
    // Each photo's strip tile and what it was drawn from: the strip is rebuilt on every
    // change to a photo, a caption's keystrokes too, and redraws only what changed.
    struct StripTile {
        qint64 picture = 0;
        PhotoEdits edits;
        QIcon icon;
    };
    std::map<int, StripTile> m_tiles;
    std::set<int> m_loading;
    std::set<int> m_broken;
    // By the video's address: two items of one file share one poster and one decode.
    std::map<QUrl, QImage> m_posters;
    std::set<QUrl> m_posterRequested;
    bool m_rebuilding = false;

    QLabel* m_recipient = nullptr;
    QCheckBox* m_hd = nullptr;
    SendPreviewStage* m_stage = nullptr;
    SendPreviewPhotoTools* m_tools = nullptr;
    QLineEdit* m_caption = nullptr;
    QListWidget* m_strip = nullptr;
    IconButton* m_remove = nullptr;
    IconButton* m_addMore = nullptr;
    QPushButton* m_send = nullptr;
    QPointer<QMessageBox> m_confirm;
};

} // namespace qelt
