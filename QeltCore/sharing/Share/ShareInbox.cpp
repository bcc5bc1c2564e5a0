/*
 * Turns share jobs waiting on disk into pending messages of the local chat database. importPending
 * is a coroutine that hands its work to two places: the worker purges, lists, saves and removes
 * jobs, while the store reads chats, copies files into its outbox and writes messages. For a job
 * it walks remaining(), builds one message per delivery, then either removes the job folder or
 * saves the record with the ids already written. The store can go away during a wait, so inside
 * the loop it is fetched again and compared before it is used.
 */
#include "Share/ShareInbox.h"

#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/ChatRows.h"
#include "ChatStore/ChatStore.h"
#include "Chats/SystemAccount066.h"
#include "Support/AwaitOnWorker.h"

#include <QtCore/QLoggingCategory>

#include <algorithm>
#include <map>

namespace qelt {

Q_LOGGING_CATEGORY(lcShareInbox, "ru.soluvan.qelt.shareinbox")

QCoro::Task<int> ShareInbox::importPending(std::optional<User> me, Date now) const
{
    // The worker's lambdas capture this copy by value, so the file work does not reach into this
    // object from another thread.
    const ShareJobStore jobs = m_jobs;
    auto listing = awaitOnWorker(*m_worker, [jobs, now] {
        // Purging comes first so that an expired job is gone before the listing and cannot be
        // imported.
        jobs.purge(now);
        return jobs.all();
    });
    const std::vector<ShareJob> all = co_await std::move(listing);
    if (!me)
        co_return 0;
    // Another account's share waits for that account's next sign-in here.
    const auto importable = [myId = me->id, now](const ShareJob& job) {
        // A lease ending exactly at now no longer holds the job, since isLeased() asks for a later
        // time.
        return !job.isLeased(now) && !job.isPaused() && job.userId == myId;
    };
    // The chats are read only for a job to import: most starts have none, and the read
    // decodes every stored chat on the database's worker while the first list is shown.
    if (std::none_of(all.begin(), all.end(), importable))
        co_return 0;
    ChatStore* store = m_store();
    if (!store)
        co_return 0;
    auto reading = store->chatRows().loadChats();
    const std::vector<ChatSummary> known = co_await std::move(reading);
    // Deliveries to these chats are skipped without counting as failures, so they do not keep a
    // job from being removed.
    QSet<QString> excluded;
    for (const ChatSummary& chat : known)
        if (chat.readOnly || chat.peerId == User::systemAccountId)
            excluded.insert(chat.id);

    int count = 0;
    for (const ShareJob& job : all) {
        if (!importable(job))
            continue;
        std::map<QString, Attachment> madeFor;
        ShareJob progress = job;
        bool failed = false;
        // Spaces the messages of one job 1000 µs apart in delivery order: the first gets
        // createdAt, the third createdAt + 2000 µs. A delivery whose copy fails still uses up its
        // step.
        int position = 0;
        for (const ShareJob::Delivery& d : job.remaining()) {
            if (excluded.contains(d.chatId))
                continue;
            // The index needs no check here, because remaining() stays within messages.
            const ShareJob::Message& m = job.messages[size_t(d.index)];
            std::vector<Attachment> attachments;
            bool copied = true;
            for (const ShareJob::File& f : m.files) {
                // A file with a recorded upload reuses that attachment and needs no copy in the
                // outbox.
                if (const auto up = job.uploads.find(f.file); up != job.uploads.end()) {
                    attachments.push_back(up->second);
                    continue;
                }
                const QString source = jobs.fileURL(job.id, f.file);
                if (m_store() != store)
                    co_return count;
                auto stashing = store->outbox().stashOutboxFile(source, f.name);
                const QString stashed = co_await std::move(stashing);
                // Getting the source path back is taken as a failed copy.
                if (stashed == source) {
                    copied = false;
                    break;
                }
                Attachment a;
                if (const auto made = madeFor.find(f.file); made != madeFor.end()) {
                    a = made->second;
                } else {
                    a.kind = rawValue(f.kind);
                    a.name = f.name;
                    a.size = f.size;
                    a.mime = f.mime;
                    a.durationMs = f.durationMs;
                    // Stored before url is set, so a later delivery of the same file shares the
                    // description but gets the path of its own copy.
                    madeFor[f.file] = a;
                }
                a.url = Attachment::localFileURL(stashed);
                attachments.push_back(std::move(a));
            }
            if (!copied) {
                // The message would point at a file that goes with the job: it waits.
                failed = true;
                ++position;
                continue;
            }
            ChatMessage message;
            message.id = d.clientId;
            message.chatId = d.chatId;
            message.senderId = me->id;
            message.text = m.text;
            message.createdAt = Date::fromMicroseconds(job.createdAt.microsecondsSinceEpoch + qint64(position) * 1000);
            message.senderName = me->firstName;
            message.senderAvatar = me->avatarUrl;
            message.attachments = std::move(attachments);
            message.status = ChatMessage::Status::sending;
            message.type = m.files.empty() ? QStringLiteral("text") : QStringLiteral("media");
            // Leaving here keeps the job on disk. Its record does not yet list the messages
            // written in this pass, but their ids come from the stored client ids and will be the
            // same next time.
            if (m_store() != store)
                co_return count;
            auto writing = store->messageRows().upsert(std::move(message));
            co_await std::move(writing);
            progress.sent.insert(d.clientId);
            ++count;
            ++position;
        }
        if (failed) {
            qCWarning(lcShareInbox) << "a shared file could not be copied into the outbox; the job waits";
            // The saved record carries the ids just written in sent, so the next call's
            // remaining() yields only the deliveries still owed. A failed save is logged on the
            // worker and does not end the import of the other jobs.
            auto saving = awaitOnWorker(*m_worker, [jobs, progress] {
                try {
                    jobs.save(progress);
                } catch (const Error& e) {
                    qCWarning(lcShareInbox) << "keeping a share job failed:" << e.description();
                }
            });
            co_await std::move(saving);
            continue;
        }
        // Removal waits until the job's last message is written, because the folder holds the
        // sources of the copies.
        auto removing = awaitOnWorker(*m_worker, [jobs, id = job.id] { jobs.remove(id); });
        co_await std::move(removing);
    }
    co_return count;
}

} // namespace qelt
