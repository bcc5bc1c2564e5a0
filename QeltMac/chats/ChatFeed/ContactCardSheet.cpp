/*
 * Builds the sheet as a single column: heading and done button in the top row, then one label per
 * phone, the import button and the note. The constructor does the whole job; afterwards the sheet
 * reacts just to its two buttons. Both close it with accept(), so the dialog's result doesn't tell
 * them apart: the import is known by the callback alone.
 */
#include "ChatFeed/ContactCardSheet.h"

#include "ChatFeed/MessageAttachments.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/ViewTheme.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

ContactCardSheet::ContactCardSheet(std::optional<ContactCard110> card, std::function<void()> open, QWidget* parent)
    : QDialog(parent), m_open(std::move(open))
{
    setObjectName(QStringLiteral("contactCardSheet"));
    setWindowTitle(AttachmentRules::contactTitle);
    setFixedWidth(kWidth);
    fillWithBackground(*this);
    const ViewTheme& theme = ViewTheme::current();
    const KitColors& colors = theme.colors();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    auto* header = new QHBoxLayout;
    // The card's own name, even an empty one; "Контакт" only without a card.
    m_heading = kitLabel(card ? card->name : AttachmentRules::contactTitle, KitTextStyle::title2, QFont::Bold, colors.text, this);
    m_heading->setWordWrap(true);
    m_heading->setTextInteractionFlags(Qt::TextSelectableByMouse);
    header->addWidget(m_heading, 1);
    m_done = new TextButton(doneText, TextButtonLook::secondary, this);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(m_done, 0, Qt::AlignTop);
    column->addLayout(header);
    if (card) {
        for (const QString& phone : card->phones) {
            QLabel* line = kitLabel(phone, KitTextStyle::body, std::nullopt, colors.text, this);
            line->setTextInteractionFlags(Qt::TextSelectableByMouse);
            column->addWidget(line);
            m_phones << line;
        }
    }
    // Made with or without a card, so a file whose card could not be read can still be handed on.
    m_import = new TextButton(importText, TextButtonLook::secondary, this);
    connect(m_import, &QPushButton::clicked, this, [this] {
        // The sheet closes first, then the file is handed on.
        const std::function<void()> open = m_open;
        accept();
        if (open)
            open();
    });
    column->addWidget(m_import, 0, Qt::AlignLeft);
    QLabel* note = kitLabel(noteText, KitTextStyle::caption, std::nullopt, colors.textSecondary, this);
    note->setWordWrap(true);
    column->addWidget(note);
}

} // namespace qelt
