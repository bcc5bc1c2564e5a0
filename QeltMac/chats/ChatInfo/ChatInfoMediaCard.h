#pragma once
// The chat-info panel's entries to its media page: the conversation's media, links and
// documents, and the user's favourites among them, each with its count ("Нет" for none).
// A click only asks for the page; the panel shows it.

#include "ChatInfo/InfoRows.h"

#include <QtCore/QPointer>

namespace qelt {

class ChatInfoPort;
class InfoNavigationRow;

class ChatInfoMediaCard : public InfoCard {
    Q_OBJECT

public:
    static inline const QString mediaTitle = QStringLiteral("Медиа, ссылки и документы");
    static inline const QString favoritesTitle = QStringLiteral("Избранные");
    static inline const QString noneValue = QStringLiteral("Нет");

    explicit ChatInfoMediaCard(ChatInfoPort* info, QWidget* parent = nullptr);

    HoverRow* mediaRow() const { return m_mediaRow; }
    HoverRow* favoritesRow() const { return m_favoritesRow; }
    InfoNavigationRow* mediaEntry() const { return m_mediaEntry; }
    InfoNavigationRow* favoritesEntry() const { return m_favoritesEntry; }

Q_SIGNALS:
    // The media page, or only the favourites.
    void pageRequested(bool starred);

private:
    void refresh();

    QPointer<ChatInfoPort> m_info;
    HoverRow* m_mediaRow = nullptr;
    HoverRow* m_favoritesRow = nullptr;
    InfoNavigationRow* m_mediaEntry = nullptr;
    InfoNavigationRow* m_favoritesEntry = nullptr;
};

} // namespace qelt
