#pragma once
// The user's message sound for an arriving message, one per message id whichever way
// it arrives: the notice of a closed chat and the open chat's pane may both ask for
// the same message, and the first ask decides. Nothing sounds while notifications are
// off, under do-not-disturb, during a call or for the "silent" choice; two sounds are
// never less than 0.7 s apart. The claims file decides for every process that shares
// it, on a worker of its own; without one, a ledger in memory decides for this process.
// The settings' tries of a choice go through the preview controller, one at a time.
// Main thread.

#include "MessageSounds/MessageSoundClaims.h"
#include "MessageSounds/MessageSoundLedger.h"
#include "Settings/MessageSoundOutput.h"
#include "MessageNotices/MacNotifier.h"
#include "Settings/MessageSoundChoice.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class MessageSoundPreviewController103;
class SerialQueue;

class MacNotificationAudio {
public:
    struct Links {
        std::function<MacNotifier::Prefs()> prefs;
        std::function<bool()> inCall;
        std::function<MessageSoundChoice()> choice;
        std::function<Date()> now;
    };

    // An audible choice plays through `output`.
    MacNotificationAudio(MessageSoundOutput& output, Links links, std::optional<MessageSoundClaims> claims = std::nullopt);
    ~MacNotificationAudio();

    // Sounds the message named by `key` unless it was claimed before; answers whether
    // it played. Without a claims file it is decided before it returns.
    QCoro::Task<bool> playMessageSound(QString key);
    // The settings' try of a choice: ignores the switch and do-not-disturb, never a
    // call, never recorded; "silent" plays nothing and ends the try before it.
    void preview(MessageSoundChoice choice);

    const std::optional<MessageSoundClaims>& claims() const { return m_claims; }

private:
    MessageSoundOutput& m_output;
    Links m_links;
    std::optional<MessageSoundClaims> m_claims;
    std::unique_ptr<SerialQueue> m_worker;
    MessageSoundLedger m_ledger;
    std::unique_ptr<MessageSoundPreviewController103> m_preview;
    // Goes with the object, so that a claim answered after it ends plays nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qelt
