/*
 * Runs a stored share job to its end: loads the record, checks the target chats, uploads files,
 * sends messages and removes the record. The steps follow one another in a coroutine, while
 * loading, saving and removing the record go through m_worker. The local job is the run's state;
 * after each upload and send it is saved with a fresh lease, so a later run can start from there.
 * Errors in the steps reach a single catch, which picks the outcome and the message. ShareSession
 * supplies the token store and user id for a program acting for the signed-in account.
 */
#include "Share/ShareSender.h"

#include "Account/User.h"
#include "Api/APIError.h"
#include "ChatsApi/ChatsAPI.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Support/AwaitOnWorker.h"
#include "Support/SerialQueue.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QSet>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace qelt {

namespace {

// A file of unknown, zero or negative size counts as one byte, so finishing it still moves the
// progress.
qint64 weightOf(const ShareJob::File& f)
{
    return f.size && *f.size >= 1 ? *f.size : 1;
}

} // namespace

ShareSender::ShareSender(ChatsAPI& api, ShareJobStore jobs, std::function<Date()> now,
                         std::function<std::optional<QString>()> currentUserId)
    : m_api(api)
    , m_jobs(std::move(jobs))
    , m_now(now ? std::move(now) : [] { return Date::now(); })
    , m_currentUserId(std::move(currentUserId))
    , m_worker(std::make_unique<SerialQueue>(QStringLiteral("qelt.share.sender")))
{
}

// Defined here because the header only forward-declares SerialQueue, and unique_ptr needs the
// complete type to destroy it.
ShareSender::~ShareSender() = default;

QCoro::Task<void> ShareSender::save(ShareJob job)
{
    const ShareJobStore jobs = m_jobs;
    auto saving = awaitOnWorker(*m_worker, [jobs, job] {
        try {
            jobs.save(job);
        } catch (const Error&) {
            // The run goes on; the record catches up at the next save.
        }
    });
    co_await std::move(saving);
}

QCoro::Task<void> ShareSender::release(QString jobId)
{
    const ShareJobStore jobs = m_jobs;
    auto loading = awaitOnWorker(*m_worker, [jobs, jobId] { return jobs.load(jobId); });
    std::optional<ShareJob> job = co_await std::move(loading);
    if (!job)
        co_return;
    job->leaseUntil.reset();
    auto saving = save(*job);
    co_await std::move(saving);
}

QCoro::Task<ShareSender::Outcome> ShareSender::run(QString jobId, std::function<void(double)> progress,
                                                   std::shared_ptr<ShareCancellation> cancel)
{
    // Cleared first so that a message from an earlier run can't be taken for this one's; after
    // sent or cancelled it stays empty.
    m_failureMessage.reset();
    const ShareJobStore jobs = m_jobs;
    auto loading = awaitOnWorker(*m_worker, [jobs, jobId] { return jobs.load(jobId); });
    std::optional<ShareJob> loaded = co_await std::move(loading);
    // A finished run removes its record, so a job without one counts as sent. The run returns
    // before the first progress report.
    if (!loaded)
        co_return Outcome::sent;
    ShareJob job = std::move(*loaded);
    const std::vector<ShareJob::File> files = job.filesToUpload();
    const std::vector<ShareJob::Delivery> deliveries = job.remaining();
    // Progress counts bytes, with each delivery standing for 65,536 of them. One message with a
    // file of 1,000,000 bytes for two chats totals 1,131,072: the upload ends at 0.88, the first
    // send at 0.94, the second at 1.
    qint64 total = deliveryWeight * qint64(deliveries.size());
    for (const ShareJob::File& f : files)
        total += weightOf(f);
    total = std::max<qint64>(1, total);
    const auto report = [&progress](double f) {
        if (progress)
            progress(std::clamp(f, 0.0, 1.0));
    };
    report(0);

    const auto cancelled = [&cancel] { return cancel && cancel->isCancelled(); };
    // Called before the checks, before each upload and before each send; a throw here lands in the
    // catch below. A cancel that comes during the last send, if that send succeeds, changes
    // nothing: no guard follows and the run ends as sent.
    const auto guard = [&] {
        if (cancelled())
            throw CancellationError();
        if (m_currentUserId) {
            const std::optional<QString> me = m_currentUserId();
            if (!me || *me != job.userId)
                throw ShareRejected(signedOutText);
        }
    };
    const auto renew = [&]() -> QCoro::Task<void> {
        // Counted from now, not from the old end: 300 s × 1,000,000 gives 300,000,000 µs. The save
        // writes the whole job, so new uploads and sent ids are stored together with the lease.
        job.leaseUntil = Date::fromMicroseconds(m_now().microsecondsSinceEpoch + lease * 1'000'000);
        auto saving = save(job);
        co_await std::move(saving);
    };

    // Uploads may only take files from folders the frame allows: this job's, for the run.
    const QStringList folders = m_api.frame.uploadFolders();
    const QString jobFolder = jobs.directory(job.id);
    // The destructor puts the earlier folder list back on every way out of the coroutine, whether
    // by return or exception.
    struct Restore {
        ChatsAPI& api;
        QStringList folders;
        ~Restore() { api.frame.setUploadFolders(folders); }
    } restore{m_api, folders};
    if (!folders.contains(jobFolder))
        m_api.frame.setUploadFolders(folders + QStringList{jobFolder});

    std::optional<Outcome> failed;
    try {
        guard();
        QStringList checked;
        for (const ShareJob::Delivery& d : deliveries) {
            // A chat with several messages left has as many deliveries but is checked once. All
            // checks come before the first upload, so one that throws costs no transfer.
            if (checked.contains(d.chatId))
                continue;
            checked << d.chatId;
            auto checking = m_api.frame.checkChatPolicy(d.chatId, nullptr, TaskContext());
            co_await std::move(checking);
        }
        // Cleared only after the checks, so a paused job stopped by one of them is saved still
        // paused.
        job.paused.reset();
        {
            auto renewing = renew();
            co_await std::move(renewing);
        }
        qint64 done = 0;
        for (const ShareJob::File& f : files) {
            guard();
            Attachment local;
            local.kind = rawValue(f.kind);
            const QString path = jobs.fileURL(job.id, f.file);
            local.url = Attachment::localFileURL(path);
            local.name = f.name;
            local.size = f.size;
            local.mime = f.mime;
            local.durationMs = f.durationMs;
            const qint64 before = done;
            const qint64 weight = weightOf(f);
            // Progress of the bytes, and a lease renewed from it on a long upload.
            auto lastRenew = std::make_shared<std::atomic<qint64>>(m_now().microsecondsSinceEpoch);
            QPointer<QCoreApplication> app(QCoreApplication::instance());
            const ShareJob snapshot = job;
            const ShareJobStore store = jobs;
            const std::function<Date()> now = m_now;
            SerialQueue* worker = m_worker.get();
            auto uploadProgress = [report, before, weight, total, lastRenew, snapshot, store, now, worker](qint64 sent,
                                                                                                       qint64 expected) {
                // Without an expected size no fraction can be formed; such a call neither reports
                // nor renews.
                if (expected <= 0)
                    return;
                const double x = std::clamp(double(sent) / double(expected), 0.0, 1.0);
                const double fraction = std::min(1.0, (double(before) + x * double(weight)) / double(total));
                QMetaObject::invokeMethod(QCoreApplication::instance(), [report, fraction] { report(fraction); },
                                          Qt::QueuedConnection);
                const qint64 at = now().microsecondsSinceEpoch;
                qint64 last = lastRenew->load();
                // The exchange succeeds for one caller, so parallel callbacks don't renew twice
                // for the same interval. With the last renewal at 0 s, a call at 59 s does nothing
                // and one at 60 s moves the lease to 360 s.
                if (at - last >= renewDuringUploadSeconds * 1'000'000 && lastRenew->compare_exchange_strong(last, at)) {
                    ShareJob renewed = snapshot;
                    renewed.leaseUntil = Date::fromMicroseconds(at + lease * 1'000'000);
                    worker->submit([store, renewed] {
                        try {
                            store.save(renewed);
                        } catch (const Error&) {
                        }
                    });
                }
            };
            auto uploading = m_api.uploads.uploadAttachment(local, path, uploadProgress, TaskContext());
            Attachment uploaded = co_await std::move(uploading);
            if (!uploaded.name)
                uploaded.name = f.name;
            if (!uploaded.size)
                uploaded.size = f.size;
            if (!uploaded.mime)
                uploaded.mime = f.mime;
            // Keyed by the staged file's name, under which each message looks its attachments up
            // below; messages sharing a file share the upload.
            job.uploads[f.file] = uploaded;
            done += weight;
            report(double(done) / double(total));
            auto renewing = renew();
            co_await std::move(renewing);
        }
        for (const ShareJob::Delivery& d : deliveries) {
            guard();
            const ShareJob::Message& m = job.messages[size_t(d.index)];
            std::vector<Attachment> attachments;
            for (const ShareJob::File& f : m.files)
                if (const auto it = job.uploads.find(f.file); it != job.uploads.end())
                    attachments.push_back(it->second);
            std::optional<std::vector<Attachment>> list;
            if (!attachments.empty())
                list = std::move(attachments);
            auto sending = m_api.messages.send(d.chatId, m.text, list, std::nullopt, std::nullopt, d.clientId, TaskContext());
            co_await std::move(sending);
            // Marked only once send has returned, and saved by the renewal below before the next
            // delivery starts.
            job.sent.insert(d.clientId);
            done += deliveryWeight;
            report(double(done) / double(total));
            auto renewing = renew();
            co_await std::move(renewing);
        }
    } catch (const std::exception& e) {
        // A cancel outranks the error that came with it: a send failing on the network after the
        // user cancelled pauses the job and leaves no message.
        const bool isCancel = cancelled() || dynamic_cast<const CancellationError*>(&e);
        // Dropped at once, or others would have to wait up to 300 s for the lease to run out.
        job.leaseUntil.reset();
        if (isCancel) {
            job.paused = true;
        } else if (const auto* rejected = dynamic_cast<const ShareRejected*>(&e)) {
            m_failureMessage = rejected->text();
        } else if (const auto* api = dynamic_cast<const APIError*>(&e)) {
            m_failureMessage = api->userMessage();
        } else {
            m_failureMessage = networkText;
        }
        // Saved after the catch: a coroutine may not wait inside it.
        failed = isCancel ? Outcome::cancelled : Outcome::deferred;
    }
    if (failed) {
        const Outcome outcome = *failed;
        auto saving = save(job);
        co_await std::move(saving);
        co_return outcome;
    }
    auto removing = awaitOnWorker(*m_worker, [jobs, id = job.id] { jobs.remove(id); });
    co_await std::move(removing);
    report(1);
    co_return Outcome::sent;
}

ShareSession::Tokens ShareSession::tokens(SecureStore& keychain, UserDefaults& defaults)
{
    Tokens out;
    // TokenStore is built on the objects behind the first two pointers. They sit on the heap, so
    // moving Tokens doesn't shift them, and the store, declared last, is destroyed first.
    out.keychain = std::make_unique<KeepSessionStore>(keychain);
    out.settings = std::make_unique<LocalSettings>(defaults);
    out.store = std::make_unique<TokenStore>(*out.keychain, *out.settings);
    return out;
}

std::optional<QString> ShareSession::signedInUserId(SecureStore& keychain)
{
    try {
        const std::optional<QString> refresh = keychain.read(TokenStore::Key::refresh);
        // A stored profile alone doesn't count: without a refresh token, or with an empty one,
        // nobody is signed in.
        if (!refresh || refresh->isEmpty())
            return std::nullopt;
        const std::optional<QString> profile = keychain.read(TokenStore::Key::user);
        if (!profile)
            return std::nullopt;
        const std::optional<User> user = User::fromStoredJSON(*profile);
        if (!user)
            return std::nullopt;
        return user->id;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace qelt
