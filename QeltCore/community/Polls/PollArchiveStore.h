#pragma once
// The user's archived polls: restored or deleted for good, the list changed only once the
// server confirmed, every success telling the account's polls stores. Reloads on
// reconnection and on the "polls" change.

#include "CommunityKit/RemoteListStore.h"
#include "Polls/PollsAPI.h"

#include <QtCore/QSet>

namespace qelt {

class PollArchiveStore final : public RemoteListStore<Poll> {
    Q_OBJECT
public:
    PollArchiveStore(PollsAPI api, std::shared_ptr<CommunityContext> context, QObject* parent = nullptr);

    // Each ends at once, without a request, while a restore or deletion of the poll runs.
    QCoro::Task<void> unarchive(QString pollId);
    QCoro::Task<void> deleteForever(QString pollId);

private:
    QCoro::Task<void> removing(QString pollId, bool forever);

    PollsAPI m_api;
};

} // namespace qelt
