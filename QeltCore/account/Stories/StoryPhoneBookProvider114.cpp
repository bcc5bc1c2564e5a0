/*
 * Reads the device's phone numbers, has them matched and returns the matching user IDs as a
 * complete snapshot. Support, permission and size limits are settled before the numbers are passed
 * to the match. Session, cancellation and permission are checked again after the waits, because
 * each can change meanwhile.
 */
#include "Stories/StoryPhoneBookProvider114.h"

#include "Stories/StoryMatch114.h"

#include <QtCore/QSet>

namespace qelt {

QString StoryPhoneBookProvider114::Failure::description() const
{
    switch (m_case) {
    case FailureCase::unsupported: return QStringLiteral("story phone book unsupported");
    case FailureCase::permission: return QStringLiteral("story phone book permission");
    case FailureCase::bounds: return QStringLiteral("story phone book bounds");
    case FailureCase::incomplete: return QStringLiteral("story phone book incomplete");
    }
    return QStringLiteral("story phone book failure");
}

void StoryPhoneBookProvider114::checkpoint(const APIRequestSession& session, const TaskContext& ctx) const
{
    if (ctx.isCancelled() || !m_current(session))
        throw CancellationError();
}

QCoro::Task<StoryContactSource114::Snapshot> StoryPhoneBookProvider114::snapshot(APIRequestSession expectedSession,
                                                                                 TaskContext ctx) const
{
    checkpoint(expectedSession, ctx);
    if (!co_await m_supported(expectedSession))
        throw Failure(FailureCase::unsupported);
    checkpoint(expectedSession, ctx);
    if (!granted())
        throw Failure(FailureCase::permission);
    const QStringList numbers = co_await m_book->phoneNumbers();
    // Numbers read for a session that has ended, or under a permission since withdrawn, are
    // dropped here before being matched.
    checkpoint(expectedSession, ctx);
    if (!granted())
        throw Failure(FailureCase::permission);
    // Exactly 2000 numbers pass and 2001 fail; nothing is cut down to fit, so a partial book is
    // never matched.
    if (numbers.size() > StoryMatch114::maxInputs)
        throw Failure(FailureCase::bounds);
    for (const QString& number : numbers) {
        if (number.size() > StoryMatch114::maxPhoneUTF16)
            throw Failure(FailureCase::bounds);
    }
    // Asked afresh at every turn of the match: a revoked permission ends it.
    const Admission admission = [this, expectedSession, cancel = ctx.cancel] {
        // Uses this provider's members, so the provider must outlive the match.
        return !cancel.isCancelled() && m_current(expectedSession) && granted();
    };
    const StoryContactSource114::Snapshot matched = co_await m_match(numbers, expectedSession, admission);
    checkpoint(expectedSession, ctx);
    if (!granted())
        throw Failure(FailureCase::permission);
    // A set drops repeats: the IDs A, B, A are three in the list but two in the set, so the result
    // is refused.
    if (!matched.complete || matched.ids.size() > StoryMatch114::maxUserIDs
        || QSet<QString>(matched.ids.begin(), matched.ids.end()).size() != matched.ids.size())
        throw Failure(FailureCase::incomplete);
    co_return StoryContactSource114::Snapshot{matched.ids, true};
}

} // namespace qelt
