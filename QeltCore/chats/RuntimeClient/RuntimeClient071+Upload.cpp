// The upload entry point, one resumable pass and the abandonment of an upload whose
// first caller was cancelled.

#include "Api/APIErrorCases.h"
#include "RuntimeClient/RuntimeClient071.h"

#include "Api/APIError.h"
#include "Api/APIPath.h"
#include "ChatsApi/MultipartFile.h"
#include "Support/PrivateFile.h"
#include "Support/AwaitOnWorker.h"
#include "Support/Error.h"
#include "Support/SerialQueue.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QFuture>
#include <QtCore/QPointer>
#include <QtCore/QUuid>
#include <QCoro/QCoroFuture>

namespace qelt {

namespace {

// A random UUID without braces, which tells one upload attempt's record from another's even when
// file and record key are the same.
QString freshKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Forgets the server's session but keeps the description of the file, so the next step creates a
// new upload from offset 0. The new clientKey also lets abandonUpload see that the record is no
// longer the one it read.
void resetRecord(RuntimeClient071::Record& record)
{
    record.id.reset();
    record.offset = 0;
    record.result.reset();
    record.clientKey = freshKey();
}

// For answers and states that break the upload protocol; it throws a transport error, not an HTTP
// one.
[[noreturn]] void protocolFault(const char* text)
{
    throw APIError::transport(-1, QString::fromLatin1(text));
}

// With id "ab1" and action "chunk" the segments are runtime, uploads, ab1, chunk; without an
// action the path names the upload itself, for its status (GET) and its removal (DELETE).
QString uploadPath(const QString& id, std::optional<QStringView> action = std::nullopt)
{
    return action ? APIPath::join({u"runtime", u"uploads", id, *action}) : APIPath::join({u"runtime", u"uploads", id});
}

// The record file's record; none without a file. A file that is there but is no
// record (a link, too large, not decodable) throws.
std::optional<RuntimeClient071::Record> loadRecord(const QString& path)
{
    const std::optional<PrivateFile::Status> status = PrivateFile::status(path);
    if (!status)
        return std::nullopt;
    const QByteArray bytes = PrivateFile::read(path, RuntimeClient071::maxRecordBytes);
    std::optional<RuntimeClient071::Record> record = RuntimeClient071::Record::fromJSON(JSONValue::fromData(bytes));
    // Thrown rather than taken as "no record", so uploadOnce fails on such a file instead of
    // writing over it.
    if (!record)
        throw JSONParseError(QStringLiteral("not an upload record"));
    return record;
}

// A chunk's bytes in a temporary file of their own and the multipart body made from it;
// both live only while the chunk's request and its recovery run.
struct ChunkBody {
    // The chunk's raw bytes. The multipart body is a second file made from this one, so both have
    // to be removed.
    QString part;
    MultipartFile multipart;
    // The body file's bytes, read in the trip that made it, so that sending needs no trip
    // of its own; none when that read failed (sending then reads the file itself).
    std::optional<QByteArray> bytes;
};

// Blocking. The private body folder stands in for the shared temporary folder: the
// bytes are the user's own file.
ChunkBody writeChunkBody(const QByteArray& bytes)
{
    const QString folder = MultipartFile::bodyFolder();
    if (folder.isEmpty())
        throw MultipartFileError(QStringLiteral("no private folder for upload bodies"));
    const QString part = QDir(folder).filePath(QStringLiteral("runtime071-")
                                               + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                               + QStringLiteral(".part"));
    // From here on the part file may exist, and no ChunkBody has reached the caller yet, so a
    // failure has to remove it here.
    try {
        PrivateFile::write(part, bytes, PrivateFile::Sync::atomicOnly);
        ChunkBody body{part, MultipartFile::make(QStringLiteral("file"), part, QStringLiteral("chunk"),
                                                 QStringLiteral("application/octet-stream")),
                       std::nullopt};
        try {
            // Failure is tolerated: the body file is there already, and the bytes in memory only
            // save a later read.
            body.bytes = PrivateFile::read(body.multipart.bodyFile, RuntimeClient071::chunkBodyLimit);
        } catch (const std::exception&) {
        }
        return body;
    } catch (...) {
        RuntimeClient071::removeTemporaryFile(part);
        throw;
    }
}

// Blocking, and the counterpart of writeChunkBody. It runs once for each chunk, either behind the
// record's store or in a trip of its own.
void discardChunkBody(const ChunkBody& body)
{
    body.multipart.discard();
    RuntimeClient071::removeTemporaryFile(body.part);
}

} // namespace

// Record and key are taken by value and moved into the job, so the caller may go on changing its
// own record while this one is being written.
QCoro::Task<void> RuntimeClient071::saveUploadRecord(Record record, QString key, std::function<void()> afterwards)
{
    // What follows the store (a chunk's files removed) runs in the same trip to the
    // worker, whether or not the store succeeded.
    auto saving = awaitOnWorker(*m_files, [this, record = std::move(record), key = std::move(key),
                                           afterwards = std::move(afterwards)] {
        // The error is held back until `afterwards` has run and then thrown on, so the awaiting
        // pass still learns that the store failed.
        std::exception_ptr failure;
        try {
            saveUploadRecordNow(record, key);
        } catch (...) {
            failure = std::current_exception();
        }
        if (afterwards)
            afterwards();
        if (failure)
            std::rethrow_exception(failure);
    });
    co_await std::move(saving);
}

// Repeats uploadOnce until it gives an answer or an error that is this caller's own. Only one case
// repeats: the upload it had joined was cancelled by the caller that started it.
QCoro::Task<JSONValue> RuntimeClient071::upload(QString path, QString file, std::optional<QString> fileName,
                                                std::optional<QString> mime, APIRequest::Progress progress,
                                                TaskContext ctx)
{
    QPointer<RuntimeClient071> self(this);
    std::optional<QString> owner;
    for (;;) {
        bool joinedCancelled = false;
        // From the second round on, the account must still be the one the first round began with;
        // otherwise the file would go up under another account.
        if (owner && m_ports.owner() != owner)
            throw CancellationError();
        owner = m_ports.owner();
        try {
            auto once = uploadOnce(path, file, fileName, mime, progress, ctx, &joinedCancelled);
            // joinedCancelled is a local of this round and uploadOnce writes through the pointer,
            // so the task has to be awaited before the round ends.
            co_return co_await std::move(once);
        } catch (const CancellationError&) {
            // A caller that joined another caller's upload, and was not cancelled
            // itself, goes on with a pass of its own when that caller gave up.
            if (!joinedCancelled || ctx.isCancelled() || !self)
                throw;
        }
    }
}

// One caller's pass: hash the file, find or start the flight for its key, and wait for the
// flight's outcome. After a co_await the client may be gone, the account changed or the caller
// cancelled, hence the self and ensureCurrent checks. The table is also searched again each time,
// because another caller may have started the same upload meanwhile.
QCoro::Task<JSONValue> RuntimeClient071::uploadOnce(QString path, QString file, std::optional<QString> fileName,
                                                    std::optional<QString> mime, APIRequest::Progress progress,
                                                    TaskContext ctx, bool* joinedCancelled)
{
    QPointer<RuntimeClient071> self(this);
    const std::optional<QString> owner = m_ports.owner();
    if (!owner)
        throw CancellationError();
    if (!m_account || *m_account != *owner || m_accountRevision != m_ports.ownershipRevision())
        setAccount(owner);
    // Read after the possible setAccount, so that the later checks compare with the account state
    // this pass really starts from.
    const qint64 generation = m_generation;
    const bool statuses = path == u"/statuses/upload";
    const QString kind = statuses ? QStringLiteral("statuses") : QStringLiteral("chat");
    // The name shown to the server is the caller's or else the file's own, and the type falls back
    // on that name's suffix, not on the path's.
    const QString name = fileName.value_or(QFileInfo(file).fileName());
    const QString type = mime.value_or(MultipartFile::mimeType(QFileInfo(name).suffix()));

    // The whole file is hashed before anything is sent, because the digest is part of the record
    // key and of the create request.
    auto hashing = awaitOnWorker(*m_files, [file] { return hashFile(file); });
    const auto [size, sha256] = co_await std::move(hashing);
    if (!self)
        throw CancellationError();
    ensureCurrent(*owner, generation, ctx.cancel);
    // An empty file is refused with the same 413 as one that is too large; a size equal to the
    // limit passes.
    if (size == 0 || size > (statuses ? statusLimit : chatLimit))
        throw APIError::http(413, JSONValue::object({{QStringLiteral("message"),
                                                      QStringLiteral("Файл слишком большой или пустой.")}}));
    // The key covers account, purpose, path, name, type, size and digest. An edited file therefore
    // gets a new key and starts afresh, while the same file sent again finds its record or its
    // running flight.
    const QString key = recordKey({*owner, kind, file, name, type, QString::number(size), sha256});

    // Looks for a running upload of this key. It is a lambda because the answer may change across
    // each suspension below.
    const auto join = [&]() -> std::shared_ptr<Flight> {
        const auto it = m_uploads.find(key);
        return it == m_uploads.end() ? nullptr : it->second;
    };
    std::shared_ptr<Flight> joined = join();
    if (!joined) {
        auto asking = refreshFeatures();
        const RuntimeFlags071 flags = co_await std::move(asking);
        if (!self)
            throw CancellationError();
        ensureCurrent(*owner, generation, ctx.cancel);
        joined = join();
        if (!joined) {
            std::optional<Record> record;
            if (const std::optional<QString> recordFile = recordPath(key)) {
                // Only compared with the stored record. Its clientKey stays empty because a stored
                // record has a key of its own, which is not compared.
                const Record expected{QString(), *owner, file, name, type, size, sha256, kind, std::nullopt, 0,
                                      std::nullopt};
                auto loading = awaitOnWorker(*m_files, [path = *recordFile, expected]() -> std::optional<Record> {
                    std::optional<Record> found = loadRecord(path);
                    // A record is resumed only for the very file it describes; any other
                    // (left over, or planted to make us read another file) is dropped.
                    if (found && found->account == expected.account
                        && (found->path != expected.path || found->name != expected.name
                            || found->mime != expected.mime || found->size != expected.size
                            || found->sha256 != expected.sha256 || found->purpose != expected.purpose)) {
                        PrivateFile::remove(path);
                        return std::nullopt;
                    }
                    return found;
                });
                record = co_await std::move(loading);
                if (!self)
                    throw CancellationError();
                // A record of another account is neither resumed nor removed; the call ends as
                // cancelled.
                if (record && record->account != *owner)
                    throw CancellationError();
                ensureCurrent(*owner, generation, ctx.cancel);
                joined = join();
            }
            if (!joined) {
                if (!record) {
                    // The one-request upload is used only when no record exists. A stored record
                    // is resumed even if the uploads flag has been switched off since.
                    if (!flags.uploads || !m_directory) {
                        auto sending = legacyUpload(path, file, fileName, type, std::move(progress), *owner,
                                                    generation, ctx);
                        co_return co_await std::move(sending);
                    }
                    // A new record has no id, offset 0 and no result, so resumeUpload begins by
                    // creating the upload on the server.
                    record = Record{freshKey(), *owner, file, name, type, size, sha256, kind, std::nullopt, 0,
                                    std::nullopt};
                }
                // Stored before the first request, so that a pass after a crash finds the same
                // clientKey and sends it again.
                auto saving = saveUploadRecord(*record, key);
                co_await std::move(saving);
                if (!self)
                    throw CancellationError();
                ensureCurrent(*owner, generation, ctx.cancel);
                joined = join();
                if (!joined) {
                    auto flight = std::make_shared<Flight>();
                    flight->done = std::make_shared<QPromise<void>>();
                    flight->done->start();
                    // Entered in the table before runFlight, since a QCoro task starts running at
                    // once and takes the flight out again when it ends. There is no suspension
                    // between the last join and this line, so two callers cannot both start a
                    // flight.
                    m_uploads[key] = flight;
                    // Not awaited: the flight runs on by itself and reports through flight->done,
                    // where this caller and those who joined wait alike.
                    runFlight(self, flight, *record, key, generation, std::move(progress));
                    {
                        // The first caller's cancellation ends the shared pass at its next
                        // check and drops the upload on the server and its record.
                        const CancelToken::Registration handler = ctx.cancel.onCancel(
                            [self, cancel = flight->cancel, key, owner = *owner, generation] {
                                // Cancels the flight's own token, which resumeUpload looks at
                                // between its steps; callers that joined then see a cancelled
                                // flight and may start again in upload.
                                cancel.cancel();
                                // The handler runs on the cancelling thread; the abandonment on ours.
                                if (QObject* client = self.data())
                                    QMetaObject::invokeMethod(
                                        client,
                                        [self, key, owner, generation] {
                                            if (self)
                                                self->abandonUpload(key, owner, generation);
                                        },
                                        Qt::QueuedConnection);
                            });
                        // The future only tells that the flight ended. Value or error is read from
                        // the flight afterwards, where several waiters can read it.
                        QFuture<void> done = flight->done->future();
                        co_await done;
                    }
                    if (flight->error)
                        std::rethrow_exception(flight->error);
                    co_return JSONValue(*flight->value);
                }
            }
        }
    }

    // Another caller's upload of the same content: its outcome is ours.
    QFuture<void> done = joined->done->future();
    co_await done;
    if (joined->error) {
        // Set only if the flight was cancelled while this caller was not and the account is still
        // current; upload then takes another round. Other errors are passed on as they are.
        if (isCancellation(joined->error) && !ctx.isCancelled() && self && self->isCurrent(*owner, generation))
            *joinedCancelled = true;
        std::rethrow_exception(joined->error);
    }
    co_return JSONValue(*joined->value);
}

// Runs a shared pass to its end and leaves either a value or an error in the flight. Errors are
// kept and not thrown, because nobody awaits this task.
QCoro::Task<void> RuntimeClient071::runFlight(QPointer<RuntimeClient071> self, std::shared_ptr<Flight> flight,
                                              Record record, QString key, qint64 generation,
                                              APIRequest::Progress progress)
{
    try {
        // The pass gets the flight's token and not a caller's, since several callers may depend on
        // it.
        auto pass = self->resumeUpload(std::move(record), key, generation, std::move(progress), false, flight->cancel);
        flight->value = co_await std::move(pass);
    } catch (...) {
        flight->error = std::current_exception();
    }
    // Out of the table before anyone resumes, so that nobody joins a finished pass.
    if (self && self->m_generation == generation) {
        // The entry is removed only if it still is this flight; another one may hold the same key
        // by now.
        const auto it = self->m_uploads.find(key);
        if (it != self->m_uploads.end() && it->second == flight)
            self->m_uploads.erase(it);
    }
    // Comes last and on both outcomes: waiters read value and error as soon as they resume, and
    // without it they would wait forever.
    flight->done->finish();
}

// Sends the whole file through the legacy port, with no record and no resumption, and reports the
// outcome and its start time as a sample.
QCoro::Task<JSONValue> RuntimeClient071::legacyUpload(QString path, QString file, std::optional<QString> fileName,
                                                      QString mime, APIRequest::Progress progress, QString owner,
                                                      qint64 generation, TaskContext ctx)
{
    QPointer<RuntimeClient071> self(this);
    const double startedAt = m_now();
    JSONValue answer;
    try {
        auto sending = m_ports.legacy(path, file, fileName, mime, std::move(progress), ctx);
        answer = co_await std::move(sending);
        // A caller that gave up meanwhile gets the cancellation, not the answer.
        if (!self)
            throw CancellationError();
        self->ensureCurrent(owner, generation, ctx.cancel);
    } catch (...) {
        // A failure is sampled only while the account is still current, so that it is not counted
        // for an account that has been left.
        if (self && self->isCurrent(owner, generation))
            self->sample(runtimeOutcome(std::current_exception()), startedAt, owner);
        throw;
    }
    sample(RuntimeSample071::Outcome::ok, startedAt, owner);
    co_return answer;
}

// Carries one record from wherever it stands to its result: status or create, then chunks, then
// complete, storing the record after each accepted answer. `retried` is true in the second pass
// after a lost session and bars a third.
QCoro::Task<JSONValue> RuntimeClient071::resumeUpload(Record record, QString key, qint64 generation,
                                                      APIRequest::Progress progress, bool retried, CancelToken cancel)
{
    QPointer<RuntimeClient071> self(this);
    const double startedAt = m_now();
    const QString owner = record.account;
    // Called around the suspensions. It tests self first, because the client may have been
    // destroyed while the coroutine waited.
    const auto check = [&] {
        if (!self)
            throw CancellationError();
        self->ensureCurrent(owner, generation, cancel);
    };
    const auto report = [&] {
        if (progress)
            progress(record.offset, record.size);
    };
    const auto status = [&]() -> APIRequest {
        return APIRequest(HTTPMethod::Get, uploadPath(*record.id));
    };

    std::exception_ptr failure;
    try {
        check();
        // A stored result means that an earlier pass finished; it is returned without asking the
        // server.
        if (record.result)
            co_return JSONValue(*record.result);

        std::optional<JSONValue> answer;
        // A record with an id resumes where the server says it stands, not at the stored offset,
        // which may be older.
        if (record.id) {
            try {
                auto asking = send(status());
                answer = co_await std::move(asking);
            } catch (...) {
                const std::optional<qint64> code = httpStatusOf(std::current_exception());
                // Only "not found" and "gone" mean that the session is lost. An error without an
                // HTTP status gives an empty optional, which differs from both, and is passed on.
                if (code != 404 && code != 410)
                    throw;
            }
            if (!answer) {
                check();
                resetRecord(record);
                // The new clientKey reaches the disk before createUpload sends it.
                auto saving = saveUploadRecord(record, key);
                co_await std::move(saving);
            }
        }
        if (!answer) {
            check();
            auto creating = createUpload(record);
            answer = co_await std::move(creating);
        }
        check();
        applySessionAnswer(*answer, record);
        {
            // Stores the id just received, so that an interruption from here on resumes this
            // upload instead of creating another.
            auto saving = saveUploadRecord(record, key);
            co_await std::move(saving);
        }
        check();
        report();

        // One chunk at a time: read, sent, judged and its record saved before the next.
        // The folder of the chunk files is this process's before the first one is made,
        // so that its sweep of dead processes' files never takes one of ours.
        if (record.offset < record.size) {
            auto holding = MultipartFile::removeLeftovers();
            co_await std::move(holding);
        }
        const auto chunkRequest = [&record](qint64 from, const MultipartFile& body) {
            return APIRequest(HTTPMethod::Post, uploadPath(*record.id, u"chunk"),
                              {{QStringLiteral("offset"), QString::number(from)}},
                              APIRequest::Body::file(body.bodyFile, body.contentType), true, std::nullopt, 120);
        };
        // Each round sends one chunk or, once the offset has reached the size, completes the
        // upload. The loop ends as soon as an answer carries a result, be it to a chunk, a status
        // request or the completion.
        while (!record.result) {
            if (record.offset < record.size) {
                check();
                if (!record.id)
                    protocolFault("upload id");
                const qint64 from = record.offset;
                // With a size of 2 * chunkSize + 5 the rounds read chunkSize bytes at 0, chunkSize
                // at chunkSize, and the last 5 at 2 * chunkSize.
                const qint64 length = std::min(record.size - from, chunkSize);
                auto reading = awaitOnWorker(*m_reads, [file = record.path, from, length] {
                    return readChunk(file, from, length);
                });
                QByteArray bytes = co_await std::move(reading);
                check();
                auto preparing = awaitOnWorker(*m_reads, [bytes = std::move(bytes)] { return writeChunkBody(bytes); });
                const ChunkBody body = co_await std::move(preparing);
                std::optional<JSONValue> state;
                // Shadows the outer failure: it holds the chunk's error until the chunk's files
                // are removed, because a co_await is not allowed inside a catch handler.
                std::exception_ptr failure;
                bool cleaned = false; // the chunk's files went with the record's store
                try {
                    std::exception_ptr chunkError;
                    try {
                        // The chunk port, where there is one, also gets the body's bytes from
                        // memory; otherwise the request goes through send, which has the body file
                        // only.
                        auto sending = m_ports.chunk ? m_ports.chunk(chunkRequest(from, body.multipart), body.bytes)
                                                     : send(chunkRequest(from, body.multipart));
                        state = co_await std::move(sending);
                    } catch (...) {
                        chunkError = std::current_exception();
                    }
                    if (chunkError) {
                        const std::optional<qint64> code = httpStatusOf(chunkError);
                        // An HTTP error other than 409 is a clear refusal and ends the chunk. With
                        // 409 or no status at all, the server's offset has to decide whether the
                        // bytes arrived.
                        if (code && code != 409)
                            std::rethrow_exception(chunkError);
                        // The chunk may have landed with its answer lost: the server says.
                        check();
                        auto asking = send(status());
                        state = co_await std::move(asking);
                        check();
                        applySessionAnswer(*state, record);
                        // Set before the store, not after it: the job removes the files even if
                        // the store fails, and the cleanup below must not do it again.
                        cleaned = true;
                        auto saving = saveUploadRecord(record, key, [body] { discardChunkBody(body); });
                        co_await std::move(saving);
                        // The server still stands where this chunk began, so the chunk did not
                        // land and its own error is raised. If the offset moved, the answer alone
                        // was lost and the loop goes on behind the chunk.
                        if (record.offset <= from && !record.result)
                            std::rethrow_exception(chunkError);
                        check();
                    } else {
                        check();
                        applySessionAnswer(*state, record);
                        // An accepted chunk has to move the offset. Without this check the loop
                        // could send the same chunk forever.
                        if (record.offset <= from && !record.result)
                            protocolFault("upload ack");
                        cleaned = true;
                        auto saving = saveUploadRecord(record, key, [body] { discardChunkBody(body); });
                        co_await std::move(saving);
                        check();
                    }
                } catch (...) {
                    failure = std::current_exception();
                }
                // Reached with false when the chunk was refused or a check failed before the store
                // took over the files.
                if (!cleaned) {
                    auto cleaning = awaitOnWorker(*m_reads, [body] { discardChunkBody(body); });
                    co_await std::move(cleaning);
                }
                if (failure)
                    std::rethrow_exception(failure);
                report();
                continue;
            }
            // Complete; a lost answer is asked after once, then sent once more.
            if (!record.id)
                protocolFault("upload id");
            // At most two attempts. If the first fails without an HTTP status, the status request
            // may already show the result, and then nothing is sent again; a second failure is
            // final.
            for (int attempt = 0;; ++attempt) {
                check();
                APIRequest complete(HTTPMethod::Post, uploadPath(*record.id, u"complete"), {},
                                    APIRequest::Body::json(JSONValue(JSONObject())), true, std::nullopt, 20);
                std::exception_ptr completeError;
                try {
                    auto sending = send(std::move(complete));
                    record.result = co_await std::move(sending);
                } catch (...) {
                    completeError = std::current_exception();
                }
                if (!completeError) {
                    check();
                    break;
                }
                // An HTTP status is the server's decision and is not asked about again.
                if (httpStatusOf(completeError) || attempt > 0)
                    std::rethrow_exception(completeError);
                check();
                auto asking = send(status());
                const JSONValue state = co_await std::move(asking);
                check();
                applySessionAnswer(state, record);
                if (record.result)
                    break;
            }
        }

        // The completion's answer is taken as the result directly, without applySessionAnswer, so
        // its url is checked here before the record is stored.
        if (const JSONValue& url = (*record.result)[u"url"];
            url.kind() != JSONValue::Kind::String || url.stringValue()->isEmpty())
            protocolFault("upload result");
        {
            // With the result on disk, a repeated upload of the same file returns it at once,
            // without another chunk.
            auto saving = saveUploadRecord(record, key);
            co_await std::move(saving);
        }
        check();
        if (progress)
            progress(record.size, record.size);
        sample(RuntimeSample071::Outcome::ok, startedAt, owner);
        co_return JSONValue(*record.result);
    } catch (...) {
        failure = std::current_exception();
    }

    // A client that is gone or has changed account turns whatever failed into a cancellation, and
    // no sample is taken for it.
    if (!self || !self->isCurrent(owner, generation))
        throw CancellationError();
    // The flight's token is looked at before the error itself, so a failure that arrives after a
    // cancellation counts as cancelled.
    if (cancel.isCancelled()) {
        sample(RuntimeSample071::Outcome::cancelled, startedAt, owner);
        throw CancellationError();
    }
    const std::optional<qint64> code = httpStatusOf(failure);
    // The session vanished during the pass, for instance under a chunk. The record is reset and
    // the whole upload runs once more from offset 0; the second pass takes the sample, so this one
    // takes none.
    if (!retried && record.id && (code == 404 || code == 410)) {
        resetRecord(record);
        auto saving = saveUploadRecord(record, key);
        co_await std::move(saving);
        auto again = resumeUpload(std::move(record), std::move(key), generation, std::move(progress), true, cancel);
        co_return co_await std::move(again);
    }
    sample(runtimeOutcome(failure), startedAt, owner);
    std::rethrow_exception(failure);
}

// Asks the server for a new session described by the record. The answer goes back unjudged, and
// resumeUpload checks it with applySessionAnswer.
QCoro::Task<JSONValue> RuntimeClient071::createUpload(Record record)
{
    // The request carries the build number, so without a valid one it fails before anything is
    // sent.
    if (m_build < 1)
        protocolFault("runtime build unavailable");
    APIRequest create(HTTPMethod::Post, QStringLiteral("/runtime/uploads"), {},
                      APIRequest::Body::json(JSONValue::object({{QStringLiteral("clientKey"), record.clientKey},
                                                                {QStringLiteral("name"), record.name},
                                                                {QStringLiteral("mime"), record.mime},
                                                                {QStringLiteral("size"), record.size},
                                                                {QStringLiteral("sha256"), record.sha256},
                                                                {QStringLiteral("purpose"), record.purpose}})),
                      true, m_build, 20);
    auto creating = send(std::move(create));
    co_return co_await std::move(creating);
}

// Follows a cancelled first caller: removes the unfinished upload on the server, then its record.
// Failures are swallowed, as nobody waits for the outcome. It reads the record from disk because
// the flight's copy belongs to the running pass.
QCoro::Task<void> RuntimeClient071::abandonUpload(QString key, QString owner, qint64 generation)
{
    QPointer<RuntimeClient071> self(this);
    if (!isCurrent(owner, generation))
        co_return;
    const std::optional<QString> path = recordPath(key);
    if (!path)
        co_return;
    auto loading = awaitOnWorker(*m_files, [file = *path]() -> std::optional<Record> {
        try {
            return loadRecord(file);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    });
    const std::optional<Record> record = co_await std::move(loading);
    if (!self || !record || record->account != owner)
        co_return;
    // Without an id there is no session to delete, and with a result the upload is finished and
    // stays on the server; the record is removed in both cases.
    if (record->id && !record->result) {
        try {
            auto deleting = send(APIRequest(HTTPMethod::Delete, uploadPath(*record->id)));
            co_await std::move(deleting);
        } catch (...) {
        }
    }
    // The account may have changed during the request, and m_files is reached through self.
    if (!self || !self->isCurrent(owner, generation))
        co_return;
    // Only the record read above: a new upload of the same file may have stored its own.
    auto removing = awaitOnWorker(*self->m_files, [file = *path, clientKey = record->clientKey] {
        try {
            const std::optional<Record> now = loadRecord(file);
            // The file is read again and its clientKey compared. If a new pass stored key B while
            // key A was being abandoned, B stays.
            if (now && now->clientKey == clientKey)
                PrivateFile::remove(file);
        } catch (const std::exception&) {
        }
    });
    co_await std::move(removing);
}

} // namespace qelt
