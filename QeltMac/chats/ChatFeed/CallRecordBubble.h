#pragma once
// The card that stands in place of a bubble for a call record: a round phone or camera
// icon, the title, the length or "Нет ответа", and the time.

#include "ChatFeed/FeedStyle.h"
#include "ChatFeed/FeedText.h"
#include "Chats/ChatMessage.h"

namespace qelt {

struct CallRecordLook {
    bool video = false;
    bool danger = false; // a missed incoming call
    QString title;
    QString detail;
    friend bool operator==(const CallRecordLook&, const CallRecordLook&) = default;
};

class CallRecordBubble {
public:
    static constexpr double padding = 10, spacing = 10, iconSide = 30, radius = 12;
    // The symbol carries no size of its own: body text's size at the plain text scale.
    static double glyphPoints();
    static inline const QString noAnswerText = QStringLiteral("Нет ответа");

    static CallRecordLook look(const ChatMessage& message, bool mine);

    CallRecordBubble(const ChatMessage& message, bool mine, const QString& timeText, const FeedStyle& style);
    QSizeF size() const { return m_size; }
    const CallRecordLook& content() const { return m_look; }
    void paint(QPainter& painter, const QPointF& topLeft, const FeedStyle& style) const;

private:
    CallRecordLook m_look;
    QString m_time;
    double m_titleWidth = 0, m_detailWidth = 0, m_timeWidth = 0;
    double m_titleHeight = 0, m_detailHeight = 0, m_timeHeight = 0;
    QSizeF m_size;
};

} // namespace qelt
