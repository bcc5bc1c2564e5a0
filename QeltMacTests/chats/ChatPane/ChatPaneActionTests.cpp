// What the pane does with a message action, a room effect, the header's buttons, its
// own hiding and showing, and the text typed in its field.

#include "ChatPane/ChatHeader.h"
#include "ChatMedia/ChatMediaController.h"
#include "ChatPane/ChatPane.h"
#include "ChatRoom/ChatPaneRoom.h"
#include "Chats/SystemAccount066.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"
#include "FakeChatRoom.h"

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QDragEnterEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <gtest/gtest.h>

#include <memory>

namespace qelt {
namespace {

using test::FakeChatRoom;
using Kind = ChatMessageAction::Kind;

// Builds a message of chat c1. The default sender u2 is the peer of the direct chat that Pane
// opens; a test that needs the user's own message passes u1, the id Pane gives the room. A text of
// std::nullopt means a message without text, which the copy and edit tests use.
ChatMessage message(const QString& id, std::optional<QString> text, const QString& senderId = u"u2"_qs)
{
    ChatMessage m;
    m.id = id;
    m.chatId = u"c1"_qs;
    m.senderId = senderId;
    m.senderName = u"Аня"_qs;
    m.text = std::move(text);
    // One fixed time for all messages, so no result depends on the clock.
    m.createdAt = Date{1'800'000'000'000'000};
    return m;
}

// Every operation of the room, link and dialog writes what it was asked into one log.
struct Recorder {
    // One list shared by the room, the links and the dialogs, so a test checks the order of calls
    // across them as well as the calls themselves. A call too many fails a comparison just as a
    // missing one does.
    QStringList log;

    // The room carries out its message actions and notes each operation here.
    void attach(FakeChatRoom& room) { room.log = &log; }
    // Each function captures this, so the recorder must stay at its address and outlive any call
    // through the links. The first word of an entry tells which link was used.
    ChatPaneLinks links()
    {
        ChatPaneLinks h;
        h.openChat = [this](const ChatRoute& route) { log << u"open "_qs + route.chatId; };
        h.playSound = [this](ChatSound sound) { log << u"sound "_qs + rawValue(sound); };
        h.playIncomingSound = [this](const QString& id) { log << u"incoming "_qs + id; };
        // Both flags show in the entry: a video call in a group logs "video call group", an audio
        // call to one person logs "audio call".
        h.call = [this](bool video, bool group) {
            log << (video ? u"video call"_qs : u"audio call"_qs) + (group ? u" group"_qs : QString());
        };
        h.report = [this](const ChatMessage& m) { log << u"report "_qs + m.id; };
        // The kind is logged as its number, so expected entries are built with the same int(Kind)
        // cast instead of a literal that would shift with the enum.
        h.propose = [this](Kind kind, const ChatMessage& m) {
            log << u"propose "_qs + QString::number(int(kind)) + u" "_qs + m.id;
        };
        // The returned function is how the pane ends the player later. It holds its own copy of
        // the id, because the link is only a reference for the length of this call. The suffix
        // appears only if the widget passed in is the ChatPane itself, not some child of it.
        h.openVideo = [this](const VideoLink& link, QWidget* over) -> std::function<void()> {
            log << u"video "_qs + link.videoID + (qobject_cast<ChatPane*>(over) ? u" over the pane"_qs : QString());
            return [this, id = link.videoID] { log << u"end video "_qs + id; };
        };
        return h;
    }
    // The two confirmations log a question and carry nothing out, so "delete? m1" proves that the
    // pane asked first. An entry without the question mark, such as "unpin m1", comes from an
    // operation done straight away.
    ChatPaneDialogs dialogs()
    {
        ChatPaneDialogs d;
        d.confirmDelete = [this](const ChatMessage& m) { log << u"delete? "_qs + m.id; };
        d.confirmPin = [this](const ChatMessage& m) { log << u"pin? "_qs + m.id; };
        d.forward = [this](const ChatMessage& m) { log << u"forward "_qs + m.id; };
        return d;
    }
};

// A shown pane over a fake room with everything wired to the recorder. The room belongs to the
// test and is declared before this object, so it outlives the pane, which holds a pointer to it.
struct Pane {
    // The key matters only together with drafts; without them the pane gets no draft store at all.
    explicit Pane(FakeChatRoom& room, ChatDrafts* drafts = nullptr, const QString& key = {})
    {
        // The user and the log are in place before the pane is built, so whatever the pane asks of
        // the room while opening already finds them.
        room.me = u"u1"_qs;
        recorder.attach(room);
        ChatFeedOptions setup;
        setup.animateScrolls = false;
        pane = std::make_unique<ChatPane>(ChatRoute::make(u"c1"_qs, u"Аня"_qs, u"u2"_qs, u"direct"_qs), &room,
                                          std::move(setup));
        pane->setLinks(recorder.links());
        pane->setDialogs(recorder.dialogs());
        // Given before the pane is shown. A draft stored under the key is in the field by the time
        // the constructor ends, which the draft tests rely on.
        if (drafts)
            pane->setDrafts(drafts, key);
        // Tells the feed that its window is visible, rather than leaving that to the platform the
        // tests run on.
        pane->feed()->setWindowVisibleOverride(true);
        pane->resize(600, 500);
        pane->show();
        // Lets the events of showing and layout run first. Clearing the log after them drops what
        // opening the pane wrote, so a test's log starts empty and holds only what the test
        // caused.
        QApplication::processEvents();
        recorder.log.clear();
    }
    // Declared before the pane, so it is destroyed after it: links and room operations used while
    // the pane closes still have a log to write to.
    Recorder recorder;
    std::unique_ptr<ChatPane> pane;
};

// Runs each action against all the possible outcomes, not just its own. An action that reaches the
// right operation but also starts a reply or opens a panel fails too.
TEST(ChatPaneActions, EachActionReachesItsOperationDialogOrPanel)
{
    struct Case {
        ChatMessageAction action;
        QString logged; // what the room, the links and the dialogs heard; empty for none
    };
    const std::vector<Case> cases = {
        {ChatMessageAction::of(Kind::retry), u"retry"_qs},
        {ChatMessageAction::of(Kind::dropPending), u"drop m1"_qs},
        {ChatMessageAction::of(Kind::openDirectChat), u"direct m1"_qs},
        {ChatMessageAction::of(Kind::forward), u"forward m1"_qs},
        {ChatMessageAction::of(Kind::remove), u"delete? m1"_qs},
        {ChatMessageAction::of(Kind::pin), u"pin? m1"_qs},
        {ChatMessageAction::of(Kind::unpin), u"unpin m1"_qs},
        {ChatMessageAction::of(Kind::report), u"report m1"_qs},
        {ChatMessageAction::of(Kind::placeInCalendar), u"propose "_qs + QString::number(int(Kind::placeInCalendar)) + u" m1"_qs},
        {ChatMessageAction::of(Kind::publishAnnouncement),
         u"propose "_qs + QString::number(int(Kind::publishAnnouncement)) + u" m1"_qs},
        {ChatMessageAction::of(Kind::putToVote), u"propose "_qs + QString::number(int(Kind::putToVote)) + u" m1"_qs},
        {ChatMessageAction::of(Kind::reply), {}},
        {ChatMessageAction::of(Kind::selectMany), {}},
        {ChatMessageAction::of(Kind::info), {}},
        {ChatMessageAction::profile(u"Аня"_qs), {}},
    };
    // A new room and pane for each case, since a reply, a selection or an open panel would
    // otherwise carry over into the next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action.title().toStdString());
        FakeChatRoom room;
        Pane p(room);
        p.pane->handleAction(c.action, message(u"m1"_qs, u"Текст"_qs));
        // An empty expectation has to become an empty list; a list built from an empty string
        // would hold one entry and never match an empty log.
        EXPECT_EQ(p.recorder.log, c.logged.isEmpty() ? QStringList() : QStringList{c.logged});
        EXPECT_EQ(room.replyTo().has_value(), c.action.kind == Kind::reply);
        EXPECT_EQ(room.toggled, c.action.kind == Kind::selectMany ? std::vector<QString>{u"m1"_qs} : std::vector<QString>{});
        EXPECT_EQ(p.pane->panels()->messageInfo().has_value(), c.action.kind == Kind::info);
        // The card is asked for by the message's sender id, u2. The profile action itself was made
        // with a name only.
        EXPECT_EQ(p.pane->panels()->userCard(),
                  c.action.kind == Kind::profile ? std::optional(ChatPanels::UserCardRequest{u"u2"_qs}) : std::nullopt);
        EXPECT_FALSE(room.editing());
        EXPECT_FALSE(p.pane->toastText());
    }
}

// The room's menu below offers every listed kind, so whatever is absent from the built menu was
// held back for want of something to carry it out.
TEST(ChatPaneActions, TheMessageMenuOffersOnlyWhatThePaneCanCarryOut)
{
    // The order here is the order of the results: offered() walks this list, so the expected lists
    // must keep the same sequence, while the menu's own order is not checked.
    const std::vector<Kind> every{Kind::retry,     Kind::copy,  Kind::dropPending,     Kind::reply,
                                  Kind::openDirectChat, Kind::edit, Kind::forward,       Kind::selectMany,
                                  Kind::remove,    Kind::placeInCalendar, Kind::publishAnnouncement,
                                  Kind::putToVote, Kind::authorProfile, Kind::pin,       Kind::unpin,
                                  Kind::info,      Kind::report};
    FakeChatRoom room;
    room.setMessages({message(u"m1"_qs, u"Текст"_qs)});
    room.me = u"u1"_qs;
    ChatFeedOptions setup;
    room.menu = [&](const ChatMessage&) {
        ChatMessageMenu menu;
        for (Kind kind : every)
            menu.actions.push_back(ChatMessageAction::of(kind));
        return std::optional(menu);
    };
    // Built by hand instead of through Pane, which sets links and dialogs at once; this test needs
    // to see the menu before they are there.
    ChatPane pane(ChatRoute::make(u"c1"_qs, u"Аня"_qs, u"u2"_qs, u"direct"_qs), &room, std::move(setup));
    pane.feed()->setWindowVisibleOverride(true);
    pane.resize(600, 500);
    pane.show();
    QApplication::processEvents();
    // Makes a new menu on each call, so it shows what the pane can do at that moment. The same
    // lambda is therefore used before and after the links are set.
    const auto offered = [&] {
        std::vector<Kind> kinds;
        const std::unique_ptr<QMenu> menu = pane.feed()->makeMenu(u"m1"_qs);
        // A missing menu counts as one without entries, so the comparison fails with a readable
        // list instead of a crash.
        const QStringList titles = [&] {
            QStringList list;
            for (QAction* a : menu ? menu->actions() : QList<QAction*>())
                list << a->text();
            return list;
        }();
        // Kinds are recognised by their titles. Two kinds with the same title would both count as
        // offered as soon as one of them was in the menu.
        for (Kind kind : every)
            if (titles.contains(ChatMessageAction::of(kind).title()))
                kinds.push_back(kind);
        return kinds;
    };
    const std::vector<Kind> always{Kind::copy, Kind::reply, Kind::edit, Kind::selectMany, Kind::authorProfile};
    // Neither the room's operations, links nor dialogs: what the pane does itself.
    EXPECT_EQ(offered(), always);

    Recorder recorder;
    recorder.attach(room);
    pane.setLinks(recorder.links());
    pane.setDialogs(recorder.dialogs());
    // Starts from the full list and takes away the one kind that depends on the panels rather than
    // on links, dialogs or the room.
    std::vector<Kind> withServices = every;
    // Nothing shows a message's details yet.
    std::erase(withServices, Kind::info);
    EXPECT_EQ(offered(), withServices);
    // Once the panels say that message details can be shown, the info action returns and nothing
    // is held back any more.
    pane.panels()->setMessageInfoShown(true);
    EXPECT_EQ(offered(), every);
}

TEST(ChatPaneActions, AProfileWithoutASenderOpensNoCard)
{
    // Covers both ways to ask for a profile: the action that carries a name and the plain menu
    // kind. Neither may open a card on the strength of a name alone.
    for (const ChatMessageAction& action : {ChatMessageAction::profile(u"Кто-то"_qs), ChatMessageAction::of(Kind::authorProfile)}) {
        FakeChatRoom room;
        Pane p(room);
        // The empty sender id is the case under test. The same pane then gets the same action with
        // sender u7 and must open the card, which shows that only the id was lacking.
        p.pane->handleAction(action, message(u"m1"_qs, u"Текст"_qs, QString()));
        EXPECT_FALSE(p.pane->panels()->userCard());
        p.pane->handleAction(action, message(u"m1"_qs, u"Текст"_qs, u"u7"_qs));
        EXPECT_EQ(p.pane->panels()->userCard(), ChatPanels::UserCardRequest{u"u7"_qs});
    }
}

TEST(ChatPaneActions, CopyPutsTheTextOnTheClipboardAndConfirmsOnlyServerMessages)
{
    struct Case {
        ChatMessage message;
        QString clipboard;
        bool toast;
    };
    // The second id begins with the local prefix, which marks a message the server does not have
    // yet: its text is copied but no toast appears. The third has no text, and still gets its
    // toast.
    const std::vector<Case> cases = {
        {message(u"m1"_qs, u"Привет"_qs), u"Привет"_qs, true},
        {message(QString(ChatMessage::localIdPrefix) + u"1"_qs, u"Ещё не ушло"_qs), u"Ещё не ушло"_qs, false},
        {message(u"m2"_qs, std::nullopt), QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.id.toStdString());
        FakeChatRoom room;
        Pane p(room);
        // An earlier text is put there first, so a copy that did nothing would be noticed. For the
        // message without text the clipboard must end up empty, not keep this text.
        QGuiApplication::clipboard()->setText(u"прежнее"_qs);
        p.pane->handleAction(ChatMessageAction::of(Kind::copy), c.message);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.clipboard);
        EXPECT_EQ(p.pane->toastText(), c.toast ? std::optional(ChatPane::copiedText) : std::nullopt);
    }
}

TEST(ChatPaneActions, ReplyAndEditMoveTheFocusIntoTheField)
{
    FakeChatRoom room;
    Pane p(room);
    // A widget has the keyboard focus only in an active window, so without this the focus checks
    // below could fail for any field.
    p.pane->activateWindow();
    // The focus starts in the feed, so finding it in the field afterwards can only be the action's
    // doing. The same is done again before the edit.
    p.pane->feed()->setFocus();
    p.pane->handleAction(ChatMessageAction::of(Kind::reply), message(u"m1"_qs, u"Вопрос"_qs));
    EXPECT_EQ(room.replyTo()->id, u"m1"_qs);
    EXPECT_TRUE(p.pane->textField()->hasFocus());

    p.pane->feed()->setFocus();
    // The sender is u1, the room's own user, since this is an edit of one's own message.
    p.pane->handleAction(ChatMessageAction::of(Kind::edit), message(u"m2"_qs, std::nullopt, u"u1"_qs));
    EXPECT_EQ(room.editing()->id, u"m2"_qs);
    // A message without text empties the field.
    EXPECT_TRUE(p.pane->textField()->text().isEmpty());
    EXPECT_TRUE(p.pane->textField()->hasFocus());
}

TEST(ChatPaneActions, TheFeedsActionsAndQuotesReachThePane)
{
    FakeChatRoom room;
    Pane p(room);
    // The signals are emitted directly, so this checks the connections between feed and pane
    // without depending on where a bubble or card lies on screen.
    Q_EMIT p.pane->feed()->actionChosen(ChatMessageAction::of(Kind::remove), message(u"m1"_qs, u"Текст"_qs));
    // Of the two ids the second one is the message to be highlighted: m1 is logged, m3 is not.
    Q_EMIT p.pane->feed()->quoteActivated(u"m3"_qs, u"m1"_qs);
    // A pressed video card goes to the application's player.
    Q_EMIT p.pane->feed()->videoActivated(VideoLink{u"dQw4w9WgXcQ"_qs});
    EXPECT_EQ(p.recorder.log, (QStringList{u"delete? m1"_qs, u"highlight m1"_qs, u"video dQw4w9WgXcQ over the pane"_qs}));
    // Its card leaving the screen ends that player, once.
    Q_EMIT p.pane->feed()->activeVideoCardLeft();
    // The second signal finds no player left to end. Skipping the first three entries of the log
    // leaves exactly one "end video" for both signals.
    Q_EMIT p.pane->feed()->activeVideoCardLeft();
    EXPECT_EQ(p.recorder.log.mid(3), QStringList{u"end video dQw4w9WgXcQ"_qs});
}

TEST(ChatPaneEffects, EachEffectBecomesItsToastNavigationOrSound)
{
    // The log entry and the toast are both checked for every effect, so a toast must leave the log
    // empty and a sound or an opened chat must leave no toast.
    struct Case {
        ChatRoomEffect effect;
        QString logged;
        std::optional<QString> toast;
    };
    const ChatRoute other = ChatRoute::make(u"c9"_qs, u"Другой"_qs, u"u9"_qs, u"direct"_qs);
    const std::vector<Case> cases = {
        {ChatRoomEffect::toast(u"Не удалось отправить"_qs, true), {}, u"Не удалось отправить"_qs},
        {ChatRoomEffect{ChatRoomEffect::OpenChat{other}}, u"open c9"_qs, std::nullopt},
        {ChatRoomEffect::sound(ChatSound::received), u"sound "_qs + rawValue(ChatSound::received), std::nullopt},
        {ChatRoomEffect{ChatRoomEffect::IncomingSound{u"m5"_qs, u"c1"_qs, Date{1}}}, u"incoming m5"_qs, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged.toStdString());
        FakeChatRoom room;
        Pane p(room);
        // As the room sends it; an arriving message's sound comes a turn later.
        Q_EMIT room.effect(c.effect);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(p.recorder.log, c.logged.isEmpty() ? QStringList() : QStringList{c.logged});
        EXPECT_EQ(p.pane->toastText(), c.toast);
    }
}

// The pane's toast is made by its first notice: that notice shows at once, over the
// pane and above a drop zone shown before it, and the panels hold its text until it goes.
TEST(ChatPaneEffects, TheFirstNoticeOfAPaneShowsAtOnceAboveTheDropZone)
{
    FakeChatRoom room;
    Pane p(room);
    EXPECT_FALSE(p.pane->toastText());
    EXPECT_FALSE(p.pane->panels()->toast());
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.pdf"))});
    // The drag is sent as an event by hand. It makes the pane create its drop zone before any
    // toast exists, which is the order that could leave the toast underneath.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(p.pane.get(), &enter);
    auto* zone = p.pane->findChild<QWidget*>(QStringLiteral("dropZone"));
    ASSERT_TRUE(zone);

    Q_EMIT room.effect(ChatRoomEffect::toast(u"Не удалось отправить"_qs, true));
    QCoreApplication::sendPostedEvents();
    Toast* toast = p.pane->toast();
    EXPECT_TRUE(toast->isVisible());
    EXPECT_EQ(toast->label()->text(), u"Не удалось отправить"_qs);
    EXPECT_EQ(p.pane->toastText(), u"Не удалось отправить"_qs);
    EXPECT_EQ(p.pane->panels()->toast(), u"Не удалось отправить"_qs);
    // Qt stacks sibling widgets in the order of the parent's child list, the last on top. A higher
    // index than the zone's means that the toast is drawn above it.
    const QObjectList& children = p.pane->children();
    EXPECT_GT(children.indexOf(toast), children.indexOf(zone));
    // The notice's end, as its timer ends it, clears the panels' text too.
    toast->setMessage(std::nullopt);
    EXPECT_FALSE(p.pane->panels()->toast());
}

TEST(ChatPaneEffects, AFileTooLargeBecomesTheMediaAlertWithItsSize)
{
    FakeChatRoom room;
    Pane p(room);
    // The size must travel unchanged from the effect to the alert: the expected text is made by
    // the controller's own function from the same number.
    Q_EMIT room.effect(ChatRoomEffect{ChatRoomEffect::FileTooLarge{30'000'000}});
    QCoreApplication::sendPostedEvents();
    const std::optional<MediaAlert>& alert = p.pane->media()->alert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, u"Файл слишком большой"_qs);
    EXPECT_EQ(alert->message, ChatMediaController::fileTooLargeText(30'000'000));
    EXPECT_FALSE(alert->settingsURL);
    EXPECT_FALSE(p.pane->toastText());
}

TEST(ChatPaneEffects, AnArrivingMessageSoundsOnceAfterThePaintItsTurnAskedFor)
{
    FakeChatRoom room;
    Pane p(room);
    // Writes paints into the recorder's log, so that their order relative to the sound can be
    // compared.
    struct PaintLog final : QObject {
        QStringList* log = nullptr;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // Paints in a row count as one entry, because their number is up to the platform:
            // paint, paint, sound gives "paint", "incoming m5".
            if (event->type() == QEvent::Paint && (log->isEmpty() || log->back() != u"paint"_qs))
                *log << u"paint"_qs;
            // Lets the event go on to the viewport, which must still paint as usual.
            return false;
        }
    } paints;
    paints.log = &p.recorder.log;
    // A scroll area's content is painted on its viewport, so the filter belongs there and not on
    // the feed itself.
    QWidget* viewport = p.pane->feed()->viewport();
    viewport->installEventFilter(&paints);
    // The new message's bubble asks for a paint, then the room tells its sound.
    viewport->update();
    Q_EMIT room.effect(ChatRoomEffect{ChatRoomEffect::IncomingSound{u"m5"_qs, u"c1"_qs, Date{1}}});
    EXPECT_TRUE(p.recorder.log.isEmpty()) << "nothing before the event loop's turn";
    // Runs the event loop long enough for both the requested paint and the postponed sound.
    QTest::qWait(50);
    EXPECT_EQ(p.recorder.log, (QStringList{u"paint"_qs, u"incoming m5"_qs}));

    // A pane closed before the turn still sounds its message, once.
    Q_EMIT room.effect(ChatRoomEffect{ChatRoomEffect::IncomingSound{u"m6"_qs, u"c1"_qs, Date{2}}});
    // The filter goes first, so that no late paint adds an entry between the two sounds.
    viewport->removeEventFilter(&paints);
    // Only the pane is destroyed. The recorder in p lives on, so the sound still pending has a
    // link target to write to.
    p.pane.reset();
    QTest::qWait(50);
    EXPECT_EQ(p.recorder.log, (QStringList{u"paint"_qs, u"incoming m5"_qs, u"incoming m6"_qs}));
}

TEST(ChatPaneHeader, TheTitleTogglesTheInfoPanelAndTheButtonsAskForSearchAndCalls)
{
    FakeChatRoom room;
    Pane p(room);
    ChatHeader* header = p.pane->header();
    // The first click lands 3 pixels from the right edge and the second, without a position, in
    // the centre: the whole width of the title must react, not just its text.
    QTest::mouseClick(header->titleButton(), Qt::LeftButton, {}, QPoint(header->titleButton()->width() - 3, 10));
    EXPECT_TRUE(p.pane->panels()->infoOpen());
    QTest::mouseClick(header->titleButton(), Qt::LeftButton);
    EXPECT_FALSE(p.pane->panels()->infoOpen());

    // Hidden until an in-chat search takes its requests.
    EXPECT_FALSE(header->searchButton()->isVisible());
    header->setSearchAvailable(true);
    ASSERT_TRUE(header->searchButton()->isVisible());
    int searches = 0;
    QObject::connect(p.pane->panels(), &ChatPanels::searchRequested, [&] { ++searches; });
    QTest::mouseClick(header->searchButton(), Qt::LeftButton);
    EXPECT_EQ(searches, 1);

    ASSERT_TRUE(header->callButtons()->isVisible());
    // Taken in child order: the first button starts the video call, the second the audio call.
    // Changing the order in the header breaks the comparison below.
    const auto buttons = header->callButtons()->findChildren<IconButton*>();
    ASSERT_EQ(buttons.size(), 2);
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    EXPECT_EQ(p.recorder.log, (QStringList{u"video call"_qs, u"audio call"_qs}));

    // Without a call service there is nothing to press.
    p.pane->setLinks({});
    EXPECT_FALSE(header->callButtons()->isVisible());
}

TEST(ChatPaneLifecycle, APaneHiddenAndShownAgainResumesItsRoomAndStaysOpen)
{
    FakeChatRoom room;
    // Counted outside the inner block, because the close is reported when the pane is destroyed
    // and must be read after that.
    int closes = 0;
    {
        Pane p(room);
        p.pane->setOnClose([&] { ++closes; });
        p.pane->hide();
        QApplication::processEvents();
        p.pane->show();
        QApplication::processEvents();
        EXPECT_EQ(p.recorder.log, (QStringList{u"hidden"_qs, u"shown"_qs}));
        // Hiding alone is no close. The one close expected at the end comes from the end of the
        // block.
        EXPECT_EQ(closes, 0);
        // Still the live chat: what it is sent goes on.
        p.pane->textField()->setText(u"После паузы"_qs);
        EXPECT_TRUE(p.pane->send());
    }
    // The room outlives the pane here, so what was sent can still be read after the close.
    EXPECT_EQ(room.sent, std::vector<QString>{u"После паузы"_qs});
    EXPECT_EQ(closes, 1);
}

TEST(ChatPaneLifecycle, TheApplicationBecomingActiveReachesTheRoom)
{
    FakeChatRoom room;
    Pane p(room);
    // Emits the application's own signal for three states in turn. Just one entry is expected, so
    // becoming inactive or hidden must tell the room nothing.
    for (Qt::ApplicationState state : {Qt::ApplicationInactive, Qt::ApplicationHidden, Qt::ApplicationActive})
        Q_EMIT qApp->applicationStateChanged(state);
    EXPECT_EQ(p.recorder.log, QStringList{u"active"_qs});
}

TEST(ChatPaneDrafts, WhatWasTypedComesBackWhenTheChatIsOpenedAgain)
{
    ChatDrafts drafts;
    // A draft belongs to a user and a chat together; the end of this test changes each part of the
    // key in turn.
    const QString mine = ChatDrafts::key(u"u1"_qs, u"c1"_qs);
    {
        // Each block has its own room and pane, destroyed at its end. Only the draft store is
        // shared, so the text can come back from nowhere else.
        FakeChatRoom room;
        Pane p(room, &drafts, mine);
        p.pane->textField()->insert(u"Недописанное"_qs);
    }
    {
        FakeChatRoom room;
        Pane p(room, &drafts, mine);
        EXPECT_EQ(p.pane->textField()->text(), u"Недописанное"_qs);
        // A sent draft is gone.
        QTest::keyClick(p.pane->textField(), Qt::Key_Return);
    }
    EXPECT_TRUE(drafts.text(mine).isEmpty());
    // Sending removes the entry itself; an empty text left under the key would still be counted.
    EXPECT_EQ(drafts.count(), 0);

    drafts.setText(mine, u"Только моё"_qs);
    // Another chat of the same user, the same chat for another user, and the same chat with no
    // user known: none of them may show this draft.
    for (const QString& other : {ChatDrafts::key(u"u1"_qs, u"c2"_qs), ChatDrafts::key(u"u3"_qs, u"c1"_qs),
                                 ChatDrafts::key(std::nullopt, u"c1"_qs)}) {
        FakeChatRoom room;
        Pane p(room, &drafts, other);
        EXPECT_TRUE(p.pane->textField()->text().isEmpty());
    }
}

TEST(ChatPaneDrafts, AnEditBorrowsTheFieldAndGivesTheDraftBack)
{
    struct Case {
        const char* name;
        // How the edit ends. Both ways must give the same draft back; only what the room was sent
        // differs.
        std::function<void(Pane&, FakeChatRoom&)> end;
        std::vector<QString> sent;
    };
    const std::vector<Case> cases = {
        {"sent", [](Pane& p, FakeChatRoom&) { QTest::keyClick(p.pane->textField(), Qt::Key_Return); },
         {u"Старый текст!"_qs}},
        {"cancelled", [](Pane&, FakeChatRoom& room) { room.cancelEdit(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatDrafts drafts;
        const QString key = ChatDrafts::key(u"u1"_qs, u"c1"_qs);
        FakeChatRoom room;
        Pane p(room, &drafts, key);
        p.pane->textField()->insert(u"Черновик"_qs);
        // Loads the message's text in place of the draft. In the sent case the field goes from
        // "Черновик" to "Старый текст", then "Старый текст!" is sent and "Черновик" returns.
        p.pane->handleAction(ChatMessageAction::of(Kind::edit), message(u"m1"_qs, u"Старый текст"_qs, u"u1"_qs));
        EXPECT_EQ(p.pane->textField()->text(), u"Старый текст"_qs);
        QTest::keyClicks(p.pane->textField(), u"!"_qs);
        // The edited text never takes the draft's place.
        EXPECT_EQ(drafts.text(key), u"Черновик"_qs);
        c.end(p, room);
        EXPECT_EQ(room.sent, c.sent);
        EXPECT_FALSE(room.editing());
        EXPECT_EQ(p.pane->textField()->text(), u"Черновик"_qs);
        EXPECT_EQ(drafts.text(key), u"Черновик"_qs);
    }
}

TEST(ChatPaneDrafts, OnlyTheUsersOwnTypingIsAnnounced)
{
    ChatDrafts drafts;
    const QString key = ChatDrafts::key(u"u1"_qs, u"c1"_qs);
    // Stored before the pane opens, so the field is filled by the pane and not by typing.
    drafts.setText(key, u"Черновик"_qs);
    FakeChatRoom room;
    Pane p(room, &drafts, key);
    // Neither the draft put back nor an edit's text says the user types.
    ASSERT_EQ(p.pane->textField()->text(), u"Черновик"_qs);
    p.pane->handleAction(ChatMessageAction::of(Kind::edit), message(u"m1"_qs, u"Старое"_qs, u"u1"_qs));
    room.cancelEdit();
    // Checked before the key press, so a notice caused by restoring the draft, by starting the
    // edit or by cancelling it cannot hide behind the one that typing brings.
    EXPECT_EQ(room.typingNotices, std::vector<bool>{});
    QTest::keyClicks(p.pane->textField(), u"!"_qs);
    EXPECT_EQ(room.typingNotices, std::vector<bool>{true});
}

TEST(ChatPaneInput, ReadOnlyChatsAndTheSystemAccountShowTheNoteInsteadOfTheField)
{
    struct Case {
        ChatRoute route;
        bool canWrite;
    };
    // The system account's chat is an ordinary direct one by its kind; its peer id is what sets it
    // apart from the first case.
    const QString system = SystemAccount066::peerID;
    const std::vector<Case> cases = {
        {ChatRoute::make(u"c1"_qs, u"Аня"_qs, u"u2"_qs, u"direct"_qs), true},
        // A group has no peer, and one can write to it.
        {ChatRoute::make(u"g1"_qs, u"Семья"_qs, std::nullopt, u"group"_qs), true},
        {ChatRoute::make(u"n1"_qs, u"Новости"_qs, std::nullopt, u"channel"_qs, std::nullopt, std::nullopt, std::nullopt,
                         std::nullopt, std::nullopt, true),
         false},
        {ChatRoute::make(u"s1"_qs, SystemAccount066::title, system, u"direct"_qs), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route.chatId.toStdString());
        FakeChatRoom room;
        ChatPane pane(c.route, &room);
        pane.resize(500, 400);
        pane.show();
        QApplication::processEvents();
        EXPECT_EQ(pane.inputBar()->isVisible(), c.canWrite);
        // The note is not merely hidden in a chat one can write to: it does not exist, so callers
        // must check for null.
        EXPECT_EQ(pane.readOnlyNote() != nullptr, !c.canWrite);
        if (pane.readOnlyNote()) {
            EXPECT_TRUE(pane.readOnlyNote()->isVisible());
            EXPECT_EQ(pane.readOnlyNote()->text(), u"Официальные уведомления VAMO"_qs);
        }
    }
}

TEST(ChatPaneInput, TheReadOnlyNoteFollowsTheTextScale)
{
    FakeChatRoom room;
    ChatPane pane(ChatRoute::make(u"s1"_qs, SystemAccount066::title, SystemAccount066::peerID, u"direct"_qs), &room);
    ASSERT_TRUE(pane.readOnlyNote());
    // The theme is shared by the whole process. The old scale is put back below, both to check the
    // way down and to leave later tests unaffected.
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    theme.setTextScale(before * 1.5);
    // The pane was never shown, so the note has to take the new font from the change of the theme,
    // not from being shown.
    EXPECT_EQ(pane.readOnlyNote()->font(), theme.styleFont(KitTextStyle::footnote));
    theme.setTextScale(before);
    EXPECT_EQ(pane.readOnlyNote()->font(), theme.styleFont(KitTextStyle::footnote));
}

TEST(ChatPaneInput, TheModerationHintShowsUnderTheFeedOnlyWhileThereIsOne)
{
    FakeChatRoom room;
    Pane p(room);
    EXPECT_FALSE(p.pane->moderationHint()->isVisible());
    p.pane->setModerationHint(u"Предложите мероприятие"_qs);
    // The layout places the hint only when its events run; the positions checked below would be
    // stale without this.
    QApplication::processEvents();
    EXPECT_TRUE(p.pane->moderationHint()->isVisible());
    EXPECT_GT(p.pane->moderationHint()->height(), 0);
    EXPECT_EQ(p.pane->moderationHint()->text(), u"Предложите мероприятие"_qs);
    // QRect::bottom() is the last row inside the rectangle: a feed area from 0 with height 400
    // ends at 399, and a hint right under it starts at 400. The check allows touching but no
    // overlap.
    EXPECT_GE(p.pane->moderationHint()->geometry().top(), p.pane->feed()->parentWidget()->geometry().bottom());
    EXPECT_LE(p.pane->moderationHint()->geometry().bottom(), p.pane->inputBar()->geometry().top());
    p.pane->setModerationHint(std::nullopt);
    EXPECT_FALSE(p.pane->moderationHint()->isVisible());
}

TEST(ChatBackground, ANewLayerShowsTheWallpaperItsMakerMakes)
{
    // The maker returns a widget without a parent. The background makes it its child, and thereby
    // its owner under Qt's rules.
    ChatBackground background([] {
        auto* wallpaper = new QWidget;
        wallpaper->setObjectName(u"wallpaper"_qs);
        return wallpaper;
    });
    ASSERT_TRUE(background.wallpaper());
    EXPECT_EQ(background.wallpaper()->objectName(), u"wallpaper"_qs);
    EXPECT_EQ(background.wallpaper()->parent(), &background);
    // Presses must pass through the wallpaper to what lies under it.
    EXPECT_TRUE(background.wallpaper()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(ChatBackground().wallpaper());
}

TEST(ChatPaneActions, AnAnnouncementGoesThroughItsOwnLinkAndLeavesTheOtherProposals)
{
    FakeChatRoom room;
    Pane p(room);
    ChatPaneLinks links = p.recorder.links();
    // With propose set, an announcement goes there along with the other kinds, as the first test
    // shows. Emptying it leaves the announcement's own link as the only way.
    links.propose = {};
    QStringList published;
    links.publishAnnouncement = [&published](const ChatMessage& m) { published << m.id; };
    p.pane->setLinks(std::move(links));
    EXPECT_TRUE(p.pane->canPerform(Kind::publishAnnouncement));
    EXPECT_FALSE(p.pane->canPerform(Kind::placeInCalendar));
    EXPECT_FALSE(p.pane->canPerform(Kind::putToVote));
    p.pane->handleAction(ChatMessageAction::of(Kind::publishAnnouncement), message(u"m1"_qs, u"Уборка"_qs));
    EXPECT_EQ(published, QStringList{u"m1"_qs});
    // The separate list got the message, and nothing else was called besides: no other link,
    // dialog or room operation.
    EXPECT_TRUE(p.recorder.log.isEmpty());
}

} // namespace
} // namespace qelt
