#pragma once
// The message sound being tried on a settings screen: a draft until it is saved or
// cancelled. Main thread.

#include "Account/LocalSettingsPort.h"
#include "Settings/MessageSoundChoice.h"

#include <QtCore/QObject>

namespace qelt {

class MessageSoundSelection : public QObject {
    Q_OBJECT
public:
    explicit MessageSoundSelection(LocalSettingsPort& settings, QObject* parent = nullptr);

    MessageSoundChoice draft() const { return m_draft; }
    LocalSettingsPort& settings() const { return m_settings; }

    // Nothing is stored.
    void pick(MessageSoundChoice choice);
    // Stores the draft on the device and publishes it.
    void save();
    void selectAndSave(MessageSoundChoice choice);
    // Back to the stored choice.
    void cancel();

Q_SIGNALS:
    void draftChanged(qelt::MessageSoundChoice draft);

private:
    LocalSettingsPort& m_settings;
    MessageSoundChoice m_draft;
};

} // namespace qelt
