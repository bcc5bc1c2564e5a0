#include "ChatInfo/ChatInfoMediaCard.h"

#include "ChatInfo/InfoRowLabels.h"
#include "ChatInfoStore/ChatInfoPort.h"

namespace qelt {

namespace {

QString countOrNone(qsizetype count)
{
    return count == 0 ? ChatInfoMediaCard::noneValue : QString::number(count);
}

} // namespace

ChatInfoMediaCard::ChatInfoMediaCard(ChatInfoPort* info, QWidget* parent)
    : InfoCard(std::nullopt, std::nullopt, parent)
    , m_info(info)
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
    if (m_info) {
        connect(m_info, &ChatInfoPort::indexChanged, this, &ChatInfoMediaCard::refresh);
        connect(m_info, &ChatInfoPort::starredIdsChanged, this, &ChatInfoMediaCard::refresh);
    }
    refresh();
}

void ChatInfoMediaCard::refresh()
{
    if (!m_info)
        return;
    m_mediaEntry->setValue(countOrNone(m_info->mediaCount()));
    m_favoritesEntry->setValue(countOrNone(qsizetype(m_info->starred().media.size())));
}

} // namespace qelt
