/*
 * Runs an action for a local message once the store holds an accepted copy of it, with the account
 * checks and the action inside one blocking access.
 */
#include "ChatStore/ChatStore.h"

namespace qelt {

bool ChatStore::whenAcceptedBlocking084(const ChatMessage& local, qint64 expectedGeneration,
                                        const CapturedAuthCommit084& commit, const std::function<void()>& action)
{
    return m_queue->accessBlocking([&](Database& db) {
        const std::shared_ptr<AuthCommitLease084> lease = commit.acquire(); // held until the action has run
        if (m_accountUncertain.load() || !generationMatches(db, expectedGeneration))
            return false;
        // A store without a recorded owner passes; only a different owner refuses.
        if (const std::optional<QString> owner = storedOwner(db); owner && *owner != local.senderId)
            return false;
        if (acceptedCopy(db, local).isLocal())
            return false;
        if (action)
            action();
        return true;
    });
}

} // namespace qelt
