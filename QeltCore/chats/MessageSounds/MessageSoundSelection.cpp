#include "MessageSounds/MessageSoundSelection.h"

namespace qelt {

MessageSoundSelection::MessageSoundSelection(LocalSettingsPort& settings, QObject* parent)
    : QObject(parent), m_settings(settings), m_draft(settings.messageSound())
{
}

void MessageSoundSelection::pick(MessageSoundChoice choice)
{
    if (m_draft == choice)
        return;
    m_draft = choice;
    Q_EMIT draftChanged(choice);
}

void MessageSoundSelection::save() { m_settings.setMessageSound(m_draft); }

void MessageSoundSelection::selectAndSave(MessageSoundChoice choice)
{
    pick(choice);
    save();
}

void MessageSoundSelection::cancel() { pick(m_settings.messageSound()); }

} // namespace qelt
