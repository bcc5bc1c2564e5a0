#pragma once
// The GIFs and stickers of the feed's rows on screen: one player per attachment shown, each
// tile painted over its row's picture and repainted when its next frame is due, straight
// into the window's backing store where nothing else paints there. A row leaving the screen
// lets its players go. It sees the feed only through its Host.

#include "ChatFeed/FeedStyle.h"

#include <QtCore/QObject>
#include <QtCore/QRectF>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtGui/QRegion>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;
class QPaintDevice;
class QTimer;
class QWidget;

namespace qelt {

class FeedAnimationSource;
class MacChatAnimation116;
class MessageRowLayout;
struct ChatMessage;

class FeedTileAnimations : public QObject {
    Q_OBJECT

public:
    // What the tiles ask of the feed they play in.
    class Host {
    public:
        // The widget the rows are painted on.
        virtual QWidget* tileViewport() const = 0;
        virtual const ChatMessage* tileMessage(const QString& id) const = 0;
        // Whether motion is allowed now (the window seen, no pause, no reduced motion).
        virtual bool motionAllowed() const = 0;
        // Whether any widget over the viewport, or the feed's own paint after the tiles, draws
        // in `area` (viewport coordinates).
        virtual bool paintedOver(const QRegion& area) = 0;

    protected:
        ~Host() = default;
    };

    // `source` makes the players; `clock` is seconds of a steady clock; `style` is the feed's,
    // followed as it changes; see-through: a wallpaper lies under the rows.
    FeedTileAnimations(Host& host, FeedAnimationSource* source, std::function<double()> clock, const FeedStyle& style,
                       bool seeThrough, QObject* parent);
    ~FeedTileAnimations() override;

    // Around each paint of the feed: one time for the whole paint, and the next frame's wake after it.
    void beginPaint(const QRegion& area);
    void endPaint();
    // `cover`: where the row's picture lies opaque over the feed's background, if it does.
    void paintAnimations(QPainter& p, const MessageRowLayout& layout, const QPointF& origin, const QString& messageId,
                         const std::optional<QRect>& cover);
    // Whether the repaint's part of a row's `rowArea` lies wholly in tiles that set every
    // pixel of their own.
    bool tilesCoverPaint(const QPainter& p, const MessageRowLayout& layout, const QPointF& origin,
                         const QString& messageId, const std::optional<QRect>& cover, const QRect& rowArea);
    // Whether the paint under way lies wholly in the playing tiles.
    bool paintsTilesOnly() const;
    // The rows on screen now: the players of the others go.
    void keepAnimationsOf(const QSet<QString>& visible);
    // When, on the animation clock, the next frames are painted; none: none is due.
    std::optional<double> animationWake() const;
    // The feed closed: every player goes and no frame is painted again.
    void stop();

private:
    using AnimationKey = std::pair<QString, std::size_t>; // message id, attachment index
    // The corner caps of each tile over its row's opaque picture, with the picture's key
    // and the tile's place in the row they were made for.
    struct TileCaps {
        qint64 picture = 0;
        QRectF tile;
        std::array<QImage, 4> caps;
    };
    // The caps each tile was last painted with into its window's backing store, where in it
    // and from which backdrop (see-through, what lay under its corners there): a frame
    // deadline paints those tiles straight into the backing store with them.
    struct PaintedCaps {
        const QPaintDevice* device = nullptr;
        QRect deviceRect;
        std::array<QImage, 4> under;
        std::array<QImage, 4> caps;
    };

    // At a frame's deadline: repaints the tiles whose frame changed.
    void paintDueFrames();
    MacChatAnimation116* animationFor(const ChatMessage& message, std::size_t index);
    // The caps of a row's `k`th tile at `rect` over the picture's `cover`, made once; none
    // where the picture does not lie opaque under the whole tile.
    const std::array<QImage, 4>* capsFor(const AnimationKey& key, const MessageRowLayout& layout, std::size_t k,
                                         const QRectF& rect, const std::optional<QRect>& cover);
    // See-through: the caps of a tile from what lies under its corners in the painter's
    // device now, when this paint has painted all of them; else those it kept there.
    const std::array<QImage, 4>* seenCaps(const QPainter& p, const AnimationKey& key, const QRectF& rect);
    const QPaintDevice* backingStoreDevice() const;
    // Paints the due tiles of a frame deadline straight into the window's backing store and
    // shows them, when each was painted there with its caps, sets every pixel of its
    // rectangle and nothing in the window paints over it; false, having painted nothing,
    // otherwise.
    bool paintTilesDirectly(const std::vector<AnimationKey>& due, const QRegion& area);
    void scheduleAnimations();
    // Seconds between two refreshes of the feed's screen.
    double refreshInterval() const;

    Host& m_host;
    FeedAnimationSource* m_source = nullptr;
    std::function<double()> m_clock;
    const FeedStyle& m_style;
    bool m_seeThrough = false;
    bool m_stopped = false;
    // The players of the tiles on screen, where each was painted last, and the frame each
    // showed then (its picture's cache key).
    std::map<AnimationKey, std::unique_ptr<MacChatAnimation116>> m_animations;
    std::map<AnimationKey, QRectF> m_animationRects;
    std::map<AnimationKey, qint64> m_paintedFrames;
    std::map<AnimationKey, TileCaps> m_tileCaps;
    std::map<AnimationKey, PaintedCaps> m_paintedCaps;
    // Caps seen in a render into another device, for that paint alone.
    std::array<QImage, 4> m_renderCaps;
    QRegion m_paintArea;
    // The animations' time while a paint runs.
    std::optional<double> m_paintTime;
    QTimer* m_animationTimer = nullptr;
    double m_animationWake = 0;
};

} // namespace qelt
