/*
 * Turns Esc presses, main-window requests and some message actions into operations on one pane's
 * room, panels and dialogs. Input comes in two ways: through an event filter on the pane, and
 * through the main state's signals, which are connected once a state is given and the pane has
 * been shown. Esc runs in three stages: facts are gathered, a function without side effects picks
 * one step, and that step is carried out. Room and state are weak pointers, tested before use, so
 * a command whose target is gone does nothing.
 */
#include "ChatPane/ChatPaneCommands.h"

#include "ChatMedia/ChatMediaController.h"
#include "ChatPane/ChatHeader.h"
#include "ChatPane/ChatPane.h"
#include "ChatPane/ChatPanels.h"
#include "ChatPane/ChatSearchModel.h"
#include "ChatPane/PinnedBar.h"
#include "ChatPane/SelectionBar.h"
#include "ChatRoom/ChatPaneRoom.h"
#include "ComposerBar/ComposerBar.h"
#include "ViewKit/FocusChain.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace qelt {

// The order of the tests is the priority, and facts that lose stay true for the next press. With
// the info column on its main page and a reply pending, the first press gives closeInfo, the
// second cancelReply, the third closeChat.
ChatEscapeStep chatEscapeStep(const ChatEscapeFacts& facts)
{
    if (facts.recording)
        return ChatEscapeStep::cancelRecording;
    if (facts.infoOpen)
        return ChatEscapeStep::closeInfo;
    if (facts.selecting)
        return ChatEscapeStep::exitSelection;
    if (facts.replying)
        return ChatEscapeStep::cancelReply;
    if (facts.editing)
        return ChatEscapeStep::cancelEdit;
    return ChatEscapeStep::closeChat;
}

namespace {

// The pane's recording is its media controller's.
class PaneVoiceRecording final : public ChatVoiceRecording {
public:
    explicit PaneVoiceRecording(ChatMediaController* media)
        : m_media(media)
    {
    }
    // With the controller gone this answers false, so Esc moves on to the next step instead of
    // stopping at a recording that no longer exists.
    bool recording() const override { return m_media && m_media->recording(); }
    void cancelRecording() override
    {
        if (m_media)
            m_media->cancelRecording();
    }

private:
    QPointer<ChatMediaController> m_media;
};

} // namespace

// The pane must have built its feed and panels before this runs, because both are read here and
// kept or passed on.
ChatPaneCommands::ChatPaneCommands(ChatPane& pane)
    : QObject(&pane)
    , m_pane(pane)
    , m_chatId(pane.route().chatId)
    , m_room(pane.room())
    , m_recording(std::make_unique<PaneVoiceRecording>(pane.media()))
{
    m_panels = pane.panels();
    m_dialogs = new ChatMessageDialogs(&pane, m_room, pane.feed()->quoteThumbnails(), pane.feed()->quoteAdmissions());
    // Most chats never select a message: the bar is made at the first selection.
    if (m_room)
        connect(m_room, &ChatPaneRoom::selectedChanged, this, &ChatPaneCommands::makeSelectionBar);
    // The room may already hold a selection, for which no change signal would come.
    makeSelectionBar();
    pane.installEventFilter(this);
}

// Runs at every selection change, but the first guard lets it build only once; the bar is kept
// after the selection empties and serves the later ones.
void ChatPaneCommands::makeSelectionBar()
{
    if (m_selectionBar || !m_room || m_room->selected().isEmpty())
        return;
    m_selectionBar = new SelectionBar(m_room, &m_pane);
    // Right above the messages, under the search bar and whatever the chat shows
    // under its header.
    QVBoxLayout* column = m_pane.column();
    // Inserting at the pinned bar's index pushes that bar down: if it was at 2, the selection bar
    // takes 2 and the pinned bar becomes 3.
    column->insertWidget(column->indexOf(m_pane.pinnedBar()), m_selectionBar);
    // Qt puts a widget made late at the end of the tab order, although this one stands mid-column;
    // it must be in the layout before its place can be taken from there.
    FocusChain::placeByLayout(m_selectionBar);
    connect(m_selectionBar, &SelectionBar::forwardRequested, m_dialogs, &ChatMessageDialogs::forwardSelection);
    connect(m_selectionBar, &SelectionBar::deleteRequested, m_dialogs, &ChatMessageDialogs::confirmDeleteSelection);
}

ChatPaneCommands::~ChatPaneCommands() = default;

void ChatPaneCommands::follow(MainState& state)
{
    // The first state stays for as long as it lives; a later call does not replace it.
    if (m_state)
        return;
    m_state = &state;
    // A pane already on screen has had its Show event, so waiting for the filter could miss it; a
    // hidden one subscribes when shown.
    if (m_pane.isVisible())
        subscribe();
}

// Reached from follow() and from every Show event, so the flag keeps each signal from being
// connected twice. Hiding the pane does not disconnect anything.
void ChatPaneCommands::subscribe()
{
    if (m_subscribed || !m_state)
        return;
    m_subscribed = true;
    connect(m_state, &MainState::requested, this, &ChatPaneCommands::handleRequest);
    // A found message of this chat, asked for while the chat is open, is reached here.
    connect(m_state, &MainState::messageToShow, this, [this](const ChatRoute& route) {
        if (route.chatId == m_chatId)
            m_panels->revealRequested(route, m_room);
    });
    connect(m_state, &MainState::pendingInfoChatIdChanged, this,
            [this] { handlePendingInfo(m_state ? m_state->pendingInfoChatId() : std::nullopt); });
    // A request made before the pane was shown is taken now.
    handlePendingInfo(m_state->pendingInfoChatId());
}

bool ChatPaneCommands::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_pane) {
        if (event->type() == QEvent::Show) {
            // Show is not consumed: it falls through to the return below, and the pane still
            // handles it itself.
            subscribe();
        } else if (event->type() == QEvent::KeyPress) {
            // Only a press that nothing inside the pane took (a search field closing
            // itself takes its own) reaches the pane.
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
                escape();
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

// Without a room the last three facts stay false, so Esc goes from the recording and the info
// column straight to closing the chat.
ChatEscapeFacts ChatPaneCommands::escapeFacts() const
{
    ChatEscapeFacts facts;
    facts.recording = m_recording->recording();
    facts.infoOpen = m_panels->infoOpen();
    if (m_room) {
        facts.selecting = !m_room->selected().isEmpty();
        facts.replying = m_room->replyTo().has_value();
        facts.editing = m_room->editing().has_value();
    }
    return facts;
}

ChatEscapeStep ChatPaneCommands::escape()
{
    const ChatEscapeStep step = chatEscapeStep(escapeFacts());
    switch (step) {
    case ChatEscapeStep::cancelRecording: m_recording->cancelRecording(); break;
    // Picked only while the column is open, so the toggle closes it. A page step leaves it open,
    // and a column one page deep takes two presses.
    case ChatEscapeStep::closeInfo:
        // From a page of the column back to its main page first.
        if (!m_panels->infoBack())
            m_panels->toggleInfo();
        break;
    case ChatEscapeStep::exitSelection:
        if (m_room)
            m_room->clearSelection();
        break;
    case ChatEscapeStep::cancelReply:
        if (m_room)
            m_room->cancelReply();
        break;
    case ChatEscapeStep::cancelEdit:
        // As the strip's cancel: the edit's text goes, a draft the edit's end gave back stays.
        m_pane.composer()->cancelEdit();
        break;
    case ChatEscapeStep::closeChat: closeChat(); break;
    }
    return step;
}

void ChatPaneCommands::closeChat()
{
    if (m_state)
        m_state->setOpenChat(std::nullopt);
}

// Unlike Esc, a close request skips the intermediate steps, even during a recording or a
// selection.
void ChatPaneCommands::handleRequest(MainState::Request request)
{
    switch (request) {
    // Whatever the composer holds.
    case MainState::Request::closeChat: closeChat(); break;
    case MainState::Request::searchInChat: m_panels->requestSearch(); break;
    case MainState::Request::writeInChat: m_pane.focusField(); break;
    default: break;
    }
}

void ChatPaneCommands::handlePendingInfo(const std::optional<QString>& chatId)
{
    // A request for another chat waits for that chat's pane.
    if (!chatId || *chatId != m_chatId)
        return;
    // Cleared before the column opens, so the request is used up once; a nested call caused by the
    // clearing gets no id and returns at the top.
    if (m_state)
        m_state->setPendingInfoChatId(std::nullopt);
    // An open column must be left alone, as the toggle would close it.
    if (!m_panels->infoOpen())
        m_panels->toggleInfo();
}

// The result tells whether the kind belongs here, not whether anything happened: with the room
// gone, retry still returns true.
bool ChatPaneCommands::perform(const ChatMessageAction& action, const ChatMessage& message)
{
    using Kind = ChatMessageAction::Kind;
    switch (action.kind) {
    case Kind::retry: retry(); return true;
    case Kind::openDirectChat: openDirectChat(message); return true;
    case Kind::forward: m_dialogs->forward(message); return true;
    case Kind::remove: m_dialogs->confirmDelete(message); return true;
    case Kind::pin: m_dialogs->choosePin(message); return true;
    case Kind::unpin: unpin(message); return true;
    default: return false;
    }
}

void ChatPaneCommands::retry()
{
    if (m_room)
        m_room->requestRetry();
}

void ChatPaneCommands::openDirectChat(const ChatMessage& message)
{
    if (m_room)
        m_room->requestDirectChat(message);
}

void ChatPaneCommands::unpin(const ChatMessage& message)
{
    if (m_room)
        m_room->requestUnpin(message);
}

} // namespace qelt
