/*
 * Runs the search for known people as a coroutine and holds its outcome for the screens. start()
 * shows the remembered matches in the tab and queues run(), which asks for access and then gets
 * matches either from the names store or by sending the book's numbers through ProfileAPI. phase()
 * is worked out from the flags that run(), finish() and reset() set. After an await, run() touches
 * the store only if it still exists and m_epoch has not moved.
 */
#include "ContactsDirectory/ContactsStore.h"

#include "ContactsDirectory/ContactsTexts.h"

#include "Api/APIClient.h"
#include "Api/APIError.h"
#include "Contacts/ContactNamesStore.h"
#include "Contacts/PhoneBook.h"
#include "Support/Error.h"
#include "Values/Trimming.h"

#include <QtCore/QSet>

namespace qelt {

namespace {

// The failure as the screens say it.
QString failureMessage(const std::exception_ptr& failure)
{
    // Rethrowing is how the type behind the pointer is found: an APIError brings its own text,
    // anything else reads as a network failure.
    try {
        std::rethrow_exception(failure);
    } catch (const APIError& error) {
        return error.userMessage();
    } catch (...) {
    }
    return ContactsStore::networkText;
}

// The numbers as they are sent: trimmed by the core's rule (a byte order mark too),
// blanks dropped, each text once, first seen first.
QStringList query(const QStringList& numbers)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString& number : numbers) {
        QString kept = trimmed(number);
        // Compared as trimmed text, not as phone numbers: " 12" and "12" become one entry, "1-2"
        // stays another.
        if (kept.isEmpty() || seen.contains(kept))
            continue;
        // The set takes its copy before the string is moved into the list.
        seen.insert(kept);
        out.push_back(std::move(kept));
    }
    return out;
}

} // namespace

ContactsStore::ContactsStore(Mode mode, std::shared_ptr<PhoneBook> phoneBook, ProfileAPI profile,
                             DirectChatOpener& chats, ContactNamesStore* names, QObject* parent)
    : QObject(parent)
    , m_mode(mode)
    , m_phoneBook(std::move(phoneBook))
    , m_profile(profile)
    , m_chats(chats)
    , m_names(names)
{
}

ContactsStore::Phase ContactsStore::phase() const
{
    // After registration a repeated run shows loading again; in the tab below, a loaded list stays
    // on show during a refresh.
    if (m_mode == Mode::afterRegistration) {
        if (!m_started)
            return Phase::intro;
        if (m_isLoading)
            return Phase::loading;
        return m_isDenied ? Phase::denied : Phase::results;
    }
    if (m_isDenied)
        return Phase::denied;
    return m_loaded ? Phase::results : Phase::loading;
}

QString ContactsStore::header() const
{
    return ContactsTexts::header(qsizetype(m_matches.size()));
}

void ContactsStore::start()
{
    if (m_started)
        return;
    if (m_mode == Mode::tab && !m_loaded) {
        if (std::optional<std::vector<ContactMatch>> saved = m_profile.savedMatches<ContactMatch>()) {
            setMatches(std::move(*saved));
            m_loaded = true;
            m_showingSaved = true;
            Q_EMIT stateChanged();
        }
    }
    // The run begins on a later pass of the event loop, unless a reset came first.
    const quint64 epoch = m_epoch;
    // With this as the context object, Qt drops the queued call if the store is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, epoch] {
            if (m_epoch == epoch)
                run();
        },
        Qt::QueuedConnection);
}

QCoro::Task<void> ContactsStore::run()
{
    if (m_isLoading)
        co_return;
    QPointer<ContactsStore> self(this);
    const quint64 epoch = m_epoch;
    // The pointer is tested first, since the epoch is a member and is gone with the store.
    const auto current = [&] { return self && self->m_epoch == epoch; };
    m_started = true;
    m_isLoading = true;
    m_isDenied = false;
    m_lastError.reset();
    Q_EMIT stateChanged();

    // The book is held by this run: a reset may drop the store's view of it meanwhile.
    const std::shared_ptr<PhoneBook> book = m_phoneBook;
    const PhoneBookAccess access = co_await book->requestAccess();
    if (!current())
        co_return;
    if (access == PhoneBookAccess::denied) {
        if (m_names)
            m_names->validatePermission();
        // A denial also clears remembered matches that were on show.
        setMatches({});
        m_isDenied = true;
        finish();
        co_return;
    }

    if (QPointer<ContactNamesStore> names = m_names) {
        const std::optional<std::vector<ContactMatch>> found = co_await names->refresh();
        if (!current())
            co_return;
        // Without an answer the earlier list stays, and this branch sets no error text.
        if (found)
            setMatches(*found);
        m_showingSaved = false;
        finish();
        co_return;
    }

    std::exception_ptr failure;
    try {
        auto reading = book->phoneNumbers();
        const QStringList numbers = co_await std::move(reading);
        if (!current())
            co_return;
        const QStringList asked = query(numbers);
        // An empty book is a valid result and costs no request to the server.
        if (asked.isEmpty()) {
            setMatches({});
            m_showingSaved = false;
            finish();
            co_return;
        }
        // The copy lives in the coroutine's frame, so the request does not lean on a member of a
        // store that may be destroyed meanwhile.
        ProfileAPI profile = m_profile;
        auto matching = profile.matchContacts<ContactMatch>(asked);
        std::vector<ContactMatch> found = co_await std::move(matching);
        if (!current())
            co_return;
        setMatches(std::move(found));
        m_showingSaved = false;
        finish();
        co_return;
    } catch (...) {
        // Failures of reading the book and of matching both arrive here.
        failure = std::current_exception();
    }
    if (!current())
        co_return;
    // While the remembered answer is on show a failure stays silent; the list stays.
    if (!m_showingSaved)
        m_lastError = failureMessage(failure);
    finish();
}

void ContactsStore::finish()
{
    // Also reached after a denial or failure, so the tab's phase leaves loading in those cases
    // too.
    m_isLoading = false;
    m_loaded = true;
    Q_EMIT stateChanged();
}

APIRequestSession ContactsStore::creationSession084() const
{
    return m_chats.client().requestSession();
}

bool ContactsStore::isCreationCurrent084(const APIRequestSession& session, const TaskContext& ctx) const
{
    return m_chats.client().holds(session, ctx);
}

QCoro::Task<ContactChatOutcome> ContactsStore::openChat(ContactMatch match, std::optional<APIRequestSession> expected,
                                                        TaskContext ctx)
{
    // The opener outlives the store's callers' awaits; the store may not.
    DirectChatOpener& chats = m_chats;
    const APIRequestSession session = expected ? *expected : chats.client().sessionOf(ctx);
    if (!chats.client().holds(session, ctx))
        co_return UserFacingError(ContactsTexts::error(networkText));
    try {
        QString title = match.name();
        auto opening = chats.openDirect(match.id, std::move(title), ctx.binding(session));
        // Awaited inside the try: handing the task on unawaited would carry its exception past the
        // catch.
        co_return co_await std::move(opening);
    } catch (...) {
        co_return UserFacingError(ContactsTexts::error(failureMessage(std::current_exception())));
    }
}

void ContactsStore::reset()
{
    // Moved before any signal goes out. Clearing m_isLoading below lets a new run start while an
    // old one is still suspended; the old one, holding epoch 3 against 4, then stops at its next
    // check.
    ++m_epoch;
    setMatches({});
    m_isLoading = false;
    m_isDenied = false;
    m_started = false;
    m_loaded = false;
    m_showingSaved = false;
    m_lastError.reset();
    Q_EMIT stateChanged();
}

void ContactsStore::setMatches(std::vector<ContactMatch> matches)
{
    m_matches = std::move(matches);
    Q_EMIT matchesChanged();
}

} // namespace qelt
