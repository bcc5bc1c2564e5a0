#pragma once
// Sharing the screen where applications can neither list nor read it (Wayland): the
// desktop portal's ScreenCast interface shows the system's own picker and grants one
// PipeWire stream of what the user chose, with the pointer drawn into it where the portal
// can. A grant the user let last comes back through its restore token, so the next share
// needs no new choice. No WebRTC type: the call screen's controller includes it. Main
// thread, over QtDBus.

#include "CallMedia/ScreenShareTarget.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtDBus/QDBusConnection>

#include <QCoro/QCoroTask>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QDBusMessage;

namespace qelt {

class CallClock;

// One granted cast: the portal's session, the PipeWire remote it opened and the stream's
// node. Read from any thread; the session is closed at the portal when the last holder
// lets it go (a share never outlives it, nor it the share).
class ScreenCastSession {
public:
    ScreenCastSession(QDBusConnection bus, QString service, QString handle);
    ~ScreenCastSession();
    ScreenCastSession(const ScreenCastSession&) = delete;
    ScreenCastSession& operator=(const ScreenCastSession&) = delete;

    const QString& handle() const { return m_handle; }
    uint32_t node() const { return m_node; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    ScreenShareTarget::Kind kind() const { return m_kind; }
    // A new descriptor of the PipeWire remote for its reader, who closes it; -1 without one.
    int duplicateRemote() const;
    // The portal ended the session (the user stopped it in the system, the source went).
    bool closed() const { return m_closed.load(); }

private:
    friend class ScreenCastPortal;
    const QDBusConnection m_bus;
    const QString m_service;
    const QString m_handle;
    uint32_t m_node = 0;
    int m_width = 0;
    int m_height = 0;
    ScreenShareTarget::Kind m_kind = ScreenShareTarget::Kind::display;
    int m_remote = -1;
    std::atomic<bool> m_closed{false};
};

struct ScreenCastPick {
    enum class Outcome {
        granted,
        // The user closed the system's picker, or a newer pick replaced this one.
        cancelled,
        // No portal, an error answer, or an answer that grants nothing usable.
        refused,
        // A step went unanswered past its deadline.
        noAnswer,
    };
    Outcome outcome = Outcome::refused;
    std::shared_ptr<ScreenCastSession> session;
    // What failed, for the call's log.
    QString detail;

    // What the share captures: the granted stream, "экран" or "окно" as the system's
    // picker does not say which application.
    ScreenShareTarget target() const;
};

class ScreenCastPortal final : public QObject {
    Q_OBJECT
public:
    static inline const QString desktopService = QStringLiteral("org.freedesktop.portal.Desktop");
    // A step the portal answers without the user.
    static constexpr double stepTimeout = 20;
    // The system's picker waits for the user.
    static constexpr double pickTimeout = 180;

    ScreenCastPortal(QDBusConnection bus, QString service, std::shared_ptr<CallClock> clock,
                     QObject* parent = nullptr);
    ~ScreenCastPortal() override;

    // Whether the session is a Wayland one, where only the portal can share.
    static bool waylandSession();
    // Whether the portal offers screens or windows; blocks up to the timeout, for a worker.
    static bool answers(const QDBusConnection& bus, const QString& service, int timeoutMilliseconds);

    // Where the portal's restore token of the last grant is kept; without it every pick
    // asks anew and nothing persists.
    struct Grants {
        std::function<std::optional<QString>()> load;
        std::function<void(const std::optional<QString>& token)> keep;
    };
    void setGrants(Grants grants) { m_grants = std::move(grants); }
    // Where the process's portal keeps its grants: the device's preferences.
    static inline const QString restoreTokenKey = QStringLiteral("desktop.screenCastRestoreToken");

    // Shows the system's picker and opens the chosen stream. An earlier pick still waiting
    // answers cancelled, and its picker is closed.
    QCoro::Task<ScreenCastPick> pick();
    // Ends a pick still waiting: its picker closes and the pick answers cancelled.
    void cancelPick();

    // The process's portal on the session bus, made on first use on the main thread.
    static ScreenCastPortal& shared();

private Q_SLOTS:
    void onResponse(const QDBusMessage& message);
    void onSessionClosed(const QDBusMessage& message);

private:
    struct Answer;
    struct Step;
    QCoro::Task<Answer> call(QDBusMessage message, double timeout, bool viaRequest, uint64_t generation);
    QDBusMessage method(const QString& name) const;
    QString requestPath(const QString& token) const;
    QString nextToken();
    void forgetSession(const QString& handle);

    QDBusConnection m_bus;
    const QString m_service;
    const std::shared_ptr<CallClock> m_clock;
    uint64_t m_tokens = 0;
    uint64_t m_generation = 0;
    // The steps waiting for a Response, by their request path.
    QHash<QString, std::shared_ptr<Step>> m_requests;
    std::shared_ptr<Step> m_current;
    QHash<QString, std::weak_ptr<ScreenCastSession>> m_sessions;
    Grants m_grants;
};

} // namespace qelt
