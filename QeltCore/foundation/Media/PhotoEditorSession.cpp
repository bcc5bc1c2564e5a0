/*
 * Holds the list of staged photos and the id of the current one, and signals each change. Photos
 * are addressed by id, not position, so an id stays good while others are added or removed.
 * Changes to the list are signalled before a change of the current photo, so a listener to the
 * latter finds the list already up to date.
 */
#include "Media/PhotoEditorSession.h"

#include "Values/Trimming.h"

#include <algorithm>

namespace qelt {

void PhotoEditorSession::setHD(bool on)
{
    if (m_hd == on)
        return;
    m_hd = on;
    Q_EMIT qualityChanged();
}

void PhotoEditorSession::setCurrent(std::optional<int> id)
{
    if (m_currentId == id)
        return;
    m_currentId = id;
    Q_EMIT currentIdChanged();
}

std::vector<EditorPhoto> PhotoEditorSession::add(const std::vector<QUrl>& sources)
{
    std::vector<EditorPhoto> added;
    if (sources.empty())
        return added;
    // Ids only count up and are not given out again after a removal.
    for (const QUrl& source : sources)
        added.push_back(EditorPhoto{m_nextId++, source, {}, {}});
    m_photos.insert(m_photos.end(), added.begin(), added.end());
    Q_EMIT photosChanged();
    setCurrent(added.front().id);
    return added;
}

void PhotoEditorSession::select(int id)
{
    // An unknown id is ignored, leaving the current photo as it was.
    if (std::any_of(m_photos.begin(), m_photos.end(), [id](const EditorPhoto& p) { return p.id == id; }))
        setCurrent(id);
}

std::optional<EditorPhoto> PhotoEditorSession::remove(int id)
{
    const auto found = std::find_if(m_photos.begin(), m_photos.end(), [id](const EditorPhoto& p) { return p.id == id; });
    if (found == m_photos.end())
        return std::nullopt;
    // Position and copy are taken before the erase, which makes the iterator invalid.
    const size_t at = size_t(found - m_photos.begin());
    EditorPhoto removed = *found;
    m_photos.erase(found);
    // During this signal the current id may still name the removed photo; current() then gives the
    // first one.
    Q_EMIT photosChanged();
    if (m_currentId == id) {
        if (m_photos.empty())
            setCurrent(std::nullopt);
        else
            setCurrent(m_photos[std::min(at, m_photos.size() - 1)].id);
    }
    return removed;
}

void PhotoEditorSession::setCaption(int id, const QString& caption)
{
    for (EditorPhoto& photo : m_photos) {
        if (photo.id == id && photo.caption != caption) {
            photo.caption = caption;
            Q_EMIT photosChanged();
        }
    }
}

void PhotoEditorSession::setEdits(int id, const PhotoEdits& edits)
{
    for (EditorPhoto& photo : m_photos) {
        if (photo.id == id && photo.edits != edits) {
            photo.edits = edits;
            Q_EMIT photosChanged();
        }
    }
}

void PhotoEditorSession::update(int id, const std::function<void(EditorPhoto&)>& change)
{
    const auto found = std::find_if(m_photos.begin(), m_photos.end(), [id](const EditorPhoto& p) { return p.id == id; });
    if (found == m_photos.end())
        return;
    // Whatever the callback does, the change is signalled, even when it leaves the photo equal;
    // setCaption and setEdits compare first.
    change(*found);
    Q_EMIT photosChanged();
}

void PhotoEditorSession::edit(int id, const std::function<void(PhotoEdits&)>& change)
{
    update(id, [&](EditorPhoto& photo) { change(photo.edits); });
}

std::optional<EditorPhoto> PhotoEditorSession::current() const
{
    if (m_photos.empty())
        return std::nullopt;
    // An empty current id equals no photo's id, so it too ends at the first photo.
    const auto found = std::find_if(m_photos.begin(), m_photos.end(),
                                    [this](const EditorPhoto& p) { return m_currentId == p.id; });
    return found != m_photos.end() ? *found : m_photos.front();
}

bool PhotoEditorSession::hasChanges() const
{
    return std::any_of(m_photos.begin(), m_photos.end(), [](const EditorPhoto& p) {
        // The platform's white space and line breaks: a byte order mark is text.
        return !p.edits.isEmpty() || !trimmedWhiteSpaceAndLineBreaks(p.caption).isEmpty();
    });
}

} // namespace qelt
