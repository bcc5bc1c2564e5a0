#pragma once
// Attachment uploads and the hand-over of sent media.

#include "ChatsApi/ChatsFrame.h"
#include "Chats/Attachment.h"
#include "Chats/ChatMessage.h"
#include "ChatsApi/SentMediaAdmission084.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

namespace qelt {

// A handle over the shared frame; it lives as long as the calls it makes.
class ChatUploadsAPI {
public:
    using Progress = ChatsFrame::Progress;

    explicit ChatUploadsAPI(ChatsFrame& frame) : m_frame(frame) {}

    QCoro::Task<Attachment> uploadAttachment(QString path, QString kind, std::optional<QString> fileName = std::nullopt,
                                             std::optional<qint64> durationMs = std::nullopt,
                                             std::optional<std::vector<double>> waveform = std::nullopt,
                                             TaskContext ctx = {});
    // Uploads the file of a local attachment. Only a regular file directly inside one
    // of the upload folders is sent. An answer without a server address (not JSON, no
    // "url", or a "file://" one) is a failed upload: APIError.http 500 with the answer.
    QCoro::Task<Attachment> uploadAttachment(Attachment local, QString path, Progress progress,
                                             TaskContext ctx = {});
    static Attachment uploaded(const Attachment& local, const JSONValue& response);
    // Whether `path` may be uploaded from a pending message: absolute, without "." or
    // ".." parts, a regular file (not a link) directly inside one of the folders.
    static bool isUploadable(const QString& path, const QStringList& folders);

    // MARK: Sent media

    // Offers every queued local file whose upload now has a server address to the
    // sent-media handler, with an admission bound to the message and generation. The
    // caller has just checked that the session is current and the database still
    // has that generation.
    void offerSentMedia(const ChatMessage& queued, const std::vector<Attachment>& uploadedAttachments,
                        const APIRequestSession& session, qint64 generation, ChatStore* store);
    // The admission takes the commit lease inside the database access, the order
    // every guarded write of the database keeps.
    SentMediaAdmission084 makeAdmission(const ChatMessage& queued, const APIRequestSession& session, qint64 generation,
                                        ChatStore* store) const;

private:
    ChatsFrame& m_frame;
};

} // namespace qelt
