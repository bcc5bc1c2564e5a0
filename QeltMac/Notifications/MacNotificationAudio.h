#pragma once
// The user's message sound for an arriving message, one per message id whichever way
// it arrives: the notice of a closed chat and the open chat's pane may both ask for
// the same message, and the first ask decides. Nothing sounds while notifications are
// off, under do-not-disturb, during a call or for the "silent" choice; two sounds are
// never less than 0.7 s apart. Main thread.

#include "MessageSounds/MessageSoundLedger.h"
#include "MessageSounds/MessageSoundOutput.h"
#include "Notifications/MacNotifier.h"
#include "Settings/MessageSoundChoice.h"

#include <functional>

namespace qelt {

class MacNotificationAudio {
public:
    struct Links {
        std::function<MacNotifier::Prefs()> prefs;
        std::function<bool()> inCall;
        std::function<MessageSoundChoice()> choice;
        std::function<Date()> now;
    };

    // An audible choice plays through `output`.
    MacNotificationAudio(MessageSoundOutput& output, Links links);

    // Sounds the message named by `key` unless it was asked for before; answers
    // whether it played.
    bool playMessageSound(const QString& key);
    // The settings' try of a choice: ignores the switch and do-not-disturb, never
    // recorded; "silent" plays nothing.
    void preview(MessageSoundChoice choice);

    const MessageSoundLedger& ledger() const { return m_ledger; }

private:
    MessageSoundOutput& m_output;
    Links m_links;
    MessageSoundLedger m_ledger;
};

} // namespace qelt
