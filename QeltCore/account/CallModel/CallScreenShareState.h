#pragma once
// The user's own screen sharing within a call: the session being prepared, whether its
// first frame arrived, and the camera as it was before, to be put back afterwards.

#include <QtCore/QString>
#include <QtCore/QUuid>

#include <optional>
#include <variant>

namespace qelt {

struct CallScreenShareState {
    struct Camera {
        bool existed = false;
        bool enabled = false;
        friend bool operator==(const Camera&, const Camera&) = default;
    };

    std::optional<QUuid> session;
    bool sharing = false;
    std::optional<Camera> priorCamera;

    // False, changing nothing, while a session is recorded.
    bool prepare(const QUuid& newSession, std::optional<Camera> camera);
    // True only for the first frame of the current session.
    bool firstFrame(const QUuid& frameSession);
    // The camera to put back (when asked and sharing had begun); always back to the start.
    std::optional<Camera> stop(bool restoreCamera);

    friend bool operator==(const CallScreenShareState&, const CallScreenShareState&) = default;
};

// What a screen-share stream reports.
struct CallScreenShareEvent {
    struct Started {
        bool addedVideoTrack = false;
        friend bool operator==(const Started&, const Started&) = default;
    };
    struct Failed {
        QString description;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct Stopped {
        friend bool operator==(const Stopped&, const Stopped&) = default;
    };
    std::variant<Started, Failed, Stopped> value;
    friend bool operator==(const CallScreenShareEvent&, const CallScreenShareEvent&) = default;
};

} // namespace qelt
