/*
 * Carries favourite marks between a store, reached through a set of callbacks, and the viewer's
 * state. A reload reads the starred ids and puts them into the state; a toggle flips one message's
 * mark, sets a toast and then reads the ids again. Both run as detached coroutines that hold the
 * object through a QPointer and check it after a wait before they touch the state. A missing
 * callback turns the matching operation into a no-op.
 */
#include "MediaViewer/MediaFavoriteMarks.h"

#include "ChatInfo/ChatGallery.h"

#include <QtCore/QPointer>
#include <QCoro/QCoroTask>

#include <algorithm>

namespace qelt {

MediaFavoriteMarks::MediaFavoriteMarks(ViewerState& state, ViewerFavorites favorites, QObject* parent)
    : QObject(parent), m_state(state), m_favorites(std::move(favorites))
{
    if (m_favorites.changes)
        connect(m_favorites.changes, &MediaFavoritesNotifier::mediaFavoritesChanged, this, &MediaFavoriteMarks::reload);
}

void MediaFavoriteMarks::reload()
{
    if (!m_favorites.load)
        return;
    // The coroutine takes its pointer as a parameter, not as a capture: parameters live in the
    // coroutine's frame, while captures would go with the closure when reload() returns.
    auto run = [](QPointer<MediaFavoriteMarks> self) -> QCoro::Task<void> {
        // The task runs at once up to its first wait, so self is still alive here and needs a
        // check only afterwards.
        auto loading = self->m_favorites.load();
        QSet<QString> ids = co_await std::move(loading);
        if (self)
            self->m_state.setFavoriteIDs(std::move(ids));
    };
    run(QPointer<MediaFavoriteMarks>(this));
}

void MediaFavoriteMarks::toggle(QString messageId)
{
    if (!m_favorites.toggle)
        return;
    // A viewer opened for another account, or left open past a sign-out, marks nothing:
    // the store it would write is another user's.
    const std::optional<QString> user = m_favorites.signedInUser ? m_favorites.signedInUser() : std::nullopt;
    if (!user || !m_state.myId() || *user != *m_state.myId())
        return;
    const std::vector<ViewerItem>& items = m_state.items();
    if (std::none_of(items.begin(), items.end(),
                     [&](const ViewerItem& item) { return item.message && item.message->id == messageId; }))
        return;
    auto run = [](QPointer<MediaFavoriteMarks> self, QString messageId) -> QCoro::Task<void> {
        // Other screens hear of the change even when the viewer closes while it is read again.
        QPointer<MediaFavoritesNotifier> changes = self->m_favorites.changes;
        auto toggling = self->m_favorites.toggle(std::move(messageId));
        const MediaFavoriteToggle outcome = co_await std::move(toggling);
        if (!self) {
            // The mark is written though the viewer closed meanwhile: the other screens reload.
            if (outcome != MediaFavoriteToggle::failed && changes)
                changes->post();
            co_return;
        }
        if (outcome == MediaFavoriteToggle::failed) {
            self->m_state.setToast(QStringLiteral("Не удалось сохранить избранное на этом компьютере."));
            co_return;
        }
        self->m_state.setToast(outcome == MediaFavoriteToggle::added ? ChatGallery::Texts::favoriteAdded
                                                                     : ChatGallery::Texts::favoriteRemoved);
        if (self->m_favorites.load) {
            auto loading = self->m_favorites.load();
            QSet<QString> ids = co_await std::move(loading);
            // Checked again, since the viewer can close during this second wait too.
            if (self)
                self->m_state.setFavoriteIDs(std::move(ids));
        }
        if (changes)
            changes->post();
    };
    run(QPointer<MediaFavoriteMarks>(this), std::move(messageId));
}

} // namespace qelt
