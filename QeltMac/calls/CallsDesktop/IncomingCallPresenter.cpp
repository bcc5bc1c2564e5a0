/*
 * Runs one incoming call at a time from offer to answer or end. The model reports back through two
 * callbacks, accepted and closed, and both lead to release(), which empties m_incoming and clears
 * the panel. Answers from the desktop notice go through the same model, so they share that path.
 */
#include "CallsDesktop/IncomingCallPresenter.h"

#include "CallHistory/CallPeople.h"
#include "CallHistory/CallPeopleSource.h"

#include <QtCore/QPointer>

namespace qelt {

IncomingCallPresenter::IncomingCallPresenter(CallCoordinator& coordinator, CallPresenterDependencies deps, Links links,
                                             std::unique_ptr<IncomingCallPanelPort> panel, QObject* parent)
    : QObject(parent), m_coordinator(coordinator), m_deps(std::move(deps)), m_links(std::move(links)),
      m_panel(std::move(panel))
{
}

// Runs while the panel port still exists, so the panel is hidden and the attention request
// withdrawn before members are destroyed.
IncomingCallPresenter::~IncomingCallPresenter() { dismiss(); }

void IncomingCallPresenter::showIncoming(const IncomingCallInfo& info)
{
    // This check comes before dismiss(), so a refused offer leaves a panel that is already up
    // untouched.
    const auto& held = m_coordinator.heldEngine();
    if ((m_links.screenOpen && m_links.screenOpen()) || m_coordinator.current()->active() || (held && held->active()))
        return;
    dismiss();
    const auto avatar = CallUI::People::nonBlank(m_deps.chatAvatar ? m_deps.chatAvatar(info.roomId) : std::nullopt);
    // The model is freed later than release(), so it can outlive this presenter; its callbacks
    // check for that.
    QPointer<IncomingCallPresenter> self(this);
    m_incoming = std::make_unique<IncomingCallModel>(
        info, avatar, m_deps.incomingActions,
        [self](const IncomingCallInfo& answered) {
            if (self)
                self->accepted(answered);
        },
        [self] {
            if (self)
                self->closed();
        });
    IncomingCallModel& model = *m_incoming;
    // Shown before observing, because observe() may end the call at once, and the hide in
    // release() must come after the show. The reference stays valid for the comparison below since
    // deletion is deferred.
    m_panel->show(model);
    model.observe();
    // Closed at once (answered or declined a moment ago): nothing more to show.
    if (m_incoming.get() != &model)
        return;
    fillAvatar();
    m_panel->requestAttention(info);
}

void IncomingCallPresenter::release()
{
    if (m_incoming)
        m_incoming.release()->deleteLater();
    m_panel->hide();
    m_panel->cancelAttention();
}

void IncomingCallPresenter::dismiss()
{
    if (!m_incoming)
        return;
    // Stopped first, because release() gives up the pointer.
    m_incoming->stop();
    release();
}

void IncomingCallPresenter::closeAll()
{
    // No release() here: clearing the panel is left to the closed callback given to the model.
    if (m_incoming)
        m_incoming->close();
}

void IncomingCallPresenter::closed() { release(); }

IncomingCallModel* IncomingCallPresenter::ringingFor(const IncomingCallInfo& info) const
{
    IncomingCallModel* model = m_incoming.get();
    // Both room and key must match, so a notice left from an earlier call in the same room cannot
    // answer a newer one.
    if (!model || model->closed() || model->info().roomId != info.roomId || model->info().key() != info.key())
        return nullptr;
    return model;
}

void IncomingCallPresenter::acceptFromNotice(const IncomingCallInfo& info)
{
    if (IncomingCallModel* model = ringingFor(info))
        model->acceptWithoutVideo();
}

void IncomingCallPresenter::declineFromNotice(const IncomingCallInfo& info)
{
    if (IncomingCallModel* model = ringingFor(info))
        model->decline();
}

void IncomingCallPresenter::accepted(const IncomingCallInfo& info)
{
    const QString title = info.callerName;
    release();
    // A call the coordinator already holds as waiting for this room is accepted as promoted. With
    // a call from room A answered here and one from room B waiting, the rooms differ and A takes
    // the plain answer.
    const auto& waiting = m_coordinator.incomingCall();
    if (waiting && waiting->roomId == info.roomId)
        m_coordinator.acceptPromotedIncoming(*waiting, title);
    else
        m_coordinator.answer(info.roomId, info.video, title, std::nullopt, false);
    if (m_links.open)
        m_links.open(CallUI::Route{info.roomId, title, info.video, true, std::nullopt});
}

void IncomingCallPresenter::fillAvatar()
{
    IncomingCallModel* model = m_incoming.get();
    // The sources go from cheapest to slowest: the chat's avatar given at creation, then the
    // cached person, then a fetch.
    if (!model || model->avatarURL() || !m_deps.people)
        return;
    const auto room = m_deps.people->room(model->info().roomId);
    if (!room || !room->peerId)
        return;
    if (const auto person = m_deps.people->cached(*room->peerId); person && person->avatarUrl) {
        model->setAvatarURL(person->avatarUrl);
        return;
    }
    // The lambda captures nothing on purpose: its parameters are copied into the coroutine frame,
    // while captures would die with the temporary lambda at the first suspension. The model may be
    // gone or have an avatar by the time the fetch returns, so both are checked again.
    [](QPointer<IncomingCallModel> model, std::shared_ptr<CallPeopleSource> people, QString peerId) -> QCoro::Task<void> {
        const auto person = co_await people->fetch(peerId);
        if (model && !model->avatarURL() && person && person->avatarUrl)
            model->setAvatarURL(person->avatarUrl);
    }(model, m_deps.people, *room->peerId);
}

} // namespace qelt
