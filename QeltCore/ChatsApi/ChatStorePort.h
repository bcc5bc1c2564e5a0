#pragma once
// What the chats API needs of the local chat database. The database implements
// it; every call runs synchronously on the caller's thread.

#include "Chats/ChatMessage.h"
#include "Chats/ChatSummary.h"
#include "Secrets/AuthCommit.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <vector>

namespace qelt {

class ChatStorePort {
public:
    // Takes the token store's commit lease for the sign-in that asked; throws
    // CancellationError when that sign-in is no longer current.
    using LeaseMaker = std::function<std::shared_ptr<AuthCommitLease084>()>;

    virtual ~ChatStorePort() = default;

    // The account generation of the database's account row; -1 without one or on a read error.
    virtual qint64 sessionGeneration() = 0;
    // The stored chat summaries in list order; empty when there are none or on a read error.
    virtual std::vector<ChatSummary> loadChats() = 0;
    // Inside one read access: takes the lease (its failure passes on, nothing runs),
    // answers false when no generation is stored, it differs from the expected one,
    // or a stored owner is not the message's sender; resolves a "local_" message to
    // its accepted server copy and answers false when none is recorded; otherwise
    // runs the action with the lease held and answers true. Database errors pass on.
    virtual bool ifAccepted(const ChatMessage& message, qint64 expectedGeneration, const LeaseMaker& lease,
                            const std::function<void()>& action) = 0;
    // Deletes the file only when it lies directly in the store's own outbox folder
    // (absolute, no "." or ".." parts, folder identity unchanged, a regular file
    // opened without following links); anything else is left alone.
    virtual void dropOutboxFile(const QString& path) = 0;
    // The outbox folder of pending messages' files; empty when there is none.
    virtual QString outboxFolder() = 0;
};

} // namespace qelt
