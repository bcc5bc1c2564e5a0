/*
 * Keeps the ordered list of picked items beside the photo session that holds the photos' edits.
 * append() and remove() change both the list and the session, announce the list, and only then
 * move the selection, so a listener that looks up the newly selected id finds its item. Selection
 * is kept as an id string, not an index, so it survives changes elsewhere in the list. Staged
 * photo files are deleted through the media worker.
 */
#include "ChatMedia/SendDraft.h"

#include "Media/TempMedia.h"

#include <QtCore/QFileInfo>

#include <algorithm>

namespace qelt {

PickedFile PickedFile::fromURL(const QUrl& url, std::optional<qint64> size)
{
    PickedFile file;
    file.url = url;
    file.name = QFileInfo(url.toLocalFile()).fileName();
    file.size = size;
    return file;
}

QString SendDraft::Item::id() const
{
    if (const Photo* photo = as<Photo>())
        return QStringLiteral("p%1").arg(photo->photoId);
    // An item that is neither photo nor video can only be a file, so the second as<File>() is not
    // null.
    const PickedFile& file = as<Video>() ? as<Video>()->file : as<File>()->file;
    return file.id.toString(QUuid::WithoutBraces).toUpper();
}

SendDraft::SendDraft(QObject* parent)
    : QObject(parent)
    , m_session(new PhotoEditorSession(this))
{
}

void SendDraft::setSelectedId(std::optional<QString> id)
{
    // Selecting the same id again emits nothing.
    if (m_selectedId == id)
        return;
    m_selectedId = std::move(id);
    Q_EMIT selectedIdChanged();
}

void SendDraft::select(const Item& item)
{
    setSelectedId(item.id());
    // The session keeps its own current photo; a video or file leaves that as it was.
    if (const Photo* photo = item.as<Photo>())
        m_session->select(photo->photoId);
}

void SendDraft::append(const std::vector<QUrl>& photos, const std::vector<PickedFile>& videos,
                       const std::vector<PickedFile>& files)
{
    std::vector<Item> added;
    for (const EditorPhoto& photo : m_session->add(photos))
        added.push_back(Item{Photo{photo.id}});
    for (const PickedFile& video : videos)
        added.push_back(Item{Video{video}});
    for (const PickedFile& file : files)
        added.push_back(Item{File{file}});
    if (added.empty())
        return;
    m_items.insert(m_items.end(), added.begin(), added.end());
    Q_EMIT itemsChanged();
    select(added.front());
}

std::optional<SendDraft::Item> SendDraft::selectedItem() const
{
    if (m_items.empty())
        return std::nullopt;
    if (m_selectedId) {
        for (const Item& item : m_items) {
            if (item.id() == *m_selectedId)
                return item;
        }
    }
    // No selection, or an id no longer in the list, falls back to the first item.
    return m_items.front();
}

void SendDraft::remove(const Item& item)
{
    const auto found = std::find(m_items.begin(), m_items.end(), item);
    if (found == m_items.end())
        return;
    const size_t at = size_t(found - m_items.begin());
    const QString removedId = found->id();
    m_items.erase(found);
    if (const Photo* photo = item.as<Photo>()) {
        if (const std::optional<EditorPhoto> removed = m_session->remove(photo->photoId))
            removeTempMediaLater({removed->source});
    }
    Q_EMIT itemsChanged();
    if (m_selectedId == removedId) {
        if (m_items.empty())
            setSelectedId(std::nullopt);
        else
            select(m_items[std::min(at, m_items.size() - 1)]);
    }
}

QList<QUrl> SendDraft::photoFiles() const
{
    QList<QUrl> files;
    for (const EditorPhoto& photo : m_session->photos())
        files.append(photo.source);
    return files;
}

void SendDraft::discardFiles() { removeTempMediaLater(photoFiles()); }

void removeTempMediaLater(QList<QUrl> urls)
{
    if (urls.isEmpty())
        return;
    // The task owns the list, so it does not depend on the draft still existing when it runs.
    chatMediaWorker().submit([urls = std::move(urls)] {
        for (const QUrl& url : urls)
            removeTempMedia(url);
    });
}

} // namespace qelt
