#pragma once
// The audio stage of a one-to-one call: the other person's large round avatar, centred
// above the room the call screen keeps free at the bottom, with a pulsing halo while the
// call is still being placed and a pill while the other person's microphone is off.
// Main thread only.

#include <QtWidgets/QWidget>

#include <optional>

class QGraphicsOpacityEffect;

namespace qelt {

class CallAvatarWidget;
class PendingHalo;

class DirectAudioStage final : public QWidget {
    Q_OBJECT
public:
    static constexpr double dimOpacity = 0.38;
    static constexpr double spacing = 18;
    static constexpr double haloSpread = 0.45;
    static constexpr double haloPeriod = 2.6;

    struct Values {
        QString name;
        std::optional<QString> avatarUrl;
        bool calling = false;
        bool dim = false;
        bool peerMuted = false;
        double bottomInset = 0;
        friend bool operator==(const Values&, const Values&) = default;
    };

    explicit DirectAudioStage(Values values, QWidget* parent = nullptr);

    const Values& values() const { return m_values; }
    void setValues(Values values);
    // The avatar's diameter at the current size.
    double avatarSize() const;
    QRect avatarRect() const;
    // Empty while the other person's microphone is on.
    QRect pillRect() const;
    bool dimmed() const;
    bool haloActive() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QSize pillSize() const;
    void arrange();

    Values m_values;
    PendingHalo* m_halo;
    CallAvatarWidget* m_avatar;
    // The pill as a reader meets it: one text over the painted pill, there only with it.
    QWidget* m_mutedText;
    QGraphicsOpacityEffect* m_dim;
};

} // namespace qelt
