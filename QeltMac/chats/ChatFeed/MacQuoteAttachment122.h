#pragma once
// The preview of a quoted message's first attachment, beside a reply's quote: a 40-point
// box with the thumbnail of a photo or the poster of a video, else the mark of the
// attachment's kind (voice, file, contact card). Thumbnails come only from this device's
// file of a photo not yet sent or from the attachment's own preview address, never from
// the full media; one that arrives after the quoted attachment changed is dropped. What
// it shows is the message as the database holds it for the sign-in it was shown under,
// read again whenever the chat's stored messages move: an edit that changes the
// attachments, a delete or another sign-in empties it.

#include "ChatFeed/MessageAttachments.h"
#include "Chats/Attachment.h"
#include "Chats/ChatMessage.h"

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <memory>
#include <optional>

namespace qelt {

class MacMessageAdmission121;
class MessageAdmissionSource;

class MacQuoteAttachment122 final : public QWidget {
    Q_OBJECT
public:
    static constexpr int side = 40;
    static constexpr double cornerRadius = 5;
    static constexpr double symbolSize = 18;
    // The longer side a thumbnail is kept at, in pixels.
    static constexpr int thumbnailSide = 112;

    // Marks only until pictures are set.
    explicit MacQuoteAttachment122(QWidget* parent = nullptr);
    ~MacQuoteAttachment122() override;

    // None: marks only.
    void setPictures(FeedPictureSource* pictures);
    // Where the shown message is read again; without one nothing is shown.
    void setAdmissions(MessageAdmissionSource* admissions);
    // The message whose first attachment is shown, from its stored copy as it comes back;
    // none, one without attachments or one the database no longer holds hides the preview.
    void setMessage(const std::optional<ChatMessage>& message);

    const std::optional<Attachment>& attachment() const { return m_attachment; }
    const QImage& thumbnail() const { return m_thumbnail; }

    // What the box says of an attachment to a screen reader and in its tooltip.
    static QString label(const Attachment& attachment);
    // The words before the box where the preview has them: a contact card says whose it is.
    static QString caption(const Attachment& attachment);
    static QString symbolName(const Attachment& attachment);
    // The address the thumbnail loads from: a photo's file on this device, or the preview
    // of a photo or video that is not its full media; none for every other attachment. A
    // preview comes only from the uploads of `server` (the API's), over https or, on this
    // machine, http, with no user in the address.
    static std::optional<Attachment> thumbnailSource(const Attachment& attachment, const QUrl& server);
    static std::optional<Attachment> thumbnailSource(const Attachment& attachment);
    // The server whose uploads the previews come from; the API's unless told.
    void setServer(const QUrl& server);

    QSize sizeHint() const override { return QSize(side, side); }

Q_SIGNALS:
    // The attachment shown came, changed or went.
    void attachmentChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void admit();
    void resolve();
    void load();

    FeedPictureSource* m_pictures = nullptr;
    MessageAdmissionSource* m_admissions = nullptr;
    std::optional<ChatMessage> m_message;
    std::unique_ptr<MacMessageAdmission121> m_admission;
    std::optional<QUrl> m_server;
    std::optional<Attachment> m_attachment;
    QImage m_thumbnail;
    // The running load's context: replaced (and its answer dropped) when the attachment changes.
    QPointer<QObject> m_load;
};

} // namespace qelt
