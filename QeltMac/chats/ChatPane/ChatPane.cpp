#include "ChatPane/ChatPane.h"

#include "ChatMedia/ChatMediaBinder.h"
#include "ChatMedia/ComposerAttachmentsMenu.h"
#include "ChatMedia/ChatMediaController.h"
#include "ChatMedia/ComposerEmojiMenu.h"
#include "ChatMedia/VoiceRecordingBar.h"
#include "ChatFeed/MacQuoteAttachment122.h"
#include "ChatPane/ChatHeader.h"
#include "ChatPane/ChatSearchBar.h"
#include "ChatPane/ChatSearchModel.h"
#include "ChatPane/PinnedBar.h"
#include "ChatPane/SelectionBar.h"
#include "ChatRoom/ChatPaneRoom.h"
#include "Chats/SystemAccount066.h"
#include "ComposerBar/ComposerBar.h"
#include "ComposerBar/ComposerState.h"
#include "ComposerBar/ComposerTextView.h"
#include "ContactShareButton/ContactShare.h"
#include "Support/AfterPaint.h"
#include "ViewKit/FocusChain.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QClipboard>
#include <QtGui/QDesktopServices>
#include <QtGui/QFocusEvent>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QVBoxLayout>

#include <memory>

namespace qelt {

namespace {

// After the paint; one per process, so that a call outlives the pane that posted it.
AfterPaint& afterPaint()
{
    static AfterPaint* runner = new AfterPaint(qApp);
    return *runner;
}

} // namespace

QString ChatDrafts::key(const std::optional<QString>& accountId, const QString& chatId)
{
    // One account never sees another's drafts.
    return accountId.value_or(QString()) + QLatin1Char('\n') + chatId;
}

void ChatDrafts::setText(const QString& key, const QString& text)
{
    if (text.isEmpty())
        m_texts.remove(key);
    else
        m_texts.insert(key, text);
}

ChatPane::ChatPane(ChatRoute route, ChatPaneRoom* room, ChatFeedOptions options, QWidget* parent)
    : QWidget(parent)
    , m_route(std::move(route))
    , m_room(room)
    , m_panels(new ChatPanels(this))
{
    setObjectName(QStringLiteral("chatPane"));
    // A row of the conversation column and, once given, the side column after it.
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    m_conversation = new QWidget(this);
    m_conversation->setObjectName(QStringLiteral("chatPaneConversation"));
    m_row->addWidget(m_conversation, 1);
    auto* column = new QVBoxLayout(m_conversation);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new ChatHeader(m_route, room, this);
    column->addWidget(m_header);
    // The call banner comes between the header and the pinned bar once a group call runs.
    m_pinned = new PinnedBar(this);
    m_pinned->follow(room);
    column->addWidget(m_pinned);

    // The feed lies over the wallpaper layer, which lets every click through.
    auto* body = new QWidget(this);
    auto* layers = new QStackedLayout(body);
    layers->setStackingMode(QStackedLayout::StackAll);
    m_background = new ChatBackground(options.wallpaper, body);
    options.seeThrough = m_background->wallpaper() != nullptr;
    // The menu offers only what the pane can carry out now.
    options.offers = [this](ChatMessageAction::Kind kind) { return canPerform(kind); };
    m_feed = new ChatFeedView(room, std::move(options), body);
    layers->addWidget(m_background);
    layers->addWidget(m_feed);
    m_feed->raise();
    column->addWidget(body, 1);

    m_moderationHint = new QLabel(this);
    m_moderationHint->setObjectName(QStringLiteral("chatPaneModerationHint"));
    m_moderationHint->setTextFormat(Qt::PlainText);
    m_moderationHint->setAlignment(Qt::AlignCenter);
    m_moderationHint->setWordWrap(true);
    m_moderationHint->setContentsMargins(0, 6, 0, 6);
    m_moderationHint->setAutoFillBackground(true);
    m_moderationHint->hide();
    column->addWidget(m_moderationHint);
    if (room)
        setModerationHint(room->moderationHint());

    m_composer = new ComposerState(this);
    m_bar = new ComposerBar(room, m_composer, this);
    // The reply strip shows the quoted picture through the quotes' own loader.
    m_bar->stripAttachment()->setPictures(m_feed->quoteThumbnails());
    m_bar->stripAttachment()->setAdmissions(m_feed->quoteAdmissions());
    column->addWidget(m_bar);
    if (!SystemAccount066::canSend(m_route)) {
        m_bar->hide();
        m_readOnlyNote = new QLabel(SystemAccount066::subtitle, this);
        m_readOnlyNote->setObjectName(QStringLiteral("chatPaneReadOnly"));
        m_readOnlyNote->setTextFormat(Qt::PlainText);
        m_readOnlyNote->setAlignment(Qt::AlignCenter);
        m_readOnlyNote->setContentsMargins(12, 12, 12, 12);
        column->addWidget(m_readOnlyNote);
    }
    restyleNotes();
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &ChatPane::restyleNotes);

    m_media = new ChatMediaController(this);
    m_media->setModel(room);
    auto* binder = new ChatMediaBinder(*this, *m_media, [this](const QString& text) { toast()->setMessage(text); });
    m_mediaBinder = binder;
    binder->setRecipient(m_route.title);
    // The field takes its own drops (text, or media through the intake below); the
    // highlight follows drags over it as over the rest of the pane.
    binder->watchDrags(m_bar->textView()->viewport());
    // What is pasted into or dropped on the field goes to the media first, with its own data.
    ComposerMediaLinks links;
    links.openAttachments = [this] { showAttachments(); };
    links.openEmoji = [this] { showEmoji(); };
    links.intake.paste = [media = QPointer(m_media)](const QMimeData& data) { return media && media->paste(&data); };
    links.intake.drop = [media = QPointer(m_media)](const QMimeData& data) { return media && media->drop(&data); };
    links.startRecording = [media = QPointer(m_media)] {
        if (media)
            media->startRecording();
    };
    // The bar going for good takes a recording with it; the media stay closed until shown again.
    links.removed = [media = QPointer(m_media)] {
        if (!media)
            return;
        media->setClosed(true);
        media->cancelRecording();
    };
    m_mediaLinks = links;
    m_bar->setMediaLinks(std::move(links));
    connect(m_media, &ChatMediaController::recordingChanged, m_bar, [this] {
        const bool recording = m_media->recording();
        // Most chats never record: the bar is made at the first recording.
        if (recording && !m_recordingBar) {
            m_recordingBar = new VoiceRecordingBar(*m_media);
            // Escape and Return of the recording belong to this pane, not the whole window.
            m_recordingBar->setShortcutScope(this);
            m_bar->setRecordingBar(m_recordingBar);
        }
        m_bar->setRecording(recording);
    });
    // The gallery's import shows its progress over the bar until the copies are in.
    connect(m_media, &ChatMediaController::importingPhotosChanged, m_bar, [this] {
        m_bar->setImporting(m_media->importingPhotos() ? std::optional<QString>(ChatMediaController::importingText)
                                                       : std::nullopt);
    });

    connect(m_composer, &ComposerState::textChanged, this, [this](const QString& text) {
        // The text of a message being edited is no draft.
        if (m_drafts && !m_draftBeforeEdit)
            m_drafts->setText(m_draftKey, text);
    });
    // A sent edit gives the field back to the draft it interrupted (the room's end of
    // the edit may have done so already).
    connect(m_bar, &ComposerBar::sent, this, [this](bool editing) {
        if (editing && m_draftBeforeEdit)
            restoreDraft();
    });

    connect(m_header, &ChatHeader::infoToggleRequested, m_panels, &ChatPanels::toggleInfo);
    connect(m_header, &ChatHeader::searchRequested, m_panels, &ChatPanels::requestSearch);
    connect(m_panels, &ChatPanels::searchRequested, this, [this] { m_panels->searchModel(m_route, m_room); });
    connect(m_panels, &ChatPanels::searchChanged, this, &ChatPane::searchChanged);
    connect(m_panels, &ChatPanels::searchQueryChanged, m_feed, &ChatFeedView::setSearchQuery);
    // The panels and the toast hold one text: whoever sets it shows it, and the toast
    // clears it when its time is up.
    connect(m_panels, &ChatPanels::toastChanged, this, [this] {
        if (m_toast || m_panels->toast())
            toast()->setMessage(m_panels->toast());
    });

    connect(m_feed, &ChatFeedView::actionChosen, this, &ChatPane::handleAction);
    // Addresses of the text go to the application's open action; a video card opens its player.
    connect(m_feed, &ChatFeedView::linkActivated, this, [this](const QUrl& url) {
        if (m_links.openURL)
            m_links.openURL(url);
        else
            QDesktopServices::openUrl(url);
    });
    connect(m_feed, &ChatFeedView::videoActivated, this,
            [this](const VideoLink& link) {
                if (m_links.openVideo)
                    m_endVideo = m_links.openVideo(link, this);
                else
                    VideoPlayer::openInBrowser(link);
            });
    // The player goes with its card when the card leaves the screen.
    connect(m_feed, &ChatFeedView::activeVideoCardLeft, this, [this] {
        if (const auto end = std::exchange(m_endVideo, nullptr))
            end();
    });
    connect(m_feed, &ChatFeedView::quoteActivated, this, [this](const QString&, const QString& quotedId) {
        if (m_room && !quotedId.isEmpty())
            m_room->showHighlight(quotedId);
    });
    // A reaction chip toggles the user's reaction through the room, which shows only
    // what the server answers.
    connect(m_feed, &ChatFeedView::reactionToggled, this, [this](const QString& messageId, const QString& emoji) {
        if (m_room)
            m_room->requestReaction(messageId, emoji);
    });
    if (room) {
        connect(room, &ChatPaneRoom::callOngoingChanged, this, &ChatPane::makeCallBanner);
        makeCallBanner();
        connect(room, &ChatPaneRoom::effect, this, &ChatPane::handleEffect);
        connect(room, &ChatPaneRoom::editingChanged, this, &ChatPane::editingChanged);
        connect(room, &ChatPaneRoom::peerPresenceChanged, this, [this] {
            m_header->setPresenceText(m_room ? m_room->presenceText() : std::nullopt);
        });
    }
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && m_room)
            m_room->appDidBecomeActive();
    });
}

ChatPane::~ChatPane()
{
    // The bar's going takes a recording with it, after this body: the media's word of it
    // reaches no slot of this pane.
    disconnect(m_media, nullptr, m_bar, nullptr);
    m_feed->detach();
    std::function<void()> onClose = std::exchange(m_onClose, nullptr);
    QPointer<ChatPaneRoom> room = m_room;
    const bool ownsRoom = room && room->parent() == this;
    // A send that still runs keeps the media and the chat until it ends, so that what is
    // left of it still goes out; the chat stops everything else at once (it marks nothing
    // read) and closes then.
    if (m_media->sending() > 0) {
        ChatMediaController* media = m_media;
        media->setParent(nullptr);
        auto hold = std::make_shared<ChatPaneRoom::SendHold>(ownsRoom ? room->holdForSend() : ChatPaneRoom::SendHold());
        if (ownsRoom)
            room->letGo();
        connect(media, &ChatMediaController::sendsFinished, media, [media, hold, onClose] {
            if (onClose)
                onClose();
            media->deleteLater();
            hold->end();
        });
        return;
    }
    if (onClose)
        onClose();
    // A send of the room's own (a voice message being stopped) keeps it until it is queued.
    if (ownsRoom && room)
        room->letGo();
}

void ChatPane::setLinks(ChatPaneLinks links)
{
    m_links = std::move(links);
    ChatCallLinks calls;
    calls.canCall = m_links.canCall;
    if (m_links.call)
        calls.place = [this](bool video, bool group) {
            if (m_links.call)
                m_links.call(video, group);
        };
    m_header->setCallLinks(calls);
    m_callLinks = calls;
    if (m_callBanner)
        m_callBanner->setLinks(std::move(calls));
    m_mediaLinks.openCamera = nullptr;
    if (m_links.openCamera) {
        // A take joins the draft like a picked photo or video.
        m_mediaLinks.openCamera = [this, media = QPointer(m_media)] {
            if (m_links.openCamera)
                m_links.openCamera(window(), [media](std::optional<QString> file) {
                    if (!media)
                        return;
                    if (!file)
                        media->setToast(ChatMediaController::captureFailedText);
                    else
                        media->add({QUrl::fromLocalFile(*file)}, false);
                });
        };
    }
    m_bar->setMediaLinks(m_mediaLinks);
    if (m_links.mentionSources)
        m_bar->setMentionSources(m_links.mentionSources);
}

void ChatPane::makeCallBanner()
{
    // Most chats never see a group call, and many cannot have one.
    if (m_callBanner || !m_room || !m_room->callOngoing() || !m_route.canGroupCall())
        return;
    m_callBanner = new ChatCallBanner(m_route, m_room, this);
    m_callBanner->setLinks(m_callLinks);
    // Right under the header, above the family hub and the search bar.
    column()->insertWidget(column()->indexOf(m_header) + 1, m_callBanner);
    FocusChain::placeByLayout(m_callBanner);
}

void ChatPane::searchChanged()
{
    ChatSearchModel* search = m_panels->search();
    if (m_searchBar && m_searchBar->search() != search) {
        // Later: the close may come from the bar's own key or button.
        m_searchBar->hide();
        m_searchBar->deleteLater();
        m_searchBar = nullptr;
    }
    if (!search || m_searchBar)
        return;
    QPointer<ChatPanels> panels(m_panels);
    m_searchBar = new ChatSearchBar(search, [panels] {
        if (panels)
            panels->closeSearch();
    }, this, this);
    // Under the call banner and the family hub, right above the pinned bar and a
    // selection bar that came first.
    QVBoxLayout* col = column();
    int at = col->indexOf(m_pinned);
    for (int i = col->indexOf(m_header) + 1; i < at; ++i)
        if (qobject_cast<SelectionBar*>(col->itemAt(i)->widget())) {
            at = i;
            break;
        }
    col->insertWidget(at, m_searchBar);
    m_searchBar->show();
}

QVBoxLayout* ChatPane::column() const
{
    return static_cast<QVBoxLayout*>(m_conversation->layout());
}

void ChatPane::setSideColumn(QWidget* side)
{
    if (m_side == side)
        return;
    if (m_side)
        m_row->removeWidget(m_side);
    m_side = side;
    if (side)
        m_row->addWidget(side, 0);
}

void ChatPane::setDrafts(ChatDrafts* drafts, QString key)
{
    m_drafts = nullptr;
    m_draftKey = std::move(key);
    if (drafts && !m_draftBeforeEdit)
        m_composer->setText(drafts->text(m_draftKey));
    m_drafts = drafts;
}

void ChatPane::gateComposer(const std::function<QWidget*(QWidget* composer)>& wrap)
{
    if (!wrap || m_readOnlyNote)
        return;
    QLayout* column = m_conversation->layout();
    const int at = column->indexOf(m_bar);
    if (at < 0)
        return;
    QWidget* gate = wrap(m_bar);
    if (!gate)
        return;
    static_cast<QVBoxLayout*>(column)->insertWidget(at, gate);
}

void ChatPane::restyleNotes()
{
    const ViewTheme& theme = ViewTheme::current();
    const KitColors& colors = theme.colors();
    QPalette hint = m_moderationHint->palette();
    hint.setColor(QPalette::WindowText, colors.textSecondary);
    hint.setColor(QPalette::Window, colors.surface);
    m_moderationHint->setPalette(hint);
    m_moderationHint->setFont(theme.styleFont(KitTextStyle::footnote));
    if (m_readOnlyNote) {
        // The footnote size, at the text scale in force as every text of the pane.
        m_readOnlyNote->setFont(theme.styleFont(KitTextStyle::footnote));
        QPalette note = m_readOnlyNote->palette();
        note.setColor(QPalette::WindowText, colors.textSecondary);
        m_readOnlyNote->setPalette(note);
    }
}

void ChatPane::setModerationHint(const std::optional<QString>& hint)
{
    m_moderationHint->setText(hint.value_or(QString()));
    m_moderationHint->setVisible(hint.has_value());
}

Toast* ChatPane::toast()
{
    // Until a notice comes, the window has three objects less to walk at every render
    // and the pane one event filter less.
    if (!m_toast) {
        m_toast = new Toast(this);
        connect(m_toast, &Toast::messageChanged, m_panels, &ChatPanels::setToast);
        m_mediaBinder->keepAbove(m_toast);
    }
    return m_toast;
}

std::optional<QString> ChatPane::toastText() const { return m_toast ? m_toast->message() : std::nullopt; }

ComposerAttachmentsMenu* ChatPane::attachMenu() const { return m_attachMenu; }

ComposerEmojiMenu* ChatPane::emojiMenu() const { return m_emojiMenu; }

void ChatPane::showEmoji()
{
    if (m_emojiMenu) {
        m_emojiMenu->close();
        return;
    }
    // An emoji goes into the field at the caret, which keeps the focus.
    QPointer<ComposerTextView> field = m_bar->textView();
    auto* menu = new ComposerEmojiMenu(*m_media, window(), [field](const QString& emoji) {
        if (!field)
            return;
        field->setFocus(Qt::OtherFocusReason);
        field->insertPlainText(emoji);
    });
    m_emojiMenu = menu;
    menu->adjustSize();
    QWidget* anchor = m_bar->emojiButton();
    const QPoint corner = anchor->mapToGlobal(QPoint(anchor->width(), 0));
    menu->move(corner.x() - menu->width(), corner.y() - menu->height());
    menu->show();
}

void ChatPane::showAttachments()
{
    if (m_attachMenu) {
        m_attachMenu->close();
        return;
    }
    QPointer<ChatMediaController> media = m_media;
    ComposerAttachmentsMenu::Entries entries;
    // The gallery imports what is picked with its progress; the file panel sends files as they are.
    entries.gallery = [this, media] {
        if (media)
            media->pickPhotos(window());
    };
    if (m_mediaLinks.openCamera)
        entries.camera = m_mediaLinks.openCamera;
    entries.file = [this, media] {
        if (media)
            media->pickFiles(false, window());
    };
    // The card is one file of the draft, not sorted into photos or videos.
    entries.contact = [this, media] {
        if (!m_contacts) {
            m_contacts = new ContactShare(this, [media](const QUrl& card) {
                if (media)
                    media->add({card}, true);
            });
        }
        m_contacts->start();
    };
    auto* menu = new ComposerAttachmentsMenu(std::move(entries), window());
    m_attachMenu = menu;
    menu->showAbove(m_bar->attachButton());
}

ComposerTextView* ChatPane::textField() const { return m_bar->textView(); }

QAbstractButton* ChatPane::sendButton() const { return m_bar->sendButton(); }

QWidget* ChatPane::inputBar() const { return m_bar; }

// A refused text stays in the field so that nothing the user typed is lost.
bool ChatPane::send() { return m_bar->send(); }

void ChatPane::focusInEvent(QFocusEvent* event)
{
    // The focus given to the pane (a page shown in its place) goes to the text. Not a
    // focus proxy: Tab would then skip every other stop of the pane.
    QWidget::focusInEvent(event);
    keyTarget()->setFocus(event->reason());
}

QWidget* ChatPane::keyTarget() const
{
    // A chat nobody writes to hides its composer: the keys go to the messages.
    return m_bar->isHidden() ? static_cast<QWidget*>(m_feed) : m_bar->textView();
}

void ChatPane::focusField()
{
    if (keyTarget() != m_bar->textView()) {
        m_feed->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_bar->textView()->setFocus(Qt::OtherFocusReason);
    m_bar->textView()->moveCursor(QTextCursor::End);
    m_composer->requestFocus();
}

void ChatPane::editingChanged()
{
    if (m_room && !m_room->editing() && m_draftBeforeEdit)
        restoreDraft();
}

void ChatPane::restoreDraft()
{
    const QString draft = m_draftBeforeEdit.value_or(QString());
    m_draftBeforeEdit.reset();
    m_composer->setText(draft);
}

bool ChatPane::canPerform(ChatMessageAction::Kind kind) const
{
    using Kind = ChatMessageAction::Kind;
    switch (kind) {
    case Kind::copy:
    case Kind::profile:
    case Kind::authorProfile: return true;
    case Kind::reply:
    case Kind::edit:
    case Kind::selectMany: return bool(m_room);
    case Kind::retry:
    case Kind::dropPending:
    case Kind::openDirectChat:
    case Kind::unpin: return m_room && m_room->carriesOut(kind);
    case Kind::report: return bool(m_links.report);
    case Kind::publishAnnouncement: return bool(m_links.publishAnnouncement) || bool(m_links.propose);
    case Kind::placeInCalendar:
    case Kind::putToVote: return bool(m_links.propose);
    case Kind::forward: return bool(m_dialogs.forward);
    case Kind::remove: return bool(m_dialogs.confirmDelete);
    case Kind::pin: return bool(m_dialogs.confirmPin);
    case Kind::info: return bool(m_dialogs.messageInfo) || m_panels->messageInfoShown();
    }
    return false;
}

void ChatPane::handleAction(const ChatMessageAction& action, const ChatMessage& message)
{
    using Kind = ChatMessageAction::Kind;
    const auto call = [&message](const std::function<void(const ChatMessage&)>& hook) {
        if (hook)
            hook(message);
    };
    switch (action.kind) {
    case Kind::retry:
        if (canPerform(Kind::retry))
            m_room->requestRetry();
        break;
    case Kind::copy:
        QGuiApplication::clipboard()->setText(message.text.value_or(QString()));
        // A message the server has not taken yet has nothing to confirm.
        if (!message.isLocal())
            toast()->setMessage(copiedText);
        break;
    case Kind::dropPending:
        if (canPerform(Kind::dropPending))
            m_room->dropPending(message);
        break;
    case Kind::reply:
        if (m_room)
            m_room->startReply(message);
        focusField();
        break;
    case Kind::openDirectChat:
        if (canPerform(Kind::openDirectChat))
            m_room->requestDirectChat(message);
        break;
    case Kind::edit:
        if (!m_room)
            break;
        if (!m_draftBeforeEdit)
            m_draftBeforeEdit = m_composer->text();
        m_room->startEdit(message);
        m_composer->setText(message.text.value_or(QString()));
        focusField();
        break;
    case Kind::forward:
        call(m_dialogs.forward);
        break;
    case Kind::selectMany:
        if (m_room)
            m_room->toggleSelected(message.id);
        break;
    case Kind::remove:
        call(m_dialogs.confirmDelete);
        break;
    case Kind::publishAnnouncement:
        if (m_links.publishAnnouncement) {
            m_links.publishAnnouncement(message);
            break;
        }
        [[fallthrough]];
    case Kind::placeInCalendar:
    case Kind::putToVote:
        if (m_links.propose)
            m_links.propose(action.kind, message);
        break;
    case Kind::pin:
        call(m_dialogs.confirmPin);
        break;
    case Kind::unpin:
        if (canPerform(Kind::unpin))
            m_room->requestUnpin(message);
        break;
    case Kind::info:
        if (m_dialogs.messageInfo)
            m_dialogs.messageInfo(message);
        else
            m_panels->setMessageInfo(message);
        break;
    case Kind::report:
        call(m_links.report);
        break;
    case Kind::profile:
    case Kind::authorProfile:
        if (!message.senderId.isEmpty())
            m_panels->setUserCard(ChatPanels::UserCardRequest{message.senderId});
        break;
    }
}

void ChatPane::handleEffect(const ChatRoomEffect& effect)
{
    if (const auto* toast = effect.as<ChatRoomEffect::Toast>()) {
        this->toast()->setMessage(toast->text);
    } else if (const auto* tooLarge = effect.as<ChatRoomEffect::FileTooLarge>()) {
        m_media->setAlert(MediaAlert{QUuid::createUuid(), ChatMediaController::fileTooLargeTitle,
                                     ChatMediaController::fileTooLargeText(tooLarge->bytes), std::nullopt});
    } else if (const auto* open = effect.as<ChatRoomEffect::OpenChat>()) {
        if (m_links.openChat)
            m_links.openChat(open->route);
    } else if (const auto* sound = effect.as<ChatRoomEffect::Sound>()) {
        if (m_links.playSound)
            m_links.playSound(sound->sound);
    } else if (const auto* incoming = effect.as<ChatRoomEffect::IncomingSound>()) {
        // The message's row and bubble are painted first: the sound is not what the eye
        // waits for. It plays even if the pane closes meanwhile.
        if (m_links.playIncomingSound)
            afterPaint().post([play = m_links.playIncomingSound, id = incoming->messageId] { play(id); });
    }
}

void ChatPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shown again after a hide, the chat is live again: the room resumes what it
    // stopped for the hidden screen.
    if (m_room)
        m_room->setScreenVisible(true);
    // The media follow the chat shown now, open again.
    m_media->setModel(m_room);
    m_media->setClosed(false);
    m_shownBefore = true;
}

void ChatPane::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_shownBefore && m_room)
        m_room->setScreenVisible(false);
}

} // namespace qelt
