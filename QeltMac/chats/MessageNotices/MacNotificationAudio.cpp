/*
 * Decides whether an arriving message sounds, and plays both message sounds and the settings'
 * previews through one output. playMessageSound weighs the preferences, the choice and the call
 * state, then lets the claims file or the ledger in memory settle the key, and plays only on a
 * yes. Links left unset fall back to defaults.
 */
#include "MessageNotices/MacNotificationAudio.h"

#include "MessageSounds/MessageSoundPreviewController103.h"
#include "Support/SerialQueue.h"

namespace qelt {

MacNotificationAudio::MacNotificationAudio(MessageSoundOutput& output, Links links,
                                           std::optional<MessageSoundClaims> claims)
    : m_output(output), m_links(std::move(links)), m_claims(std::move(claims))
{
    // The worker exists only beside a claims file, so playMessageSound takes the ledger's path
    // whenever no claims were given.
    if (m_claims)
        m_worker = std::make_unique<SerialQueue>(QStringLiteral("ru.soluvan.qelt.message-sounds"),
                                                 SerialQueue::Priority::utility);
    MessageSoundPreviewController103::Operations ops;
    ops.permitted = []() -> QCoro::Task<bool> { co_return true; };
    ops.canPlay = [this] { return !(m_links.inCall && m_links.inCall()); };
    // The output knows each choice's file; the choice names it.
    ops.resource = [](MessageSoundChoice choice) -> std::optional<QString> { return rawValue(choice); };
    ops.activate = [](QUuid) -> QCoro::Task<void> { co_return; };
    ops.release = [](QUuid) {};
    ops.play = [this](const QString& file, std::function<void()>) {
        // The name is the raw value that the resource step handed out, turned back into a choice
        // here; a name that matches none plays nothing.
        if (const std::optional<MessageSoundChoice> choice = fromRawValue<MessageSoundChoice>(file))
            m_output.play(*choice);
    };
    ops.stopAudio = [] {};
    ops.system = [this]() -> QCoro::Task<void> {
        m_output.play(MessageSoundChoice::system);
        co_return;
    };
    ops.stopSystem = [] {};
    m_preview = std::make_unique<MessageSoundPreviewController103>(std::move(ops));
}

// Defined here because the header only forward-declares the worker and the preview controller, and
// their unique_ptr members need the complete types to delete them.
MacNotificationAudio::~MacNotificationAudio() = default;

QCoro::Task<bool> MacNotificationAudio::playMessageSound(QString key)
{
    // Preferences, choice, call state and time are all read before the claim may suspend, so a
    // setting changed meanwhile does not alter this sound.
    const MacNotifier::Prefs prefs = m_links.prefs ? m_links.prefs() : MacNotifier::Prefs{};
    const MessageSoundChoice choice = m_links.choice ? m_links.choice() : MessageSoundChoice::vamoReceived;
    const bool inCall = m_links.inCall && m_links.inCall();
    const bool allowed = MessageSoundRules::allowed(choice, true, prefs.enabled, !prefs.doNotDisturb, true, false, inCall);
    const Date now = m_links.now ? m_links.now() : Date::now();
    // A refused ask is recorded too: the same message asked for again by the other
    // path a moment later stays silent rather than sounding late.
    bool audible = false;
    if (m_claims && m_worker) {
        // This weak pointer is a local of the coroutine, so it can be tested after the wait
        // without touching members of an object that may have ended.
        const std::weak_ptr<bool> alive = m_alive;
        auto claiming = m_claims->claimOn(*m_worker, key, key, now, allowed);
        audible = co_await std::move(claiming);
        if (alive.expired())
            co_return false;
    } else {
        audible = m_ledger.claim(key, key, now, allowed);
    }
    if (!audible)
        co_return false;
    m_output.play(choice);
    co_return true;
}

void MacNotificationAudio::preview(MessageSoundChoice choice)
{
    m_preview->preview(choice);
}

} // namespace qelt
