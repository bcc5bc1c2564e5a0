/*
 * Takes one share from the sign-in check to a job on disk. start() sets the access and chats,
 * beginCopying() makes the staging folder, setIncoming() delivers the items, and send() goes ahead
 * only when canSend() agrees. runSend() is a coroutine that prepares the items one by one in the
 * staging folder, lays them out as messages, writes the job, calls handOff and closes after a
 * short wait. Copying, sending and clean-up share m_staging, while m_sendCancel both marks a send
 * under way and stops it.
 */
#include "Extension/MacShareModel.h"

#include "Share/ShareRules.h"
#include "Values/Trimming.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QCoro/QCoroTimer>

#include <cmath>

namespace qelt {

namespace {

// Spaces and tabs at both ends only; line breaks count as content.
bool blankBySpaces(const QString& text)
{
    // The no-break space is in the Separator_Space category and counts as blank, while "\n" does
    // not. An empty text is blank.
    for (QChar c : text)
        if (c != u' ' && c != u'\t' && c.category() != QChar::Separator_Space)
            return false;
    return true;
}

} // namespace

MacShareModel::MacShareModel(Dependencies deps, QObject* parent) : QObject(parent), m_deps(std::move(deps))
{
    if (!m_deps.now)
        m_deps.now = [] { return Date::now(); };
}

MacShareModel::~MacShareModel()
{
    // A suspended runSend() holds its own reference to the token, so it can still see the cancel
    // after the model is gone.
    if (m_sendCancel)
        m_sendCancel->cancel();
}

void MacShareModel::start(std::optional<ShareSnapshot> snapshot)
{
    if (!m_deps.jobs || !snapshot || snapshot->userId.isEmpty()) {
        m_access = SignedOut{};
        Q_EMIT accessChanged();
        return;
    }
    m_access = SignedIn{snapshot->userId};
    Q_EMIT accessChanged();
    m_chats = ShareRanking::targets(snapshot->chats);
    m_activity = snapshot->activityMap();
    // The cached sections were ranked from the old chats; dropping them before the signal lets
    // listeners read fresh ones.
    m_sections.reset();
    Q_EMIT chatsChanged();
}

std::optional<QString> MacShareModel::beginCopying()
{
    if (!std::holds_alternative<SignedIn>(m_access) || !m_deps.jobs)
        return std::nullopt;
    try {
        m_staging = m_deps.jobs->makeStaging();
    } catch (const Error&) {
        return std::nullopt;
    }
    // Holds canSend() at false until setIncoming() clears it, so a send cannot start with half the
    // items.
    m_copying = true;
    Q_EMIT copyingChanged();
    return m_staging;
}

void MacShareModel::setIncoming(std::vector<ShareIncoming> items, std::optional<QString> text,
                                std::vector<std::pair<std::optional<QString>, qint64>> tooBig, int failed,
                                QStringList unreadable)
{
    m_items = std::move(items);
    m_sharedText = std::move(text);
    Q_EMIT itemsChanged();
    QStringList problems;
    for (const auto& [name, bytes] : tooBig)
        problems << ShareTexts::tooBig(name, bytes);
    // A named file says which and why; the rest are counted.
    problems << unreadable;
    // failed includes the named files: 3 failed with 1 named leaves 2 to be counted in one line.
    if (const int unnamed = failed - int(unreadable.size()); unnamed > 0)
        problems << ShareTexts::unreadable(unnamed);
    m_problems = problems;
    Q_EMIT problemsChanged();
    m_copying = false;
    Q_EMIT copyingChanged();
    // Applies only when nothing came and nothing went wrong; otherwise the problems stay on show.
    // The flag is set before the error so that listeners to errorChanged already see it.
    if (m_items.empty() && !m_sharedText && tooBig.empty() && failed == 0) {
        m_closeAfterError = true;
        setError(ShareTexts::nothingToSend);
    }
}

void MacShareModel::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    m_sections.reset();
    Q_EMIT queryChanged();
}

void MacShareModel::setCaption(const QString& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    Q_EMIT captionChanged();
}

void MacShareModel::setProgress(std::optional<ShareProgress> progress)
{
    if (progress == m_progress)
        return;
    m_progress = std::move(progress);
    Q_EMIT progressChanged();
}

void MacShareModel::setError(std::optional<QString> error)
{
    if (error == m_error)
        return;
    m_error = std::move(error);
    Q_EMIT errorChanged();
}

void MacShareModel::setClosing(Closing closing)
{
    m_closing = closing;
    Q_EMIT closingChanged();
}

const ShareSections& MacShareModel::sections() const
{
    // Ranked on first use after a change. The reference holds only until start() or setQuery()
    // drops the cache.
    if (!m_sections)
        m_sections = ShareRanking::sections(m_chats, m_activity, m_query);
    return *m_sections;
}

QString MacShareModel::title(const ChatSummary& chat)
{
    if (chat.title && !blankBySpaces(*chat.title))
        return *chat.title;
    return ShareTexts::chatFallback;
}

QString MacShareModel::title(const QString& chatId) const
{
    for (const ChatSummary& chat : m_chats)
        if (chat.id == chatId)
            return title(chat);
    return ShareTexts::chatFallback;
}

QStringList MacShareModel::selectedTitles() const
{
    QStringList out;
    for (const QString& id : m_selected)
        out << title(id);
    return out;
}

bool MacShareModel::canSend() const
{
    if (m_selected.isEmpty() || m_copying || m_progress)
        return false;
    return !m_items.empty() || !trimmedWhiteSpaceAndLineBreaks(m_sharedText.value_or(QString())).isEmpty()
        || !trimmedWhiteSpaceAndLineBreaks(m_caption).isEmpty();
}

void MacShareModel::toggle(const QString& chatId)
{
    // The list keeps the order of choosing: with a and b chosen, toggling a twice gives b, a.
    if (!m_selected.removeOne(chatId))
        m_selected << chatId;
    Q_EMIT selectedChanged();
}

void MacShareModel::send()
{
    // The token is tested as well because cancelSending() clears the progress at once, which can
    // make canSend() true while the old coroutine is still waiting for an item.
    if (!canSend() || m_sendCancel)
        return;
    const auto* signedIn = std::get_if<SignedIn>(&m_access);
    if (!signedIn || !m_deps.jobs)
        return;
    m_sendCancel = std::make_shared<ShareCancellation>();
    setProgress(ShareProgress{0, ShareTexts::preparing});
    // The arguments are taken by value, so later changes to the choice, caption or items do not
    // reach a send already under way.
    runSend(signedIn->userId, m_items, m_selected, m_caption, m_sharedText, *m_deps.jobs, m_sendCancel);
}

void MacShareModel::cancelSend()
{
    if (m_sendCancel)
        m_sendCancel->cancel();
}

QCoro::Task<void> MacShareModel::runSend(QString userId, std::vector<ShareIncoming> items, QStringList chatIds,
                                         QString caption, std::optional<QString> sharedText, ShareJobStore jobs,
                                         std::shared_ptr<ShareCancellation> cancel)
{
    // The model may be deleted during any co_await; members may be touched afterwards only once
    // self has been checked.
    QPointer<MacShareModel> self(this);
    std::vector<ShareJob::File> prepared;
    const int n = int(items.size());
    std::optional<QString> failure;
    bool quiet = false;
    auto ended = [&] {
        if (!self)
            return;
        if (m_sendCancel == cancel)
            m_sendCancel.reset();
        Q_EMIT sendEnded();
    };
    try {
        if (!m_staging)
            m_staging = jobs.makeStaging();
        // A copy, because close() can reset m_staging while an item is being prepared.
        const QString staging = *m_staging;
        for (int i = 0; i < n; ++i) {
            if (cancel->isCancelled())
                throw CancellationError();
            const QString label = n == 1 ? ShareTexts::preparing : ShareTexts::preparingOf(i + 1, n);
            setProgress(ShareProgress{double(i) / n, label});
            auto report = [self, i, n, label](double f) {
                // Later, on the main thread; a send that ended or was cancelled shows nothing.
                QTimer::singleShot(0, self.data(), [self, i, n, label, f] {
                    if (!self || !self->m_progress)
                        return;
                    // Each item fills an equal share of the bar: the second of four at half done
                    // gives (1 + 0.5) / 4 = 0.375. NaN is caught first, as clamp would pass it
                    // through.
                    const double c = std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0);
                    self->setProgress(ShareProgress{(i + c) / n, label});
                });
            };
            auto preparing = m_deps.media->prepare(items[size_t(i)], staging, report, cancel);
            ShareJob::File file = co_await std::move(preparing);
            if (!self)
                co_return;
            prepared.push_back(std::move(file));
        }
        // Catches a cancel that came during the last item, which the test at the top of the loop
        // no longer sees.
        if (cancel->isCancelled())
            throw CancellationError();
    } catch (const CancellationError&) {
        quiet = true;
    } catch (const ShareRejected& e) {
        failure = e.text();
    } catch (const std::exception&) {
        failure = ShareTexts::prepareFailed;
    }
    if (!self)
        co_return;
    if (quiet || failure) {
        removePrepared(prepared);
        setProgress(std::nullopt);
        // A failure that follows a cancel is not shown, since the user has already given up the
        // send.
        if (failure && !cancel->isCancelled())
            setError(failure);
        ended();
        co_return;
    }

    const std::vector<ShareJob::Message> messages = SharePlan::layout(prepared, caption, sharedText);
    if (messages.empty()) {
        setProgress(std::nullopt);
        setError(ShareTexts::nothingToSend);
        ended();
        co_return;
    }
    const ShareJob job = ShareJob::make(ShareJob::newId(), m_deps.now(), userId, chatIds, messages);
    try {
        jobs.create(job, *m_staging);
    } catch (const std::exception&) {
        // Clears whatever the failed write left under this id. The incoming files stay in staging,
        // so the user can try again.
        jobs.remove(job.id);
        removePrepared(prepared);
        setProgress(std::nullopt);
        setError(ShareTexts::prepareFailed);
        ended();
        co_return;
    }
    // Called only after the job is written, so that the woken application finds it.
    if (m_deps.handOff)
        m_deps.handOff();
    setProgress(ShareProgress{1.0, handedOffLabel});
    dropStaging();
    // Once the job is written the share ends as handed off, a cancel only makes it sooner.
    if (!cancel->isCancelled()) {
        QTimer wait;
        wait.setSingleShot(true);
        // A cancel restarts the timer at zero, which ends the wait at once. The timer is also the
        // connection's context, so the connection goes with it.
        connect(cancel.get(), &ShareCancellation::cancelled, &wait, [&wait] { wait.start(0); });
        wait.start(closeDelayMs);
        co_await wait;
    }
    if (!self)
        co_return;
    ended();
    setClosing(Closing::handedOff);
}

void MacShareModel::removePrepared(const std::vector<ShareJob::File>& prepared)
{
    if (!m_staging)
        return;
    // A prepared file may be the incoming file itself, which another try needs. With a.jpg
    // incoming and a.jpg and b.mp4 prepared, only b.mp4 is deleted. Names with a slash are
    // skipped, which keeps deletion to files directly in the staging folder.
    QSet<QString> keep;
    for (const ShareIncoming& item : m_items)
        keep.insert(QFileInfo(item.url).fileName());
    for (const ShareJob::File& f : prepared)
        if (!keep.contains(f.file) && !f.file.contains(u'/'))
            QFile::remove(*m_staging + u'/' + f.file);
}

void MacShareModel::dropStaging()
{
    if (m_staging && m_deps.jobs)
        m_deps.jobs->dropStaging(*m_staging);
    // Reset in every case, so a second call does nothing.
    m_staging.reset();
}

void MacShareModel::close()
{
    // The send is told to stop before its folder is removed, and listeners hear of the closing
    // last.
    cancelSend();
    dropStaging();
    setClosing(Closing::cancelled);
}

void MacShareModel::cancelSending()
{
    // Unlike close(), this keeps the staging folder and the items, so the same share can be sent
    // again once the old coroutine has ended.
    cancelSend();
    setProgress(std::nullopt);
}

void MacShareModel::dismissError()
{
    setError(std::nullopt);
    // Set only when nothing was there to send; after other errors the window stays open.
    if (m_closeAfterError) {
        dropStaging();
        setClosing(Closing::cancelled);
    }
}

} // namespace qelt
