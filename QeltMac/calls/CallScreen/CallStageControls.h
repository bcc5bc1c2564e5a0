#pragma once
// What the participant stage, the header and the participant sheet ask of the call
// screen's controller beside the call itself: the facts it derives (title, one-to-one
// view, avatars, the tiles), the view state it keeps for the screen (focus, the open
// sheet, the swapped picture-in-picture, the open link diagram) and the actions it runs.
// The controller lives above the views, so they see it through this port. `changed`
// comes after every change of the view state and of the facts. Main thread only.

#include "CallEngine/CallModeration116.h"
#include "CallMedia/CallScreenState.h"
#include "CallScreen/CallScreenModel.h"

#include <QtCore/QObject>
#include <QtCore/QSet>

#include <optional>
#include <vector>

namespace qelt {

class CallStageControls : public QObject {
    Q_OBJECT
public:
    static inline const QString moderationFailedText = QStringLiteral("Не удалось выполнить действие");

    using QObject::QObject;
    ~CallStageControls() override = default;

    // The call the screen shows; it outlives the controls.
    virtual CallScreenState& call() const = 0;

    // The call is one-to-one and fewer than two others are in it or invited.
    virtual bool isDirectOneToOne() const = 0;
    virtual QString screenTitle() const = 0;
    virtual std::optional<QString> directAvatarURL() const = 0;
    virtual std::optional<QString> myAvatarUrl() const = 0;
    // A one-to-one view in which the own camera is on or the other person's video is there.
    virtual bool directShowsVideo() const = 0;
    // One tile per person of the call, the user first, as the people book completes them.
    virtual std::vector<CallUI::ScreenModel::Tile> tiles() const = 0;
    virtual bool canOpenChat() const = 0;
    // The controller's clock; the status line is read again at each of its ticks.
    virtual Date now() const = 0;
    // Whether more than one camera is known.
    virtual bool severalCameras() const = 0;

    virtual std::optional<QString> focusedId() const = 0;
    virtual void setFocusedId(std::optional<QString> id) = 0;
    virtual std::optional<QString> participantId() const = 0;
    virtual void setParticipantId(std::optional<QString> id) = 0;
    virtual bool pipSwapped() const = 0;
    virtual void setPipSwapped(bool swapped) = 0;
    virtual bool diagramOpen() const = 0;
    virtual void setDiagramOpen(bool open) = 0;
    // The link strip's press: the diagram opens, or closes when it is open.
    virtual void toggleDiagram() { setDiagramOpen(!diagramOpen()); }

    // Escape and the window's close button: minimise when the call can go on without its
    // window, else end it.
    virtual void requestClose() = 0;
    // Whether picking people started; refuses with its own message when the call is full.
    virtual QCoro::Task<bool> addParticipant() = 0;
    // As addParticipant, returning at once.
    void startAddingParticipant();
    virtual void openChat() = 0;
    virtual void reinvite(const InvitedPeer& person) = 0;
    // These three close the participant sheet and act once it has gone.
    virtual void writeTo(const CallUI::ScreenModel::Tile& tile) = 0;
    virtual void showFullscreen(const QString& tileId) = 0;
    virtual void showProfile(const QString& userId) = 0;
    // Runs, once, what the sheet's buttons left for after it closed.
    virtual void runAfterParticipant() = 0;

    // What the signed-in user may do to a participant; empty unless a moderator of a group
    // call of the coordinator.
    virtual QSet<CallModerationAction116> moderationActions(const QString& userId) const = 0;
    // True when the server carried it out; none when no call engine was there to ask (the
    // call ended under the click), which asks for nothing to be shown.
    virtual QCoro::Task<std::optional<bool>> moderate(CallModerationAction116 action, QString userId) = 0;
    // The engine's last error after a refused moderation.
    virtual std::optional<QString> moderationError() const = 0;
    // Moderates and returns at once: carried out, the person's sheet closes; refused, the
    // engine's error shows as a toast.
    void startModeration(CallModerationAction116 action, QString userId);
    virtual void showToast(const QString& text) = 0;

    // Derived from the call.
    bool showsLocalVideo() const { return call().hasLocalVideo() && !call().cameraOff(); }
    bool held() const { return call().onHold() || call().heldByPeer(); }

Q_SIGNALS:
    // Any published value changed; the views read again.
    void changed();
};

// The tiles the screen shows: the controls', with the own tile never mirrored while the
// own screen is shared.
std::vector<CallUI::ScreenModel::Tile> screenTiles(const CallStageControls& controls);

} // namespace qelt
