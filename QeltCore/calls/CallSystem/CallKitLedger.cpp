/*
 * Keeps the record of calls shown to the system, and decides from it which call to reuse, cancel,
 * resume or disown. A call enters through add, markAnswered copies it into acceptedCall, remove
 * takes it out and prune drops what is too old; the methods that depend on time get it from their
 * caller. Lookups by system call id upper-case their argument, because the make functions store
 * ids that way. The order of the list matters, as the last entry counts as the newest. The rest
 * turns the record into JSON and back, and runs loading and saving on a worker queue.
 */
#include "CallSystem/CallKitLedger.h"

#include "CallModel/CallCallerAvatar.h"
#include "Support/AppPaths.h"
#include "Support/SerialQueue.h"
#include "Values/DecodingError.h"
#include "Values/LedgerFiles.h"

#include <QtCore/QPromise>

#include <QCoro/QCoroFuture>

#include <cmath>
#include <memory>

namespace qelt {

namespace {

constexpr qint64 microsecondsPerSecond = 1000000;

// How long before `now` the time lies, compared exactly in microseconds.
qint64 age(Date time, Date now) { return now.microsecondsSinceEpoch - time.microsecondsSinceEpoch; }
// The limit itself is already too old: with 5 seconds, an age of 4,999,999 microseconds is young
// and 5,000,000 is not. A time later than `now` has a negative age and counts as young.
bool isYoungerThan(Date time, Date now, int seconds) { return age(time, now) < seconds * microsecondsPerSecond; }

using LedgerFiles::flag;
using LedgerFiles::text;

// Returns a reference into json, which must outlive its use; an absent key throws.
const JSONValue& member(const JSONValue& json, const char* key)
{
    const JSONValue* value = json.find(QString::fromLatin1(key));
    if (!value)
        throw DecodingError(DecodingError::Kind::keyNotFound, {},
                            QStringLiteral("No value associated with key %1.").arg(QLatin1String(key)));
    return *value;
}

const JSONValue& typed(const JSONValue& value, const char* key, JSONValue::Kind kind, const char* expected)
{
    if (value.kind() != kind)
        throw DecodingError::mismatch({QString::fromLatin1(key)}, expected, value);
    return value;
}

// A value of another kind throws instead of being treated as absent, so a damaged field is not
// silently lost.
std::optional<QString> optionalText(const JSONValue& json, const char* key)
{
    const JSONValue* value = json.find(QString::fromLatin1(key));
    if (!value || value->isNull()) // an optional written as null reads as absent
        return std::nullopt;
    return *typed(*value, key, JSONValue::Kind::String, "String").stringValue();
}

// Written as milliseconds with a fraction: 1,234,567 microseconds become 1234.567, which timestamp
// turns back into 1,234,567.
JSONValue timestampJSON(Date date) { return JSONValue(double(date.microsecondsSinceEpoch) / 1000.0); }

Date timestamp(const JSONValue& value, const char* key)
{
    if (value.kind() != JSONValue::Kind::Int && value.kind() != JSONValue::Kind::Double)
        throw DecodingError::mismatch({QString::fromLatin1(key)}, "Double", value);
    // The product may fall just below the whole number in binary floating point, and the cast
    // further down would then cut off a microsecond; rounding first prevents that.
    const double microseconds = std::round(*value.doubleValue() * 1000.0);
    // Beyond what a time point holds: refused rather than converted out of range.
    if (!std::isfinite(microseconds) || std::fabs(microseconds) >= 9.0e18)
        throw DecodingError(DecodingError::Kind::dataCorrupted, {QString::fromLatin1(key)},
                            QStringLiteral("Date out of range."));
    return Date::fromMicroseconds(qint64(microseconds));
}

const JSONObject& objectOf(const JSONValue& value, const char* key)
{
    if (!value.object())
        throw DecodingError::mismatch({QString::fromLatin1(key)}, "Dictionary<String, Any>", value);
    return *value.object();
}

// The file's values are taken as they are: only the initialisers normalise.
QHash<QString, Date> timestamps(const JSONValue& json, const char* key)
{
    QHash<QString, Date> result;
    for (const auto& [name, value] : objectOf(member(json, key), key))
        result.insert(name, timestamp(value, key));
    return result;
}

JSONValue timestampsJSON(const QHash<QString, Date>& map)
{
    std::vector<JSONObject::Member> members;
    members.reserve(map.size());
    for (auto it = map.begin(); it != map.end(); ++it)
        members.emplace_back(it.key(), timestampJSON(it.value()));
    return JSONValue(JSONObject(std::move(members)));
}

void putOptional(std::vector<JSONObject::Member>& members, const char* key, const std::optional<QString>& value)
{
    // An absent value is left out rather than written as null; optionalText reads both the same
    // way.
    if (value)
        members.emplace_back(QString::fromLatin1(key), *value);
}

// The members both stored records have, under the same keys.
template<typename Record>
std::vector<JSONObject::Member> sharedMembers(const Record& r)
{
    // These keys must match the ones in readShared, or a stored value is not found again on load.
    std::vector<JSONObject::Member> members{
        {QStringLiteral("callId"), r.callId},         {QStringLiteral("callKitId"), r.callKitId},
        {QStringLiteral("callerName"), r.callerName}, {QStringLiteral("roomId"), r.roomId},
        {QStringLiteral("video"), r.video},
    };
    putOptional(members, "callerAvatarUrl", r.callerAvatarUrl);
    putOptional(members, "callerId", r.callerId);
    return members;
}

template<typename Record>
void readShared(const JSONValue& json, const char* key, Record& r)
{
    // Called only for its check: a value that is not an object throws here, naming the key it was
    // stored under, before its members are looked up.
    objectOf(json, key);
    r.callId = text(json, "callId");
    r.callKitId = text(json, "callKitId");
    r.callerAvatarUrl = optionalText(json, "callerAvatarUrl");
    r.callerId = optionalText(json, "callerId");
    r.callerName = text(json, "callerName");
    r.roomId = text(json, "roomId");
    r.video = flag(json, "video");
}

} // namespace

// --- values

CallKitLedger::Call CallKitLedger::Call::make(const QString& callKitId, QString roomId, QString callId,
                                              QString callerName, bool video, Date shownAt, bool answered,
                                              std::optional<QString> callerId,
                                              const std::optional<QString>& callerAvatarUrl)
{
    // Stored ids are compared by plain equality, so the case is settled here: "ab-1" is kept as
    // "AB-1".
    return Call{callKitId.toUpper(), std::move(roomId), std::move(callId), std::move(callerName), std::move(callerId),
                CallCallerAvatar::publicURL(callerAvatarUrl), video, shownAt, answered};
}

JSONValue CallKitLedger::Call::toJSON() const
{
    std::vector<JSONObject::Member> members = sharedMembers(*this);
    members.emplace_back(QStringLiteral("answered"), answered);
    members.emplace_back(QStringLiteral("shownAt"), timestampJSON(shownAt));
    return JSONValue(JSONObject(std::move(members)));
}

CallKitLedger::Call CallKitLedger::Call::fromJSON(const JSONValue& json)
{
    Call call;
    readShared(json, "calls", call);
    call.answered = flag(json, "answered");
    call.shownAt = timestamp(member(json, "shownAt"), "shownAt");
    return call;
}

CallKitLedger::AcceptedCall CallKitLedger::AcceptedCall::make(QString roomId, QString callerName, bool video,
                                                              const QString& callKitId, QString callId, Date acceptedAt,
                                                              std::optional<QString> callerId,
                                                              const std::optional<QString>& callerAvatarUrl)
{
    return AcceptedCall{std::move(roomId), std::move(callerName), video, callKitId.toUpper(), std::move(callId),
                        acceptedAt, std::move(callerId), CallCallerAvatar::publicURL(callerAvatarUrl)};
}

JSONValue CallKitLedger::AcceptedCall::toJSON() const
{
    std::vector<JSONObject::Member> members = sharedMembers(*this);
    members.emplace_back(QStringLiteral("acceptedAt"), timestampJSON(acceptedAt));
    return JSONValue(JSONObject(std::move(members)));
}

CallKitLedger::AcceptedCall CallKitLedger::AcceptedCall::fromJSON(const JSONValue& json)
{
    AcceptedCall call;
    readShared(json, "acceptedCall", call);
    call.acceptedAt = timestamp(member(json, "acceptedAt"), "acceptedAt");
    return call;
}

CallKitLedger::SystemCall CallKitLedger::SystemCall::make(const QString& callKitId, bool hasConnected, bool hasEnded)
{
    // resumeCandidate compares this id with the accepted call's as it stands, so it needs the same
    // upper case.
    return SystemCall{callKitId.toUpper(), hasConnected, hasEnded};
}

// --- operations

void CallKitLedger::add(Call call)
{
    // An answered call may be added again with less known about its caller. If all three ids match
    // the accepted call, the missing caller id and avatar are taken from there; values the new
    // entry brings are kept.
    if (call.answered && acceptedCall && acceptedCall->callKitId == call.callKitId
        && acceptedCall->roomId == call.roomId && acceptedCall->callId == call.callId) {
        if (!call.callerId)
            call.callerId = acceptedCall->callerId;
        if (!call.callerAvatarUrl)
            call.callerAvatarUrl = acceptedCall->callerAvatarUrl;
    }
    // Removing the earlier entry keeps one entry per system call id and moves the call to the end
    // of the list, where callForSession looks first.
    calls.removeIf([&](const Call& stored) { return stored.callKitId == call.callKitId; });
    // This note outlives the entry, since remove leaves it alone, and lets isOurs recognise the id
    // until prune drops it. It must be made before the call is moved from below.
    reported.insert(call.callKitId, call.shownAt);
    calls.append(std::move(call));
}

std::optional<CallKitLedger::Call> CallKitLedger::call(const QString& callKitId) const
{
    const QString id = callKitId.toUpper();
    for (const Call& stored : calls) {
        if (stored.callKitId == id)
            return stored;
    }
    return std::nullopt;
}

std::optional<CallKitLedger::Call> CallKitLedger::callForSession(const QString& session) const
{
    if (session.isEmpty())
        return std::nullopt;
    // Several entries can carry the same session under different system ids; searching backwards
    // returns the one added last.
    for (auto it = calls.crbegin(); it != calls.crend(); ++it) {
        if (it->callId == session)
            return *it;
    }
    return std::nullopt;
}

QList<CallKitLedger::Call> CallKitLedger::callsInRoom(const QString& room) const
{
    QList<Call> result;
    if (room.isEmpty())
        return result;
    for (const Call& stored : calls) {
        if (stored.roomId == room)
            result.append(stored);
    }
    return result;
}

std::optional<CallKitLedger::Call> CallKitLedger::incomingToReuse(const QString& session, bool systemHasCall,
                                                                  bool reportPending) const
{
    std::optional<Call> last = callForSession(session);
    // An entry is reused only while something stands behind it: the system still has the call, it
    // was answered, or its report is under way. With none of these the result is none, even though
    // an entry exists.
    if (last && (systemHasCall || last->answered || reportPending))
        return last;
    return std::nullopt;
}

bool CallKitLedger::isAnsweredSession(const QString& session) const
{
    if (session.isEmpty())
        return false;
    // Looks at all entries, not just the newest: if an older entry of the session was answered and
    // a newer one was not, the session still counts as answered.
    return std::any_of(calls.begin(), calls.end(),
                       [&](const Call& stored) { return stored.answered && stored.callId == session; });
}

// Marks the stored entry and replaces acceptedCall with a copy stamped `now`, whichever call it
// held before; answering the same call again renews that time. An unknown id changes nothing, and
// the earlier acceptedCall stays.
std::optional<CallKitLedger::Call> CallKitLedger::markAnswered(const QString& callKitId, Date now)
{
    const QString id = callKitId.toUpper();
    for (Call& stored : calls) {
        if (stored.callKitId != id)
            continue;
        stored.answered = true;
        acceptedCall = AcceptedCall::make(stored.roomId, stored.callerName, stored.video, stored.callKitId,
                                          stored.callId, now, stored.callerId, stored.callerAvatarUrl);
        return stored;
    }
    return std::nullopt;
}

std::optional<CallKitLedger::AcceptedCall> CallKitLedger::acceptedCallAt(Date now) const
{
    // The limit is inclusive here, unlike in isYoungerThan: an accept exactly acceptedKeep seconds
    // old is still returned. prune drops it only when it is older than that, so the two agree.
    if (acceptedCall && !acceptedCall->roomId.isEmpty()
        && age(acceptedCall->acceptedAt, now) <= acceptedKeep * microsecondsPerSecond)
        return acceptedCall;
    return std::nullopt;
}

std::optional<CallKitLedger::Call> CallKitLedger::remove(const QString& callKitId)
{
    const QString id = callKitId.toUpper();
    // The accepted copy goes even when the list has no entry with this id; the result is then none
    // although something was removed.
    if (acceptedCall && acceptedCall->callKitId == id)
        acceptedCall.reset();
    for (qsizetype i = 0; i < calls.size(); ++i) {
        if (calls[i].callKitId == id)
            return calls.takeAt(i);
    }
    return std::nullopt;
}

void CallKitLedger::markCancelled(const QString& session, Date now)
{
    // Cancelling the same session again overwrites the time, so its window starts anew.
    if (!session.isEmpty())
        cancelled.insert(session, now);
}

bool CallKitLedger::isCancelled(const QString& session, Date now) const
{
    if (session.isEmpty())
        return false;
    const auto it = cancelled.constFind(session);
    // cancelledWindow decides the answer here, while prune forgets entries by cancelledKeep. The
    // keep time must not be shorter than the window, or a cancel would be forgotten while it
    // should still count.
    return it != cancelled.constEnd() && isYoungerThan(*it, now, cancelledWindow);
}

QList<CallKitLedger::Call> CallKitLedger::ringingCallsToCancel(const QString& room, const QString& session) const
{
    // A session equal to the room is treated as no session. With room "r1" and session "r1", the
    // unanswered calls in r1 are chosen; with session "s7", only unanswered calls of s7 are,
    // whatever their room.
    const bool bySession = !session.isEmpty() && session != room;
    QList<Call> result;
    if (!bySession && room.isEmpty())
        return result;
    for (const Call& stored : calls) {
        if (!stored.answered && (bySession ? stored.callId == session : stored.roomId == room))
            result.append(stored);
    }
    return result;
}

std::optional<QString> CallKitLedger::callerAvatarURL(const QString& room, const QString& callId, Date now,
                                                      double ringTimeout) const
{
    if (room.isEmpty() || callId.isEmpty())
        return std::nullopt;
    const std::optional<Call> found = callForSession(callId);
    if (!found || found->roomId != room)
        return std::nullopt;
    // An answered call skips both checks: neither a cancel nor the ring time-out hides its avatar.
    if (!found->answered) {
        if (isCancelled(callId, now))
            return std::nullopt;
        // shownAt + ringTimeout <= now, in seconds; a NaN time-out counts as run out.
        const double ringing = double(age(found->shownAt, now)) / double(microsecondsPerSecond);
        // With a time-out of 30, a call shown 29.9 seconds ago still gives its address and one
        // shown exactly 30 seconds ago does not.
        if (!(ringing < ringTimeout))
            return std::nullopt;
    }
    // Checked again on the way out, because entries read by fromJSON did not pass through make.
    return CallCallerAvatar::publicURL(found->callerAvatarUrl);
}

bool CallKitLedger::updateCallerAvatar(const QString& room, const QString& callId,
                                       const std::optional<QString>& callerId, const std::optional<QString>& url,
                                       Date now)
{
    const std::optional<QString> address = CallCallerAvatar::publicURL(url);
    // An address that publicURL refuses leaves the stored one in place, so this method cannot be
    // used to clear an avatar.
    if (!address)
        return false;
    // Points into calls, so nothing may be added to or removed from the list before its last use
    // below.
    Call* target = nullptr;
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
        if (it->roomId == room && it->callId == callId) {
            target = &*it;
            break;
        }
    }
    // The caller must match exactly, and no caller id matches only no caller id. Just the newest
    // entry for this room and session is considered; an older one with the right caller is not
    // tried.
    if (!target || target->callerId != callerId)
        return false;
    // An unanswered call takes a new avatar only while it is not cancelled and is younger than
    // avatarUpdateWindow; an answered one takes it at any age.
    if (!target->answered
        && (isCancelled(callId, now) || !isYoungerThan(target->shownAt, now, avatarUpdateWindow)))
        return false;
    target->callerAvatarUrl = address;
    // The accepted call is a separate copy, so it is updated too; otherwise resumeCandidate could
    // hand out the old address from it.
    if (acceptedCall && acceptedCall->callKitId == target->callKitId && acceptedCall->callId == callId
        && acceptedCall->roomId == room)
        acceptedCall->callerAvatarUrl = address;
    return true;
}

bool CallKitLedger::hasFreshCall(Date now) const
{
    return std::any_of(calls.begin(), calls.end(),
                       [&](const Call& stored) { return isYoungerThan(stored.shownAt, now, freshWindow); });
}

bool CallKitLedger::isOurs(const QString& callKitId) const
{
    const QString id = callKitId.toUpper();
    // Three sources are needed: reported still knows ids whose entry was removed, the list knows
    // entries whose report note was pruned, and acceptedCall can outlast both.
    return reported.contains(id) || call(id) || (acceptedCall && acceptedCall->callKitId == id);
}

std::optional<QStringList> CallKitLedger::phantomCalls(const std::optional<QString>& activeRoom, Date now,
                                                       const QList<SystemCall>& system) const
{
    // None means that this is no time to judge, because a room is active or a call was shown
    // within freshWindow. An empty list means that the check was made and found nothing.
    if (activeRoom || hasFreshCall(now))
        return std::nullopt;
    QStringList result;
    for (const SystemCall& live : system) {
        // Ids the ledger does not know are left out, so the caller is never told to act on a
        // system call that was not reported here.
        if (!live.hasEnded && isOurs(live.callKitId))
            result.append(live.callKitId);
    }
    return result;
}

std::optional<CallKitLedger::Resume> CallKitLedger::resumeCandidate(const QList<SystemCall>& system, Date now) const
{
    QList<SystemCall> live;
    for (const SystemCall& candidate : system) {
        if (!candidate.hasEnded)
            live.append(candidate);
    }
    // The ledger alone never leads to a resume: the system must still have a call that has not
    // ended.
    if (live.isEmpty())
        return std::nullopt;
    // First choice: an answered entry with a room, taken in the system's order and without an age
    // limit.
    for (const SystemCall& candidate : live) {
        const std::optional<Call> found = call(candidate.callKitId);
        if (found && found->answered && !found->roomId.isEmpty())
            return Resume{found->roomId, found->callerName, found->video, found->callKitId,
                          found->callId, found->callerId, found->callerAvatarUrl};
    }
    // Second choice, for when no live call has a usable entry: the accepted copy, as long as it is
    // within acceptedKeep and the system still has that very call.
    if (const std::optional<AcceptedCall> accepted = acceptedCallAt(now)) {
        for (const SystemCall& candidate : live) {
            if (candidate.callKitId == accepted->callKitId)
                return Resume{accepted->roomId, accepted->callerName, accepted->video, accepted->callKitId,
                              accepted->callId, accepted->callerId, accepted->callerAvatarUrl};
        }
    }
    return std::nullopt;
}

void CallKitLedger::prune(Date now, const std::optional<QString>& activeRoom)
{
    cancelled.removeIf([&](const auto& entry) { return !isYoungerThan(entry.value(), now, cancelledKeep); });
    // Entries of the active room stay however old they are, so a long conversation does not lose
    // its own record.
    calls.removeIf([&](const Call& stored) {
        return !isYoungerThan(stored.shownAt, now, callKeep) && !(activeRoom && *activeRoom == stored.roomId);
    });
    reported.removeIf([&](const auto& entry) { return !isYoungerThan(entry.value(), now, reportedKeep); });
    if (acceptedCall && age(acceptedCall->acceptedAt, now) > acceptedKeep * microsecondsPerSecond)
        acceptedCall.reset();
}

// --- file form

JSONValue CallKitLedger::toJSON() const
{
    std::vector<JSONValue> items;
    items.reserve(calls.size());
    for (const Call& stored : calls)
        items.push_back(stored.toJSON());
    std::vector<JSONObject::Member> members{
        {QStringLiteral("calls"), JSONValue(JSONArray(std::move(items)))},
        {QStringLiteral("cancelled"), timestampsJSON(cancelled)},
        {QStringLiteral("reported"), timestampsJSON(reported)},
    };
    // Left out when there is none; fromJSON takes an absent or null member as no accepted call.
    if (acceptedCall)
        members.emplace_back(QStringLiteral("acceptedCall"), acceptedCall->toJSON());
    return JSONValue(JSONObject(std::move(members)));
}

CallKitLedger CallKitLedger::fromJSON(const JSONValue& json)
{
    // The lists of calls, cancels and reports must all be present. Any bad value throws, so the
    // caller gets a complete ledger or none, never a partly read one.
    objectOf(json, "");
    CallKitLedger ledger;
    if (const JSONValue* accepted = json.find(u"acceptedCall"); accepted && !accepted->isNull())
        ledger.acceptedCall = AcceptedCall::fromJSON(*accepted);
    const JSONValue& list = member(json, "calls");
    if (!list.array())
        throw DecodingError::mismatch({QStringLiteral("calls")}, "Array<Any>", list);
    // The order of the array is kept, since later lookups take the last entry as the newest.
    for (const JSONValue& item : *list.array())
        ledger.calls.append(Call::fromJSON(item));
    ledger.cancelled = timestamps(json, "cancelled");
    ledger.reported = timestamps(json, "reported");
    return ledger;
}

CallKitLedgerFile CallKitLedgerFile::fromDirectory(const QString& directory)
{
    return {directory + QLatin1Char('/') + fileName};
}

// Creates the folder as a side effect. None means that there is no state directory or that the
// private folder could not be made.
std::optional<QString> CallKitLedgerFile::defaultDirectory()
{
    const QString state = AppPaths::stateDirectory();
    if (state.isEmpty())
        return std::nullopt;
    const QString folder = state + QStringLiteral("/voip");
    if (!AppPaths::makePrivateDirectory(folder))
        return std::nullopt;
    return folder;
}

CallKitLedger CallKitLedgerFile::load() const
{
    return LedgerFiles::load<CallKitLedger>(url);
}

void CallKitLedgerFile::save(const CallKitLedger& ledger) const
{
    LedgerFiles::save(url, ledger);
}

QCoro::Task<CallKitLedger> CallKitLedgerFile::loadOn(SerialQueue& worker) const
{
    auto promise = std::make_shared<QPromise<CallKitLedger>>();
    QFuture<CallKitLedger> future = promise->future();
    promise->start();
    // The job holds its own copy of the file object and a share of the promise, so it does not
    // depend on the caller's object while it waits in the queue.
    worker.submit([promise, file = *this] {
        promise->addResult(file.load());
        promise->finish();
    });
    co_return co_await future;
}

QCoro::Task<> CallKitLedgerFile::saveOn(SerialQueue& worker, CallKitLedger ledger) const
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    // The ledger was taken by value, so the worker writes it as it was at the call; changes the
    // caller makes afterwards are not included. The promise is finished only after the save has
    // returned.
    worker.submit([promise, file = *this, ledger = std::move(ledger)] {
        file.save(ledger);
        promise->finish();
    });
    co_await future;
}

} // namespace qelt
