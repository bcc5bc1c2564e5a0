#pragma once
// What an open chat sends: the composer's reply and edit, a text, files, voice messages,
// videos and albums as local messages shown at once and delivered in order, the retry and
// the outbox's drain of what did not go, taking back a message that never reached the
// server, and forwards to other chats. A part of the room, made and ended with it.

#include "ChatRoom/ChatRoomEffect.h"
#include "ChatRoom/ChatRoomShared.h"
#include "Chats/ChatMessage.h"
#include "Chats/ChatSummary.h"
#include "Media/OutgoingMedia.h"

#include <QtCore/QObject>
#include <QtCore/QSet>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qelt {

class ChatRoomMediaAdmission;
class ChatRoomPresence;
class RecipientBatch;

class ChatRoomSending : public QObject {
    Q_OBJECT

public:
    static inline const QString voiceFileName = QStringLiteral("voice.m4a");

    // The room's presence stops the typing notice a send ends; its media admission
    // measures and copies the files.
    ChatRoomSending(ChatRoomShared& room, ChatRoomPresence& presence, ChatRoomMediaAdmission& media,
                    QObject* parent = nullptr);

    // --- the composer ---
    const std::optional<ChatMessage>& replyTo() const { return m_replyTo; }
    const std::optional<ChatMessage>& editing() const { return m_editing; }
    // An edit under way stays; the reply waits for the next new message.
    void startReply(const ChatMessage& message);
    void cancelReply() { setReplyTo(std::nullopt); }
    // An edit never carries a reply.
    void startEdit(const ChatMessage& message);
    void cancelEdit() { setEditing(std::nullopt); }

    // --- a text ---
    // False when nothing was sent (no right, empty text, closed chat); with an edit under
    // way the text replaces the edited message's.
    bool send(const QString& text);

    // --- pending messages ---
    static QString newLocalId(Date now);
    // True when a later retry should post the message again.
    QCoro::Task<bool> deliver(ChatMessage message);
    QCoro::Task<void> retryPending(bool manual);
    // The same as one of the room's tasks; manual also sends what was refused or lost a file.
    void startRetry(bool manual);
    // The outbox asks the open chat to send what waits for it.
    void requestDrain();
    bool isSending(const QString& id) const { return m_sendingIds.contains(id); }
    // Removes a local message that never reached the server, with its stored row,
    // upload records and outbox files.
    void dropPending(const ChatMessage& message);

    // --- files ---
    // Every send checks each picked file against the attachment limit before anything
    // is copied; a file over it raises fileTooLarge and nothing of that send goes out.
    QCoro::Task<void> sendFile(QString path, std::optional<QString> name = std::nullopt);
    QCoro::Task<void> sendVoice(QString path, std::optional<qint64> durationMs = std::nullopt,
                                std::optional<std::vector<double>> waveform = std::nullopt);
    QCoro::Task<void> sendVideo(QString path, std::optional<QString> name = std::nullopt,
                                std::optional<qint64> width = std::nullopt, std::optional<qint64> height = std::nullopt,
                                std::optional<qint64> durationMs = std::nullopt);
    QCoro::Task<void> sendImages(std::vector<std::pair<QString, std::optional<QString>>> images);
    // One message per item with files, delivered in order; a delivery that says stop
    // fails the rest of the batch.
    QCoro::Task<void> sendMedia(std::vector<OutgoingMedia> media);
    // One local media message of the attachments: shown, saved and delivered.
    QCoro::Task<void> queueAttachments(std::vector<Attachment> attachments);
    QCoro::Task<void> uploadAndSend(QString path, QString kind, std::optional<QString> name = std::nullopt,
                                    std::optional<qint64> durationMs = std::nullopt,
                                    std::optional<std::vector<double>> waveform = std::nullopt,
                                    std::optional<qint64> width = std::nullopt,
                                    std::optional<qint64> height = std::nullopt);

    // --- forwards ---
    // The chats of the published list that may receive a forward.
    std::vector<ChatSummary> forwardTargets() const;
    // The published list's and the database's word on a target chat.
    QCoro::Task<bool> mayReceive(QString chatId);
    // Whether a forward to the chat may go now: the room open under its session and the
    // chat willing (false as well when the room went away meanwhile).
    QCoro::Task<bool> admitsForward(ChatSummary chat);
    QCoro::Task<void> forward(ChatMessage message, ChatSummary chat);
    QCoro::Task<void> forwardSelected(ChatSummary chat);
    // None without messages, owner or current session, or once closed.
    std::unique_ptr<RecipientBatch> forwardBatch(std::vector<ChatMessage> messages);

Q_SIGNALS:
    void replyToChanged();
    void editingChanged();
    void effect(const qelt::ChatRoomEffect& effect);

private:
    void setReplyTo(std::optional<ChatMessage> value);
    void setEditing(std::optional<ChatMessage> value);
    QCoro::Task<void> submitEdit(ChatMessage message, QString text);
    void drainIfRequested();
    QCoro::Task<void> drainOutbox();
    // One picked file, admitted by its size, then copied, shown and sent.
    QCoro::Task<void> admitAndSend(QString path, bool reportUnreadable, QString kind,
                                   std::optional<QString> name = std::nullopt,
                                   std::optional<qint64> durationMs = std::nullopt,
                                   std::optional<std::vector<double>> waveform = std::nullopt,
                                   std::optional<qint64> width = std::nullopt, std::optional<qint64> height = std::nullopt);
    ChatMessage makeMediaMessage(std::vector<Attachment> attachments, std::optional<QString> text, Date createdAt,
                                 const std::optional<User>& me, const std::optional<ChatMessage>& reply) const;
    // The replied-to message's first attachment, kept with the reply.
    std::optional<ChatReplyAttachmentSnapshot> replySnapshot(const ChatMessage& reply) const;
    void markFailed(const QSet<QString>& ids);

    ChatRoomShared& m_room;
    ChatRoomPresence& m_presence;
    ChatRoomMediaAdmission& m_media;
    std::optional<ChatMessage> m_replyTo;
    std::optional<ChatMessage> m_editing;
    QSet<QString> m_sendingIds;
    bool m_retrying = false;
    bool m_drainRequested = false;
    bool m_drainRunning = false;
};

} // namespace qelt
