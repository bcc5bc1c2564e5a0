#pragma once
// This device as the contact source of the author's contacts-only stories: asks the
// server whether contact audiences exist and which device is the source, makes this
// device the source, uploads a fresh complete snapshot of the matched phone book
// before a contacts-only story goes out, and withdraws the snapshot once the phone
// book's permission is gone. It keeps nothing between calls: every decision comes
// from the server's record, the permission at that moment and the expected session.

#include "Contacts/ContactPhone.h"
#include "Stories/StoriesAPI114.h"
#include "Support/Error.h"

#include <QtCore/QStringList>
#include <QCoro/QCoroTask>

#include <functional>

namespace qelt {

class StoryContactSource114 {
public:
    struct Selection {
        StoryContract114::ContactSource source;
        APIRequestSession session;
    };

    // The user identifiers the phone book matched; complete when the whole book was read.
    struct Snapshot {
        QStringList ids;
        bool complete = false;
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };

    enum class FailureCase { unsupportedProvider, permission, incomplete, tooMany, sourceChoice, unavailable };
    class Failure final : public Error {
    public:
        explicit Failure(FailureCase value) : m_case(value) {}
        FailureCase value() const { return m_case; }
        QString description() const override;
        friend bool operator==(const Failure& a, const Failure& b) { return a.m_case == b.m_case; }

    private:
        FailureCase m_case;
    };

    // The phone book's permission now; only `granted` counts. Callable from any thread.
    using Access = std::function<PhoneBookAccess()>;
    // Reads the phone book and matches it for that sign-in.
    using SnapshotReader = std::function<QCoro::Task<Snapshot>(APIRequestSession)>;

    StoryContactSource114(StoriesAPI114 api, Access access, SnapshotReader snapshot)
        : m_api(std::move(api)), m_access(std::move(access)), m_snapshot(std::move(snapshot))
    {
    }

    // Whether contacts matching exists, and the author's current source; writes nothing.
    QCoro::Task<Selection> prepareSelection(APIRequestSession expectedSession, TaskContext ctx = {}) const;
    // Makes this device the source from the selection's revision; needs the permission.
    QCoro::Task<void> select(Selection selection, TaskContext ctx = {}) const;
    // The same from a given revision, whatever the permission.
    QCoro::Task<void> select(APIRequestSession expectedSession, QString baseRevision, TaskContext ctx = {}) const;
    bool isCurrent(const Selection& selection) const { return m_api.isCurrent(selection.session); }
    // Without the permission, withdraws this device's snapshot when it is the writing
    // source and always ends in `permission`; with it, does nothing.
    QCoro::Task<void> reconcilePermission(Selection selection, TaskContext ctx = {}) const;
    // Uploads a fresh complete snapshot and answers the server's record only once it
    // holds that snapshot as current and still valid.
    QCoro::Task<StoryContract114::ContactSource> refresh(APIRequestSession expectedSession, TaskContext ctx = {}) const;

private:
    bool granted() const { return m_access() == PhoneBookAccess::granted; }
    // CancellationError when the task is cancelled or the session is no longer current.
    void check(const APIRequestSession& session, const TaskContext& ctx) const;
    QCoro::Task<void> reconcile(StoryContract114::ContactSource record, APIRequestSession session,
                                TaskContext ctx) const;

    StoriesAPI114 m_api;
    Access m_access;
    SnapshotReader m_snapshot;
};

} // namespace qelt
