#pragma once
// The message sound in the notification settings: "Звук сообщений" with the six
// choices, and below it a note on how far the server has taken the new sound. A
// choice takes effect at once: stored, previewed (not during a call) and sent with a
// new device registration.

#include "MessageSounds/MessageSoundSyncState.h"
#include "Settings/MessageSoundChoice.h"

#include <QtWidgets/QWidget>

#include <functional>

class QComboBox;
class QLabel;

namespace qelt {

class LocalSettingsPort;
class MessageSoundSelection;

class MacMessageSoundSettings final : public QWidget {
    Q_OBJECT
public:
    struct Links {
        std::function<bool()> inCall;
        std::function<void(MessageSoundChoice)> preview;
        std::function<void()> registerPushToken;
    };

    MacMessageSoundSettings(LocalSettingsPort& settings, MessageSoundSyncState sync, Links links,
                              QWidget* parent = nullptr);

    QComboBox* picker() const { return m_picker; }
    QLabel* note() const { return m_note; }

    void setSync(MessageSoundSyncState state);

private:
    void choose(int index);
    void showChoice(MessageSoundChoice choice);

    LocalSettingsPort& m_settings;
    // The choice as the block edits it: picked and saved at once.
    MessageSoundSelection* m_selection = nullptr;
    Links m_links;
    QComboBox* m_picker = nullptr;
    QLabel* m_note = nullptr;
};

} // namespace qelt
