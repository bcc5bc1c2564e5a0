#pragma once
// What the events and polls pages see of the signed-in account's community: a port per
// page over the store it owns. A page reads the port's state and its change signal, and
// starts operations that return at once; an operation's failure arrives worded as the
// page shows it (notice, or the create form's end), a cancellation saying nothing. The
// ports run their requests in jobs of their own that end with them; a request's store
// lives until the request ends. Main thread only.

#include "Events/EventDraft.h"
#include "Events/FamilyEvent.h"
#include "Families/FamilyRecords.h"
#include "Polls/Poll.h"
#include "Polls/PollDraft.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QTimeZone>

#include <memory>
#include <optional>

namespace qelt {

class CommunityServices;
class CurrentUserSource;
class EventArchiveStore;
class EventDetailsStore;
class EventsStore;
class PollArchiveStore;
class PollDetailsStore;
class PollsStore;
class RemoteDetailsStoreBase;
class RemoteListStoreBase;
class TaskOwner;

// One list of the community: its load state and refreshes.
class CommunityListPort : public QObject {
    Q_OBJECT
public:
    ~CommunityListPort() override;

    bool isLoading() const;
    const std::optional<QString>& loadError() const;
    const QSet<QString>& busyIds() const;
    bool isBusy(const QString& id) const;
    bool hasItems() const;

    // Shows what can be shown at once and starts the first fetch.
    void load();
    void refreshSoon();

Q_SIGNALS:
    // Items, load state, error or busy marks changed.
    void stateChanged();
    // An operation failed: its text for the page's notice.
    void notice(const QString& text);

protected:
    explicit CommunityListPort(std::shared_ptr<RemoteListStoreBase> list);
    TaskOwner& tasks() const { return *m_tasks; }

private:
    std::shared_ptr<RemoteListStoreBase> m_list;
    std::unique_ptr<TaskOwner> m_tasks;
};

class EventsPort final : public CommunityListPort {
    Q_OBJECT
public:
    explicit EventsPort(std::shared_ptr<EventsStore> store);
    ~EventsPort() override;

    const std::optional<QList<FamilyEvent>>& items() const;
    const std::optional<QString>& familyId() const;

    // Shown at once; a failure brings the earlier answer back.
    void answer(const QString& eventId, EventRSVP rsvp);
    void archive(const QString& eventId);
    void deleteForever(const QString& eventId);
    void markSeen();
    // createEnded tells how it ended.
    void create(EventDraft draft);

Q_SIGNALS:
    // The error is empty on success and for a cancellation.
    void createEnded(bool created, const QString& error);

private:
    std::shared_ptr<EventsStore> m_store;
};

class PollsPort final : public CommunityListPort {
    Q_OBJECT
public:
    explicit PollsPort(std::shared_ptr<PollsStore> store);
    ~PollsPort() override;

    const std::optional<QList<Poll>>& items() const;
    const std::optional<QString>& familyId() const;
    bool canVote(const QString& pollId) const;

    void vote(const QString& pollId, const QString& optionId);
    // A blank answer sends nothing.
    void voteCustom(const QString& pollId, const QString& text);
    void archive(const QString& pollId);
    void deleteForever(const QString& pollId);
    void markSeen();
    // The poll goes to the port's family; createEnded tells how it ended.
    void create(const PollDraft& draft);

Q_SIGNALS:
    // The error is empty on success and for a cancellation.
    void createEnded(bool created, const QString& error);

private:
    std::shared_ptr<PollsStore> m_store;
};

// An archive of events or polls: its items restored or deleted for good.
class CommunityArchivePort : public CommunityListPort {
    Q_OBJECT
public:
    virtual void restore(const QString& id) = 0;
    virtual void deleteForever(const QString& id) = 0;

protected:
    using CommunityListPort::CommunityListPort;
};

class EventArchivePort final : public CommunityArchivePort {
    Q_OBJECT
public:
    explicit EventArchivePort(std::shared_ptr<EventArchiveStore> store);
    ~EventArchivePort() override;
    const std::optional<QList<FamilyEvent>>& items() const;
    static QString dateText(const FamilyEvent& event, const QTimeZone& timeZone);
    void restore(const QString& id) override;
    void deleteForever(const QString& id) override;

private:
    std::shared_ptr<EventArchiveStore> m_store;
};

class PollArchivePort final : public CommunityArchivePort {
    Q_OBJECT
public:
    explicit PollArchivePort(std::shared_ptr<PollArchiveStore> store);
    ~PollArchivePort() override;
    const std::optional<QList<Poll>>& items() const;
    void restore(const QString& id) override;
    void deleteForever(const QString& id) override;

private:
    std::shared_ptr<PollArchiveStore> m_store;
};

// One item's details.
class CommunityDetailsPort : public QObject {
    Q_OBJECT
public:
    ~CommunityDetailsPort() override;
    bool isLoading() const;
    const std::optional<QString>& loadError() const;
    bool hasDetails() const;
    // A read only while nothing is shown and none runs.
    void load();
    void refreshSoon();

Q_SIGNALS:
    void stateChanged();
    void detailsChanged();

protected:
    explicit CommunityDetailsPort(std::shared_ptr<RemoteDetailsStoreBase> details);

private:
    std::shared_ptr<RemoteDetailsStoreBase> m_details;
};

class EventDetailsPort final : public CommunityDetailsPort {
    Q_OBJECT
public:
    explicit EventDetailsPort(std::shared_ptr<EventDetailsStore> store);
    ~EventDetailsPort() override;
    const std::optional<EventDetails>& details() const;

private:
    std::shared_ptr<EventDetailsStore> m_store;
};

class PollDetailsPort final : public CommunityDetailsPort {
    Q_OBJECT
public:
    explicit PollDetailsPort(std::shared_ptr<PollDetailsStore> store);
    ~PollDetailsPort() override;
    const std::optional<PollDetails>& details() const;

private:
    std::shared_ptr<PollDetailsStore> m_store;
};

// The account's community as its pages reach it: who the user is, the memberships, the
// upcoming-events badge, and a new port with a store of its own for each page that asks
// (none once the account's container is gone).
class CommunityPagesPort final : public QObject {
    Q_OBJECT
public:
    // The user source outlives every page (the process's session).
    CommunityPagesPort(QPointer<CommunityServices> community, const CurrentUserSource* auth);
    ~CommunityPagesPort() override;

    bool isAdmin() const;
    // The container is there and its context has not ended.
    bool isLive() const;

    std::shared_ptr<EventsPort> events(std::optional<QString> familyId) const;
    std::shared_ptr<PollsPort> polls(std::optional<QString> familyId) const;
    std::shared_ptr<EventArchivePort> eventArchive() const;
    std::shared_ptr<PollArchivePort> pollArchive() const;
    std::shared_ptr<EventDetailsPort> eventDetails(const QString& eventId) const;
    std::shared_ptr<PollDetailsPort> pollDetails(const QString& pollId) const;

    // The user's approved memberships (familiesChanged).
    QList<Membership> approvedFamilies() const;
    void loadFamilies();
    void recountEventBadge(Date now, const QTimeZone& timeZone);

    // The create forms' drafts for a proposal (none: a blank form).
    static EventDraft eventDraft(std::optional<QString> proposal, std::optional<QString> familyId, Date now);
    static PollDraft pollDraft(std::optional<QString> proposal);

Q_SIGNALS:
    void familiesChanged();

private:
    QPointer<CommunityServices> m_community;
    const CurrentUserSource* m_auth = nullptr;
};

} // namespace qelt
