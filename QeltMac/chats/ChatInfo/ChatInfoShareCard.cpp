#include "ChatInfo/ChatInfoShareCard.h"

#include "ChatInfo/ChatPickerSheet.h"
#include "ChatInfo/InfoParts.h"
#include "ChatInfo/InfoRowLabels.h"
#include "ChatInfoStore/ChatInfoStore.h"
#include "ChatPane/ChatPanels.h"

#include <QCoro/QCoroTask>

namespace qelt {

namespace {

QCoro::Task<void> shareAndReport(QPointer<ChatInfoStore> store, QPointer<ChatPanels> panels, ChatSummary target)
{
    if (!store)
        co_return;
    auto sharing = store->shareContact(std::move(target));
    const QString said = co_await std::move(sharing);
    if (panels)
        panels->setToast(said);
}

} // namespace

ChatInfoShareCard::ChatInfoShareCard(ChatInfoStore* store, ChatPanels* panels, QWidget* parent)
    : InfoCard(std::nullopt, std::nullopt, parent)
    , m_store(store)
    , m_panels(panels)
{
    m_row = new HoverRow(new InfoActionRow(QStringLiteral("square.and.arrow.up"), shareTitle), [this] { openSharing(); });
    m_row->setAccessibleName(shareTitle);
    addRow(m_row);
    // A person's chat only, as its route says.
    setVisible(m_store && m_store->menu().shareContact);
}

void ChatInfoShareCard::openSharing()
{
    if (!m_store || m_sheet || !m_store->menu().shareContact)
        return;
    auto* sheet = new ChatPickerSheet(sheetTitle, m_store->shareTargets(),
                                      [self = QPointer<ChatInfoShareCard>(this)](std::optional<ChatSummary> chosen) {
                                          if (self)
                                              self->finishSharing(std::move(chosen));
                                      },
                                      this);
    m_sheet = sheet;
    InfoParts::present(sheet);
}

void ChatInfoShareCard::finishSharing(std::optional<ChatSummary> chosen)
{
    InfoParts::dismiss(m_sheet);
    if (chosen)
        shareAndReport(m_store, m_panels, std::move(*chosen));
}

} // namespace qelt
