/*
 * Builds the rows that export a chat and block, unblock or report its peer. Changes in the store
 * or the safety flows lead to refresh(), which works out visibility, busy marks and enabled states
 * anew from their current values, so no copy of the blocked state is kept here. Export runs in
 * stages: exportChat() asks the store for a file, its exportPrepared signal reaches
 * savePrepared(), which asks for a destination and calls saveExport(), and exportSaved ends in a
 * toast. The store, the panels and the flows may each be null, but the flows are held by a plain
 * pointer and must outlive this widget.
 */
#include "ChatInfo/ChatSafetyRows.h"

#include "ChatInfo/ChatInfoShareCard.h"
#include "ChatInfo/InfoRowLabels.h"
#include "ChatInfo/InfoRows.h"
#include "ChatInfoStore/ChatInfoPort.h"
#include "ChatPane/ChatPanels.h"
#include "ChatPane/ChatSafetyFlows.h"
#include "SafetyStores/ReportRequest.h"
#include "SafetyStores/SafetyTexts.h"
#include "ViewKit/FilePanels.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QFileInfo>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

namespace {

// Runs a modal dialog and returns only once it is closed, while other events go on being handled.
// Cancelling gives no value.
std::optional<QString> saveDialog(QWidget* over, const QString& proposedName)
{
    QFileDialog dialog(over, ChatSafetyRows::exportTitle);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("Текст (*.txt)"));
    // Added when the typed name has no extension: "notes" is returned as "notes.txt".
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setDirectory(startFolder(FileFolder::documents));
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

// Passed to the tinted rows as a function, not as a colour, so that they can look the colour up
// again when the theme changes.
QColor dangerColor(const KitColors& c)
{
    return c.danger;
}

QColor primaryTint(const KitColors& c)
{
    return c.primary;
}

} // namespace

// With peer "7": signed in as "7" gives false, as "8" gives true, and with no known user also
// true. A missing or empty peer id gives false, so after a true result the id may be dereferenced.
bool ChatSafetyRows::showsBlockCard(InfoKind kind, const std::optional<QString>& peerId,
                                    const std::optional<QString>& myId)
{
    return kind == InfoKind::contact && peerId && !peerId->isEmpty() && (!myId || *myId != *peerId);
}

ChatSafetyRows::ChatSafetyRows(ChatInfoPort* store, ChatPanels* panels, ChatSafetyFlows* safety, QWidget* parent)
    : QWidget(parent), m_store(store), m_panels(panels), m_safety(safety), m_pick(&saveDialog)
{
    setObjectName(QStringLiteral("chatSafetyRows"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    m_exportCard = new InfoCard(std::nullopt, std::nullopt, this);
    m_exportLabel = new InfoActionRow(QStringLiteral("square.and.arrow.down"), exportTitle);
    m_exportRow = new HoverRow(m_exportLabel, [this] { exportChat(); });
    m_exportRow->setAccessibleName(exportTitle);
    m_exportCard->addRow(m_exportRow);
    column->addWidget(m_exportCard);

    m_blockCard = new InfoCard(std::nullopt, SafetyTexts::blockMessage, this);
    m_blockLabel = new InfoTintedRow(QStringLiteral("hand.raised"), SafetyTexts::block, &dangerColor);
    m_unblockLabel = new InfoTintedRow(QStringLiteral("hand.raised.slash"), SafetyTexts::unblock, &primaryTint);
    // Both rows run the same action, which decides by the block list at the moment of the click
    // and not by which row was clicked.
    m_blockRow = new HoverRow(m_blockLabel, [this] { toggleBlock(); });
    m_unblockRow = new HoverRow(m_unblockLabel, [this] { toggleBlock(); });
    m_blockRow->setAccessibleName(SafetyTexts::block);
    m_unblockRow->setAccessibleName(SafetyTexts::unblock);
    auto* report = new InfoTintedRow(QStringLiteral("exclamationmark.bubble"), SafetyTexts::report, &dangerColor);
    m_reportRow = new HoverRow(report, [this] { reportPeer(); });
    m_reportRow->setAccessibleName(SafetyTexts::report);
    m_blockCard->addRow(m_blockRow);
    m_blockCard->addRow(m_unblockRow);
    m_blockCard->addRow(new InfoDivider(14));
    m_blockCard->addRow(m_reportRow);
    column->addWidget(m_blockCard);

    if (m_store) {
        connect(m_store, &ChatInfoPort::exportingChanged, this, &ChatSafetyRows::refresh);
        connect(m_store, &ChatInfoPort::summaryChanged, this, &ChatSafetyRows::refresh);
        // The outcomes show while the rows do.
        connect(m_store, &ChatInfoPort::exportPrepared, this, &ChatSafetyRows::savePrepared);
        connect(m_store, &ChatInfoPort::exportSaved, this,
                [this](bool saved) { toast(saved ? savedText : saveFailedText); });
    }
    if (m_safety)
        m_safety->subscribeChanges(this, [this] { refresh(); });
    // The connections above report later changes only, so the first state is set here.
    refresh();
}

// Works once: while the first card exists, later calls do nothing. The host is stored before
// refresh(), which then hides the row's former card and tells the new one whether to show the
// export.
void ChatSafetyRows::placeExportIn(ChatInfoShareCard& card)
{
    if (m_exportHost)
        return;
    m_exportHost = &card;
    card.takeExportRow(m_exportRow);
    refresh();
}

bool ChatSafetyRows::peerBlocked() const
{
    if (!m_store || !m_safety)
        return false;
    const std::optional<QString>& peer = m_store->route().peerId;
    return peer && m_safety->isBlocked(*peer);
}

void ChatSafetyRows::refresh()
{
    const bool exporting = m_store && m_store->exporting();
    const bool exports = m_store && m_store->menu().exportChat;
    m_exportCard->setVisible(exports && !m_exportHost);
    if (m_exportHost)
        m_exportHost->setExportShown(exports);
    m_exportLabel->titleLabel()->setText(exporting ? exportingTitle : exportTitle);
    m_exportLabel->setBusy(exporting);
    // Keeps a second click from starting another export during a run; exportChat() itself makes no
    // such check.
    m_exportRow->setEnabled(!exporting);

    const std::optional<User> me = m_store ? m_store->me() : std::nullopt;
    const bool shown = m_store && m_safety
        && showsBlockCard(m_store->kind(), m_store->route().peerId,
                          me ? std::optional<QString>(me->id) : std::nullopt);
    m_blockCard->setVisible(shown);
    // The rows below keep their last state under the hidden card and are brought up to date when
    // it is shown again.
    if (!shown)
        return;
    // The id is known to be present, since showsBlockCard() returned true.
    const QString peer = *m_store->route().peerId;
    const bool blocked = m_safety->isBlocked(peer);
    const bool busy = m_safety->isBusy(peer);
    m_blockRow->setVisible(!blocked);
    m_unblockRow->setVisible(blocked);
    // The hidden row is updated too: if the block list flips while the peer is still busy, the row
    // that appears is already disabled and marked busy.
    for (auto [row, label] : {std::pair{m_blockRow, m_blockLabel}, std::pair{m_unblockRow, m_unblockLabel}}) {
        label->setBusy(busy);
        row->setEnabled(!busy);
    }
    if (m_blockCard->footer())
        m_blockCard->footer()->setVisible(blocked);
}

void ChatSafetyRows::toggleBlock()
{
    if (!m_store || !m_safety || !m_store->route().peerId)
        return;
    const ChatRoute& route = m_store->route();
    const QString peer = *route.peerId;
    // Checked again although the rows are disabled while busy, because this method is public and
    // can be called without a click.
    if (m_safety->isBusy(peer))
        return;
    if (m_safety->isBlocked(peer))
        m_safety->unblock(peer, route.title);
    else
        m_safety->confirmBlock(BlockedUser{peer, route.title, m_store->avatarURL()});
}

// Looks at neither the blocked nor the busy state, so a peer who is already blocked can still be
// reported.
void ChatSafetyRows::reportPeer()
{
    if (!m_store || !m_safety || !m_store->route().peerId)
        return;
    m_safety->report(reportUser(*m_store->route().peerId, m_store->route().title));
}

// Without panels the message is dropped silently.
void ChatSafetyRows::toast(const QString& text)
{
    if (m_panels)
        m_panels->setToast(text);
}

void ChatSafetyRows::exportChat()
{
    if (m_store)
        m_store->prepareExport();
}

void ChatSafetyRows::savePrepared(const QString& prepared)
{
    // An empty path is how a failed preparation arrives; no destination is asked for then.
    if (prepared.isEmpty()) {
        toast(prepareFailedText);
        return;
    }
    // Only the file's name is proposed, not its folder: "/tmp/a/chat.txt" offers "chat.txt".
    const std::optional<QString> destination = m_pick ? m_pick(window(), QFileInfo(prepared).fileName()) : std::nullopt;
    // The store is tested after the picker because it may be destroyed while the dialog is open,
    // which turns the guarded pointer null. A cancelled dialog ends here without a toast.
    if (!destination || destination->isEmpty() || !m_store)
        return;
    m_store->saveExport(prepared, *destination);
}

} // namespace qelt
