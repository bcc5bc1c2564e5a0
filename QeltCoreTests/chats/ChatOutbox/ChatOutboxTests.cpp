/*
 * Drives a real ChatOutbox through the OutboxTest fixture and checks when it drains, which pending
 * messages it posts and what it writes back to the local database. Triggers come from direct drain
 * calls, the fake socket, the open-chat registry and announced messages. Outcomes are read from
 * two sides: posts and arrived ask the server what it stored, pending and pendingOne ask the local
 * rows. Time is the fixture's clock, which moves only through advance and queued, so the throttle
 * between drains is tested without sleeping. The drains counter goes up on drainEnded, so many
 * checks wait for a count together with isDraining being false.
 */
#include "OutboxFixture.h"
#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/ChatPendingRows.h"
#include "ChatStore/ChatRows.h"

#include "ChatsApi/OutboxNotes.h"

using namespace qelt;
using namespace qelt::test;

namespace {

using Submission = ChatOutbox::Submission;

// Emitting this on the fake socket reaches the outbox through the fixture's SocketEventRouter and
// acts as an unforced trigger, one the throttle may hold back.
SocketEvent connected()
{
    SocketEvent event;
    event.name = SocketEvent::connected;
    return event;
}

// MARK: - When it drains

TEST_F(OutboxTest, ForcedRequestsDuringADrainGiveOneMoreDrainAndOthersNone)
{
    // Forced triggers collapse into one repeat: with {true, false, true} the first drain ends, a
    // single further one runs and drains stands at 2. With {false} the trigger is dropped and
    // drains stays at 1.
    const struct {
        std::vector<bool> meanwhile; // the triggers while the first drain runs: forced or not
        int drains;
    } cases[] = {
        {{true, true}, 2},
        {{true, false, true}, 2},
        {{false}, 1},
        {{}, 1},
    };
    for (const auto& c : cases) {
        drains = 0;
        // Blocking the database worker keeps the first drain suspended at its first read, which
        // leaves time to send the other triggers while isDraining is true.
        auto hold = std::make_unique<DatabaseHold>(*store);
        auto first = outbox->drain(true);
        ASSERT_TRUE(outbox->isDraining()); // waiting for the database
        // Each of these calls has to complete while the worker is still blocked. A drain that
        // waited for the running one would hang here, because the hold is released only after the
        // loop.
        for (bool force : c.meanwhile)
            runTask(outbox->drain(force));
        hold->finish();
        runTask(std::move(first));
        EXPECT_EQ(drains, c.drains) << c.meanwhile.size();
        EXPECT_FALSE(outbox->isDraining());
    }
}

TEST_F(OutboxTest, AReconnectSoonAfterADrainWaitsButAClosedChatDrainsAtOnce)
{
    runTask(outbox->drain(false));
    ASSERT_EQ(drains, 1);
    advance(3000);
    // With the worker held, a drain that starts cannot finish before the next line looks, so
    // isDraining tells reliably whether the event started one.
    auto hold = std::make_unique<DatabaseHold>(*store);
    Q_EMIT socket.events(connected());
    EXPECT_FALSE(outbox->isDraining());
    // Opening and closing is what produces the closed-chat trigger. It gets through only 3000 ms
    // after the last drain, where the socket event just before it did not.
    registry.open(QStringLiteral("c"));
    registry.close(QStringLiteral("c"));
    EXPECT_TRUE(outbox->isDraining());
    hold->finish();
    ASSERT_TRUE(waitUntil([&] { return drains == 2; }));

    // A forced drain counts too; a clock that went back counts as too soon.
    advance(-60'000);
    // With the first drain at time 0, the second ran at 3000 and the clock now reads -57000. The
    // elapsed time is negative, and that must not be taken for a long wait.
    Q_EMIT socket.events(connected());
    EXPECT_FALSE(outbox->isDraining());
    // The clock lands on 8000, which is 5000 ms after the forced drain at 3000. That is enough for
    // an unforced trigger to go through.
    advance(60'000 + 5000);
    hold = std::make_unique<DatabaseHold>(*store);
    Q_EMIT socket.events(connected());
    EXPECT_TRUE(outbox->isDraining());
    hold->finish();
    ASSERT_TRUE(waitUntil([&] { return drains == 3; }));

    // Signed out: nothing at all.
    signedIn = false;
    // Even a forced drain stops at the sign-in check, and it does so without emitting drainEnded,
    // so the counter keeps its value.
    runTask(outbox->drain(true));
    EXPECT_EQ(drains, 3);
}

TEST_F(OutboxTest, StartDrainsAfterItsPause)
{
    const QString chat = makeGroup();
    queued(chat, QStringLiteral("local_s1"), QStringLiteral("после паузы"));
    outbox->start();
    ASSERT_TRUE(waitUntil([&] { return drains == 1; }));
    // The fixture's pause hook records the requested delay and returns at once, so the two seconds
    // are checked as a number and not waited for.
    ASSERT_EQ(pauses.size(), 1u);
    EXPECT_EQ(pauses[0], std::chrono::milliseconds(2000));
    EXPECT_EQ(arrived(chat), QStringList{QStringLiteral("local_s1")});
    EXPECT_EQ(list.refreshes, 1);
}

TEST_F(OutboxTest, NothingPendingEndsTheDrainWithoutARefresh)
{
    // A drain with no work still emits drainEnded. The list refresh is tied to messages having
    // been handled, not to the drain itself.
    runTask(outbox->drain(true));
    EXPECT_EQ(drains, 1);
    EXPECT_EQ(list.refreshes, 0);
}

// MARK: - A chat's pass

TEST_F(OutboxTest, NotedMessagesWaitForTheUserAndTheRestLeaveOldestFirst)
{
    const QString chat = makeGroup();
    ChatMessage refused = queued(chat, QStringLiteral("local_a"), QStringLiteral("первое"));
    refused.localFailureNote = OutboxNotes::notAccepted;
    // Upserting under the same id replaces the row that queued wrote, so the note is in the
    // database before the drain reads it.
    runTask(store->messageRows().upsert(refused));
    ChatMessage lost = queued(chat, QStringLiteral("local_b"), QStringLiteral("второе"));
    lost.localFailureNote = OutboxNotes::previousLostFileText;
    runTask(store->messageRows().upsert(lost));
    queued(chat, QStringLiteral("local_c"), QStringLiteral("третье"));
    // Words of the user that merely end like a note are sent, whole.
    const QString likeANote = QStringLiteral("Вот что пишут:") + OutboxNotes::separator + OutboxNotes::notAccepted;
    // The text of this message ends in the separator and a real note, and the next one's text
    // equals a note completely. Both must go out, because only localFailureNote decides whether a
    // message is held back, not its text.
    queued(chat, QStringLiteral("local_d"), likeANote);
    queued(chat, QStringLiteral("local_e"), OutboxNotes::lostFileText);

    runTask(outbox->drain(true));
    const std::vector<SentPost> sent = posts(chat);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].clientId, QStringLiteral("local_c"));
    EXPECT_EQ(sent[1].clientId, QStringLiteral("local_d"));
    EXPECT_EQ(sent[1].text, likeANote);
    EXPECT_EQ(sent[2].clientId, QStringLiteral("local_e"));
    EXPECT_EQ(sent[2].text, OutboxNotes::lostFileText);
    QStringList left;
    for (const ChatMessage& m : pending(chat))
        left << m.id;
    EXPECT_EQ(left, (QStringList{QStringLiteral("local_a"), QStringLiteral("local_b")}));
    // One refresh covers the whole drain, although three messages were posted.
    EXPECT_EQ(list.refreshes, 1);
}

TEST_F(OutboxTest, ARefusalIsNotedAndThePassGoesOnWhileATransientFailureEndsIt)
{
    const struct {
        int status;
        std::optional<QString> note; // none: transient
    } cases[] = {
        {413, OutboxNotes::fileTooLarge},
        {403, OutboxNotes::noAccess},
        {404, OutboxNotes::notAccepted},
        {429, std::nullopt},
        {408, std::nullopt},
        {503, std::nullopt},
    };
    // The ids keep counting across the cases: 413 uses local_f1 and local_f2, 403 uses local_f3
    // and local_f4. A message left behind by one case can therefore not be mistaken for one of the
    // next.
    int n = 0;
    for (const auto& c : cases) {
        const QString chat = makeGroup(QStringLiteral("Чат %1").arg(c.status));
        const QString first = QStringLiteral("local_f%1").arg(++n);
        const QString second = QStringLiteral("local_f%1").arg(++n);
        queued(chat, first, QStringLiteral("раз"));
        queued(chat, second, QStringLiteral("два"));
        // Only one post is refused, so the second message of a refusal case gets through, and so
        // does the retry of a transient case.
        refuseNextPost(chat, c.status);
        // Ten seconds put this case past the throttle started by the previous one. The drain below
        // is unforced and would otherwise be skipped.
        advance(10'000);
        runTask(outbox->drain(false));

        const std::optional<ChatMessage> failed = pendingOne(first, chat);
        ASSERT_TRUE(failed) << c.status;
        EXPECT_EQ(failed->status, ChatMessage::Status::failed);
        EXPECT_EQ(failed->localFailureNote, c.note) << c.status;
        if (c.note) {
            EXPECT_EQ(arrived(chat), QStringList{second}) << c.status;
            EXPECT_TRUE(outbox->lastDrain().has_value());
        } else {
            // The later message waits, and the next trigger is not held back.
            EXPECT_TRUE(arrived(chat).isEmpty()) << c.status;
            EXPECT_FALSE(outbox->lastDrain().has_value()) << c.status;
            // The clock has not moved since the failed drain. The reconnect gets through only
            // because that drain left lastDrain empty, and the first message then leaves before
            // the second.
            Q_EMIT socket.events(connected());
            ASSERT_TRUE(waitUntil([&] { return !outbox->isDraining(); }));
            EXPECT_EQ(arrived(chat), (QStringList{first, second})) << c.status;
        }
    }
}

TEST_F(OutboxTest, AServerThatCannotBeReachedLeavesTheMessagesFailedWithoutANote)
{
    const QString chat = makeGroup();
    queued(chat, QStringLiteral("local_x1"), QStringLiteral("раз"));
    queued(chat, QStringLiteral("local_x2"), QStringLiteral("два"));
    serverDown();
    runTask(outbox->drain(true));
    for (const ChatMessage& m : pending(chat)) {
        EXPECT_EQ(m.localFailureNote, std::nullopt);
        // Only local_x2 has its status checked: it must still be failed after a pass that could
        // not reach the server. For local_x1 the loop checks the missing note alone.
        EXPECT_FALSE(m.id == QStringLiteral("local_x2") && m.status != ChatMessage::Status::failed);
    }
    EXPECT_EQ(pending(chat).size(), 2u);
    EXPECT_FALSE(outbox->lastDrain().has_value());
    serverUp();
    Q_EMIT socket.events(connected());
    // A drain that failed also emits drainEnded, so the one after the reconnect is number 2.
    ASSERT_TRUE(waitUntil([&] { return drains == 2 && !outbox->isDraining(); }));
    EXPECT_EQ(arrived(chat), (QStringList{QStringLiteral("local_x1"), QStringLiteral("local_x2")}));
    EXPECT_TRUE(pending(chat).empty());
}

// A chat the local policy refuses (read-only, the system account's) is shown as
// refused: the message carries the no-access note, and later drains leave it alone
// instead of meeting it again without a word.
TEST_F(OutboxTest, ALocalPolicyRefusalIsShownAsRefused)
{
    const QString chat = makeGroup();
    ChatSummary readOnly;
    readOnly.id = chat;
    readOnly.readOnly = true;
    // The read-only flag is saved in the local chat row, while the fake server would accept the
    // post. The refusal below is thus the outbox's own decision.
    runTask(store->chatRows().saveChats({readOnly}));
    const ChatMessage m = queued(chat, QStringLiteral("local_p"), QStringLiteral("нельзя"));

    EXPECT_EQ(runTask(outbox->submit(m)), Submission::refused(QStringLiteral("Нет доступа к этому чату.")));
    const std::optional<ChatMessage> stored = pendingOne(m.id, chat);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->status, ChatMessage::Status::failed);
    EXPECT_EQ(stored->localFailureNote, OutboxNotes::noAccess);
    EXPECT_TRUE(OutboxNotes::isRefused(stored->localFailureNote));

    // The drain is forced so that the throttle cannot be the reason why nothing arrives; the
    // stored note is.
    runTask(outbox->drain(true));
    EXPECT_TRUE(arrived(chat).isEmpty());
    EXPECT_EQ(pendingOne(m.id, chat)->localFailureNote, OutboxNotes::noAccess);
}

TEST_F(OutboxTest, OnlyPendingOwnMessagesOfTheSignedInUserAreSent)
{
    const QString chat = makeGroup();
    ChatMessage own = queued(chat, QStringLiteral("local_o"), QStringLiteral("моё"));
    const struct {
        const char* what;
        std::function<void(ChatMessage&)> change;
        std::optional<QString> me;
    } cases[] = {
        {"another sender", [](ChatMessage& m) { m.senderId = QStringLiteral("u2"); }, QStringLiteral("u1")},
        {"no sender", [](ChatMessage& m) { m.senderId.clear(); }, QStringLiteral("u1")},
        {"a server id", [](ChatMessage& m) { m.id = QStringLiteral("m77"); }, QStringLiteral("u1")},
        {"already sent", [](ChatMessage& m) { m.status = ChatMessage::Status::sent; }, QStringLiteral("u1")},
        {"the list knows another user", [](ChatMessage&) {}, QStringLiteral("u2")},
    };
    for (const auto& c : cases) {
        // Each case changes a copy in memory and the stored row stays as queued wrote it, so the
        // same message can still be sent at the end of the test.
        ChatMessage m = own;
        c.change(m);
        list.me = c.me;
        EXPECT_EQ(runTask(outbox->submit(m)), Submission::sessionChanged()) << c.what;
    }
    EXPECT_TRUE(arrived(chat).isEmpty());

    // A foreign message in the pass ends it, to be tried again.
    list.me = QStringLiteral("u2");
    runTask(outbox->drain(true));
    EXPECT_TRUE(arrived(chat).isEmpty());
    EXPECT_FALSE(outbox->lastDrain().has_value());

    // An unknown user in the list is not a mismatch. The outbox holds a message back when the list
    // names someone else, not when it names nobody yet.
    list.me = std::nullopt;
    const Submission sent = runTask(outbox->submit(own));
    ASSERT_TRUE(std::holds_alternative<Submission::Sent>(sent.value));
    // The local id travels as the client id, which is how the server's answer is matched to the
    // pending row.
    EXPECT_EQ(std::get<Submission::Sent>(sent.value).message.clientId, own.id);
    EXPECT_FALSE(runTask(store->pendingRows().accepted(own)) == std::nullopt);
    EXPECT_TRUE(pending(chat).empty());
}

TEST_F(OutboxTest, AChatWithAnOpenWindowIsLeftToIt)
{
    const QString chat = makeGroup();
    ChatMessage m = queued(chat, QStringLiteral("local_w"), QStringLiteral("окно"));
    // The text is changed only in memory, while the row still holds the shorter one. Finding the
    // longer text in the database afterwards shows that submit stored what it was handed before it
    // passed the chat to its window.
    m.text = QStringLiteral("окно, как сейчас");
    registry.open(chat);
    EXPECT_EQ(runTask(outbox->submit(m)), Submission::queued());
    EXPECT_EQ(drainRequests, QStringList{chat});
    EXPECT_EQ(pendingOne(m.id, chat)->text, m.text); // stored as it stands

    drainRequests.clear();
    runTask(outbox->drain(true));
    EXPECT_TRUE(drainRequests.isEmpty()); // the drain does not even look at it

    // Openness has two sources, the registry and this callback. Here the registry is about to say
    // closed while the callback still says open, and that alone must keep the message from being
    // posted.
    outbox->isChatOpen = [chat](const QString& id) { return id == chat; };
    registry.close(chat); // its drain still finds the chat open
    ASSERT_TRUE(waitUntil([&] { return drains == 2 && !outbox->isDraining(); }));
    EXPECT_EQ(runTask(outbox->submit(m)), Submission::queued());
    EXPECT_TRUE(arrived(chat).isEmpty());

    outbox->isChatOpen = [](const QString&) { return false; };
    // The message is still pending and the chat already counts as closed, so it takes another open
    // and close to trigger a drain. This is the third, after the forced one and the first closing.
    registry.open(chat);
    registry.close(chat);
    ASSERT_TRUE(waitUntil([&] { return drains == 3 && !outbox->isDraining(); }));
    EXPECT_EQ(arrived(chat), QStringList{m.id});
}

TEST_F(OutboxTest, AMissingFileMarksTheMessageWithTheLostFileNote)
{
    const QString chat = makeGroup();
    ChatMessage m = queued(chat, QStringLiteral("local_g"), QStringLiteral("фото"));
    Attachment photo;
    photo.kind = QStringLiteral("image");
    // The path lies inside the allowed upload folder but no such file was created, so the missing
    // file is the reason for the failure and not the location. The caption is not posted without
    // its photo either.
    photo.url = Attachment::localFilePrefix + QDir(outboxDir).filePath(QStringLiteral("gone.jpg"));
    m.attachments = {photo};
    runTask(store->messageRows().upsert(m));
    EXPECT_EQ(runTask(outbox->submit(m)), Submission::fileGone());
    const std::optional<ChatMessage> stored = pendingOne(m.id, chat);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->status, ChatMessage::Status::failed);
    EXPECT_EQ(stored->localFailureNote, OutboxNotes::lostFileText);
    EXPECT_TRUE(arrived(chat).isEmpty());
}

TEST_F(OutboxTest, AnAnnouncedMessageDrainsAtOnceUnlessAWindowOrThePolicyTakesIt)
{
    const QString chat = makeGroup();
    const ChatMessage m = queued(chat, QStringLiteral("local_n"), QStringLiteral("из «Поделиться»"));
    // From here on the clock moves only by the millisecond each queued call adds, so the later
    // drains all fall inside the throttle period and show that it does not apply to them.
    runTask(outbox->drain(false)); // sends it and starts the throttle
    ASSERT_EQ(arrived(chat).size(), 1);

    const ChatMessage next = queued(chat, QStringLiteral("local_n2"), QStringLiteral("ещё"));
    registry.open(chat);
    outbox->queuedMessageAvailable(next);
    // With the window open, the announcement turns into a drain request for the room, and the
    // drain count stays at 1.
    ASSERT_TRUE(waitUntil([&] { return !drainRequests.isEmpty(); }));
    EXPECT_EQ(drainRequests, QStringList{chat});
    EXPECT_EQ(drains, 1);

    registry.close(chat);
    ASSERT_TRUE(waitUntil([&] { return drains == 2 && !outbox->isDraining(); }));
    ASSERT_EQ(arrived(chat).size(), 2); // the closing drained it
    const ChatMessage fourth = queued(chat, QStringLiteral("local_n4"), QStringLiteral("и ещё"));
    outbox->queuedMessageAvailable(fourth);
    ASSERT_TRUE(waitUntil([&] { return drains == 3 && !outbox->isDraining(); }));
    EXPECT_EQ(arrived(chat).size(), 3);

    // Into a read-only chat, or as someone else: not a word, no drain.
    ChatSummary readOnly;
    readOnly.id = chat;
    readOnly.readOnly = true;
    runTask(store->chatRows().saveChats({readOnly}));
    const ChatMessage third = queued(chat, QStringLiteral("local_n3"), QStringLiteral("нельзя"));
    outbox->queuedMessageAvailable(third);
    ChatMessage foreign = third;
    // Here the mismatch is the sender: the list still knows u1, so a message of u2 is dropped
    // without a drain.
    foreign.senderId = QStringLiteral("u2");
    runTask(store->chatRows().saveChats({}));
    outbox->queuedMessageAvailable(foreign);
    // Both announcements read the chat list first; let them finish.
    runTask(store->chatRows().loadChats());
    runTask(store->chatRows().loadChats());
    EXPECT_EQ(drains, 3);
}

TEST_F(OutboxTest, AMessageAnnouncedWhileItsRoomSendsItIsPostedOnce)
{
    // The share hub announces every pending message of the user, also one the open chat's
    // room is sending at that moment: both posts carry the message's client id, and the
    // chat holds it once.
    const QString chat = makeGroup();
    const ChatMessage m = queued(chat, QStringLiteral("local_twice"), QStringLiteral("из «Поделиться»"));
    // The send is started but not awaited, so it overlaps with the drain that the announcement
    // causes. Passing m.id as the client id lets the server recognise both posts as one message.
    auto roomSend = alice->chats.messages.send(chat, m.text, std::nullopt, std::nullopt, std::nullopt, m.id, {});
    outbox->queuedMessageAvailable(m);
    runTask(std::move(roomSend));
    ASSERT_TRUE(waitUntil([&] { return drains >= 1 && !outbox->isDraining(); }));
    // A further forced drain would post the message again if its row were still pending. A
    // duplicate would show up as a second equal id in arrived.
    runTask(outbox->drain(true));
    EXPECT_EQ(arrived(chat), QStringList{m.id});
}

TEST_F(OutboxTest, AnAnsweredMessageFromTheListHasItsOutboxFilesRemoved)
{
    const QString chat = makeGroup();
    const QString path = folder.filePath(QStringLiteral("sent.jpg"));
    {
        // The inner scope closes the file, so its bytes are written out before the stash picks it
        // up.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("jpeg");
    }
    const QString stashed = runTask(store->outbox().stashOutboxFile(path));
    ChatMessage m = queued(chat, QStringLiteral("local_acc"), QStringLiteral("файл"));
    Attachment photo;
    photo.kind = QStringLiteral("image");
    photo.url = Attachment::localFilePrefix + stashed;
    m.attachments = {photo};
    runTask(store->messageRows().upsert(m));
    ChatMessage server = m;
    server.id = QStringLiteral("m900");
    server.clientId = m.id;
    server.status = ChatMessage::Status::sent;
    const qint64 generation = runTask(store->sessionGeneration());
    // Reconciling settles the row but leaves the stashed file where it is. Removing it is the
    // outbox's work, done when the list reports the message as accepted.
    ASSERT_TRUE(runTask(store->pendingRows().reconcile(server, m.id)));
    ASSERT_TRUE(QFileInfo::exists(stashed));

    signedIn = false;
    Q_EMIT list.inboxAccepted120(m, alice->client.requestSession(), generation);
    // This read queues up behind any database work the signal might have started. Once it returns,
    // a wrongly started removal would have had its turn.
    runTask(store->sessionGeneration()); // what it would have queued is behind this
    EXPECT_TRUE(QFileInfo::exists(stashed));

    signedIn = true;
    Q_EMIT list.inboxAccepted120(m, alice->client.requestSession(), generation);
    // The removal runs after the signal handler has returned, hence a wait and not a direct check.
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(stashed); }));
}

} // namespace
