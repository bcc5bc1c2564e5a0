#pragma once
// The layer over the whole feed where an animated scene sits on the message bubbles:
// it takes no pointer input, assistive technology does not see it, and it hears the
// frames of the bubbles on screen, in its own coordinates, whenever they move. What is
// drawn there is the scene's own business: it is a child of this layer.

#include <QtCore/QHash>
#include <QtCore/QRectF>
#include <QtGui/QRegion>
#include <QtWidgets/QWidget>

#include <optional>

namespace qelt {

class FeedBubbleOverlay : public QWidget {
    Q_OBJECT

public:
    explicit FeedBubbleOverlay(QString chatId, QWidget* parent = nullptr);

    const QString& chatId() const { return m_chatId; }
    const QHash<QString, QRectF>& frames() const { return m_frames; }
    // Emits framesChanged only when something moved, came or went.
    void setFrames(QHash<QString, QRectF> frames);
    // Whether the scene reads the frames (one that cannot show now reads none): the feed
    // gathers them at its paints only then, and once as soon as it reads them again.
    bool wantsFrames() const { return m_wantsFrames; }
    void setWantsFrames(bool wants);
    // Where the scene draws now, in this layer's coordinates, as the scene tells it; until
    // it does, anywhere in the layer. The feed paints under the rest without it.
    QRegion sceneArea() const { return m_sceneArea ? *m_sceneArea : QRegion(rect()); }
    void setSceneArea(QRegion area) { m_sceneArea = std::move(area); }

Q_SIGNALS:
    void framesChanged(const QHash<QString, QRectF>& frames);
    void framesWanted();

private:
    QString m_chatId;
    QHash<QString, QRectF> m_frames;
    std::optional<QRegion> m_sceneArea;
    bool m_wantsFrames = true;
};

} // namespace qelt
