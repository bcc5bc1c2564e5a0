#pragma once
// One person on the call screen: the signed-in user ("local"), a joined participant or
// someone invited who has not joined. Back to front: the tile colour, the media layer
// (the video, the waiting placeholder, or the large avatar), the name and the bottom row
// (small avatar, voice wave or quiet line, muted mark, camera switch), all within a
// rounded rectangle of radius 14, with a speaking border that fades over 0.2 s.
//
// Its parent sets its values on every change of the call and the tile changes only what
// moved: a new voice level repaints the wave's 44 by 20, nothing else. Keyboard and
// screen-reader actions are the call screen's (`TileActions`).

#include "CallScreen/CallScreenModel.h"
#include "ViewKit/PaintCache.h"

#include <QtCore/QRectF>
#include <QtWidgets/QWidget>

#include <functional>

class QVariantAnimation;

namespace qelt {

class CallAvatarWidget;
class CallVideoSurface;
class MutedIcon;
class PendingHalo;
class QuietLine;
class RoundSymbolButton;
class VoiceWave;

class CallTileView final : public QWidget {
    Q_OBJECT
public:
    using Tile = CallUI::ScreenModel::Tile;

    static constexpr double cornerRadius = 14;
    static constexpr double borderInset = 1.25;
    static constexpr double borderWidth = 2.5;
    static constexpr int borderFadeMs = 200;
    static constexpr double compactBelow = 150;
    static inline const QString waitingText = QStringLiteral("Ожидаем ответа…");
    static inline const QString declinedText = QStringLiteral("Отказался");
    static inline const QString noAnswerText = QStringLiteral("Не ответил");

    // The waiting placeholder's parts in a tile of a size, for an avatar radius and a
    // status text of a size (its padding included); the button only with a re-invite.
    struct PendingLayout {
        bool compact = false;
        double radius = 0;
        QRectF avatar;
        QRectF status;
        std::optional<QRectF> button;
    };
    static PendingLayout pendingLayout(QSizeF tile, bool big, bool reinvite, QSizeF status);
    static bool isCompact(double height) { return height < compactBelow; }

    // The bottom row's parts; each present only under its condition.
    struct BottomRow {
        std::optional<QRectF> avatar;
        QRectF indicator;
        std::optional<QRectF> muted;
        std::optional<QRectF> camera;
    };
    static BottomRow bottomRow(QSizeF tile, bool smallAvatar, bool muted, bool camera);
    // "Отказался", "Не ответил" or "Ожидаем ответа…".
    static QString pendingText(const InvitedPeer& peer);

    explicit CallTileView(QWidget* parent = nullptr);
    ~CallTileView() override;

    const Tile& tile() const { return m_tile; }
    void setTile(const Tile& tile);
    bool showsVideo() const { return m_showsVideo; }
    void setShowsVideo(bool shows);
    bool isBig() const { return m_big; }
    void setBig(bool big);
    bool isMini() const { return m_mini; }
    void setMini(bool mini);
    // Absent hides the button.
    void setOnSwitchCamera(std::function<void()> action);
    void setOnReinvite(std::function<void(const InvitedPeer&)> action);

    // The media layer's video; the parent gives it the participant's video view.
    CallVideoSurface* videoSurface() const { return m_video; }

    // What is drawn now (for the call screen's tests and the screenshots).
    CallAvatarWidget* bigAvatar() const { return m_bigAvatar; }
    CallAvatarWidget* smallAvatar() const { return m_smallAvatar; }
    CallAvatarWidget* pendingAvatar() const { return m_pendingAvatar; }
    PendingHalo* halo() const { return m_halo; }
    VoiceWave* wave() const { return m_wave; }
    QuietLine* quietLine() const { return m_quiet; }
    MutedIcon* mutedIcon() const { return m_muted; }
    RoundSymbolButton* cameraButton() const { return m_camera; }
    RoundSymbolButton* reinviteButton() const { return m_reinvite; }
    // The layer of the name, the speaking border and the focus ring, above everything else.
    QWidget* overlay() const { return m_overlay; }
    // The placeholder's status text, empty without one.
    QString statusText() const;
    QColor nameColor() const;
    QFont nameFont() const;
    bool nameShadow() const { return m_showsVideo; }
    // 0 clear to 1 the speaking colour.
    double borderOpacity() const { return m_borderOpacity; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    friend class CallTileOverlay;
    void refresh();
    void arrange();
    void followBorder();
    void paintOverlay(QPainter& painter, const QRect& dirty);
    // Whether the overlay draws anything in `dirty`: the name, or the border or focus ring in the outer band.
    bool overlayMeets(const QRect& dirty) const;
    bool inBand(const QRect& dirty) const { return !rect().adjusted(6, 6, -6, -6).contains(dirty); }
    void paintName(QPainter& painter);
    QFont statusFont() const;
    QSizeF statusSize() const;
    bool cameraCondition() const;

    Tile m_tile;
    bool m_showsVideo = false;
    bool m_big = false;
    bool m_mini = false;
    std::function<void()> m_onSwitchCamera;
    std::function<void(const InvitedPeer&)> m_onReinvite;

    CallVideoSurface* m_video;
    CallAvatarWidget* m_bigAvatar;
    PendingHalo* m_halo;
    CallAvatarWidget* m_pendingAvatar;
    RoundSymbolButton* m_reinvite;
    CallAvatarWidget* m_smallAvatar;
    VoiceWave* m_wave;
    QuietLine* m_quiet;
    MutedIcon* m_muted;
    RoundSymbolButton* m_camera;
    QWidget* m_overlay;
    QVariantAnimation* m_borderFade;
    double m_borderOpacity = 0;
    // Where the name and the waiting status are drawn, for partial repaints.
    QRectF m_nameBox;
    QRectF m_statusRect;
    struct StatusFacts {
        QString text;
        bool alert;
        QSizeF size;
        double textScale;
        friend bool operator==(const StatusFacts&, const StatusFacts&) = default;
    };
    PaintCache::Kept<StatusFacts> m_statusDrawing;
    bool m_waving = false;
};

} // namespace qelt
