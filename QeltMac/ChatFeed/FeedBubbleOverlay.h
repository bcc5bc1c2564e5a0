#pragma once
// The layer over the whole feed where an animated scene sits on the message bubbles:
// it takes no pointer input, assistive technology does not see it, and it hears the
// frames of the bubbles on screen, in its own coordinates, whenever they move. What is
// drawn there is the scene's own business: it is a child of this layer.

#include <QtCore/QHash>
#include <QtCore/QRectF>
#include <QtWidgets/QWidget>

namespace qelt {

class FeedBubbleOverlay : public QWidget {
    Q_OBJECT

public:
    explicit FeedBubbleOverlay(QString chatId, QWidget* parent = nullptr);

    const QString& chatId() const { return m_chatId; }
    const QHash<QString, QRectF>& frames() const { return m_frames; }
    // Emits framesChanged only when something moved, came or went.
    void setFrames(QHash<QString, QRectF> frames);

Q_SIGNALS:
    void framesChanged(const QHash<QString, QRectF>& frames);

private:
    QString m_chatId;
    QHash<QString, QRectF> m_frames;
};

} // namespace qelt
