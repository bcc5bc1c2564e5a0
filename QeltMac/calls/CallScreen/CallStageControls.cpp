/*
 * Runs the controls' asynchronous actions as detached tasks that hold the object by a QPointer, as
 * it may be gone when they start or resume.
 */
#include "CallScreen/CallStageControls.h"

#include "Support/SharedTask.h"

#include <QtCore/QPointer>

namespace qelt {

void CallStageControls::startAddingParticipant()
{
    startDetached([self = QPointer<CallStageControls>(this)]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto adding = self->addParticipant();
        co_await std::move(adding);
    });
}

void CallStageControls::startModeration(CallModerationAction116 action, QString userId)
{
    startDetached([self = QPointer<CallStageControls>(this), action, target = std::move(userId)]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto running = self->moderate(action, target);
        const std::optional<bool> done = co_await std::move(running);
        // No result ends the task silently; only a definite false leads to the toast.
        if (!self || !done)
            co_return;
        if (*done) {
            // Another participant may have been chosen during the wait, so the choice is cleared
            // only if it is still the target.
            if (self->participantId() == target)
                self->setParticipantId(std::nullopt);
            co_return;
        }
        self->showToast(self->moderationError().value_or(moderationFailedText));
    });
}

std::vector<CallUI::ScreenModel::Tile> screenTiles(const CallStageControls& controls)
{
    return CallUI::ScreenModel::shownTiles(controls.tiles(), controls.call().isScreenSharing());
}

} // namespace qelt
