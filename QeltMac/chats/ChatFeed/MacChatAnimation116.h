#pragma once
// One GIF or built-in sticker shown in the feed: its size from the attachment's pixels,
// its animation loaded only while the database still admits the message (and dropped when
// it stops doing so, at a sign-out or when its row leaves the screen), and the frame to
// paint now. The feed paints it over the row and repaints it when the next frame is due.
// Main thread.

#include "ChatFeed/FeedAnimationSource.h"
#include "ChatFeed/MacMessageAdmission121.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtGui/QTransform>

#include <array>
#include <QtCore/QSizeF>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace qelt {

struct FeedStyle;

class MacChatAnimation116 final : public QObject {
    Q_OBJECT
public:
    static constexpr double stickerSide = 160, cornerRadius = 12;
    static inline const QString badgeText = QStringLiteral("GIF");

    // In points: a sticker 160 x 160; a GIF by its aspect (0.5 to 2.5) about 300 wide and
    // at most 380 high; 300 x 225 without a usable pixel size.
    static QSizeF displaySize(const Attachment& attachment);

    struct Frame {
        int index = 0;
        // Seconds until another frame is due; none: this one stays.
        std::optional<double> nextIn;
        friend bool operator==(const Frame&, const Frame&) = default;
    };
    // The frame `elapsed` seconds after playback began: the delays in turn, `repetitions`
    // times (none: without end), then the first frame for good. One frame, or delays that
    // sum to nothing, stay on the first.
    static Frame frameAt(const QList<double>& delays, std::optional<int> repetitions, double elapsed);

    // `clock` answers seconds; the source outlives it.
    MacChatAnimation116(FeedAnimationSource& source, ChatMessage message, Attachment attachment,
                        std::function<double()> clock, QObject* parent = nullptr);
    ~MacChatAnimation116() override;

    const Attachment& attachment() const { return m_attachment; }
    bool failed() const { return m_failed; }
    bool hasAnimation() const { return m_animation.has_value() && admitted(); }
    // Playback runs while motion is allowed; any change restarts it from the first frame.
    void setRunning(bool running);
    bool running() const { return m_running; }
    // The picture to show now (null: the placeholder), and when the next one is due.
    QImage frame() const;
    std::optional<double> nextChange() const;
    // The cache key of frame(), without copying the picture.
    qint64 frameKey() const;

    // What lies under a tile's four corners (top left, top right, bottom left, bottom right),
    // each a square of the corner's radius in device pixels, opaque.
    using Corners = std::array<QImage, 4>;
    // Those corners less the rounded tile's quarter discs, at the coverage a filled rounded
    // shape leaves them: drawn over a frame copied whole, they show the frame filled through
    // its rounded shape over what was under it.
    static Corners cornerCaps(const Corners& under);

    // The placeholder (grey, a spinner or the warning mark), the frame, the "GIF" badge.
    // `caps`: the tile's corner caps, when what is under it is known; an opaque frame at the
    // tile's size is then copied whole and only its corners are covered.
    void paint(QPainter& p, const QRectF& rect, const FeedStyle& style, double spinnerPhase,
               const Corners* caps = nullptr) const;
    // Whether paint() through `device` (the painter's device transform) with those caps
    // sets every pixel of the tile's rectangle from the frame and the caps alone, so that
    // nothing painted under the tile shows.
    bool coversWhole(const QTransform& device, const QRectF& rect, const Corners* caps) const;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> start();
    bool admitted() const;
    // The frame playing now; none: the placeholder, or the first frame standing still.
    const QImage* shown() const;
    // frameAt() now, from the frame last found while the clock stays inside it.
    Frame current() const;
    // Whether every pixel of the frame is opaque; read once per frame.
    bool opaque(const QImage& frame) const;
    bool copiesWhole(const QTransform& device, const QRectF& rect, const QImage& shown, const Corners* caps) const;
    void paintCopied(QPainter& p, const QRectF& rect, const QImage& shown, const Corners& caps,
                     const FeedStyle& style) const;
    void paintBadge(QPainter& p, const QRectF& rect, const FeedStyle& style) const;
    void drop();

    FeedAnimationSource& m_source;
    ChatMessage m_message;
    Attachment m_attachment;
    // Read once: it parses the attachment's address, and a sticker shows no badge at each paint.
    bool m_sticker = false;
    std::function<double()> m_clock;
    QUuid m_lease = QUuid::createUuid();
    std::shared_ptr<std::atomic<bool>> m_wanted = std::make_shared<std::atomic<bool>>(true);
    std::unique_ptr<MacMessageAdmission121> m_watch;
    // Whether the watch's admitted message carries this attachment.
    bool m_carried = false;
    // The watch has answered at least once: m_carried is known, not merely unread.
    bool m_carriedKnown = false;
    std::optional<FeedAnimation> m_animation;
    bool m_failed = false;
    bool m_running = false;
    double m_startedAt = 0;
    // The frame last found and the playback times it stands for, [from, until): a paint and a
    // frame deadline ask for the frame several times, mostly inside one frame. Forgotten
    // whenever playback starts again or the animation changes.
    struct Held {
        double from = 0, until = -1;
        Frame frame;
    };
    mutable Held m_held;
    mutable QHash<qint64, bool> m_opaque;
};

} // namespace qelt
