/*
 * Holds up to two rows, sharing the contact and an export row handed in from outside, and hides
 * itself when neither shows. Sharing runs from openSharing, which presents a chat picker, to
 * finishSharing, which sends the contact to the chosen chat; the port's contactShared text then
 * becomes a toast.
 */
#include "ChatInfo/ChatInfoShareCard.h"

#include "ChatInfo/ChatPickerSheet.h"
#include "ChatInfo/InfoParts.h"
#include "ChatInfo/InfoRowLabels.h"
#include "ChatInfoStore/ChatInfoPort.h"
#include "ChatPane/ChatPanels.h"

namespace qelt {

ChatInfoShareCard::ChatInfoShareCard(ChatInfoPort* info, ChatPanels* panels, QWidget* parent)
    : InfoCard(std::nullopt, std::nullopt, parent)
    , m_info(info)
{
    m_row = new HoverRow(new InfoActionRow(QStringLiteral("square.and.arrow.up"), shareTitle), [this] { openSharing(); });
    m_row->setAccessibleName(shareTitle);
    addRow(m_row);
    if (m_info && panels)
        connect(m_info, &ChatInfoPort::contactShared, panels,
                [panels](const QString& text) { panels->setToast(text); });
    refreshShown();
}

// Takes one row only: a null or a second row is ignored. The row may come before or after
// setExportShown, as the flag is kept apart from it.
void ChatInfoShareCard::takeExportRow(QWidget* row)
{
    if (m_export || !row)
        return;
    m_exportDivider = new InfoDivider(14);
    addRow(m_exportDivider);
    addRow(row);
    m_export = row;
    refreshShown();
}

void ChatInfoShareCard::setExportShown(bool shown)
{
    m_exportShown = shown;
    refreshShown();
}

void ChatInfoShareCard::refreshShown()
{
    // The share row for a person's chat only, as its route says.
    const bool share = m_info && m_info->menu().shareContact;
    const bool exports = m_export && m_exportShown;
    m_row->setVisible(share);
    if (m_export) {
        // The divider needs a row on both sides. With the export alone it stays hidden, and the
        // card still shows.
        m_exportDivider->setVisible(share && exports);
        m_export->setVisible(exports);
    }
    setVisible(share || exports);
}

void ChatInfoShareCard::openSharing()
{
    // A press while a sheet is still held is ignored, so two pickers never stack up.
    if (!m_info || m_sheet || !m_info->menu().shareContact)
        return;
    auto* sheet = new ChatPickerSheet(sheetTitle, m_info->shareTargets(),
                                      [self = QPointer<ChatInfoShareCard>(this)](std::optional<ChatSummary> chosen) {
                                          // The weak pointer lets the picker answer harmlessly
                                          // after the card is gone.
                                          if (self)
                                              self->finishSharing(std::move(chosen));
                                      },
                                      this);
    m_sheet = sheet;
    InfoParts::present(sheet);
}

// An empty choice just closes the sheet. The port is checked again because it may have gone while
// the picker was open.
void ChatInfoShareCard::finishSharing(std::optional<ChatSummary> chosen)
{
    InfoParts::dismiss(m_sheet);
    if (chosen && m_info)
        m_info->sendContact(std::move(*chosen));
}

} // namespace qelt
