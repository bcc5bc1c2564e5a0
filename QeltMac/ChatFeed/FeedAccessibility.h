#pragma once
// What assistive technology hears of the feed: the list, and one list item per message
// row on screen, named by its sender, its content, its time and its delivery word. The
// rows are painted, so their items are interfaces of their own, asked of the feed.

#include "ChatFeed/MessageRow.h"

#include <QtCore/QRectF>
#include <QtCore/QString>

namespace qelt {

class ChatFeedView;

struct FeedAccessibleRow {
    QString messageId;
    QRectF rect; // in the viewport's coordinates
    QString text;
};

namespace MessageRowRules {
inline const QString ownSender = QStringLiteral("Вы");
// "Анна, фото, Вид из окна, 12:00", "Вы, Договор.pdf, 1,2 МБ, 12:40, прочитано".
QString accessibleText(const MessageRowInput& input);
} // namespace MessageRowRules

// Installed once per process by the first feed.
void installFeedAccessibility();

} // namespace qelt
