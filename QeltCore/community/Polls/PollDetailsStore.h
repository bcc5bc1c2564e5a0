#pragma once
// One poll with its individual votes, for the details page: read when first asked and on
// every refresh; it follows no socket event.

#include "CommunityKit/RemoteDetailsStore.h"
#include "Polls/PollsAPI.h"

namespace qelt {

class PollDetailsStore final : public RemoteDetailsStore<PollDetails> {
    Q_OBJECT
public:
    PollDetailsStore(PollsAPI api, QString pollId, std::shared_ptr<CommunityContext> context,
                     QObject* parent = nullptr)
        : RemoteDetailsStore<PollDetails>(
              [api, pollId](TaskContext ctx) { return api.details(pollId, std::move(ctx)); }, std::move(context),
              parent)
        , m_pollId(std::move(pollId))
    {
    }
    const QString& pollId() const { return m_pollId; }

private:
    QString m_pollId;
};

} // namespace qelt
