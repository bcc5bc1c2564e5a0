/*
 * Carries the session checks, the write and read paths, and the story, comment, report, upload and
 * feed calls built on them. A write names its operation, goes through perform, and has its answer
 * parsed and compared with the request; reads go through readJSON in the same way. The guard
 * stands around each wait and each parse, so an ended session or a withdrawn admission wins over
 * both results and errors. Media takes two steps: upload stages a file bound to its session and
 * client, and create turns such files into a story. The tasks use this object's client and
 * configuration after suspending, so it must outlive them.
 */
#include "Stories/StoriesAPI114.h"

#include "Stories/StoryEndpoints114.h"
#include "Stories/StoryJSON114.h"
#include "Support/Error.h"

#include <QtCore/QSet>

namespace qelt {

namespace {

using Failure = StoryMediaTransport114::Failure;
// Operations are named before they are awaited: GCC 12 destroys a braced aggregate
// argument of a co_await twice.
using Op = StoryWriteOperation114;

[[noreturn]] void refuse() { throw StoryReadError114(StoryReadError114::Case::invalidContract); }

} // namespace

APIRequestSession StoriesAPI114::requestSession(const TaskContext& ctx) const { return api->sessionOf(ctx); }

bool StoriesAPI114::isCurrent(const APIRequestSession& session) const { return api->isCurrent(session); }

// The order matters: the user is tested before it is dereferenced, and the admission is asked
// last, only when the rest holds. An empty admission counts as yes. It is asked many times per
// call, at least four for a toggleLike that succeeds, so it must be repeatable and must not act as
// a one-time permit.
bool StoriesAPI114::isAdmitted(const APIRequestSession& session, const Admission& admission,
                               const TaskContext& ctx) const
{
    return api->holds(session, ctx) && session.scope.user && story114::isIdentifier(*session.scope.user)
        && (!admission || admission());
}

// Once this returns, the session is known to have a user, which later code relies on when it
// dereferences scope.user without a test.
void StoriesAPI114::guard(const APIRequestSession& session, const Admission& admission, const TaskContext& ctx) const
{
    if (!isAdmitted(session, admission, ctx))
        throw CancellationError();
}

// MARK: - Writes

QCoro::Task<JSONValue> StoriesAPI114::perform(StoryWriteOperation114 operation, APIRequestSession expectedSession,
                                              Admission admission, TaskContext ctx) const
{
    guard(expectedSession, admission, ctx);
    JSONValue answer;
    try {
        // The temporary endpoints object lives until the end of this full expression, and so
        // across the whole wait.
        answer = co_await StoryEndpoints114(*api).storiesJSONWrite114(std::move(operation), expectedSession, admission,
                                                                      configuration, ctx);
    } catch (...) {
        // Once the caller or the sign-in is gone, whatever failed reads as a cancellation.
        guard(expectedSession, admission, ctx);
        // Reached only while the session and admission still hold, so the caller sees the original
        // error unchanged.
        throw;
    }
    guard(expectedSession, admission, ctx);
    co_return answer;
}

QCoro::Task<void> StoriesAPI114::performExpectingOK(StoryWriteOperation114 operation,
                                                    APIRequestSession expectedSession, Admission admission,
                                                    TaskContext ctx) const
{
    const JSONValue answer = co_await perform(std::move(operation), expectedSession, admission, ctx);
    guard(expectedSession, admission, ctx);
    const JSONObject* object = answer.object();
    // The key set is exact, so {"ok": true, "id": "1"} is refused just as {"ok": false} is.
    if (!object || !story114::hasExactKeys(*object, {u"ok"}) || !story114::isTrue(object->find(u"ok")))
        refuse();
    guard(expectedSession, admission, ctx);
}

QCoro::Task<StoriesAPI114::LikeResult> StoriesAPI114::toggleLike(QString storyID, APIRequestSession expectedSession,
                                                                 Admission admission, TaskContext ctx) const
{
    Op operation{Op::Like{storyID}};
    const JSONValue answer = co_await perform(std::move(operation), expectedSession, admission, ctx);
    guard(expectedSession, admission, ctx);
    LikeResult result = LikeResult::read(answer);
    guard(expectedSession, admission, ctx);
    co_return result;
}

QCoro::Task<void> StoriesAPI114::view(QString storyID, APIRequestSession expectedSession, Admission admission,
                                      TaskContext ctx) const
{
    Op operation{Op::View{storyID}};
    co_await performExpectingOK(std::move(operation), expectedSession, admission, ctx);
    guard(expectedSession, admission, ctx);
}

QCoro::Task<void> StoriesAPI114::remove(QString storyID, APIRequestSession expectedSession, Admission admission,
                                        TaskContext ctx) const
{
    Op operation{Op::Remove{storyID}};
    co_await performExpectingOK(std::move(operation), expectedSession, admission, ctx);
    guard(expectedSession, admission, ctx);
}

QCoro::Task<void> StoriesAPI114::deleteComment(QString commentID, APIRequestSession expectedSession,
                                               Admission admission, TaskContext ctx) const
{
    Op operation{Op::DeleteComment{commentID}};
    co_await performExpectingOK(std::move(operation), expectedSession, admission, ctx);
    guard(expectedSession, admission, ctx);
}

QCoro::Task<std::vector<StoriesAPI114::Comment>> StoriesAPI114::comments(QString storyID,
                                                                         APIRequestSession expectedSession,
                                                                         Admission admission, TaskContext ctx) const
{
    Op operation{Op::Comments{storyID}};
    const JSONValue answer = co_await perform(std::move(operation), expectedSession, admission, ctx);
    guard(expectedSession, admission, ctx);
    // More than 200 entries refuse the whole answer; the list is not cut to fit.
    const JSONArray* list = answer.array();
    if (!list || list->size() > 200)
        refuse();
    std::vector<Comment> read;
    read.reserve(list->size());
    QSet<QString> ids;
    for (const JSONValue& element : *list) {
        // Each comment must name this story, so one stray or malformed entry discards the whole
        // list.
        read.push_back(Comment::read(element, storyID));
        ids.insert(read.back().id);
    }
    // The set keeps one copy of each identifier, so a repeat leaves it smaller than the list: ids
    // a, b, a give 2 against 3 and are refused.
    if (std::size_t(ids.size()) != read.size())
        refuse();
    guard(expectedSession, admission, ctx);
    co_return read;
}

QCoro::Task<StoriesAPI114::Comment> StoriesAPI114::addComment(QString storyID, QString text,
                                                              APIRequestSession expectedSession, Admission admission,
                                                              TaskContext ctx) const
{
    Op operation{Op::AddComment{storyID, text}};
    const JSONValue answer = co_await perform(std::move(operation), expectedSession, admission, ctx);
    guard(expectedSession, admission, ctx);
    Comment comment = Comment::read(answer, storyID);
    // An answer that names another author is refused even when it is otherwise a well-formed
    // comment of this story.
    if (comment.authorID != expectedSession.scope.user)
        refuse();
    guard(expectedSession, admission, ctx);
    co_return comment;
}

QCoro::Task<StoriesAPI114::ReportResult> StoriesAPI114::reportStory(QString storyID, ReportReason reason,
                                                                    std::optional<QString> comment,
                                                                    APIRequestSession expectedSession,
                                                                    Admission admission, TaskContext ctx) const
{
    Op operation{Op::ReportStory{storyID, reason, comment}};
    const JSONValue answer = co_await perform(std::move(operation), expectedSession, admission, ctx);
    guard(expectedSession, admission, ctx);
    // The target type and identifier are passed in so that the answer must repeat them; a receipt
    // for a different report is refused.
    ReportResult result = ReportResult::read(answer, ReportTargetType::status, storyID);
    guard(expectedSession, admission, ctx);
    co_return result;
}

QCoro::Task<StoriesAPI114::ReportResult> StoriesAPI114::reportComment(QString commentID, ReportReason reason,
                                                                      std::optional<QString> comment,
                                                                      APIRequestSession expectedSession,
                                                                      Admission admission, TaskContext ctx) const
{
    Op operation{Op::ReportComment{commentID, reason, comment}};
    const JSONValue answer = co_await perform(std::move(operation), expectedSession, admission, ctx);
    guard(expectedSession, admission, ctx);
    ReportResult result = ReportResult::read(answer, ReportTargetType::comment, commentID);
    guard(expectedSession, admission, ctx);
    co_return result;
}

QCoro::Task<StoriesAPI114::PrivateAsset> StoriesAPI114::upload(QByteArray data, StoryContract114::Kind kind,
                                                               APIRequestSession expectedSession, Admission admission,
                                                               TaskContext ctx) const
{
    guard(expectedSession, admission, ctx);
    // An empty buffer ends with the same failure as one above the limit, and nothing is sent in
    // either case.
    if (data.isEmpty() || data.size() > StoryContract114::maxUploadBytes)
        throw Failure(Failure::Case::oversized);
    // Taken before the data is moved into the upload, as the receipt is compared with it
    // afterwards.
    const qint64 size = data.size();
    JSONValue answer;
    try {
        answer = co_await StoryEndpoints114(*api).storiesMediaUpload114(std::move(data), expectedSession, admission,
                                                                        configuration, ctx);
    } catch (...) {
        // Works as in perform: a session or admission that has ended turns the upload's error into
        // a cancellation.
        guard(expectedSession, admission, ctx);
        throw;
    }
    guard(expectedSession, admission, ctx);
    const JSONObject* object = answer.object();
    if (!object
        || !story114::hasExactKeys(*object,
                                   {u"schemaVersion", u"assetId", u"ownerBound", u"privateStaging", u"size", u"kind"}))
        refuse();
    const std::optional<StoryContract114::StagedAsset> staged = StoryContract114::StagedAsset::read(answer);
    // The receipt must describe the bytes just sent. A photo of 2048 bytes answered as a video, or
    // with size 2047, is refused.
    if (!staged || staged->kind != kind || staged->size != size)
        refuse();
    guard(expectedSession, admission, ctx);
    // Records the session and client alongside the receipt, which is what create compares before
    // it accepts the asset.
    co_return PrivateAsset{*staged, expectedSession, api};
}

QCoro::Task<StoryRead114::Item> StoriesAPI114::create(PrivateAsset media, std::optional<PrivateAsset> thumbnail,
                                                      QString caption, std::optional<qint64> durationMs,
                                                      StoryContract114::Audience audience,
                                                      APIRequestSession expectedSession, Admission admission,
                                                      TaskContext ctx) const
{
    using Kind = StoryContract114::Kind;
    guard(expectedSession, admission, ctx);
    // A staged file never crosses a sign-in or a client.
    const auto ours = [&](const PrivateAsset& asset) {
        // Clients are compared by address, so an asset staged through another APIClient object is
        // turned away even when the session is equal. The user test comes first, so two sessions
        // without a user do not count as a match.
        return asset.session.scope.user && asset.session == expectedSession && asset.client == api;
    };
    // Ends as a cancellation, not as an invalid payload, and before anything is sent.
    if (!ours(media) || (thumbnail && !ours(*thumbnail)))
        throw CancellationError();
    // A video may not name its own staged file as its thumbnail; the two must be separate uploads.
    if (media.metadata.kind == Kind::video && thumbnail && thumbnail->metadata.id == media.metadata.id)
        throw Failure(Failure::Case::invalidPayload);
    const std::optional<StoryContract114::StagedAsset> thumbnailAsset =
        thumbnail ? std::optional(thumbnail->metadata) : std::nullopt;
    const std::optional<StoryContract114::CreateRequest> request =
        StoryContract114::CreateRequest::make(media.metadata, thumbnailAsset, caption, durationMs, audience);
    if (!request)
        throw Failure(Failure::Case::invalidPayload);

    Op operation{Op::Create{request->body}};
    const JSONValue answer = co_await perform(std::move(operation), expectedSession, admission, ctx);
    guard(expectedSession, admission, ctx);
    const JSONObject* object = answer.object();
    // The item is looked for first, because the code below removes it and dereferences it
    // separately.
    if (!object || !object->contains(u"item"))
        refuse();
    // Two envelopes are accepted, differing only in this one key. Picking the key set by its
    // presence keeps the check exact in both cases, so any further key is still refused.
    const bool matching = object->contains(u"contactsMatching114");
    if (!(matching ? story114::hasExactKeys(*object, {u"schemaVersion", u"privacyEnforced", u"protectedMedia",
                                                      u"authorContacts", u"privateStaging", u"item",
                                                      u"contactsMatching114"})
                   : story114::hasExactKeys(*object, {u"schemaVersion", u"privacyEnforced", u"protectedMedia",
                                                      u"authorContacts", u"privateStaging", u"item"})))
        refuse();
    // The envelope without its item has the shape of a capabilities answer and is read as one. The
    // result is dropped; the call is made for the checks of that reader.
    StoryRead114::Capabilities::read(JSONValue(object->removing(u"item")));
    StoryRead114::Item item = StoryRead114::Item::read(*object->find(u"item"));

    // A photo must come back with 5000 ms, whatever duration the caller passed. A video must
    // repeat the requested duration, so 12000 takes only 12000, and when none was given the item
    // must have none either.
    const bool durationMatches = media.metadata.kind == Kind::photo ? item.durationMs == 5000
        : durationMs                                                 ? item.durationMs == durationMs
                                                                     : !item.durationMs.has_value();
    // The item must be the session user's own and carry the audience and kind that were asked for.
    // Audiences are compared by raw value, since the request and the item take them from different
    // types. A thumbnail that was sent must show up as a path, while a path that appears without
    // one is accepted.
    if (!item.mine || item.author.id != expectedSession.scope.user || !item.protectedMedia
        || rawValue(item.audience) != rawValue(audience) || item.kind != media.metadata.kind || !durationMatches
        || (thumbnail && !item.thumbnailPath))
        refuse();
    guard(expectedSession, admission, ctx);
    co_return item;
}

// MARK: - Reads

QCoro::Task<JSONValue> StoriesAPI114::readJSON(QString path, QMap<QString, QString> query,
                                               APIRequestSession expectedSession, TaskContext ctx) const
{
    guard(expectedSession, {}, ctx);
    JSONValue answer;
    try {
        answer = co_await StoryEndpoints114(*api).storiesJSONRead114(std::move(path), std::move(query), expectedSession,
                                                                     configuration, ctx);
    } catch (...) {
        // Reads have no admission, so here only the session or the context can turn an error into
        // a cancellation.
        guard(expectedSession, {}, ctx);
        throw;
    }
    guard(expectedSession, {}, ctx);
    co_return answer;
}

QCoro::Task<StoryRead114::Page> StoriesAPI114::readPage(std::optional<StoryRead114::Scope> scope,
                                                        std::optional<QString> authorID,
                                                        std::optional<StoryRead114::Cursor> cursor, qint64 limit,
                                                        APIRequestSession expectedSession, TaskContext ctx) const
{
    guard(expectedSession, {}, ctx);
    // Checked before the request is built, so a limit such as 0 or 31 never reaches the server.
    if (limit < 1 || limit > 30)
        throw StoryReadError114(StoryReadError114::Case::invalidQuery);
    QMap<QString, QString> query{{QStringLiteral("limit"), QString::number(limit)}};
    if (scope)
        query.insert(QStringLiteral("scope"), rawValue(*scope));
    if (cursor)
        query.insert(QStringLiteral("cursor"), cursor->rawValue);
    const QString path =
        authorID ? QStringLiteral("/statuses/stories/by/") + *authorID : QStringLiteral("/statuses/stories");
    const JSONValue answer = co_await readJSON(path, std::move(query), expectedSession, ctx);
    guard(expectedSession, {}, ctx);
    // The limit is passed on so that the page can be read against what was requested.
    StoryRead114::Page page = StoryRead114::Page::read(answer, limit);
    const QString& me = *expectedSession.scope.user;
    for (const StoryRead114::Item& item : page.items) {
        // The server's own flag must agree with the author in both directions: a foreign story
        // marked as mine is refused, and so is an own story that is not marked.
        if (item.mine != (item.author.id == me))
            refuse();
        if (authorID && item.author.id != *authorID)
            refuse();
        // The contacts scope admits a public story only when it is the user's own. The public
        // scope below is stricter: it admits no contacts story, not even an own one. Without a
        // scope, as in byAuthor, neither test applies.
        if (scope == StoryRead114::Scope::contacts && item.audience == StoryRead114::Audience::public_ && !item.mine)
            refuse();
        if (scope == StoryRead114::Scope::public_ && item.audience == StoryRead114::Audience::contacts)
            refuse();
    }
    // Catches a page that points back to itself, which would be fetched again without end. Longer
    // loops, such as cursors A, B, A, are caught by the set kept in byAuthor.
    if (cursor && page.nextCursor && page.nextCursor->rawValue == cursor->rawValue)
        throw StoryReadError114(StoryReadError114::Case::paginationCycle);
    guard(expectedSession, {}, ctx);
    co_return page;
}

QCoro::Task<StoryRead114::Page> StoriesAPI114::feed(StoryRead114::Scope scope,
                                                    std::optional<StoryRead114::Cursor> cursor, qint64 limit,
                                                    std::optional<APIRequestSession> expectedSession, TaskContext ctx) const
{
    // Settled once, so that the request and the guard after it refer to the same sign-in even if
    // the current one changes during the wait.
    const APIRequestSession session = expectedSession ? *expectedSession : requestSession(ctx);
    StoryRead114::Page page = co_await readPage(scope, std::nullopt, std::move(cursor), limit, session, ctx);
    guard(session, {}, ctx);
    co_return page;
}

QCoro::Task<std::vector<StoryRead114::Item>> StoriesAPI114::byAuthor(QString authorID,
                                                                     std::optional<APIRequestSession> expectedSession,
                                                                     TaskContext ctx) const
{
    constexpr std::size_t budget = 100;
    const APIRequestSession session = expectedSession ? *expectedSession : requestSession(ctx);
    guard(session, {}, ctx);
    // The identifier becomes part of the request path in readPage, so its form is checked before
    // the first page is asked for.
    if (!story114::isIdentifier(authorID))
        throw StoryReadError114(StoryReadError114::Case::invalidQuery);
    std::vector<StoryRead114::Item> items;
    QSet<QString> seenItems;
    QSet<QString> seenCursors;
    // Starts empty, which makes readPage leave the cursor out and ask for the first page.
    std::optional<StoryRead114::Cursor> cursor;
    while (true) {
        guard(session, {}, ctx);
        // Reached with a full budget only when the last page still announced another, so exactly
        // 100 stories with no further cursor succeed, while 100 with one end in an error and
        // return nothing. The test also keeps the unsigned subtraction below from wrapping.
        if (items.size() >= budget)
            throw StoryReadError114(StoryReadError114::Case::paginationLimit);
        // The last request shrinks to what is left of the budget: full pages are asked for as 30,
        // 30, 30 and then 10.
        const qint64 limit = qint64(std::min<std::size_t>(30, budget - items.size()));
        StoryRead114::Page page = co_await readPage(std::nullopt, authorID, cursor, limit, session, ctx);
        guard(session, {}, ctx);
        for (StoryRead114::Item& item : page.items) {
            // The set spans the pages, so a story that shows up again on a later page ends the
            // call instead of being listed twice.
            if (seenItems.contains(item.id))
                throw StoryReadError114(StoryReadError114::Case::paginationCycle);
            // The identifier is stored before the item is moved from on the next line.
            seenItems.insert(item.id);
            items.push_back(std::move(item));
        }
        // The cursor alone decides whether to go on: a short or even empty page that carries a new
        // cursor is followed by another request.
        if (!page.nextCursor)
            break;
        if (seenCursors.contains(page.nextCursor->rawValue))
            throw StoryReadError114(StoryReadError114::Case::paginationCycle);
        // Recorded before the move below takes the cursor out of the page.
        seenCursors.insert(page.nextCursor->rawValue);
        cursor = std::move(page.nextCursor);
    }
    guard(session, {}, ctx);
    co_return items;
}

QCoro::Task<StoryRead114::Capabilities> StoriesAPI114::capabilities(std::optional<APIRequestSession> expectedSession,
                                                                    TaskContext ctx) const
{
    // The same session serves the request and both checks after it, so capabilities read for one
    // sign-in are not returned once that sign-in has ended.
    const APIRequestSession session = expectedSession ? *expectedSession : requestSession(ctx);
    const JSONValue answer = co_await readJSON(QStringLiteral("/statuses/stories/capabilities"), {}, session, ctx);
    guard(session, {}, ctx);
    const StoryRead114::Capabilities read = StoryRead114::Capabilities::read(answer);
    guard(session, {}, ctx);
    co_return read;
}

} // namespace qelt
