#pragma once
// One family's polls: votes for an option or with the user's own answer (never two at once
// for a poll, never for a closed one), archiving, deletion, creation, the section marked
// seen. Every success tells the account's other stores through the bus.

#include "CommunityKit/RemoteListStore.h"
#include "Polls/PollsAPI.h"

#include <QtCore/QSet>

namespace qelt {

class SectionUnreadStore;

class PollsStore final : public RemoteListStore<Poll> {
    Q_OBJECT
public:
    // Reloads on reconnection while shown and on the "polls" change.
    PollsStore(std::optional<QString> familyId, PollsAPI api, std::shared_ptr<CommunityContext> context,
               SectionUnreadStore* sectionUnread = nullptr, QObject* parent = nullptr);

    const std::optional<QString>& familyId() const { return m_familyId; }
    bool canVote(const QString& pollId) const;
    // Ends at once, without a request, when the poll may not be voted in now.
    QCoro::Task<void> vote(QString pollId, QString optionId);
    // False when nothing was sent: an empty answer or a poll that may not be voted in.
    QCoro::Task<bool> voteCustom(QString pollId, QString text);
    // Each ends at once, without a request, while an archiving or deletion of the poll runs.
    QCoro::Task<void> archive(QString pollId);
    QCoro::Task<void> deleteForever(QString pollId);
    // The create form's poll, in the store's family.
    QCoro::Task<void> create(PollDraft draft);
    QCoro::Task<void> markSeen();

private:
    QCoro::Task<void> sending(QString pollId, std::function<QCoro::Task<void>()> make, bool removes);

    std::optional<QString> m_familyId;
    PollsAPI m_api;
    QPointer<SectionUnreadStore> m_sectionUnread;
    QSet<QString> m_removing;
};

} // namespace qelt
