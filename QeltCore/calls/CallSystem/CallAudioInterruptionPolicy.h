#pragma once
// When something else takes the audio during a call, the call goes on hold; it comes
// off hold only once the interruption has ended, the system allows resuming and audio
// can be captured again. One policy decides for one call (a scope: one join of a room).
// The begin gate pairs the platform's begin notice with the media layer's, so that a
// begin is acted on only when both name the same call.

#include <QtCore/QString>
#include <QtCore/QUuid>

#include <deque>
#include <optional>
#include <variant>

namespace qelt {

class CallAudioInterruptionPolicy {
public:
    struct Scope {
        QString room;
        QUuid generation; // one join of the room

        friend bool operator==(const Scope&, const Scope&) = default;
    };

    struct Availability {
        bool isActive = false;
        bool isAudioEnabled = false;
        bool hasActiveInput = false;
        bool callKitAllowsAudio = false;

        bool canCapture() const { return isActive && isAudioEnabled && hasActiveInput && callKitAllowsAudio; }
        friend bool operator==(const Availability&, const Availability&) = default;
    };

    struct Ended {
        bool shouldResume = false;
    };
    struct Began {};
    struct AvailabilityChanged {};
    using Event = std::variant<Ended, Began, AvailabilityChanged>;

    const std::optional<Scope>& scope() const { return m_scope; }
    // A new scope (none included) clears what the policy owned.
    void select(const std::optional<Scope>& scope);
    // true: put the call on hold; false: take it off hold; none: leave it.
    std::optional<bool> handle(const Event& event, const Scope& scope, const Availability& availability);

    class BeginGate {
    public:
        struct Observation {
            Scope scope;
            Availability availability;
            friend bool operator==(const Observation&, const Observation&) = default;
        };

        std::optional<Observation> nativeBegan(const std::optional<Scope>& scope, bool appWasSuspended);
        std::optional<Observation> rtcBegan(const std::optional<Scope>& scope, const Availability& availability);
        bool awaitingNativeReason() const { return !m_rtc.empty(); }

    private:
        struct Native {
            std::optional<Scope> scope;
            bool appWasSuspended = false;
        };
        struct Rtc {
            std::optional<Scope> scope;
            Availability availability;
        };
        std::optional<Observation> pair();

        std::deque<Native> m_native; // oldest first
        std::deque<Rtc> m_rtc;
    };

private:
    std::optional<bool> recover(const Availability& availability);

    std::optional<Scope> m_scope;
    bool m_ownsInterruption = false;
    bool m_recoveryAllowed = false;
};

} // namespace qelt
