/*
 * Answers who a person is from fetched profiles first, then the saved card, then the network.
 * cached() stops before the network, while fetch() skips the saved card and joins a lookup already
 * running for the same id. A successful lookup moves from m_inFlight to m_fresh and serves later
 * calls from there; a failed one leaves both maps without the id.
 */
#include "CallHistory/CallPeopleSource.h"

#include "Account/ProfileAPI.h"
#include "CallModel/CallCallerAvatar.h"
#include "Chats/ChatSummary.h"

#include <QtCore/QPointer>

namespace qelt {

AppCallPeopleSource::AppCallPeopleSource(ProfileAPI& profile, std::function<std::optional<QString>()> me,
                                         std::function<std::optional<ChatSummary>(const QString&)> chat,
                                         std::function<std::optional<QString>(const QString&)> callAvatar,
                                         QObject* parent)
    : QObject(parent), m_profile(profile), m_me(std::move(me)), m_chat(std::move(chat)),
      m_callAvatar(std::move(callAvatar))
{
}

std::optional<QString> AppCallPeopleSource::myAvatarUrl()
{
    return CallUI::People::nonBlank(m_me ? m_me() : std::nullopt);
}

std::optional<CallUI::RoomInfo> AppCallPeopleSource::room(const QString& roomId)
{
    const auto chat = m_chat ? m_chat(roomId) : std::nullopt;
    // An unknown chat gives no RoomInfo, while a known chat that is not one-to-one gives one with
    // both fields absent.
    if (!chat)
        return std::nullopt;
    return CallUI::RoomInfo::fromChat(*chat);
}

std::optional<CallUI::Person> AppCallPeopleSource::cached(const QString& userId)
{
    if (const auto found = m_fresh.constFind(userId); found != m_fresh.cend())
        return *found;
    // A saved card is not copied into m_fresh, so fetch() still asks the server for this person.
    if (const auto card = m_profile.savedPublicProfile(userId))
        return CallUI::Person::fromCard(*card);
    return std::nullopt;
}

std::optional<QString> AppCallPeopleSource::callerAvatar(const QString& roomId)
{
    return CallCallerAvatar::publicURL(m_callAvatar ? m_callAvatar(roomId) : std::nullopt);
}

// Writes through a shared pointer, so the callers that joined read the same result and it outlives
// the source. On failure it stays empty, which fetch() returns as nullopt.
QCoro::Task<void> AppCallPeopleSource::look(QString userId, std::shared_ptr<std::optional<CallUI::Person>> result)
{
    try {
        const PublicProfile card = co_await m_profile.publicProfile(userId);
        *result = CallUI::Person::fromCard(card);
    } catch (...) {
        // Not remembered: the next fetch asks again.
    }
}

QCoro::Task<std::optional<CallUI::Person>> AppCallPeopleSource::fetch(QString userId)
{
    if (const auto found = m_fresh.constFind(userId); found != m_fresh.cend())
        co_return std::optional<CallUI::Person>(*found);
    if (const auto running = m_inFlight.constFind(userId); running != m_inFlight.cend()) {
        // Copied out of the hash: the first caller removes the entry when the lookup ends, and the
        // iterator would not survive that.
        const Lookup joined = *running;
        co_await joined.done;
        co_return std::optional<CallUI::Person>(*joined.result);
    }
    Lookup lookup{SharedTask(), std::make_shared<std::optional<CallUI::Person>>()};
    QPointer<AppCallPeopleSource> self(this);
    lookup.done = SharedTask::run(look(userId, lookup.result));
    // A lookup that finished inside run() has nothing left to join, so it is not listed.
    if (!lookup.done.isDone())
        m_inFlight.insert(userId, lookup);
    co_await lookup.done;
    // The source may have gone during the wait; the answer is still returned below from the local
    // lookup.
    if (self) {
        self->m_inFlight.remove(userId);
        if (*lookup.result)
            self->m_fresh.insert(userId, **lookup.result);
    }
    co_return std::optional<CallUI::Person>(*lookup.result);
}

} // namespace qelt
