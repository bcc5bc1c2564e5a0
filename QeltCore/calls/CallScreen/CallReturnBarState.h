#pragma once
// The content of the bar that leads back to a running call whose screen is not in front.

#include "CallModel/CallValues.h"
#include "Values/Date.h"

#include <QtCore/QString>

#include <optional>

namespace qelt {

struct CallReturnBarState {
    bool visible = false;
    QString title;
    QString detail;
    bool held = false;
    bool muted = false;
    // Off while the user holds the call themselves.
    bool microphoneEnabled = true;

    struct Input {
        bool active = false;
        bool screenOpen = false;
        bool fullWindowShown = false;
        std::optional<QString> roomId;
        std::optional<QString> title;
        CallPhase phase = CallPhase::reaching;
        bool initiator = false;
        std::optional<Date> startedAt;
        bool held = false;
        bool ownHold = false;
        bool muted = false;
        Date now;
    };

    static inline const QString fallbackTitle = QStringLiteral("Звонок");
    static inline const QString heldText = QStringLiteral("На удержании");

    static CallReturnBarState make(const Input& input);
    bool operator==(const CallReturnBarState&) const = default;
};

} // namespace qelt
