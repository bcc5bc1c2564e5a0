/*
 * Reads and changes the contact source of the signed-in user and matches phone numbers to users.
 * contactSource goes through readJSON, while the writes wrap their body in an operation and send
 * it through perform; both routes hand back raw JSON that is parsed here. Answers to putContacts
 * and selectContactSource also pass through acceptSource, which holds them against the body that
 * was sent. The guard runs again after the wait and after the parse, so a result obtained under a
 * session that has since ended is dropped.
 */
#include "Stories/StoriesAPI114.h"

#include "Stories/StoryJSON114.h"
#include "Support/Error.h"

#include <limits>

namespace qelt {

namespace {

using Failure = StoryMediaTransport114::Failure;
// Operations are named before they are awaited: GCC 12 destroys a braced aggregate
// argument of a co_await twice.
using Op = StoryWriteOperation114;

[[noreturn]] void refuse() { throw StoryReadError114(StoryReadError114::Case::invalidContract); }

// A signed 64-bit decimal: an optional sign, then digits (leading zeros allowed).
std::optional<qint64> signedDecimal(const QString& text)
{
    QStringView digits(text);
    const bool negative = digits.startsWith(u'-');
    if (negative || digits.startsWith(u'+'))
        digits = digits.mid(1);
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    // The magnitude is gathered unsigned because the negative range reaches one further: up to
    // 9223372036854775808 after a minus, 9223372036854775807 otherwise.
    const quint64 bound = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const quint64 digit = c.unicode() - u'0';
        // Tests for overflow before multiplying. With the positive bound, 922337203685477580
        // followed by 8 meets (bound - 8) / 10 = 922337203685477579, which is smaller, so the text
        // is refused; followed by 7 it just fits.
        if (value > (bound - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    // Negating in unsigned arithmetic avoids signed overflow at the lowest value: 0 -
    // 9223372036854775808 wraps to the same bits, which convert to the qint64 minimum.
    return negative ? qint64(0 - value) : qint64(value);
}

} // namespace

QCoro::Task<StoryContract114::ContactSource> StoriesAPI114::contactSource(std::optional<APIRequestSession> expectedSession,
                                                                          TaskContext ctx) const
{
    // The session is settled once, before the wait, so a sign-in that changes meanwhile fails the
    // guard instead of the answer being credited to the new user.
    const APIRequestSession session = expectedSession ? *expectedSession : requestSession(ctx);
    const JSONValue answer =
        co_await readJSON(QStringLiteral("/statuses/stories/contacts/source"), {}, session, ctx);
    guard(session, {}, ctx);
    const std::optional<StoryContract114::ContactSource> source = StoryContract114::ContactSource::read(answer);
    if (!source)
        refuse();
    guard(session, {}, ctx);
    co_return *source;
}

QCoro::Task<StoryMatch114::Receipt> StoriesAPI114::matchContacts(QStringList phones, APIRequestSession expectedSession,
                                                                 Admission admission, TaskContext ctx) const
{
    guard(expectedSession, admission, ctx);
    const std::optional<StoryMatch114::Request> request = StoryMatch114::Request::make(phones);
    if (!request)
        throw Failure(Failure::Case::invalidPayload);
    Op operation{Op::MatchContacts{request->body}};
    const JSONValue answer = co_await perform(std::move(operation), expectedSession, admission, ctx);
    guard(expectedSession, admission, ctx);
    // The receipt is read against the number of entries the caller passed. The dereference relies
    // on the guard just above, which has made sure that a user is set.
    StoryMatch114::Receipt receipt =
        StoryMatch114::Receipt::read(answer, qint64(phones.size()), *expectedSession.scope.user);
    guard(expectedSession, admission, ctx);
    co_return receipt;
}

QCoro::Task<StoryContract114::ContactSource> StoriesAPI114::putContacts(StoryContract114::ContactsSnapshotRequest request,
                                                                        APIRequestSession expectedSession,
                                                                        Admission admission, TaskContext ctx) const
{
    guard(expectedSession, {}, ctx);
    // The own identifier never goes out in a snapshot.
    const JSONArray* ids = request.body[u"userIds"].array();
    if (!ids)
        throw Failure(Failure::Case::invalidPayload);
    for (const JSONValue& id : *ids) {
        // The guard above ensures that the user is set, so an entry that is not text, and
        // therefore yields no value, cannot count as equal to it.
        if (story114::text(&id) == expectedSession.scope.user)
            throw Failure(Failure::Case::invalidPayload);
    }
    Op operation{Op::Contacts{request.body}};
    const JSONValue answer = co_await perform(std::move(operation), expectedSession, admission, ctx);
    guard(expectedSession, admission, ctx);
    StoryContract114::ContactSource source = acceptSource(answer, request.body);
    guard(expectedSession, admission, ctx);
    co_return source;
}

QCoro::Task<StoryContract114::ContactSource> StoriesAPI114::selectContactSource(QString baseRevision,
                                                                                APIRequestSession expectedSession,
                                                                                Admission admission, TaskContext ctx) const
{
    Op operation{Op::SelectSource{StoryContract114::sourceSelectionBody(baseRevision)}};
    const JSONValue answer = co_await perform(std::move(operation), expectedSession, admission, ctx);
    guard(expectedSession, admission, ctx);
    const std::optional<JSONValue> body = StoryContract114::sourceSelectionBody(baseRevision);
    if (!body)
        throw Failure(Failure::Case::invalidPayload);
    StoryContract114::ContactSource source = acceptSource(answer, *body);
    guard(expectedSession, admission, ctx);
    co_return source;
}

StoryContract114::ContactSource StoriesAPI114::acceptSource(const JSONValue& answer, const JSONValue& request)
{
    const JSONObject* object = answer.object();
    if (!object
        || !story114::hasExactKeys(*object, {u"schemaVersion", u"revision", u"selected", u"isCurrentSource",
                                             u"canWrite", u"available", u"complete", u"validUntil"}))
        refuse();
    const std::optional<StoryContract114::ContactSource> source = StoryContract114::ContactSource::read(answer);
    if (!source)
        refuse();
    const std::optional<QString> baseText = story114::text(request.find(u"baseRevision"));
    const std::optional<qint64> base = baseText ? signedDecimal(*baseText) : std::nullopt;
    // The revision must be exactly one past the base, in plain decimal form: base "7" takes only
    // "8", and "-1" takes only "0". The largest base is refused first, because adding one to it
    // would overflow.
    if (!base || *base == std::numeric_limits<qint64>::max() || source->revision != QString::number(*base + 1))
        refuse();
    if (!source->selected || !source->isCurrentSource || !source->canWrite)
        refuse();
    for (QStringView key : {u"available", u"complete"}) {
        const JSONValue* sent = request.find(key);
        // A key that the request left out counts as false, so a body without these keys, or with
        // false, accepts only false in the answer. The dereference relies on the exact key check
        // above.
        if (*object->find(key) != (sent ? *sent : JSONValue(false)))
            refuse();
    }
    if (source->available != source->validUntil.has_value())
        refuse();
    // Called only for its refusal of a malformed date; the parsed value is not needed.
    if (source->validUntil)
        strictDate(*object->find(u"validUntil"));
    return *source;
}

} // namespace qelt
