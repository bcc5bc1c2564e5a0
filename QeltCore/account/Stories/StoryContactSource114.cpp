#include "Stories/StoryContactSource114.h"

namespace qelt {

QString StoryContactSource114::Failure::description() const
{
    switch (m_case) {
    case FailureCase::unsupportedProvider: return QStringLiteral("story contacts unsupported");
    case FailureCase::permission: return QStringLiteral("story contacts permission");
    case FailureCase::incomplete: return QStringLiteral("story contacts incomplete");
    case FailureCase::tooMany: return QStringLiteral("story contacts too many");
    case FailureCase::sourceChoice: return QStringLiteral("story contacts source choice");
    case FailureCase::unavailable: return QStringLiteral("story contacts unavailable");
    }
    return QStringLiteral("story contacts failure");
}

void StoryContactSource114::check(const APIRequestSession& session, const TaskContext& ctx) const
{
    if (ctx.isCancelled() || !m_api.isCurrent(session))
        throw CancellationError();
}

QCoro::Task<StoryContactSource114::Selection> StoryContactSource114::prepareSelection(APIRequestSession expectedSession,
                                                                                      TaskContext ctx) const
{
    check(expectedSession, ctx);
    const StoryRead114::Capabilities capabilities = co_await m_api.capabilities(expectedSession, ctx);
    if (!capabilities.contactsMatching114)
        throw Failure(FailureCase::unsupportedProvider);
    check(expectedSession, ctx);
    StoryContract114::ContactSource source = co_await m_api.contactSource(expectedSession, ctx);
    check(expectedSession, ctx);
    co_return Selection{std::move(source), expectedSession};
}

QCoro::Task<void> StoryContactSource114::select(Selection selection, TaskContext ctx) const
{
    check(selection.session, ctx);
    if (!granted())
        throw Failure(FailureCase::permission);
    co_await m_api.selectContactSource(selection.source.revision, selection.session, [this] { return granted(); },
                                       ctx);
    check(selection.session, ctx);
    if (!granted())
        throw Failure(FailureCase::permission);
}

QCoro::Task<void> StoryContactSource114::select(APIRequestSession expectedSession, QString baseRevision,
                                                TaskContext ctx) const
{
    check(expectedSession, ctx);
    co_await m_api.selectContactSource(baseRevision, expectedSession, {}, ctx);
    check(expectedSession, ctx);
}

QCoro::Task<void> StoryContactSource114::reconcilePermission(Selection selection, TaskContext ctx) const
{
    co_await reconcile(selection.source, selection.session, ctx);
}

QCoro::Task<void> StoryContactSource114::reconcile(StoryContract114::ContactSource record, APIRequestSession session,
                                                   TaskContext ctx) const
{
    check(session, ctx);
    if (granted())
        co_return;
    // Only the selected, current writer withdraws; any other device has nothing to take back.
    if (!record.canWrite || !record.isCurrentSource || !record.selected)
        throw Failure(FailureCase::permission);
    std::optional<StoryContract114::ContactsSnapshotRequest> withdrawal =
        StoryContract114::ContactsSnapshotRequest::make(record.revision, false, false, {});
    if (!withdrawal)
        throw Failure(FailureCase::incomplete);
    // The stories client's guard ends a withdrawal answered for a sign-in gone.
    co_await m_api.putContacts(std::move(*withdrawal), session, [this] { return !granted(); }, ctx);
    throw Failure(FailureCase::permission);
}

QCoro::Task<StoryContract114::ContactSource> StoryContactSource114::refresh(APIRequestSession expectedSession,
                                                                           TaskContext ctx) const
{
    check(expectedSession, ctx);
    const StoryContract114::ContactSource base = co_await m_api.contactSource(expectedSession, ctx);
    check(expectedSession, ctx);
    if (!base.canWrite)
        throw Failure(FailureCase::sourceChoice);
    co_await reconcile(base, expectedSession, ctx);

    check(expectedSession, ctx);
    Snapshot snapshot;
    std::exception_ptr readFailure;
    try {
        snapshot = co_await m_snapshot(expectedSession);
    } catch (...) {
        readFailure = std::current_exception();
    }
    if (readFailure) {
        // A missing permission explains a failed read better than the read's own error.
        check(expectedSession, ctx);
        co_await reconcile(base, expectedSession, ctx);
        std::rethrow_exception(readFailure);
    }

    check(expectedSession, ctx);
    co_await reconcile(base, expectedSession, ctx);
    check(expectedSession, ctx);
    if (!snapshot.complete)
        throw Failure(FailureCase::incomplete);
    if (snapshot.ids.size() > 500)
        throw Failure(FailureCase::tooMany);
    std::optional<StoryContract114::ContactsSnapshotRequest> upload =
        StoryContract114::ContactsSnapshotRequest::make(base.revision, true, true, snapshot.ids);
    if (!upload)
        throw Failure(FailureCase::incomplete);

    StoryContract114::ContactSource record;
    bool cancelled = false;
    try {
        record = co_await m_api.putContacts(std::move(*upload), expectedSession, [this] { return granted(); }, ctx);
    } catch (const CancellationError&) {
        cancelled = true;
    }
    if (cancelled) {
        // The permission went during the upload: say so rather than a bare cancellation.
        check(expectedSession, ctx);
        co_await reconcile(base, expectedSession, ctx);
        throw CancellationError();
    }

    check(expectedSession, ctx);
    co_await reconcile(record, expectedSession, ctx);
    check(expectedSession, ctx);
    if (!granted() || !record.available || !record.complete || !record.isCurrentSource || !record.validUntil
        || !(*record.validUntil > Date::now()))
        throw Failure(FailureCase::unavailable);
    co_return record;
}

} // namespace qelt
