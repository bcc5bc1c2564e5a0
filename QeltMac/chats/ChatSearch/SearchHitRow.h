#pragma once
// One found message as a painted row: the sender's avatar, the sender and the time on
// the header line, the chat line (unless a private chat is named after the sender),
// and the excerpt around the searched words with each match bold on a tint. The
// excerpt is laid out with text formats over the message's own text: nothing of it is
// ever read as markup.

#include "Chats/MessageSearchHit.h"

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QTextLayout>

#include <memory>

class QPainter;
class QTimeZone;

namespace qelt {

class RoundPhotos;
struct Date;
struct UserAvatarInput;

struct SearchHitRow {
    static constexpr double avatarRadius = 20;
    static constexpr double padY = 10;
    static constexpr double avatarGap = 12;
    static constexpr double lineGap = 2;
    static constexpr double stampGap = 8;
    static constexpr double chatIconGap = 4;
    static constexpr double chatIconPoints = 11;
    static constexpr double snippetTop = 3;
    static constexpr int snippetLines = 3;
    static constexpr double tintOpacity = 0.35;
    static inline const QString attachmentText = QStringLiteral("Вложение");

    struct Looks {
        QFont sender, stamp, chat, snippet, attachment;
        QColor text, secondary, tint;
        // The theme's, at its text scale.
        static Looks current();
    };

    // Where everything of one row goes, for a width; rectangles from the row's top left.
    struct Layout {
        double width = 0;
        double height = 0;
        QRectF avatar;
        QString sender; // elided to what the stamp leaves
        QRectF senderBox;
        double headerBaseline = 0;
        QString stamp;
        QRectF stampBox;
        bool showsChatLine = false;
        QString chatSymbol;
        QRectF chatIcon;
        QString chatTitle; // elided
        QRectF chatTitleBox;
        double chatBaseline = 0;
        // The excerpt, or "Вложение" in italics without one.
        bool attachment = false;
        QRectF snippetBox;
        std::shared_ptr<QTextLayout> snippet;
        // Drawn after the last line when the excerpt runs past three lines.
        std::optional<QPointF> overflow;
    };

    // `stamp` is the time as the row shows it (empty for a hit of unknown time).
    static Layout layout(const MessageSearchHit& hit, const QString& query, const QString& stamp, double width,
                         const Looks& looks);
    static void paint(QPainter& p, const QPointF& origin, const MessageSearchHit& hit, const Layout& layout,
                      const Looks& looks, RoundPhotos* photos);
    // The time of the hit on the chat list's scale: "12:30", "Вчера", "5 дек."...
    static QString stampOf(const MessageSearchHit& hit, Date now, const QTimeZone& zone);
    // The sender's avatar: initials from the sender's own name (a nameless sender has none,
    // not those of the "Без имени" the header shows), coloured by the sender's id.
    static UserAvatarInput avatarOf(const MessageSearchHit& hit);
    // "sender, chat, time: excerpt" for assistive technology.
    static QString accessibleText(const MessageSearchHit& hit, const QString& query, const QString& stamp);

    SearchHitRow() = delete;
};

} // namespace qelt
