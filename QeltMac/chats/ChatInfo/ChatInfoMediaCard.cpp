#include "ChatInfo/ChatInfoMediaCard.h"

#include "ChatInfo/InfoRowLabels.h"
#include "ChatInfoStore/ChatInfoStore.h"

namespace qelt {

namespace {

QString countOrNone(qsizetype count)
{
    return count == 0 ? ChatInfoMediaCard::noneValue : QString::number(count);
}

} // namespace

ChatInfoMediaCard::ChatInfoMediaCard(ChatInfoStore* store, QWidget* parent)
    : InfoCard(std::nullopt, std::nullopt, parent)
    , m_store(store)
{
    m_mediaEntry = new InfoNavigationRow(QStringLiteral("photo.on.rectangle"), mediaTitle, noneValue);
    m_favoritesEntry = new InfoNavigationRow(QStringLiteral("star"), favoritesTitle, noneValue);
    m_mediaRow = new HoverRow(m_mediaEntry, [this] { Q_EMIT pageRequested(false); });
    m_favoritesRow = new HoverRow(m_favoritesEntry, [this] { Q_EMIT pageRequested(true); });
    m_mediaRow->setAccessibleName(mediaTitle);
    m_favoritesRow->setAccessibleName(favoritesTitle);
    addRow(m_mediaRow);
    addRow(new InfoDivider(44));
    addRow(m_favoritesRow);
    if (m_store) {
        connect(m_store, &ChatInfoStore::indexChanged, this, &ChatInfoMediaCard::refresh);
        connect(m_store, &ChatInfoStore::starredIdsChanged, this, &ChatInfoMediaCard::refresh);
    }
    refresh();
}

void ChatInfoMediaCard::refresh()
{
    if (!m_store)
        return;
    m_mediaEntry->setValue(countOrNone(m_store->mediaCount()));
    m_favoritesEntry->setValue(countOrNone(qsizetype(m_store->starred().media.size())));
}

} // namespace qelt
