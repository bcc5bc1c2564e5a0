#pragma once
// The one-line strip under the chat header with the chat's pinned message. With
// several pins a column of capsules shows how many there are and which one is shown;
// a click anywhere on the strip goes to the message and moves on to the next pin.

#include "ChatCompanions/PinnedMessage.h"

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtWidgets/QAbstractButton>

#include <optional>
#include <vector>

namespace qelt {

class ChatPaneRoom;

struct PinnedBarRules {
    static constexpr int height = 40;
    static constexpr int padding = 14;
    static constexpr int spacing = 10;
    static constexpr double columnHeight = 30;
    static constexpr double gap = 2;
    static constexpr double capsuleWidth = 2.5;
    // One capsule per pin while the column's gaps leave them some height (up to 15);
    // beyond, the strip shows a window of `maxCapsules` around the shown pin.
    static constexpr int maxEveryPin = 15;
    static constexpr int maxCapsules = 8;

    struct Indicator {
        qint64 first = 0;   // position of the topmost capsule drawn
        int shown = 0;      // capsules drawn
        int marked = 0;     // the drawn capsule of the shown pin
        double capsuleHeight = 0;
        friend bool operator==(const Indicator&, const Indicator&) = default;
    };
    // None below two pins.
    static std::optional<Indicator> indicator(qint64 count, qint64 index);
    // The capsules' rectangles, top to bottom, in a column whose top left is `origin`.
    static std::vector<QRectF> capsules(const Indicator& indicator, QPointF origin);

    // The message's preview on one line: line breaks read as spaces.
    static QString line(const ChatMessage& message);

    PinnedBarRules() = delete;
};

class PinnedBar : public QAbstractButton {
    Q_OBJECT

public:
    explicit PinnedBar(QWidget* parent = nullptr);

    void setPin(const PinnedMessage& pin, qint64 count, qint64 index);
    // Shows the room's current pin and hides while it has none; a click asks the
    // room for the next one.
    void follow(ChatPaneRoom* room);

    const std::optional<PinnedMessage>& pin() const { return m_pin; }
    qint64 count() const { return m_count; }
    qint64 index() const { return m_index; }
    QString text() const { return m_text; }
    // What is drawn in the row, left to right, in this widget's coordinates.
    std::optional<QRectF> indicatorRect() const;
    QRectF iconRect() const;
    QRectF textRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void reload();
    QFont textFont() const;

    QPointer<ChatPaneRoom> m_room;
    std::optional<PinnedMessage> m_pin;
    qint64 m_count = 0;
    qint64 m_index = 0;
    QString m_text;
};

} // namespace qelt
