#pragma once
// What decorates a person's round avatar: a soft green glow while the person is online,
// a ring while the person has live statuses (green and dashed while one is unseen, grey
// once all are seen) and three white sparkles circling an unseen ring. The kit paints;
// what a person has comes from the application through `AvatarDecorationSource`.
//
// Also here: the registry of the people whose avatars are on screen (the source keeps
// exactly their presence current) and the clock that turns the sparkles.

#include "Presentation/AvatarStory115.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QtCore/QUuid>
#include <QtGui/QColor>

#include <functional>
#include <optional>

class QPainter;
class QWidget;

class QDialog;

namespace qelt {

struct AvatarDecorationState {
    bool online = false;
    AvatarStoryState115 ring = AvatarStoryState115::none;
    friend bool operator==(const AvatarDecorationState&, const AvatarDecorationState&) = default;
};

class AvatarDecorationSource;

// What one avatar wears: nothing without a person or a source; the glow while online;
// the ring while the person has live statuses, with its own glow and the sparkles only
// for an unseen ring while motion is not reduced.
struct AvatarDecorationLook {
    bool glow = false;
    AvatarStoryState115 ring = AvatarStoryState115::none;
    bool ringGlow = false;
    bool sparkles = false;

    bool isBare() const { return !glow && ring == AvatarStoryState115::none; }
    static AvatarDecorationLook of(const AvatarDecorationState& state, bool reduceMotion);
    // An absent or empty person wears nothing, whatever the source knows.
    static AvatarDecorationLook of(const std::optional<QString>& userID, const AvatarDecorationSource* source,
                                   bool reduceMotion);
    friend bool operator==(const AvatarDecorationLook&, const AvatarDecorationLook&) = default;
};

// The application's knowledge of people for their avatars. Main thread only.
class AvatarDecorationSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual AvatarDecorationState state(const QString& userID) const = 0;
    // Keep the presence of exactly these people current for the consumer.
    virtual void track(QSet<QString> userIDs, QUuid consumer) = 0;
    // The ring's action: the person's statuses in a sheet over `over`'s window; the sheet
    // (deleted on close), or none when there is nothing to show them with.
    virtual QDialog* openStatuses(const QString& userID, QWidget* over)
    {
        Q_UNUSED(userID);
        Q_UNUSED(over);
        return nullptr;
    }

    // The source the avatars in a widget wear: the one handed to it or to its nearest
    // ancestor (a window holds its sheets and dialogs); none: they are drawn bare and
    // track nobody.
    static AvatarDecorationSource* of(const QWidget* widget);
    // Hands the source to the widget and everything it holds, now and later; none takes
    // it back. Each window is handed its own by whoever makes it.
    static void handTo(QWidget& widget, AvatarDecorationSource* source);

Q_SIGNALS:
    // Someone's online state or statuses changed.
    void changed();
};

namespace AvatarDecorationPainter {

// How far the decoration reaches beyond the avatar's circle on every side.
inline constexpr double outset = 8;
inline constexpr double ringWidth = 2;
inline constexpr double ringGap = 3; // the ring's circle is the avatar's grown by this
// The system's green and grey in the theme in force.
inline QColor green() { return systemColor(SystemColor::green); }
inline QColor grey() { return systemColor(SystemColor::gray); }

// The glow, behind the avatar; nothing while offline. Drawn from a cached picture.
void paintBehind(QPainter& painter, QPointF centre, double radius, const AvatarDecorationLook& look);
void paintBehind(QPainter& painter, QPointF centre, double radius, const AvatarDecorationState& state);
// The glow outside the avatar's circle only, for an avatar painted before it: the same
// as the glow behind it.
void paintGlowAround(QPainter& painter, QPointF centre, double radius, const AvatarDecorationLook& look);
// The ring (from a cached picture) and, when the look has them, the sparkles at the phase.
void paintFront(QPainter& painter, QPointF centre, double radius, const AvatarDecorationLook& look,
                std::optional<double> sparklePhase);
void paintFront(QPainter& painter, QPointF centre, double radius, const AvatarDecorationState& state,
                bool reduceMotion, std::optional<double> sparklePhase);
// The three diamonds alone, white at 0.85.
void paintSparkles(QPainter& painter, QPointF centre, double radius, double phase);
// Whether a point (relative to the centre) hits the ring's circle.
bool hitsRing(QPointF offset, double radius);

} // namespace AvatarDecorationPainter

// Who is on screen, pushed to each avatar's source once per pass of the event loop:
// avatars that appear and go in one pass give one `track` call per source with its final
// set. Main thread only.
class AvatarViewportRegistry final : public QObject {
    Q_OBJECT
public:
    static AvatarViewportRegistry& shared();
    explicit AvatarViewportRegistry(QObject* parent = nullptr);

    // The avatar with the token shows the person now, wearing what the source knows;
    // none: it shows nobody or is gone.
    void setVisible(QUuid token, std::optional<QString> userID, AvatarDecorationSource* source = nullptr);
    QSet<QString> visiblePeople() const;
    QUuid consumer() const { return m_consumer; }
    bool hasPendingPush() const { return m_push.isActive(); }

private:
    void push();

    struct Shown {
        QString userID;
        QPointer<AvatarDecorationSource> source;
    };
    QUuid m_consumer = QUuid::createUuid();
    QHash<QUuid, Shown> m_visible;
    // The sources of the last push: one that has nobody left is told so.
    QList<QPointer<AvatarDecorationSource>> m_pushedTo;
    QTimer m_push;
};

// The sparkles' turn: 0.9 radians a second from 1 January 2001 UTC, ticking at most 30
// times a second while some sparkling avatar is shown; stopped (phase 0) while the
// application is inactive or saves power, and without listeners.
class SparkleClock final : public QObject {
    Q_OBJECT
public:
    static constexpr int tickMs = 33;
    static constexpr double radiansPerSecond = 0.9;

    static SparkleClock& shared();
    // `now` answers seconds since 1 January 2001 UTC; none: the system clock.
    explicit SparkleClock(std::function<double()> now = {}, QObject* parent = nullptr);

    double phase() const;
    bool isRunning() const { return m_timer.isActive(); }
    bool isPaused() const { return !m_active || m_powerSaving; }
    // The application is in front.
    bool isActive() const { return m_active; }
    void setActive(bool active);
    void setPowerSaving(bool saving);
    bool powerSaving() const { return m_powerSaving; }
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce);
    // A listener is shown and sparkling (or no longer).
    void listen(const QObject* listener, bool on);

Q_SIGNALS:
    void ticked();
    // Reduce motion or a pause changed.
    void motionChanged();

private:
    void refresh();

    std::function<double()> m_now;
    QTimer m_timer;
    QSet<const QObject*> m_listeners;
    bool m_active = true;
    bool m_powerSaving = false;
    bool m_reduceMotion = false;
};

} // namespace qelt
