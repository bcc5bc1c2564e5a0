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

// One thing a painted bubble lets the user do, as assistive technology reaches it: the
// quote, each attachment (a voice message's play and speed buttons), each link and each
// reaction.
struct FeedAccessibleControl {
    enum class Kind { quote, attachment, voicePlay, voiceSpeed, link, reaction, moreReactions };
    Kind kind = Kind::attachment;
    int index = 0; // the attachment, the link or the reaction chip
    QRectF rect;   // in the viewport's coordinates
    QString name;
    QString description;
    QString value;
    bool checked = false; // a reaction of the user's own
    friend bool operator==(const FeedAccessibleControl&, const FeedAccessibleControl&) = default;
};

namespace MessageRowRules {
inline const QString ownSender = QStringLiteral("Вы");
inline const QString voicePlayText = QStringLiteral("Слушать голосовое");
inline const QString voicePauseText = QStringLiteral("Пауза");
inline const QString voiceSpeedText = QStringLiteral("Скорость воспроизведения");
// "Анна, фото, Вид из окна, 12:00", "Вы, Договор.pdf, 1,2 МБ, 12:40, прочитано".
QString accessibleText(const MessageRowInput& input);
} // namespace MessageRowRules

// Installed once per process by the first feed.
void installFeedAccessibility();

} // namespace qelt
