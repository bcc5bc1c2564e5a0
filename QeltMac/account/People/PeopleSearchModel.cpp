/*
 * Turns typed text into a list of found people. Every request raises the revision and ends in the
 * coroutine run(), at once or when the single-shot timer fires. run() compares its revision with
 * the current one on entry and again after the await, so an overtaken search changes nothing, and
 * it checks a QPointer as well because the model may be gone by then.
 */
#include "People/PeopleSearchModel.h"

#include "Api/APIError.h"

#include <QtCore/QPointer>
#include <QtCore/QTextBoundaryFinder>

namespace qelt {

PeopleSearchModel::PeopleSearchModel(Search search, MyId myId, QObject* parent)
    : QObject(parent), m_search(std::move(search)), m_myId(std::move(myId))
{
    m_pause.setSingleShot(true);
    // The revision read here belongs to m_pending, because queryChanged() stops the timer whenever
    // it raises the number.
    connect(&m_pause, &QTimer::timeout, this, [this] { run(QPointer<PeopleSearchModel>(this), m_searchRevision, m_pending); });
}

void PeopleSearchModel::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT queryTextChanged();
    queryChanged(query, typingPauseMs);
}

void PeopleSearchModel::retryIfIdle()
{
    if (std::holds_alternative<State::Idle>(m_state.state))
        queryChanged(m_query, 0);
}

void PeopleSearchModel::queryChanged(const QString& query, int delayMs)
{
    // A newer search: whatever the older one waits for is dropped when it comes.
    ++m_searchRevision;
    m_pause.stop();
    if (delayMs > 0) {
        m_pending = query;
        m_pause.start(delayMs);
        return;
    }
    run(QPointer<PeopleSearchModel>(this), m_searchRevision, query);
}

void PeopleSearchModel::endPauseForTesting()
{
    if (!m_pause.isActive())
        return;
    m_pause.stop();
    run(QPointer<PeopleSearchModel>(this), m_searchRevision, m_pending);
}

QString PeopleSearchModel::trimmedQuery(const QString& query)
{
    qsizetype start = 0;
    qsizetype end = query.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(query[start]))
        ++start;
    while (end > start && blank(query[end - 1]))
        --end;
    return query.mid(start, end - start);
}

int PeopleSearchModel::characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // toNextBoundary() returns -1 past the end, so empty text counts 0. A letter followed by a
    // combining accent is two code units but counts 1.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

void PeopleSearchModel::setState(State state)
{
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

QCoro::Task<void> PeopleSearchModel::run(QPointer<PeopleSearchModel> self, quint64 revision, QString query)
{
    if (!self || revision != self->m_searchRevision)
        co_return;
    const QString text = trimmedQuery(query);
    // Only a count of exactly one stops here. Empty text, count 0, is still searched, which is how
    // the first appearance gets its people.
    if (characterCount(text) == 1)
        co_return;
    // People already shown stay on screen during a new search instead of giving way to the loading
    // view.
    if (!std::holds_alternative<State::Loaded>(self->m_state.state))
        self->setState(State::loading());
    const std::optional<QString> me = self->m_myId ? self->m_myId() : std::nullopt;
    // Copied into the coroutine, so the callable outlives the model if that is destroyed during
    // the await.
    const Search search = self->m_search;
    try {
        auto searching = search(text);
        People found = co_await std::move(searching);
        if (!self || revision != self->m_searchRevision)
            co_return;
        if (me)
            std::erase_if(found, [&me](const UserBrief& person) { return person.id == *me; });
        self->setState(State::loaded(std::move(found)));
    } catch (const std::exception& e) {
        // A superseded search drops its failure; a cancellation the search itself raised
        // while current is worded like any other failure.
        if (!self || revision != self->m_searchRevision)
            co_return;
        // Results already shown stay.
        if (std::holds_alternative<State::Loaded>(self->m_state.state))
            co_return;
        const auto* api = dynamic_cast<const APIError*>(&e);
        self->setState(State::failed(failurePrefix + (api ? api->userMessage() : networkText)));
    }
}

} // namespace qelt
