/*
 * Puts up a chat picker for the router's current capture request and sends the capture file to the
 * chats picked there. A change of request closes the old sheet and builds a batch and a sheet for
 * the new one; finishing the sheet clears the request in the router. The temporary file's life is
 * tied to a shared handle, not to the sheet, so a send under way can outlast the picker.
 */
#include "CallWindows/CallCaptureRecipientHost.h"

#include "Recipients/MacRecipients054.h"
#include "Recipients/SystemRecipient066.h"
#include "ChatRoom/RecipientBatch.h"
#include "Media/TempMedia.h"
#include "Support/Error.h"
#include "ViewKit/ViewTheme.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

namespace qelt {

CallCaptureRecipientHost::CallCaptureRecipientHost(CallCaptureRecipients& router, CallSnapshots& snapshots,
                                                   std::function<std::vector<ChatSummary>()> chats,
                                                   std::function<bool(const APIRequestSession&)> isCurrent,
                                                   QWidget* window)
    // Not the window's child: its owner frees it, and at a quit the window goes first.
    : QObject(nullptr), m_router(router), m_snapshots(&snapshots), m_chats(std::move(chats)),
      m_isCurrent(std::move(isCurrent)), m_window(window)
{
    connect(&router, &CallCaptureRecipients::requestChanged, this, &CallCaptureRecipientHost::requestChanged);
    // A request made before this host existed raised no signal here, so the current one is read
    // once.
    requestChanged();
}

void CallCaptureRecipientHost::requestChanged()
{
    const std::optional<CallCaptureRecipients::Request> request = m_router.request();
    if (request && m_shown == request->id)
        return;
    // Deletion is deferred because the sheet's own finished signal can lead here, and it must
    // outlive that emission.
    if (QWidget* old = m_sheet.data()) {
        m_sheet = nullptr;
        old->hide();
        old->deleteLater();
    }
    // With A shown and B requested, A's sheet goes and B's id is kept; with no request the id
    // stays empty.
    m_shown.reset();
    if (!request)
        return;
    m_shown = request->id;

    // The file goes once nothing needs it: the batch holds it in its send, and a
    // running send keeps the batch after the sheet has gone.
    const QUrl url = request->url;
    // The pointer is null, yet its deleter still runs when the last copy goes, handing the removal
    // to the media worker.
    const std::shared_ptr<void> file(nullptr, [url](void*) {
        std::function<bool()> remove = [url] {
            removeTempMedia(url);
            return true;
        };
        chatMediaWorker().submit([remove] { remove(); });
    });
    const std::vector<ChatSummary> known = m_chats ? m_chats() : std::vector<ChatSummary>();
    const APIRequestSession session = request->session;
    auto isCurrent = m_isCurrent;
    auto chats = m_chats;
    // Without an isCurrent function the answer is no, so nothing may be sent.
    RecipientBatch::MaySend maySend = [isCurrent, session] { return isCurrent && isCurrent(session); };
    RecipientBatch::MaySendTo maySendTo = SystemRecipient066::sendableIn(chats);
    QPointer<CallSnapshots> snapshots = m_snapshots;
    RecipientBatch::SendItem send = [file, known, session, snapshots, url](QString chatId, QString,
                                                                           QString) -> QCoro::Task<void> {
        // Captures live in the lambda object, not in the coroutine; this local copy holds the file
        // across the await even if the lambda is destroyed.
        const auto keep = file;
        std::optional<ChatSummary> chat;
        for (const ChatSummary& candidate : known)
            if (candidate.id == chatId)
                chat = candidate;
        // A chat absent from the list taken when the sheet opened ends as a cancellation.
        if (!chat || !snapshots)
            throw CancellationError();
        auto sending = snapshots->sendCallSnapshotToChat(url, *chat, session);
        co_await std::move(sending);
    };
    auto batch = std::make_unique<RecipientBatch>(QStringList{url.path()}, std::move(maySend), std::move(maySendTo),
                                                  std::move(send));
    auto* sheet = new MacRecipients054(std::move(batch), known, m_window);
    if (auto* layout = qobject_cast<QBoxLayout*>(sheet->layout())) {
        // The line keeps the default padding on every edge, so it does not touch the sheet's top.
        auto* padded = new QWidget(sheet);
        auto* box = new QVBoxLayout(padded);
        box->setContentsMargins(captionPadding, captionPadding, captionPadding, captionPadding);
        auto* caption = new QLabel(noChatText, padded);
        caption->setWordWrap(true);
        // The line stands centred over the list, as the sheet's stack centres its children.
        caption->setAlignment(Qt::AlignHCenter);
        followTextStyle(caption, KitTextStyle::caption);
        box->addWidget(caption);
        layout->insertWidget(0, padded);
    }
    const QUuid id = request->id;
    // The id is compared so that a late finish of A's sheet leaves a newer request B in place.
    connect(sheet, &QDialog::finished, this, [this, id] {
        if (m_router.request() && m_router.request()->id == id)
            m_router.setRequest(std::nullopt);
    });
    m_sheet = sheet;
    sheet->setWindowModality(Qt::WindowModal);
    sheet->show();
}

} // namespace qelt
