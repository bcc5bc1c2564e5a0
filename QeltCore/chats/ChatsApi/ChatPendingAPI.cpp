#include "ChatsApi/ChatPendingAPI.h"

#include "Api/ChatStageTiming.h"
#include "ChatStore/ChatPendingRows.h"
#include "ChatStore/ChatStore.h"
#include "ChatsApi/ChatMessagesAPI.h"
#include "ChatsApi/ChatUploadsAPI.h"
#include "ChatsApi/OutboxNotes.h"
#include "Support/Error.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QCoro/QCoroFuture>

#include <algorithm>

namespace qelt {

// What one send captured when it started, and checks against later.
struct ChatPendingAPI::Capture {
    ChatMessage message;
    ChatStore* store = nullptr;
    APIRequestSession session;
    quint64 uploadGeneration = 0;
    qint64 databaseGeneration = 0; // 0 without a store
    RemoveLocalFile removeLocalFile;
    ConfirmSent confirm;
    TaskContext ctx; // bound to the session; cancelled when uploads are forgotten
    QString key;
    QStringList localPaths;
    QElapsedTimer clock;
    std::weak_ptr<int> lifetime; // of the ChatPendingAPI running the send
};

namespace {

void logTiming(ChatStageTiming::Stage stage, const QElapsedTimer& clock, qint64 since, qint64 count)
{
    ChatStageTiming{stage, double(clock.elapsed() - since), count}.log();
}

} // namespace

ChatPendingAPI::~ChatPendingAPI()
{
    // The sends this object runs end with it; the frame outlives this member.
    for (const ChatsFrame::PendingSend& send : std::as_const(m_frame.m_pendingTasks))
        send.cancel.cancel();
}

// MARK: - Starting or joining

QCoro::Task<PendingResult> ChatPendingAPI::sendPending(ChatMessage message, ChatStore* store,
                                                       RemoveLocalFile removeLocalFile, TaskContext ctx,
                                                       ConfirmSent confirm)
{
    const APIRequestSession session = m_frame.resolve(ctx);
    m_frame.checkpoint(session, ctx);
    const std::weak_ptr<int> lifetime = m_lifetime;
    co_await m_frame.checkChatPolicy(message.chatId, store, ctx.binding(session));
    if (lifetime.expired())
        throw CancellationError();

    // Looked up and entered with no await in between, so that two callers of the
    // same message never both start a send.
    const QString key = ChatsFrame::pendingSendKey(session, message);
    const quint64 uploadGeneration = m_frame.m_sessionGeneration;
    QFuture<std::shared_ptr<const ChatsFrame::PendingOutcome>> done;
    bool created = false;
    if (const auto it = m_frame.m_pendingTasks.constFind(key); it != m_frame.m_pendingTasks.cend()) {
        done = it->done;
    } else {
        auto capture = std::make_shared<Capture>();
        capture->message = std::move(message);
        capture->store = store;
        capture->session = session;
        capture->uploadGeneration = uploadGeneration;
        capture->removeLocalFile = std::move(removeLocalFile);
        capture->confirm = std::move(confirm);
        capture->ctx = TaskContext(session, CancelToken());
        capture->key = key;
        capture->lifetime = m_lifetime;
        for (const Attachment& attachment : capture->message.attachments)
            if (attachment.isLocal())
                capture->localPaths << *attachment.localPath();
        capture->clock.start();

        auto promise = std::make_shared<Promise>();
        promise->start();
        done = promise->future();
        m_frame.m_pendingTasks.insert(key, ChatsFrame::PendingSend{capture->ctx.cancel, done});
        created = true;
        // Not a child of this caller: it serves every caller that joins, and only
        // forgetting the uploads cancels it. The task keeps itself alive.
        drive(std::move(capture), std::move(promise));
    }

    const std::shared_ptr<const ChatsFrame::PendingOutcome> outcome = co_await done;
    if (lifetime.expired())
        throw CancellationError();
    // After a forget the map is already someone else's.
    if (created && m_frame.m_sessionGeneration == uploadGeneration)
        m_frame.m_pendingTasks.remove(key);
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    co_return *outcome->result;
}

QCoro::Task<void> ChatPendingAPI::drive(std::shared_ptr<Capture> capture, std::shared_ptr<Promise> promise)
{
    auto outcome = std::make_shared<ChatsFrame::PendingOutcome>();
    try {
        auto running = run(capture);
        outcome->result = co_await std::move(running);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    promise->addResult(std::shared_ptr<const ChatsFrame::PendingOutcome>(std::move(outcome)));
    promise->finish();
}

// MARK: - Checks

bool ChatPendingAPI::gone(const Capture& c) { return c.lifetime.expired(); }

void ChatPendingAPI::checkAlive(const Capture& c)
{
    if (gone(c))
        throw CancellationError();
}

void ChatPendingAPI::checkHere(const Capture& c) const
{
    checkAlive(c);
    m_frame.checkpoint(c.session, c.ctx);
    if (m_frame.m_sessionGeneration != c.uploadGeneration)
        throw CancellationError();
    if (c.session.scope.user && *c.session.scope.user != c.message.senderId)
        throw CancellationError();
}

QCoro::Task<void> ChatPendingAPI::check(const Capture& c)
{
    checkHere(c);
    if (!c.store)
        co_return;
    auto reading = c.store->sessionGeneration();
    const qint64 generation = co_await std::move(reading);
    checkHere(c);
    if (generation != c.databaseGeneration)
        throw CancellationError();
}

// MARK: - The send

QCoro::Task<PendingResult> ChatPendingAPI::run(std::shared_ptr<Capture> capture)
{
    Capture& c = *capture;
    if (c.store) {
        auto reading = c.store->sessionGeneration();
        c.databaseGeneration = co_await std::move(reading);
    }
    // The generation was read just now; a second read would only repeat it.
    checkHere(c);

    // The socket or an earlier attempt may have brought the server's copy already.
    if (c.store) {
        auto asking = c.store->pendingRows().accepted(c.message);
        const std::optional<ChatMessage> known = co_await std::move(asking);
        checkAlive(c);
        if (known) {
            auto dropping = dropAcceptedFiles(c);
            if (!co_await std::move(dropping))
                throw CancellationError();
            co_await removalWalk(c);
            co_return PendingResult::sent(*known);
        }
    }

    const qint64 uploadStarted = c.clock.elapsed();
    auto gathering = attachmentsToPost(c);
    const std::optional<std::vector<Attachment>> posted = co_await std::move(gathering);
    if (!posted)
        co_return PendingResult::fileGone();
    logTiming(ChatStageTiming::Stage::uploadHTTP, c.clock, uploadStarted, qint64(c.message.attachments.size()));

    co_await check(c);
    const qint64 sendStarted = c.clock.elapsed();
    std::optional<ChatMessage> server;
    std::exception_ptr failure;
    try {
        std::optional<std::vector<Attachment>> attachments;
        if (!posted->empty())
            attachments = *posted;
        auto posting = m_messages.send(c.message.chatId, OutboxNotes::postedText(c.message), std::move(attachments),
                                       c.message.replyToId, c.message.forwardedFrom, c.message.id, c.ctx);
        server = co_await std::move(posting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (server) {
        try {
            co_await check(c);
        } catch (...) {
            // The server has it, but the sign-in that sent it is gone.
            failure = std::make_exception_ptr(CancellationError());
            server.reset();
        }
    }
    if (!server) {
        auto recovering = recover(c, failure);
        server = co_await std::move(recovering);
    }
    auto finishing = finish(c, std::move(*server), *posted, sendStarted);
    co_return co_await std::move(finishing);
}

QCoro::Task<std::optional<std::vector<Attachment>>> ChatPendingAPI::attachmentsToPost(const Capture& c)
{
    const std::vector<Attachment>& attachments = c.message.attachments;
    // A record covers the attachments from the first on, one entry per finished file:
    // a whole list is the pass done, a shorter one where an earlier attempt stopped.
    std::vector<Attachment> fresh;
    bool found = false;
    const auto resume = [&](std::vector<Attachment> recorded) {
        if (!found || recorded.size() > fresh.size())
            fresh = std::move(recorded);
        found = true;
    };
    if (c.store) {
        auto reading = c.store->pendingRows().uploadedAttachments(c.message);
        std::optional<std::vector<Attachment>> recorded = co_await std::move(reading);
        checkAlive(c);
        if (recorded)
            resume(std::move(*recorded));
    }
    if (const auto it = m_frame.m_uploaded.constFind(c.key); it != m_frame.m_uploaded.cend())
        resume(*it);
    if (found && fresh.size() >= attachments.size())
        co_return fresh;
    // What the database holds already, so that it is not written again unchanged.
    std::optional<std::size_t> recordedSize;
    if (found)
        recordedSize = fresh.size();

    UploadProgress& progress = m_frame.progress();
    const QString progressKey = c.message.id;
    const qint64 count = qint64(attachments.size());
    // Only for the sign-in it was made under; a forget meanwhile has emptied the map.
    const auto keep = [&] {
        if (!c.localPaths.isEmpty() && m_frame.m_sessionGeneration == c.uploadGeneration)
            m_frame.m_uploaded.insert(c.key, fresh);
    };
    try {
        for (std::size_t i = fresh.size(); i < attachments.size(); ++i) {
            co_await check(c);
            const Attachment& attachment = attachments[i];
            if (!attachment.isLocal()) {
                fresh.push_back(attachment);
                continue;
            }
            const std::optional<QString> path = attachment.localPath();
            if (!path) {
                progress.clear(progressKey);
                co_return std::nullopt;
            }
            auto looking = sendableFile(c, *path);
            const bool sendable = co_await std::move(looking);
            checkHere(c);
            if (!sendable) {
                progress.clear(progressKey);
                co_return std::nullopt;
            }
            progress.set(progressKey, UploadProgress::combined(qint64(i), count, 0));
            const qint64 index = qint64(i);
            UploadProgress* hub = &progress;
            ChatsFrame::Progress onProgress = [hub, progressKey, index, count](qint64 sent, qint64 expected) {
                if (const std::optional<double> f = UploadProgress::fraction(sent, expected))
                    hub->set(progressKey, UploadProgress::combined(index, count, *f));
            };
            auto uploading = m_uploads.uploadAttachment(attachment, *path, std::move(onProgress), c.ctx);
            fresh.push_back(co_await std::move(uploading));
            // Each finished file is recorded at once, so that a later attempt after a
            // failure further on uploads only what is still missing.
            co_await check(c);
            if (c.store) {
                auto recording = c.store->pendingRows().rememberUploads(fresh, c.message);
                co_await std::move(recording);
                checkAlive(c);
                recordedSize = fresh.size();
            }
            keep();
        }
        co_await check(c);
        if (c.store && recordedSize != fresh.size()) {
            auto recording = c.store->pendingRows().rememberUploads(fresh, c.message);
            co_await std::move(recording);
            checkAlive(c);
        }
    } catch (...) {
        // The hub is the frame's; once the sender is gone it may be gone too.
        if (!gone(c))
            progress.clear(progressKey);
        throw;
    }
    keep();
    progress.clear(progressKey);
    co_return fresh;
}

QCoro::Task<bool> ChatPendingAPI::sendableFile(const Capture& c, QString path)
{
    // A directory, a link or a file outside the folders we may upload from is as
    // gone as no file: uploading it can never succeed, and the message should wait
    // for the user rather than be tried again on every drain.
    QStringList folders = m_frame.uploadFolders();
    auto look = [path, folders] { return QFileInfo(path).isFile() && ChatUploadsAPI::isUploadable(path, folders); };
    if (!c.store)
        co_return look();
    // The disk is looked at on the database's worker, never on the main thread.
    auto looking = c.store->queue().run(std::move(look));
    co_return co_await std::move(looking);
}

QCoro::Task<ChatMessage> ChatPendingAPI::recover(const Capture& c, std::exception_ptr failure)
{
    co_await check(c);
    if (!c.store) {
        co_await check(c);
        std::rethrow_exception(failure);
    }
    std::optional<std::vector<ChatMessage>> page;
    try {
        auto reading = m_messages.messages(c.message.chatId, std::nullopt, std::nullopt, c.ctx);
        page = co_await std::move(reading);
    } catch (...) {
        // The page is only a way to find the message; the post's failure is what counts.
    }
    co_await check(c);
    if (page) {
        for (const ChatMessage& m : *page)
            if (m.senderId == c.message.senderId && m.clientId && *m.clientId == c.message.id)
                co_return m;
    }
    auto asking = c.store->pendingRows().accepted(c.message);
    const std::optional<ChatMessage> known = co_await std::move(asking);
    if (known)
        co_return *known;
    std::rethrow_exception(failure);
}

QCoro::Task<PendingResult> ChatPendingAPI::finish(const Capture& c, ChatMessage server, std::vector<Attachment> posted,
                                                  qint64 sendStarted)
{
    checkAlive(c);
    logTiming(ChatStageTiming::Stage::sendHTTP, c.clock, sendStarted, 0);
    const ChatMessage sent = server.keepingReply(c.message);
    if (c.store) {
        auto reconciling =
            c.confirm ? c.confirm(sent, c.message, c.databaseGeneration, c.session)
                      : c.store->pendingRows().reconcile(sent, c.message, c.databaseGeneration, m_frame.commitFor(c.session));
        if (!co_await std::move(reconciling))
            throw CancellationError();
        checkAlive(c);
    }
    logTiming(ChatStageTiming::Stage::reconciled, c.clock, sendStarted, 0);
    if (!c.store)
        co_return PendingResult::sent(sent);

    // Only local files are offered, and only they have files to drop after the send.
    const bool files = !c.localPaths.isEmpty();
    bool offer = files && !c.ctx.isCancelled() && m_frame.isCurrent(c.session);
    if (offer) {
        auto reading = c.store->sessionGeneration();
        const qint64 generation = co_await std::move(reading);
        checkAlive(c);
        offer = generation == c.databaseGeneration && !c.ctx.isCancelled() && m_frame.isCurrent(c.session);
    }
    if (offer)
        m_uploads.offerSentMedia(c.message, posted, c.session, c.databaseGeneration, c.store);

    bool accepted = false;
    if (files) {
        try {
            auto dropping = dropAcceptedFiles(c);
            accepted = co_await std::move(dropping);
        } catch (...) {
            // The files and the upload record stay; the message is sent all the same.
        }
        checkAlive(c);
    }
    if (accepted) {
        if (m_frame.m_sessionGeneration == c.uploadGeneration)
            m_frame.m_uploaded.remove(c.key);
        co_await removalWalk(c);
    }
    co_return PendingResult::sent(sent);
}

// MARK: - Files

QCoro::Task<bool> ChatPendingAPI::dropAcceptedFiles(const Capture& c)
{
    ChatStore* store = c.store;
    std::function<void()> removal = [store, paths = c.localPaths] {
        for (const QString& path : paths)
            store->outbox().dropOutboxFileNow(path);
    };
    auto dropping = store->pendingRows().whenAccepted084(c.message, c.databaseGeneration,
                                                         m_frame.commitFor(c.session), std::move(removal));
    co_return co_await std::move(dropping);
}

QCoro::Task<void> ChatPendingAPI::removalWalk(const Capture& c)
{
    for (const QString& path : c.localPaths) {
        if (gone(c) || c.ctx.isCancelled() || !m_frame.isCurrent(c.session))
            co_return;
        if (c.store) {
            auto reading = c.store->sessionGeneration();
            const qint64 generation = co_await std::move(reading);
            if (gone(c) || generation != c.databaseGeneration || c.ctx.isCancelled() || !m_frame.isCurrent(c.session))
                co_return;
        }
        if (c.removeLocalFile)
            c.removeLocalFile(path);
    }
}

} // namespace qelt
