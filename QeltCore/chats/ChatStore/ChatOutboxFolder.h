#pragma once
// The outbox folder of the chat database: the private folder beside it that holds
// copies of the files being sent. It copies a file in for sending, removes one only
// when it lies directly in the very folder it made, and moves the stored addresses of
// an own pending message along when the app came back in a new container. Its identity
// is taken when the store opens and again after every wipe, which makes a new folder.

#include "ChatStore/PrivateFiles.h"
#include "Chats/ChatMessage.h"
#include "Database/DatabaseQueue.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <mutex>
#include <memory>
#include <optional>

namespace qelt {

class ChatOutboxFolder {
public:
    // The queue is the database's worker, which outlives the folder (both the store's).
    ChatOutboxFolder(QString directory, DatabaseQueue& queue) : m_directory(std::move(directory)), m_queue(queue) {}
    ChatOutboxFolder(const ChatOutboxFolder&) = delete;
    ChatOutboxFolder& operator=(const ChatOutboxFolder&) = delete;

    const QString& directory() const { return m_directory; }
    // The folder's identity, taken at opening and again after every wipe; none when it
    // could not be opened as a directory.
    std::optional<PrivateFiles::FolderIdentity> identity() const;
    // True while the folder on disk is still the one whose identity is held. Looks at
    // the disk: call it on the worker, never on the main thread.
    bool isCurrent() const;
    // On the worker: takes the identity of the folder now on disk.
    void takeIdentity();
    // On the worker: empties the folder (making it again) and takes its identity again.
    void renew();

    // A copy of the file in the outbox folder, named by the time and the sanitised
    // name, for sending; a file already directly in the outbox is used as it is, and
    // a failed copy hands back the source path. Runs on the worker.
    QCoro::Task<QString> stashOutboxFile(QString path, std::optional<QString> name = std::nullopt);
    // Removes a file only when it lies directly in the outbox folder we hold (checked
    // by path components, folder identity and a regular file opened without following
    // links). Runs on the worker.
    QCoro::Task<void> dropOutboxFile(QString path);
    // The same checks on the calling thread, for work that already runs off the main thread.
    bool dropOutboxFileNow(const QString& path) const;
    // Whether the path names an entry directly in the outbox folder, by components.
    bool isDirectlyInOutbox(const QString& path) const;
    static QString sanitisedOutboxName(const QString& name);

    // An own pending message with outbox addresses of an older app container moved to
    // the current outbox folder; every other message as it is.
    ChatMessage rebasedIfOwnPending(const ChatMessage& message, const std::optional<QString>& owner) const;
    // The same for a shared message: itself unless it is rebased.
    std::shared_ptr<const ChatMessage> rebasedIfOwnPending(std::shared_ptr<const ChatMessage> message,
                                                           const std::optional<QString>& owner) const;
    Attachment rebasedOutboxAttachment(const Attachment& attachment) const;

private:
    void setIdentity(std::optional<PrivateFiles::FolderIdentity> identity);

    const QString m_directory;
    DatabaseQueue& m_queue;
    mutable std::mutex m_identityLock;
    std::optional<PrivateFiles::FolderIdentity> m_identity;
};

} // namespace qelt
