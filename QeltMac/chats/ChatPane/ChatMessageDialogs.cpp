/*
 * Builds and opens the confirmations and the recipients sheet the chat pane shows, and passes the
 * user's choice on to the room, which does the deleting, pinning and forwarding. Each starts the
 * same way: the open dialog of its kind is dropped, a new one is built and wired, its slot is
 * filled, and it is opened without blocking. The finished handler of a dialog empties its slot
 * only while that slot still points to it, so a replaced dialog cannot clear its successor's
 * state. For a single message and for forwarding, a copy of the subject is kept beside the slot
 * and each change of it is signalled.
 */
#include "ChatPane/ChatMessageDialogs.h"

#include "ChatCompanions/ChatPins.h"
#include "ChatCompanions/ChatTexts.h"
#include "Recipients/MacRecipients054.h"
#include "ChatFeed/MacQuoteAttachment122.h"
#include "ViewKit/ElidedLabel.h"
#include "ViewKit/ViewTheme.h"
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include "ChatRoom/ChatPaneRoom.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace qelt {

namespace {

// Closes a dialog that is being replaced without acting on it.
void dismissQuietly(QPointer<QMessageBox>& slot)
{
    if (QMessageBox* old = slot.data()) {
        // Emptied before reject(), which emits finished at once: the handler then finds that the
        // slot is not its box and returns. In the other order it would reset the subject and
        // signal a change in the middle of a replacement.
        slot = nullptr;
        old->reject();
    }
}

} // namespace

ChatMessageDialogs::ChatMessageDialogs(QWidget* pane, ChatPaneRoom* room, FeedPictureSource* pictures,
                                       MessageAdmissionSource* admissions)
    : QObject(pane)
    , m_pane(pane)
    , m_room(room)
    , m_pictures(pictures)
    , m_admissions(admissions)
{
}

ChatMessageDialogs::~ChatMessageDialogs()
{
    // The dialogs are the pane's children and go with it; a sheet ends its own send.
    for (QMessageBox* box : {m_deleteBox.data(), m_pinBox.data(), m_selectionBox.data()})
        if (box)
            box->disconnect(this);
    // Once disconnected, a dialog that finishes later no longer reaches handlers that use this
    // object's members.
    if (m_sheet)
        m_sheet->disconnect(this);
}

QMessageBox* ChatMessageDialogs::makeBox(const QString& title, const QString& text)
{
    auto* box = new QMessageBox(m_pane);
    box->setWindowTitle(title);
    // Characters that look like markup stay literal in the headline.
    box->setTextFormat(Qt::PlainText);
    box->setText(title);
    box->setInformativeText(text);
    box->setIcon(QMessageBox::NoIcon);
    box->setWindowModality(Qt::WindowModal);
    // The box deletes itself once it is closed, which is why the slots are QPointers and no code
    // here deletes a box.
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

void ChatMessageDialogs::confirmDelete(const ChatMessage& message)
{
    dismissQuietly(m_deleteBox);
    QMessageBox* box = makeBox(deleteTitle, deleteMessageText);
    QPushButton* remove = box->addButton(deleteText, QMessageBox::DestructiveRole);
    remove->setProperty("destructive", true);
    QPushButton* cancel = box->addButton(cancelText, QMessageBox::RejectRole);
    // Cancel is both the default and the escape button, so neither Return nor Escape deletes by
    // reflex.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // The message is captured by value: the caller's reference may be gone by the click, and
    // m_deleting may already be reset, depending on whether clicked or finished is handled first.
    connect(remove, &QPushButton::clicked, this, [this, message] {
        if (m_room)
            m_room->requestDelete(message);
    });
    connect(box, &QMessageBox::finished, this, [this, box] {
        if (m_deleteBox != box)
            return;
        m_deleteBox = nullptr;
        m_deleting.reset();
        Q_EMIT deletingChanged();
    });
    // Slot and subject are both set before the signal, so listeners see a matching pair. If B is
    // asked for while A is open, m_deleting goes from A to B with one signal and no empty state
    // between.
    m_deleteBox = box;
    m_deleting = message;
    Q_EMIT deletingChanged();
    box->open();
}

void ChatMessageDialogs::choosePin(const ChatMessage& message)
{
    dismissQuietly(m_pinBox);
    QMessageBox* box = makeBox(pinTitle, pinMessageText);
    for (const PinDuration& duration : ChatPins::durations) {
        // The label is shown as it is: "&" in it is no mnemonic.
        QPushButton* button = box->addButton(plainMenuText(duration.label), QMessageBox::AcceptRole);
        // Each button carries its own copy of the message and of its duration, so the handler need
        // not look up which button was pressed.
        connect(button, &QPushButton::clicked, this,
                [this, message, duration] {
                    if (m_room)
                        m_room->requestPin(message, duration);
                });
    }
    QPushButton* cancel = box->addButton(cancelText, QMessageBox::RejectRole);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::finished, this, [this, box] {
        if (m_pinBox != box)
            return;
        m_pinBox = nullptr;
        m_pinning.reset();
        Q_EMIT pinningChanged();
    });
    m_pinBox = box;
    m_pinning = message;
    Q_EMIT pinningChanged();
    box->open();
}

void ChatMessageDialogs::forward(const ChatMessage& message) { present({message}, false); }

void ChatMessageDialogs::forwardSelection()
{
    // The selection is read once here; the sheet works on this list even if the selection changes
    // while it is open.
    std::vector<ChatMessage> chosen = m_room ? m_room->selectedMessages() : std::vector<ChatMessage>{};
    if (!chosen.empty())
        present(std::move(chosen), true);
}

void ChatMessageDialogs::present(std::vector<ChatMessage> messages, bool fromSelection)
{
    if (MacRecipients054* old = m_sheet.data()) {
        // A sheet that is sending keeps its place; another one is not stacked over it.
        if (old->isSending())
            return;
        // The same order as in dismissQuietly: the slot is emptied first, so the old sheet's
        // finished handler leaves m_forwarding alone.
        m_sheet = nullptr;
        old->reject();
    }
    // A new batch per presentation, bound to the sign-in current now.
    auto* sheet = new MacRecipients054(m_room ? m_room->forwardBatch(messages) : nullptr,
                                   m_room ? m_room->forwardTargets() : std::vector<ChatSummary>{}, m_pane);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The count decides, not the origin: a selection of one message with an attachment gets the
    // preview too.
    if (messages.size() == 1 && !messages.front().attachments.empty()) {
        // The one message forwarded shows its attachment over the list.
        auto* quote = new MacQuoteAttachment122(sheet);
        quote->setObjectName(QStringLiteral("forwardedAttachment"));
        quote->setPictures(m_pictures);
        quote->setAdmissions(m_admissions);
        quote->setMessage(messages.front());
        auto* header = new QWidget(sheet);
        auto* outer = new QHBoxLayout(header);
        outer->setContentsMargins(20, 12, 20, 0);
        // The caption and the box, at most 260 wide, centred over the list.
        auto* preview = new QWidget(header);
        preview->setObjectName(QStringLiteral("forwardedPreview"));
        preview->setMaximumWidth(260);
        auto* row = new QHBoxLayout(preview);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        {
            // One line: a long file name ends with «…» before the box.
            auto* caption = new ElidedLabel(QString(), preview);
            followTextStyle(caption, KitTextStyle::caption);
            setTextColor(caption, ViewTheme::current().colors().text);
            // Its whole width where the row has room, less where it has not.
            caption->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
            caption->setObjectName(QStringLiteral("forwardedCaption"));
            row->addWidget(caption);
            // The caption follows the stored copy, as the box does.
            const auto follow = [quote, caption] {
                caption->setFullText(quote->attachment() ? MacQuoteAttachment122::caption(*quote->attachment())
                                                         : QString());
                caption->setVisible(quote->attachment().has_value());
            };
            // Called once by hand, because the signal only tells of later changes; the quote must
            // already have its message by now.
            follow();
            connect(quote, &MacQuoteAttachment122::attachmentChanged, caption, follow);
        }
        // Spare width goes between caption and box, which keeps the box at the right edge of the
        // preview.
        row->addStretch();
        quote->setParent(preview);
        row->addWidget(quote);
        outer->addStretch(1);
        // The factor 100 against 1 and 1 gives the preview nearly all the width until its maximum
        // stops it. In a header 460 wide, the margins leave 420: the preview takes 260 and each
        // side 80.
        outer->addWidget(preview, 100);
        outer->addStretch(1);
        sheet->setHeader(header);
    }
    // A run that was not fully delivered leaves the selection in place, and forwarding a single
    // message never touches it.
    if (fromSelection) {
        // Everything delivered ends the selection, as a forward of the selection does.
        connect(sheet, &MacRecipients054::runFinished, this, [this](bool delivered) {
            if (delivered && m_room)
                m_room->clearSelection();
        });
    }
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_sheet != sheet)
            return;
        m_sheet = nullptr;
        m_forwarding.reset();
        Q_EMIT forwardingChanged();
    });
    m_sheet = sheet;
    // Moved only now, since the batch and the preview above still read the list.
    m_forwarding = std::move(messages);
    Q_EMIT forwardingChanged();
    sheet->open();
}

void ChatMessageDialogs::confirmDeleteSelection()
{
    // The plan only picks the case and the wording. The button's handler passes no messages, so
    // the room works out what to delete at the click.
    const ChatDeletePlan plan = m_room ? m_room->deletePlan() : ChatDeletePlan::nothing();
    switch (plan.kind) {
    case ChatDeletePlan::Kind::nothing: return;
    // The room says itself that only one's own messages may go.
    case ChatDeletePlan::Kind::onlyForeign: m_room->requestDeleteSelected(); return;
    case ChatDeletePlan::Kind::confirm: break;
    }
    dismissQuietly(m_selectionBox);
    QMessageBox* box =
        makeBox(ChatTexts::deleteSelectedTitle(plan.count), ChatTexts::deleteSelectedMessage(plan.foreign));
    QPushButton* remove = box->addButton(deleteText, QMessageBox::DestructiveRole);
    remove->setProperty("destructive", true);
    QPushButton* cancel = box->addButton(cancelText, QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(remove, &QPushButton::clicked, this, [this] {
        if (m_room)
            m_room->requestDeleteSelected();
    });
    // No subject is kept for a selection, so there is only the slot to clear and nothing to
    // signal.
    connect(box, &QMessageBox::finished, this, [this, box] {
        if (m_selectionBox == box)
            m_selectionBox = nullptr;
    });
    m_selectionBox = box;
    box->open();
}

} // namespace qelt
