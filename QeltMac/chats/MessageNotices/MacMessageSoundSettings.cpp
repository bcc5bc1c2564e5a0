/*
 * Builds a labelled pop-up of message sounds with a note under it and keeps both in step with the
 * stored setting and the sync state. A user's pick runs through choose, which saves it, may
 * preview it and asks for a new registration. A stored change comes back through showChoice, which
 * only moves the selection. The note's text is set in setSync alone.
 */
#include "MessageNotices/MacMessageSoundSettings.h"

#include "Account/LocalSettingsPort.h"
#include "MessageSounds/MessageSoundSelection.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

MacMessageSoundSettings::MacMessageSoundSettings(LocalSettingsPort& settings, MessageSoundSyncState sync,
                                                     Links links, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_selection(new MessageSoundSelection(settings, this)),
      m_links(std::move(links))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* label = new QLabel(QStringLiteral("Звук сообщений"), this);
    m_picker = new QComboBox(this);
    // Each row carries the choice's raw value as its data, so choose and showChoice match by value
    // and depend on neither row order nor title.
    for (MessageSoundChoice choice : allCases<MessageSoundChoice>)
        m_picker->addItem(title(choice), rawValue(choice));
    label->setBuddy(m_picker);
    m_note = new QLabel(this);
    m_note->setWordWrap(true);
    const ViewTheme& theme = ViewTheme::current();
    followTextStyle(m_note, KitTextStyle::caption);
    setTextColor(m_note, theme.colors().textSecondary);
    // A labelled picker is one item: its label beside the pop-up, as every picker of the settings.
    auto* pickerRow = new QHBoxLayout;
    pickerRow->setContentsMargins(0, 0, 0, 0);
    pickerRow->addWidget(label);
    pickerRow->addWidget(m_picker);
    pickerRow->addStretch(1);
    column->addLayout(pickerRow);
    column->addWidget(m_note);

    showChoice(settings.messageSound());
    setSync(sync);
    // The activated signal comes only from the user, even when the same row is picked again, so a
    // repeated pick previews again while showChoice never leads back into choose.
    connect(m_picker, &QComboBox::activated, this, &MacMessageSoundSettings::choose);
    connect(&settings, &LocalSettingsPort::messageSoundChanged, this, &MacMessageSoundSettings::showChoice);
}

void MacMessageSoundSettings::showChoice(MessageSoundChoice choice)
{
    const QSignalBlocker quiet(m_picker);
    m_picker->setCurrentIndex(m_picker->findData(rawValue(choice)));
}

void MacMessageSoundSettings::setSync(MessageSoundSyncState state)
{
    const std::optional<QString> text = explanation(state);
    // The note speaks of this device, not of a phone.
    m_note->setText(text ? QString(*text).replace(QStringLiteral("на телефоне"), QStringLiteral("на этом компьютере"))
                         : QString());
    // Without an explanation the note is hidden as well as emptied, so it takes no room in the
    // column.
    m_note->setVisible(text.has_value());
}

void MacMessageSoundSettings::choose(int index)
{
    const std::optional<MessageSoundChoice> choice =
        fromRawValue<MessageSoundChoice>(m_picker->itemData(index).toString());
    // A row whose data names no choice ends here, with nothing saved, previewed or registered.
    if (!choice)
        return;
    m_selection->selectAndSave(*choice);
    // A preview ignores the notification switch and do-not-disturb, never a call.
    if (*choice != MessageSoundChoice::silent && !(m_links.inCall && m_links.inCall()) && m_links.preview)
        m_links.preview(*choice);
    // Asked for after the save, and also for "silent" or during a call, since only the preview
    // depends on those.
    if (m_links.registerPushToken)
        m_links.registerPushToken();
}

} // namespace qelt
