// Sending files, voice messages, videos and albums from the open chat: each picked file
// is admitted and copied into the outbox first (ChatRoomMediaAdmission), and only then
// is the local media message shown, saved and handed to the delivery step.

#include "ChatRoom/ChatRoomModel.h"

#include "Values/Trimming.h"

namespace qelt {

// Only builds the message; showing, saving and delivering it are left to the callers. Without a
// known user the sender's id and name are empty strings.
ChatMessage ChatRoomModel::makeMediaMessage(std::vector<Attachment> attachments, std::optional<QString> text,
                                            Date createdAt, const std::optional<User>& me,
                                            const std::optional<ChatMessage>& reply) const
{
    ChatMessage local;
    local.id = makeLocalId(m_deps.now());
    local.chatId = m_config.chatId;
    local.senderId = me ? me->id : QString();
    local.text = std::move(text);
    local.createdAt = createdAt;
    local.senderName = me ? me->firstName : QString();
    local.senderAvatar = me ? me->avatarUrl : std::nullopt;
    local.attachments = std::move(attachments);
    if (reply) {
        local.replyToId = reply->id;
        local.replyToText = reply->text;
        local.replyToSender = reply->senderName;
        // The quoted attachment is a snapshot of the reply's first one, taken only when the reply
        // belongs to this chat and was not deleted live. The reply's id, text and sender are
        // copied in either case.
        if (reply->chatId == m_config.chatId && !m_deletedLiveIds.contains(reply->id)
            && !reply->attachments.empty())
            local.replyAttachment = ChatReplyAttachmentSnapshot{reply->attachments.front(), m_config.chatId,
                                                                reply->senderId, reply->createdAt};
    }
    local.status = ChatMessage::Status::sending;
    local.type = QStringLiteral("media");
    return ChatMessage::make(std::move(local));
}

// Puts all the attachments into one message, so the images of sendImages() end up in a single row.
QCoro::Task<void> ChatRoomModel::queueAttachments(std::vector<Attachment> attachments)
{
    QPointer<ChatRoomModel> self(this);
    // The copies are written to the outbox folder and the database across awaits.
    if (!canSendMessages() || !isCurrentSession() || !m_ownerId || attachments.empty())
        co_return;
    const std::optional<User> me = m_deps.me ? m_deps.me() : std::nullopt;
    const std::optional<ChatMessage> reply = m_replyTo;
    const ChatMessage local = makeMediaMessage(std::move(attachments), std::nullopt, m_deps.now(), me, reply);
    // Cleared only after the message has taken its copy of the reply, so the next message does not
    // quote it again.
    setReplyTo(std::nullopt);
    if (m_isClosed) {
        // Kept as pending; the outbox sends it once the chat is no longer open.
        m_messages.push_back(local);
        persistWindow();
        co_return;
    }
    std::vector<ChatMessage> candidates = m_messages.copy();
    candidates.push_back(local);
    // Shown and handed to the store before deliver() starts, so the user sees the message as
    // sending during a slow delivery.
    publish(candidates, ChatScrollIntent::bottom());
    persistWindow();
    Q_EMIT effect(ChatRoomEffect::sound(ChatSound::sent));
    auto delivering = deliver(local);
    co_await std::move(delivering);
    Q_UNUSED(self);
}

// Uploads nothing itself: it turns the picked file into a local attachment and passes it on, and
// the sending starts in deliver(). It does not check the size either, so callers go through
// admitAndSend() first.
QCoro::Task<void> ChatRoomModel::uploadAndSend(QString path, QString kind, std::optional<QString> name,
                                               std::optional<qint64> durationMs,
                                               std::optional<std::vector<double>> waveform,
                                               std::optional<qint64> width, std::optional<qint64> height)
{
    QPointer<ChatRoomModel> self(this);
    if (!canSendMessages())
        co_return;
    auto storing = m_media.localAttachment(std::move(path), std::move(kind), std::move(name), durationMs, std::move(waveform),
                                   width, height);
    Attachment attachment = co_await std::move(storing);
    if (!self)
        co_return;
    std::vector<Attachment> list;
    list.push_back(std::move(attachment));
    auto queueing = queueAttachments(std::move(list));
    co_await std::move(queueing);
}

QCoro::Task<void> ChatRoomModel::admitAndSend(QString path, bool reportUnreadable, QString kind,
                                              std::optional<QString> name, std::optional<qint64> durationMs,
                                              std::optional<std::vector<double>> waveform, std::optional<qint64> width,
                                              std::optional<qint64> height)
{
    QPointer<ChatRoomModel> self(this);
    if (!canSendMessages())
        co_return;
    auto admitting = m_media.admitFileSizes(QStringList{path}, reportUnreadable);
    // The order of the operands matters: the await runs first, and self then tells whether the
    // model survived it. Tested the other way round, a model destroyed during the await would go
    // unnoticed.
    if (!co_await std::move(admitting) || !self)
        co_return;
    auto sending = uploadAndSend(std::move(path), std::move(kind), std::move(name), durationMs, std::move(waveform),
                                 width, height);
    co_await std::move(sending);
}

QCoro::Task<void> ChatRoomModel::sendFile(QString path, std::optional<QString> name)
{
    // The one sender that passes true for reportUnreadable; voice, video, images and batches pass
    // false.
    auto sending = admitAndSend(std::move(path), true, QStringLiteral("file"), std::move(name));
    co_await std::move(sending);
}

QCoro::Task<void> ChatRoomModel::sendVoice(QString path, std::optional<qint64> durationMs,
                                           std::optional<std::vector<double>> waveform)
{
    auto sending = admitAndSend(std::move(path), false, QStringLiteral("audio"), voiceFileName, durationMs,
                                std::move(waveform));
    co_await std::move(sending);
}

QCoro::Task<void> ChatRoomModel::sendVideo(QString path, std::optional<QString> name, std::optional<qint64> width,
                                           std::optional<qint64> height, std::optional<qint64> durationMs)
{
    // admitAndSend() takes the duration before the width and height, the reverse of this method's
    // own order. All three have the same type, so swapped arguments would compile without a
    // warning. The nullopt stands in the waveform's place.
    auto sending = admitAndSend(std::move(path), false, QStringLiteral("video"), std::move(name), durationMs,
                                std::nullopt, width, height);
    co_await std::move(sending);
}

// The whole set is admitted in one call before the first image is copied, so a refusal leaves no
// part of the album in the outbox.
QCoro::Task<void> ChatRoomModel::sendImages(std::vector<std::pair<QString, std::optional<QString>>> images)
{
    QPointer<ChatRoomModel> self(this);
    if (!canSendMessages() || images.empty())
        co_return;
    QStringList paths;
    for (const auto& image : images)
        paths << image.first;
    auto admitting = m_media.admitFileSizes(paths, false);
    if (!co_await std::move(admitting) || !self)
        co_return;
    std::vector<Attachment> attachments;
    for (auto& image : images) {
        auto storing = m_media.localAttachment(image.first, QStringLiteral("image"), image.second);
        // Copied one at a time, which keeps the attachments in the order of the images. The model
        // is tested after each copy, because the next round uses m_media again.
        attachments.push_back(co_await std::move(storing));
        if (!self)
            co_return;
    }
    auto queueing = queueAttachments(std::move(attachments));
    co_await std::move(queueing);
}

// Makes one message for each item that has files, with its own caption, where sendImages() makes
// one message for all. The messages are built together, shown in one publish and then delivered in
// turn.
QCoro::Task<void> ChatRoomModel::sendMedia(std::vector<OutgoingMedia> media)
{
    QPointer<ChatRoomModel> self(this);
    // The files are copied into the outbox across awaits.
    if (!canSendMessages() || !isCurrentSession() || !m_ownerId)
        co_return;
    std::vector<OutgoingMedia> items;
    QStringList paths;
    for (OutgoingMedia& item : media) {
        // An item without files is dropped along with its text.
        if (item.files.empty())
            continue;
        for (const OutgoingMedia::File& file : item.files)
            paths << file.path;
        items.push_back(std::move(item));
    }
    if (items.empty())
        co_return;
    // Nothing of the batch is copied while one of its files is over the limit.
    auto admitting = m_media.admitFileSizes(paths, false);
    if (!co_await std::move(admitting) || !self)
        co_return;
    // Copied after this await: the outbox is this sign-in's.
    if (!canSendMessages() || !isCurrentSession() || !m_ownerId)
        co_return;

    const std::optional<User> me = m_deps.me ? m_deps.me() : std::nullopt;
    // The reply is taken and cleared before the copying starts. A reply that the user picks while
    // the files are being copied therefore stays for their next message and does not slip into
    // this batch.
    const std::optional<ChatMessage> reply = m_replyTo;
    setReplyTo(std::nullopt);
    const Date now = m_deps.now();

    std::vector<ChatMessage> batch;
    for (size_t i = 0; i < items.size(); ++i) {
        std::vector<Attachment> attachments;
        for (const OutgoingMedia::File& file : items[i].files) {
            auto storing = m_media.localAttachment(file.path, file.kind, file.name, std::nullopt, std::nullopt, file.width,
                                           file.height);
            attachments.push_back(co_await std::move(storing));
            if (!self)
                co_return;
        }
        std::optional<QString> caption;
        // A text that trims to nothing leaves the caption unset instead of empty.
        if (items[i].text) {
            const QString text = trimmed(*items[i].text);
            if (!text.isEmpty())
                caption = text;
        }
        // Each message is stamped one millisecond after the one before, so sorting by time keeps
        // the batch in order. With now at 5000000 microseconds, the first three get 5000000,
        // 5001000 and 5002000.
        const Date at{now.microsecondsSinceEpoch + qint64(i) * 1000};
        // Only the first message of the batch carries the reply.
        batch.push_back(makeMediaMessage(std::move(attachments), caption, at, me,
                                         i == 0 ? reply : std::optional<ChatMessage>()));
    }
    if (!isCurrentSession())
        co_return; // the copies stay in the outbox folder for the wipe to take
    // The room can close while files are copied. The messages then join the window and are saved,
    // but nothing is published, played or delivered here.
    if (m_isClosed) {
        for (const ChatMessage& message : batch)
            m_messages.push_back(message);
        persistWindow();
        co_return;
    }
    std::vector<ChatMessage> candidates = m_messages.copy();
    candidates.insert(candidates.end(), batch.begin(), batch.end());
    publish(candidates, ChatScrollIntent::bottom());
    persistWindow();
    Q_EMIT effect(ChatRoomEffect::sound(ChatSound::sent));

    // One delivery ends before the next begins, so the messages are handed over in the batch's
    // order. Each is looked up again by id, because the list may have changed during the earlier
    // awaits; a row that is gone or no longer sending is passed over.
    for (size_t i = 0; i < batch.size(); ++i) {
        const std::optional<qsizetype> index = indexOfMessage(batch[i].id);
        if (!index || m_messages[size_t(*index)].status != ChatMessage::Status::sending)
            continue;
        auto delivering = deliver(m_messages[size_t(*index)]);
        const bool stop = co_await std::move(delivering);
        if (!self)
            co_return;
        // A true answer from deliver() ends the batch. With four messages and a stop at i = 1,
        // messages 2 and 3 are marked failed without being tried; message 1 is not in the set, so
        // its status is left as deliver() set it.
        if (stop) {
            QSet<QString> rest;
            for (size_t k = i + 1; k < batch.size(); ++k)
                rest.insert(batch[k].id);
            markFailed(rest);
            co_return;
        }
    }
}

// Changes only rows that are still sending, so a message whose status moved on meanwhile keeps it.
// An empty set, as when the last message of a batch stops it, changes no status but still
// publishes and saves.
void ChatRoomModel::markFailed(const QSet<QString>& ids)
{
    if (m_isClosed)
        return;
    std::vector<ChatMessage> next = m_messages.copy();
    for (ChatMessage& m : next) {
        if (ids.contains(m.id) && m.status == ChatMessage::Status::sending)
            m.status = ChatMessage::Status::failed;
    }
    publish(next);
    persistWindow();
}

} // namespace qelt
