/*
 * Holds the state of one share, from choosing chats to the last message sent, and announces its
 * changes through changed(). send copies the inputs and starts sendTask, which prepares the items
 * in the staging folder, lays them out as messages, writes one job and passes it to runJob. A run
 * that is stopped leaves its job id in m_pausedJobId, and the next send resumes that job instead
 * of preparing anew. m_sendCancel is set for as long as a send runs. The coroutines hold a
 * QPointer and test it after a wait before touching members, as the composer may have been
 * destroyed meanwhile.
 */
#include "Share/ShareComposer.h"

#include "ChatRoom/RecipientNames.h"
#include "Share/ShareRules.h"
#include "Support/AwaitOnWorker.h"
#include "Support/Error.h"
#include "Support/SerialQueue.h"
#include "Values/Trimming.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <algorithm>
#include <cmath>

namespace qelt {

namespace {

// A chat with this peer is refused as a target, just as a read-only one is.
const QString systemPeer = QStringLiteral("vamo-system");

// NaN is tested first because std::clamp would hand it back unchanged. So 1.2 gives 1, -0.1 gives
// 0 and NaN gives 0.
double clampedFraction(double f)
{
    return std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0);
}

} // namespace

ShareComposer::Sending ShareComposer::Sending::of(ShareSender& sender)
{
    ShareSender* s = &sender;
    return Sending{[s](QString jobId, std::function<void(double)> progress, std::shared_ptr<ShareCancellation> cancel) {
                       return s->run(std::move(jobId), std::move(progress), std::move(cancel));
                   },
                   [s] { return s->failureMessage(); }};
}

ShareComposer::ShareComposer(Dependencies deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_worker(std::make_unique<SerialQueue>(QStringLiteral("qelt.share.composer")))
{
    if (!m_deps.now)
        m_deps.now = [] { return Date::now(); };
}

ShareComposer::~ShareComposer()
{
    // The send task shares ownership of the token, so it can still see the cancel after this
    // object is gone.
    if (m_sendCancel)
        m_sendCancel->cancel();
}

// Takes the list before ShareRanking::targets filters it. Ids are only ever added, and canSend
// refuses a selection that holds one of them, which also covers a preselected chat that toggle
// never checked.
void ShareComposer::deny(const std::vector<ChatSummary>& chats)
{
    for (const ChatSummary& chat : chats)
        if (chat.readOnly || chat.peerId == systemPeer)
            m_denied.insert(chat.id);
}

void ShareComposer::start(std::optional<QString> preselect)
{
    const std::optional<QString> me = m_deps.userId ? m_deps.userId() : std::nullopt;
    if (!me) {
        m_access = SignedOut{};
        Q_EMIT changed();
        return;
    }
    m_access = SignedIn{*me};
    const std::optional<ShareSnapshot> snapshot = m_deps.snapshot ? m_deps.snapshot() : std::nullopt;
    // A snapshot left by another user is passed over, so that user's chats and counts do not show
    // here.
    if (snapshot && snapshot->userId == *me) {
        deny(snapshot->chats);
        m_chats = ShareRanking::targets(snapshot->chats);
        m_activity = snapshot->activityMap();
    }
    // The chat need not be in m_chats yet; canSend answers no until the list holds it.
    if (preselect && !m_selected.contains(*preselect))
        m_selected << *preselect;
    Q_EMIT changed();
    if (m_deps.fetchChats)
        refresh(*me);
}

QCoro::Task<void> ShareComposer::refresh(QString userId)
{
    QPointer<ShareComposer> self(this);
    std::vector<ChatSummary> fetched;
    try {
        auto fetching = m_deps.fetchChats();
        fetched = co_await std::move(fetching);
    } catch (const std::exception&) {
        // A failed fetch is silent: the snapshot's list stays on show.
        co_return;
    }
    // The account may have changed during the fetch, and the list would then belong to somebody
    // else.
    if (!self || !m_deps.userId || m_deps.userId() != userId)
        co_return;
    deny(fetched);
    // Only the chats are replaced; the activity counts remain those of the snapshot.
    m_chats = ShareRanking::targets(fetched);
    Q_EMIT changed();
}

// Sending is blocked from here until setIncoming clears m_copying. The staging folder given here
// is the one sendTask prepares into; it makes its own only when there is none.
void ShareComposer::beginCopying(QString staging, std::optional<QString> text)
{
    m_staging = std::move(staging);
    m_sharedText = std::move(text);
    m_copying = true;
    Q_EMIT changed();
}

void ShareComposer::setIncoming(std::vector<ShareIncoming> items,
                                std::vector<std::pair<std::optional<QString>, qint64>> tooBig, int failed)
{
    m_items = std::move(items);
    // Items left out become lines of m_problems, not an error, so the rest can still be sent. Each
    // call replaces the earlier lines.
    QStringList problems;
    for (const auto& [name, bytes] : tooBig)
        problems << ShareTexts::tooBig(name, bytes);
    if (failed > 0)
        problems << ShareTexts::unreadable(failed);
    m_problems = problems;
    m_copying = false;
    Q_EMIT changed();
}

void ShareComposer::setQuery(QString query)
{
    // An equal value emits nothing, so observers are not asked to redraw for it; the caption,
    // error and progress setters keep the same rule.
    if (query == m_query)
        return;
    m_query = std::move(query);
    Q_EMIT changed();
}

void ShareComposer::setCaption(QString caption)
{
    if (caption == m_caption)
        return;
    m_caption = std::move(caption);
    Q_EMIT changed();
}

void ShareComposer::setError(std::optional<QString> error)
{
    if (error == m_error)
        return;
    m_error = std::move(error);
    Q_EMIT changed();
}

void ShareComposer::setProgress(std::optional<ShareProgress> progress)
{
    if (progress == m_progress)
        return;
    m_progress = std::move(progress);
    Q_EMIT changed();
}

void ShareComposer::toggle(const QString& chatId)
{
    // The choice is frozen during a send and while a job is paused, because the chats are already
    // written into the job.
    if (m_progress || m_pausedJobId)
        return;
    if (std::none_of(m_chats.begin(), m_chats.end(), [&](const ChatSummary& c) { return c.id == chatId; }))
        return;
    // removeOne answers false when the id was not there, and it is then appended, so the selection
    // keeps the order of choosing.
    if (!m_selected.removeOne(chatId))
        m_selected << chatId;
    Q_EMIT changed();
}

QString ShareComposer::displayTitle(const ChatSummary& chat) const
{
    return RecipientNames::title(chat, [this](const QString& peer) -> std::optional<QString> {
        return m_deps.localName ? m_deps.localName(peer) : std::nullopt;
    });
}

ShareSections ShareComposer::sections() const
{
    // Works on copies: the sections are built from the names shown, while m_chats keeps the
    // original titles.
    std::vector<ChatSummary> named = m_chats;
    for (ChatSummary& chat : named)
        chat.title = displayTitle(chat);
    return ShareRanking::sections(named, m_activity, m_query);
}

QStringList ShareComposer::selectedNames() const
{
    QStringList out;
    for (const QString& id : m_selected) {
        const auto it = std::find_if(m_chats.begin(), m_chats.end(), [&](const ChatSummary& c) { return c.id == id; });
        // A selected chat missing from the list gets the fallback name, so there is one name for
        // each selected id.
        out << (it == m_chats.end() ? ShareTexts::chatFallback : displayTitle(*it));
    }
    return out;
}

bool ShareComposer::canSend() const
{
    if (m_selected.isEmpty())
        return false;
    for (const QString& id : m_selected)
        if (m_denied.contains(id))
            return false;
    if (m_copying || m_progress || m_closeAfterError)
        return false;
    // The user must still be the one start found. If start found nobody and someone is signed in
    // now, that is refused as well.
    const std::optional<QString> now = m_deps.userId ? m_deps.userId() : std::nullopt;
    const auto* signedIn = std::get_if<SignedIn>(&m_access);
    if (signedIn ? now != signedIn->userId : now.has_value())
        return false;
    // A paused job carries its chats with it, so they need not be in the present list; a denied
    // chat still blocks it.
    if (!m_pausedJobId) {
        for (const QString& id : m_selected)
            if (std::none_of(m_chats.begin(), m_chats.end(), [&](const ChatSummary& c) { return c.id == id; }))
                return false;
    }
    // Without items the shared text or the caption must hold more than blanks.
    return !m_items.empty() || !trimmedWhiteSpaceAndLineBreaks(m_sharedText.value_or(QString())).isEmpty()
        || !trimmedWhiteSpaceAndLineBreaks(m_caption).isEmpty();
}

void ShareComposer::send()
{
    if (!canSend() || m_sendCancel)
        return;
    const auto* signedIn = std::get_if<SignedIn>(&m_access);
    if (!signedIn)
        return;
    // A copy, so edits made while the send runs do not reach it.
    Snapshot what{signedIn->userId, m_items, m_selected, m_caption, m_sharedText};
    setProgress(ShareProgress{0, ShareTexts::preparing});
    m_sendCancel = std::make_shared<ShareCancellation>();
    sendTask(std::move(what), m_sendCancel);
}

void ShareComposer::cancelSend()
{
    if (m_sendCancel)
        m_sendCancel->cancel();
}

QCoro::Task<void> ShareComposer::sendTask(Snapshot what, std::shared_ptr<ShareCancellation> cancel)
{
    QPointer<ShareComposer> self(this);
    const ShareJobStore jobs = m_deps.jobs;
    // Called before each return that the composer lives to see. The token is compared so that only
    // this send's own mark is cleared, which lets send start again.
    const auto ended = [&] {
        if (!self)
            return;
        if (m_sendCancel == cancel)
            m_sendCancel.reset();
        Q_EMIT sendEnded();
    };

    // Nothing is prepared again: the stored job runs as it was written, and a caption changed
    // since then is not taken up.
    if (m_pausedJobId) {
        const QString paused = *m_pausedJobId;
        // The job may have gone meanwhile (purged, or taken by the application): the sender
        // would call that a success, so it is checked here first.
        auto loading = awaitOnWorker(*m_worker, [jobs, paused] { return jobs.load(paused).has_value(); });
        const bool there = co_await std::move(loading);
        if (!self)
            co_return;
        if (!there) {
            // With the id forgotten, the next send prepares the items afresh.
            m_pausedJobId.reset();
            setProgress(std::nullopt);
            setError(ShareTexts::prepareFailed);
            ended();
            co_return;
        }
        auto running = runJob(paused, what.chatIds, 0, cancel);
        co_await std::move(running);
        ended();
        co_return;
    }

    std::vector<ShareJob::File> prepared;
    std::optional<QString> failure;
    bool quiet = false;
    try {
        if (!m_staging) {
            auto making = awaitOnWorker(*m_worker, [jobs] { return jobs.makeStaging(); });
            QString made = co_await std::move(making);
            if (!self)
                co_return;
            m_staging = std::move(made);
        }
        // A copy, because cleanup may reset m_staging while an item is being prepared.
        const QString staging = *m_staging;
        const int n = int(what.items.size());
        for (int i = 0; i < n; ++i) {
            if (cancel->isCancelled())
                throw CancellationError();
            const QString label = n == 1 ? ShareTexts::preparing : ShareTexts::preparingOf(i + 1, n);
            // Preparing fills the first 0.3 of the bar in equal shares. With four items the third
            // (i = 2) begins at 2 * 0.3 / 4 = 0.15, and half way through it the bar stands at
            // 0.1875.
            setProgress(ShareProgress{i * 0.3 / n, label});
            auto report = [self, i, n, label](double p) {
                // Later, on the main thread; once the progress went, nothing shows.
                QTimer::singleShot(0, self.data(), [self, i, n, label, p] {
                    if (self && self->m_progress)
                        self->setProgress(ShareProgress{(i + clampedFraction(p)) * 0.3 / n, label});
                });
            };
            if (!m_deps.media)
                throw ValidationError(QStringLiteral("no media preparer"));
            auto preparing = m_deps.media->prepare(what.items[size_t(i)], staging, report, cancel);
            ShareJob::File file = co_await std::move(preparing);
            if (!self)
                co_return;
            prepared.push_back(std::move(file));
        }
        // The loop tests only before each item; this catches a cancel during the last one, before
        // a job is written.
        if (cancel->isCancelled())
            throw CancellationError();
    } catch (const CancellationError&) {
        // A cancel ends without a message, a rejection shows its own text, and other exceptions
        // give the general one.
        quiet = true;
    } catch (const ShareRejected& e) {
        failure = e.text();
    } catch (const std::exception&) {
        failure = ShareTexts::prepareFailed;
    }
    if (!self)
        co_return;
    if (quiet || failure) {
        // The files go before the progress is cleared, so the selection stays locked until they
        // are deleted.
        auto discarding = discard(prepared);
        co_await std::move(discarding);
        if (!self)
            co_return;
        setProgress(std::nullopt);
        // A failure that comes after the user cancelled is not shown.
        if (failure && !cancel->isCancelled())
            setError(failure);
        ended();
        co_return;
    }

    const std::vector<ShareJob::Message> messages = SharePlan::layout(prepared, what.caption, what.sharedText);
    if (messages.empty()) {
        setProgress(std::nullopt);
        setError(ShareTexts::nothingToSend);
        ended();
        co_return;
    }
    // Preparing can take long, so the user is asked for again: the job is written in the name of
    // the one who pressed send.
    const std::optional<QString> me = m_deps.userId ? m_deps.userId() : std::nullopt;
    if (me != what.userId) {
        auto discarding = discard(prepared);
        co_await std::move(discarding);
        if (!self)
            co_return;
        setProgress(std::nullopt);
        setError(ShareTexts::signedOut);
        ended();
        co_return;
    }
    const Date at = m_deps.now();
    ShareJob job = ShareJob::make(ShareJob::newId(), at, what.userId, what.chatIds, messages);
    // Set before the job is written, so the stored job has its lease from the start. The lease is
    // in seconds, the date in microseconds.
    job.leaseUntil = Date::fromMicroseconds(at.microsecondsSinceEpoch + ShareSender::lease * 1'000'000);
    const QString staging = *m_staging;
    auto creating = awaitOnWorker(*m_worker, [jobs, job, staging] {
        try {
            jobs.create(job, staging);
            return true;
        } catch (const std::exception&) {
            // Takes away whatever a failed create left under this id. The caller gets false
            // instead of an exception.
            jobs.remove(job.id);
            return false;
        }
    });
    const bool written = co_await std::move(creating);
    if (!self)
        co_return;
    if (!written) {
        auto discarding = discard(prepared);
        co_await std::move(discarding);
        if (!self)
            co_return;
        setProgress(std::nullopt);
        setError(ShareTexts::prepareFailed);
        ended();
        co_return;
    }
    // Without items no preparing was shown, so sending gets the whole bar instead of the last 0.7.
    auto running = runJob(job.id, what.chatIds, what.items.empty() ? 0.0 : 0.3, cancel);
    co_await std::move(running);
    ended();
}

QCoro::Task<void> ShareComposer::runJob(QString jobId, QStringList chatIds, double start,
                                        std::shared_ptr<ShareCancellation> cancel)
{
    QPointer<ShareComposer> self(this);
    const ShareJobStore jobs = m_deps.jobs;
    setProgress(ShareProgress{start, ShareTexts::sendingNow});
    // Reports are posted and may arrive late; each carries this number and is dropped once m_run
    // has moved on. With start 0.3, a report of 0.5 shows 0.3 + 0.7 * 0.5 = 0.65.
    const quint64 run = ++m_run;
    auto report = [self, start, run](double x) {
        QTimer::singleShot(0, self.data(), [self, start, x, run] {
            if (self && self->m_progress && self->m_run == run)
                self->setProgress(ShareProgress{start + (1 - start) * clampedFraction(x), ShareTexts::sendingNow});
        });
    };
    ShareSender::Outcome outcome = ShareSender::Outcome::deferred;
    try {
        auto running = m_deps.sender.run(jobId, report, cancel);
        outcome = co_await std::move(running);
    } catch (const std::exception&) {
        // An exception counts as deferred: the job is not removed here, and the user is told that
        // the rest goes out later.
        outcome = ShareSender::Outcome::deferred;
    }
    // Its reports still queued are late from here on.
    if (self && self->m_run == run)
        ++self->m_run;
    // Read again after the run to learn how much was sent. If the job is no longer there, the
    // summary stays empty.
    auto loading = awaitOnWorker(*m_worker, [jobs, jobId] { return jobs.load(jobId); });
    const std::optional<ShareJob> after = co_await std::move(loading);
    if (!self)
        co_return;
    QString summary;
    // The total is chats times messages: two messages to three chats make 6, so four entries in
    // sent read as 4 of 6.
    if (after)
        summary = QStringLiteral("Отправлено: %1 из %2. ")
                      .arg(after->sent.size())
                      .arg(qsizetype(after->chatIds.size()) * qsizetype(after->messages.size()));

    switch (outcome) {
    case ShareSender::Outcome::sent: {
        m_pausedJobId.reset();
        // The full progress is left in place, which keeps toggle and canSend refusing after the
        // end.
        setProgress(ShareProgress{1.0, ShareTexts::sent});
        std::vector<ChatSummary> to;
        for (const QString& id : chatIds) {
            const auto it = std::find_if(m_chats.begin(), m_chats.end(), [&](const ChatSummary& c) { return c.id == id; });
            if (it != m_chats.end())
                to.push_back(*it);
        }
        if (m_deps.donate)
            m_deps.donate(std::move(to));
        cleanup();
        finish();
        break;
    }
    case ShareSender::Outcome::deferred: {
        setProgress(std::nullopt);
        // Set before the error is published: no further send is allowed, and dismissing the error
        // cleans up and ends the composer.
        m_closeAfterError = true;
        m_pausedJobId.reset();
        const std::optional<QString> why = m_deps.sender.failureMessage ? m_deps.sender.failureMessage() : std::nullopt;
        setError(summary + why.value_or(QString()) + remainingLaterText);
        break;
    }
    case ShareSender::Outcome::cancelled:
        // m_finished means the screen was closed during the run, so nobody can resume the job and
        // it is removed. Otherwise it is kept for the next send.
        if (m_finished) {
            m_worker->submit([jobs, jobId] { jobs.remove(jobId); });
            setProgress(std::nullopt);
        } else {
            m_pausedJobId = jobId;
            setProgress(std::nullopt);
            setError(summary + stoppedText);
        }
        break;
    }
}

QCoro::Task<void> ShareComposer::discard(std::vector<ShareJob::File> prepared)
{
    if (!m_staging || prepared.empty())
        co_return;
    // A prepared file may be the incoming item itself under its own name; that one must stay for
    // another try. If a.jpg came in and the prepared files are a.jpg and b.mp4, only b.mp4 is
    // deleted.
    QSet<QString> keep;
    for (const ShareIncoming& item : m_items)
        keep.insert(QFileInfo(item.url).fileName());
    QStringList doomed;
    // Only a plain file name is joined to the staging path; an empty one, one with a slash and
    // ".." are passed over.
    for (const ShareJob::File& f : prepared)
        if (!keep.contains(f.file) && !f.file.contains(u'/') && f.file != u".." && !f.file.isEmpty())
            doomed << *m_staging + u'/' + f.file;
    auto removing = awaitOnWorker(*m_worker, [doomed] {
        for (const QString& path : doomed)
            QFile::remove(path);
    });
    co_await std::move(removing);
}

// Does not wait for the deletion, which runs behind the file work already queued. Resetting
// m_staging makes a second call do nothing.
void ShareComposer::cleanup()
{
    if (!m_staging)
        return;
    const ShareJobStore jobs = m_deps.jobs;
    const QString staging = *m_staging;
    m_worker->submit([jobs, staging] { jobs.dropStaging(staging); });
    m_staging.reset();
}

// The end is announced once, though close, dismissError and a completed run can each lead here.
void ShareComposer::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    Q_EMIT changed();
}

void ShareComposer::showError(QString message, bool closing)
{
    // The flag is only raised here, never lowered, so a later error that is not closing does not
    // undo an earlier one that is.
    if (closing)
        m_closeAfterError = true;
    m_error = std::move(message);
    Q_EMIT changed();
}

void ShareComposer::dismissError()
{
    setError(std::nullopt);
    // The end waits for the user to dismiss the message, so that it can be read first.
    if (m_closeAfterError) {
        cleanup();
        finish();
    }
}

void ShareComposer::close()
{
    // A running send is only cancelled: its job is still in use, and runJob removes it once the
    // cancelled outcome arrives. A paused job has no run left to do that, so it is removed here.
    if (m_sendCancel) {
        m_sendCancel->cancel();
    } else if (m_pausedJobId) {
        const ShareJobStore jobs = m_deps.jobs;
        const QString id = *m_pausedJobId;
        m_worker->submit([jobs, id] { jobs.remove(id); });
    }
    cleanup();
    finish();
}

} // namespace qelt
