/*
 * Moves the playback position through the loaded feed or, while a viewer is open, through one
 * author's list, and answers what playback asks about progress, photo time and labels. One index,
 * m_page, serves both lists, so m_viewerItems075 decides which list it counts in. Stepping past
 * the end of an author's list closes the viewer or hands over to loadViewerAuthor075 for another
 * author.
 */
#include "StatusesStore/StatusesStore.h"

#include "Account/CurrentUserSource.h"
#include "Account/ServerSettingsStore.h"
#include "Statuses/StatusRules.h"
#include "Statuses/StatusTexts.h"
#include "Stories/StoriesAPI114.h"

#include <QtCore/QPointer>

namespace qelt {

void StatusesStore::pageChanged(int index)
{
    m_page = index;
    clampPage();
    // Only the feed is paged from here; an open author's list is left as it is.
    if (m_viewerItems075)
        return;
    const int count = int(items().size());
    // With 10 items loading starts at index 8, one before the last. The raw index is compared, not
    // the clamped page.
    if (index < count - 2)
        return;
    // The pointer is a parameter and not a capture, because a coroutine keeps its parameters in
    // its frame while captures would die with this temporary lambda.
    [](QPointer<StatusesStore> self) -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto more = self->loadMore();
        co_await std::move(more);
    }(QPointer<StatusesStore>(this));
}

void StatusesStore::openFeed(int index)
{
    closeViewer075();
    m_isGrid = false;
    m_page = index;
    clampPage();
}

void StatusesStore::toggleView()
{
    if (!m_isGrid) {
        m_isGrid = true;
        Q_EMIT changed();
        return;
    }
    // closeViewer075 sets m_page to 0, so the page is saved first and then clamped to the feed.
    const int page = m_page;
    closeViewer075();
    m_isGrid = false;
    m_page = page;
    clampPage();
}

std::optional<int> StatusesStore::nextPage(int finishedIndex)
{
    // A finish reported for a page that is no longer current must not move playback.
    if (!m_isTabVisible || m_page != finishedIndex)
        return std::nullopt;
    if (!m_viewerItems075) {
        // For the feed the next index is only returned; for an author's list the code below moves
        // m_page itself.
        return finishedIndex + 1 < int(items().size()) ? std::optional<int>(finishedIndex + 1) : std::nullopt;
    }
    const int count = int(m_viewerItems075->size());
    if (finishedIndex < 0 || finishedIndex >= count)
        return std::nullopt;
    if (finishedIndex + 1 < count) {
        m_page = finishedIndex + 1;
        Q_EMIT changed();
        return m_page;
    }
    closeViewer075();
    return std::nullopt;
}

QCoro::Task<void> StatusesStore::advanceStory114(QString storyID, StoryNavigation114::Input input)
{
    if (!m_isTabVisible || m_openingAuthor075 || !m_viewerItems075)
        co_return;
    const std::vector<StatusItem>& list = *m_viewerItems075;
    // The story is matched by id, so input meant for a story that has since been replaced at this
    // index is dropped.
    if (m_page < 0 || m_page >= int(list.size()) || list[std::size_t(m_page)].id != storyID)
        co_return;
    if (!m_viewerSession114 || !m_api.api().isCurrent(*m_viewerSession114) || !m_viewerScope114
        || !(*m_viewerScope114 == m_api.ownership075()))
        co_return;
    const std::optional<User> user = m_session.user();
    if ((user ? std::optional<QString>(user->id) : std::nullopt) != m_viewerScope114->user)
        co_return;
    const QString authorID = list[std::size_t(m_page)].author.id;
    const auto at = std::find_if(m_viewerAuthors114.begin(), m_viewerAuthors114.end(),
                                 [&](const StatusAuthorGroup075& g) { return g.id() == authorID; });
    if (at == m_viewerAuthors114.end())
        co_return;
    const qsizetype current = at - m_viewerAuthors114.begin();
    std::vector<StoryNavigation114::Author> authors;
    for (qsizetype i = 0; i < qsizetype(m_viewerAuthors114.size()); ++i) {
        StoryNavigation114::Author author{m_viewerAuthors114[std::size_t(i)].id(), {}};
        // The list on screen stands in for the current author's stored statuses: a fetch may have
        // replaced it, and m_page counts in it.
        for (const StatusItem& item : i == current ? list : m_viewerAuthors114[std::size_t(i)].statuses)
            author.storyIDs << item.id;
        authors.push_back(std::move(author));
    }
    const StoryNavigation114::Destination next =
        StoryNavigation114::advance(input, StoryNavigation114::Position{current, m_page}, authors);
    const auto* position = std::get_if<StoryNavigation114::Position>(&next);
    if (!position) {
        closeViewer075();
        co_return;
    }
    if (position->author == current) {
        m_page = int(position->story);
        Q_EMIT changed();
        co_return;
    }
    if (position->author < 0 || position->author >= qsizetype(m_viewerAuthors114.size()))
        co_return;
    // Another author starts at the first story, whether viewed or not.
    auto loading = loadViewerAuthor075(m_viewerAuthors114[std::size_t(position->author)], false);
    co_await std::move(loading);
}

std::optional<StatusRules::ProgressBars> StatusesStore::progressBars() const
{
    const int count = int(m_viewerItems075 ? m_viewerItems075->size() : items().size());
    return StatusRules::progressBars(count, m_page);
}

int StatusesStore::photoSeconds() const
{
    return StatusRules::photoSeconds(m_settings ? m_settings->statusPhotoSeconds() : 0);
}

QString StatusesStore::photoHint() const
{
    return StatusTexts::photoHint(m_stories114 ? 5 : (m_settings ? m_settings->statusPhotoSeconds() : 0));
}

std::optional<QString> StatusesStore::lifeLabel(const StatusItem& item, Date now) const
{
    return StatusRules::lifeLabel(item.createdAt, ttlHours(), now, QTimeZone::systemTimeZone());
}

} // namespace qelt
