// The notifier between live events and a fake notification centre.

#include "MessageNotices/MacNotifier.h"

#include "MessageNotices/MacNotificationAudio.h"

#include "ChatCompanions/ChatSoundGate.h"
#include "ChatsApi/StrictMessageReaders.h"
#include "Harness/TestTask.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace qelt;

namespace {

// Feeds MacNotifier with socket events, chat list changes and the user's answers to notices, then
// checks what reached a recording notification centre and a log of link calls. An event built by
// newMessage or event goes through Fixture::deliver, which parses it and hands it to the notifier;
// the notifier asks the links for the current state and posts to FakeCentre. FakeCentre keeps the
// delivered notices, and later withdrawals and answers work from that list. The last test joins
// the notifier to the sound classes, to count what the user hears for one message.
class FakeCentre final : public NotificationCenterPort {
public:
    std::vector<DesktopNotice> posted;
    std::vector<QStringList> withdrawals;
    std::vector<DeliveredNotice> shown;

    bool available() const override { return true; }
    QCoro::Task<bool> post(DesktopNotice notice) override
    {
        posted.push_back(notice);
        // A notice with the same message id replaces the one on show, while posted keeps both.
        // Tests therefore count posts in posted and look at the screen in shown.
        std::erase_if(shown, [&](const DeliveredNotice& d) { return d.messageId == notice.messageId; });
        shown.push_back(DeliveredNotice{notice.messageId, notice.chatId, notice.chatTitle, notice.owner});
        co_return true;
    }
    void withdraw(const QStringList& ids) override
    {
        // Each call is recorded, even one that removes nothing, so a test can tell "not asked"
        // from "asked without effect".
        withdrawals.push_back(ids);
        std::erase_if(shown, [&](const DeliveredNotice& d) { return ids.contains(d.messageId); });
    }
    void withdrawAll() override
    {
        QStringList ids;
        for (const DeliveredNotice& d : shown)
            ids << d.messageId;
        // Going through withdraw makes this one more recorded call, with an empty list when
        // nothing is shown.
        withdraw(ids);
    }
    std::vector<DeliveredNotice> delivered() const override { return shown; }
    void answer(const QString& id, const QString& action, const QString& text = {})
    {
        // The notice stays in shown after an answer; it goes only if the notifier withdraws it.
        Q_EMIT activated(id, action, text);
    }
};

SocketEvent newMessage(const QString& id, const QString& chatId = QStringLiteral("c1"),
                       const QString& sender = QStringLiteral("u2"))
{
    // The %3 marker stands twice, and arg fills both places, so senderId and the id inside sender
    // cannot disagree.
    const QString json = QStringLiteral(R"({"id":"%1","chatId":"%2","senderId":"%3","sender":{"id":"%3",
        "firstName":"Аня","avatarUrl":"/uploads/a.png"},"text":"Привет","createdAt":"2026-01-02T03:04:05.000Z",
        "attachments":[],"reactions":{},"type":"text"})")
                             .arg(id, chatId, sender);
    return SocketEvent{QStringLiteral("message:new"), JSONValue::fromData(json.toUtf8()), std::nullopt};
}

// Starts in a state where a message from u2 into c1 notifies: u1 is signed in, the chat is not
// muted, the window is inactive and no chat is open. Each test then changes what it is about. The
// links capture this, so a Fixture must not be copied or moved.
struct Fixture {
    FakeCentre centre;
    StrictMessageReaders readers;
    std::optional<QString> me = QStringLiteral("u1");
    std::vector<ChatSummary> chats;
    bool active = false;
    std::optional<QString> open;
    MacNotifier::Prefs prefs;
    QSet<QString> blocked;
    // The user's own names for people.
    QHash<QString, QString> names;
    // The policy's record of the account: sender identities may show.
    std::optional<NotificationAvatarSnapshot064::Value> snapshot = NotificationAvatarSnapshot064::Value{
        QStringLiteral("u1"), QUuid::createUuid(), {}, true, false,
        NotificationAvatarSnapshot064::IdentityPolicy::originalAlertIdentityVisible, 1};
    QStringList log;
    // An optional hook for a test that wants real sound handling; while it is empty, a sound
    // request is only logged.
    std::function<void(const QString&)> sound;
    // Declared last, so it is destroyed first, while the centre, the readers and the fields its
    // links use still exist.
    std::unique_ptr<MacNotifier> notifier;

    Fixture()
    {
        ChatSummary family;
        family.id = QStringLiteral("c1");
        family.title = QStringLiteral("Семья");
        // chatsChanged withdraws the notices of a chat with nothing unread, so the row starts with
        // one unread message.
        family.unread = 1;
        chats.push_back(family);
        MacNotifier::Links links;
        links.myId = [this] { return me; };
        // Hands out a pointer into chats, or null for an unknown id. Adding a row can move the
        // vector's storage, so tests add their rows before they deliver messages.
        links.chat = [this](const QString& id) -> const ChatSummary* {
            for (const ChatSummary& c : chats) {
                if (c.id == id)
                    return &c;
            }
            return nullptr;
        };
        links.appActive = [this] { return active; };
        links.openChatId = [this] { return open; };
        links.prefs = [this] { return prefs; };
        links.senderBlocked = [this](const QString& id) { return blocked.contains(id); };
        // A person without an entry in names keeps the name passed as fallback.
        links.contactName = [this](const QString& id, const QString& fallback) { return names.value(id, fallback); };
        // Any address yields the same 8 by 8 picture. The log shows which address was asked for,
        // and the size on the notice shows that the picture was used.
        links.decodedAvatar = [this](const QString& url) {
            log << QStringLiteral("avatar ") + url;
            QImage image(8, 8, QImage::Format_ARGB32);
            image.fill(Qt::green);
            return image;
        };
        links.snapshot = [this] { return snapshot; };
        links.serverAddress = [] { return QStringLiteral("https://vamo.example.ru"); };
        // This link and the ones after it log one line with a verb and its arguments, so a test
        // can compare which actions ran, for which owner and chat, and in what order.
        links.openChat = [this](const QString& chat, const QString& title) { log << u"open "_qs + chat + u' ' + title; };
        links.reply = [this](const QString& owner, const QString& chat, const QString& text) {
            log << u"reply "_qs + owner + u' ' + chat + u' ' + text;
        };
        links.markRead = [this](const QString& owner, const QString& chat) {
            log << u"read "_qs + owner + u' ' + chat;
        };
        links.raiseWindow = [this] { log << QStringLiteral("raise"); };
        links.openReplyWindow = [this](const QString& owner, const QString& chat, const QString& title) {
            log << u"reply window "_qs + owner + u' ' + chat + u' ' + title;
        };
        links.playSound = [this](const QString& id) {
            log << u"sound "_qs + id;
            if (sound)
                sound(id);
        };
        notifier = std::make_unique<MacNotifier>(centre, readers, links);
    }

    // Parses the event once and passes it to the handler for its kind; an event that is neither a
    // message nor a chat event reaches no handler.
    void deliver(const SocketEvent& event)
    {
        const RoutedEvent routed = RoutedEvent::parse(event);
        if (const auto* message = std::get_if<MessageEvent>(&routed.value))
            notifier->handleMessage(routed.event, *message);
        if (const auto* chat = std::get_if<ChatEvent>(&routed.value))
            notifier->handleChat(*chat);
        // Lets work queued on the event loop run before the test looks at the centre.
        QCoreApplication::processEvents();
    }
    QStringList shownIds() const
    {
        QStringList ids;
        for (const DeliveredNotice& d : centre.shown)
            ids << d.messageId;
        return ids;
    }
};

// Takes raw JSON for payloads that newMessage cannot make, such as a numeric id or a missing
// field.
SocketEvent event(const char* name, const char* json)
{
    return SocketEvent{QString::fromUtf8(name), JSONValue::fromData(QByteArray(json)), std::nullopt};
}

} // namespace

TEST(MacNotifier, AMessageOfAnotherUserNotifiesOnceWithItsOwnerAndAvatar)
{
    Fixture f;
    f.deliver(newMessage(QStringLiteral("m1")));
    // The second delivery of the same id must be swallowed, since the socket event is identical to
    // the first.
    f.deliver(newMessage(QStringLiteral("m1")));
    ASSERT_EQ(f.centre.posted.size(), 1u);
    const DesktopNotice& n = f.centre.posted[0];
    EXPECT_EQ(n.messageId, QStringLiteral("m1"));
    EXPECT_EQ(n.owner, QStringLiteral("u1"));
    EXPECT_EQ(n.title, QStringLiteral("Семья"));
    // c1 is no one-to-one chat, so its title names the chat and the body has to name the sender.
    EXPECT_EQ(n.body, QStringLiteral("Аня: Привет"));
    EXPECT_EQ(n.avatar.size(), QSize(8, 8));
    // The message carried a relative avatar path, and the link receives it joined to the server
    // address. Two deliveries leave one avatar request and one sound.
    EXPECT_EQ(f.log,
              (QStringList{QStringLiteral("avatar https://vamo.example.ru/uploads/a.png"), QStringLiteral("sound m1")}));
}

TEST(MacNotifier, AOneToOneNoticeIsTitledWithTheUsersOwnNameForThePerson)
{
    Fixture f;
    ChatSummary direct;
    direct.id = QStringLiteral("c2");
    direct.type = QStringLiteral("direct");
    direct.title = QStringLiteral("Анна Петрова");
    direct.peerId = QStringLiteral("u2");
    direct.unread = 1;
    f.chats.push_back(direct);
    // The private name differs from both the chat's title and the sender name in the message, so
    // the title below can come only from here.
    f.names.insert(QStringLiteral("u2"), QStringLiteral("Мама"));
    f.deliver(newMessage(QStringLiteral("m1"), QStringLiteral("c2")));
    // A group keeps its own title whoever writes in it.
    f.deliver(newMessage(QStringLiteral("m2"), QStringLiteral("c1")));
    ASSERT_EQ(f.centre.posted.size(), 2u);
    EXPECT_EQ(f.centre.posted[0].title, QStringLiteral("Мама"));
    // A click opens the chat under the same name when the list no longer holds it.
    EXPECT_EQ(f.centre.posted[0].chatTitle, QStringLiteral("Мама"));
    // No sender prefix: in a one-to-one chat the title already names the person.
    EXPECT_EQ(f.centre.posted[0].body, QStringLiteral("Привет"));
    EXPECT_EQ(f.centre.posted[1].title, QStringLiteral("Семья"));
}

TEST(MacNotifier, TheNoticeShowsItsSendersPictureOnlyWhereThePolicyAllows)
{
    // Adds one key with a raw JSON value to the usual message, so the type is part of the case:
    // "\"no\"" arrives as a string, 2 as a number and false as a boolean.
    auto withKey = [](const char* key, const char* value) {
        const QString json = QStringLiteral(R"({"id":"m1","chatId":"c1","senderId":"u2","sender":{"id":"u2",
            "firstName":"Аня","avatarUrl":"/uploads/a.png"},"text":"Привет","createdAt":"2026-01-02T03:04:05.000Z",
            "attachments":[],"reactions":{},"type":"text","%1":%2})")
                                 .arg(QString::fromUtf8(key), QString::fromUtf8(value));
        return SocketEvent{QStringLiteral("message:new"), JSONValue::fromData(json.toUtf8()), std::nullopt};
    };
    // Body and picture are expected separately because they follow different rules. A missing
    // account record takes away the picture and leaves the text, while a hidden preview takes away
    // both.
    struct Case {
        const char* name;
        std::function<void(Fixture&)> setUp;
        SocketEvent event;
        QString body;
        bool picture;
    };
    const std::vector<Case> cases{
        {"allowed", [](Fixture&) {}, newMessage(QStringLiteral("m1")), QStringLiteral("Аня: Привет"), true},
        {"previews off here", [](Fixture& f) { f.prefs.showPreview = false; }, newMessage(QStringLiteral("m1")),
         QStringLiteral("Новое сообщение"), false},
        {"the server hides the preview", [](Fixture&) {}, withKey("privacyHidden", "2"),
         QStringLiteral("Новое сообщение"), false},
        // "no" does not say to hide the text; the picture waits for a value that says to show.
        {"the server's \"no\" shows the text, not the picture", [](Fixture&) {}, withKey("hidePreview", "\"no\""),
         QStringLiteral("Аня: Привет"), false},
        {"the server's false hides nothing", [](Fixture&) {}, withKey("hidePreview", "false"),
         QStringLiteral("Аня: Привет"), true},
        {"no record of the account", [](Fixture& f) { f.snapshot.reset(); }, newMessage(QStringLiteral("m1")),
         QStringLiteral("Аня: Привет"), false},
        {"identities off in the record",
         [](Fixture& f) { f.snapshot->identityPolicy = NotificationAvatarSnapshot064::IdentityPolicy::disabled; },
         newMessage(QStringLiteral("m1")), QStringLiteral("Аня: Привет"), false},
    };
    for (const Case& test : cases) {
        // Each case sends m1, so each needs a notifier that has not seen it.
        Fixture f;
        test.setUp(f);
        f.deliver(test.event);
        // No case suppresses the notice; the policy only changes what it shows.
        ASSERT_EQ(f.centre.posted.size(), 1u) << test.name;
        EXPECT_EQ(f.centre.posted[0].body, test.body) << test.name;
        EXPECT_EQ(!f.centre.posted[0].avatar.isNull(), test.picture) << test.name;
    }
}

TEST(MacNotifier, RefusedMessagesRaiseNothing)
{
    struct Case {
        const char* name;
        std::function<void(Fixture&)> setUp;
        SocketEvent event;
    };
    // Each case starts from the fixture that would notify and spoils it in one respect, so an
    // empty centre can be traced to that rule.
    const std::vector<Case> cases{
        {"own", [](Fixture&) {}, newMessage(QStringLiteral("m1"), QStringLiteral("c1"), QStringLiteral("u1"))},
        {"notifications off", [](Fixture& f) { f.prefs.enabled = false; }, newMessage(QStringLiteral("m1"))},
        {"do not disturb", [](Fixture& f) { f.prefs.doNotDisturb = true; }, newMessage(QStringLiteral("m1"))},
        {"blocked sender", [](Fixture& f) { f.blocked << QStringLiteral("u2"); }, newMessage(QStringLiteral("m1"))},
        {"muted chat", [](Fixture& f) { f.chats[0].muted = true; }, newMessage(QStringLiteral("m1"))},
        {"chat on screen",
         [](Fixture& f) {
             // It takes both, an active window and this chat open in it. The last test of this
             // file has the chat open without the active window, and there the notice does appear.
             f.active = true;
             f.open = QStringLiteral("c1");
         },
         newMessage(QStringLiteral("m1"))},
        {"signed out", [](Fixture& f) { f.me.reset(); }, newMessage(QStringLiteral("m1"))},
        // What the chat list refuses never shows, so it never notifies.
        {"deleted on arrival", [](Fixture&) {},
         event("message:new", R"({"id":"m1","chatId":"c1","senderId":"u2","text":"x","attachments":[],
              "createdAt":"2026-01-02T03:04:05.000Z","reactions":{},"type":"text","deletedAt":"2026-01-02T03:04:06Z"})")},
        {"no creation time", [](Fixture&) {},
         event("message:new", R"({"id":"m1","chatId":"c1","senderId":"u2","text":"x","attachments":[],
              "reactions":{},"type":"text"})")},
        {"attachment without an address", [](Fixture&) {},
         event("message:new", R"({"id":"m1","chatId":"c1","senderId":"u2","text":"x","attachments":[{"kind":"image"}],
              "createdAt":"2026-01-02T03:04:05.000Z","reactions":{},"type":"text"})")},
    };
    for (const Case& test : cases) {
        Fixture f;
        test.setUp(f);
        f.deliver(test.event);
        EXPECT_TRUE(f.centre.posted.empty()) << test.name;
        // The sound follows the decision about the notice: a refused message asks for none.
        EXPECT_FALSE(f.log.contains(QStringLiteral("sound m1"))) << test.name;
    }
}

TEST(MacNotifier, ADroppedMessageNotifiesAfterTheUserLeavesTheChat)
{
    Fixture f;
    f.active = true;
    f.open = QStringLiteral("c1");
    f.deliver(newMessage(QStringLiteral("m1")));
    EXPECT_TRUE(f.centre.posted.empty());
    f.open.reset();
    // The same id again. It notifies now, so a refusal must not record the id as notified; were
    // the id noted before the decision, this message would be lost for good.
    f.deliver(newMessage(QStringLiteral("m1")));
    EXPECT_EQ(f.centre.posted.size(), 1u);
}

TEST(MacNotifier, WithdrawsWhatIsNoLongerWanted)
{
    Fixture f;
    ChatSummary other;
    other.id = QStringLiteral("c2");
    other.unread = 3;
    f.chats.push_back(other);
    f.deliver(newMessage(QStringLiteral("m1")));
    f.deliver(newMessage(QStringLiteral("m2"), QStringLiteral("c2")));
    // An id made of digits, to be matched later by a deletion that sends it as a number.
    f.deliver(newMessage(QStringLiteral("7"), QStringLiteral("c2")));
    ASSERT_EQ(f.shownIds(), (QStringList{QStringLiteral("m1"), QStringLiteral("m2"), QStringLiteral("7")}));

    f.deliver(event("chat:read", R"({"chatId":"c1","userId":"u2"})")); // another member read
    // Without a userId the event does not say who read the chat, so it counts as nobody's and
    // withdraws nothing.
    f.deliver(event("chat:read", R"({"chatId":"c1"})"));
    EXPECT_EQ(f.shownIds().size(), 3);
    // The JSON number 7 has to match the notice whose id is the string "7".
    f.deliver(event("message:deleted", R"({"id":7,"chatId":"c2"})"));
    EXPECT_EQ(f.shownIds(), (QStringList{QStringLiteral("m1"), QStringLiteral("m2")}));
    f.deliver(event("chat:read", R"({"chatId":"c1","userId":"u1"})")); // read elsewhere
    // Only the notices of c1 go; m2 belongs to c2 and stays.
    EXPECT_EQ(f.shownIds(), QStringList{QStringLiteral("m2")});

    // Opening a chat withdraws its notices; the same chat again, even after closing it,
    // withdraws nothing more until another chat was opened.
    f.notifier->openChatChanged(QStringLiteral("c2"));
    EXPECT_TRUE(f.shownIds().isEmpty());
    // Counts the calls to withdraw so far, so the checks below can show that no further call was
    // made at all.
    const size_t calls = f.centre.withdrawals.size();
    // The fixture's own open field is still empty, since openChatChanged tells the notifier and
    // not the link. That is why m3 notifies.
    f.deliver(newMessage(QStringLiteral("m3"), QStringLiteral("c2")));
    f.notifier->openChatChanged(QStringLiteral("c2"));
    EXPECT_EQ(f.centre.withdrawals.size(), calls);
    // Closing does not forget which chat was opened last, so c2 after this is still the same chat
    // and m3 stays.
    f.notifier->openChatChanged(std::nullopt);
    f.notifier->openChatChanged(QStringLiteral("c2"));
    EXPECT_EQ(f.centre.withdrawals.size(), calls);
    EXPECT_EQ(f.shownIds(), QStringList{QStringLiteral("m3")});
    // With c1 opened in between, c2 counts as newly opened and m3 goes.
    f.notifier->openChatChanged(QStringLiteral("c1"));
    f.notifier->openChatChanged(QStringLiteral("c2"));
    EXPECT_TRUE(f.shownIds().isEmpty());

    // The list's read chats: a chat with nothing unread loses its notices.
    f.deliver(newMessage(QStringLiteral("m4")));
    f.deliver(newMessage(QStringLiteral("m5"), QStringLiteral("c2")));
    f.chats[0].unread = 0;
    // c1 now has nothing unread and loses m4. c2 still has three unread and keeps m5.
    f.notifier->chatsChanged(f.chats);
    EXPECT_EQ(f.shownIds(), QStringList{QStringLiteral("m5")});
}

TEST(MacNotifier, SignOutWithdrawsAllAndTheSameIdsNotifyAgainLater)
{
    Fixture f;
    f.deliver(newMessage(QStringLiteral("m1")));
    f.deliver(newMessage(QStringLiteral("m2")));
    // The link is changed before the notifier is told, so whatever it asks during sessionChanged
    // already gets the new state.
    f.me.reset();
    f.notifier->sessionChanged(std::nullopt);
    EXPECT_TRUE(f.shownIds().isEmpty());
    f.me = QStringLiteral("u1");
    f.notifier->sessionChanged(f.me);
    // Within one session this id would be refused as a repeat, as in the first test; the session
    // change has to clear the remembered ids. m2 is not sent again and so does not return.
    f.deliver(newMessage(QStringLiteral("m1")));
    EXPECT_EQ(f.shownIds(), QStringList{QStringLiteral("m1")});
}

TEST(MacNotifier, AnswersActOnlyForTheAccountThatReceivedTheMessage)
{
    Fixture f;
    f.deliver(newMessage(QStringLiteral("m1")));
    // Drops the avatar and sound entries of the arrival, so the log holds only what the answers
    // cause.
    f.log.clear();
    f.centre.answer(QStringLiteral("m1"), QStringLiteral("default"));
    f.centre.answer(QStringLiteral("m1"), QStringLiteral("inline-reply"), QStringLiteral("иду"));
    // A reply of spaces alone does nothing: it is neither sent nor turned into another action.
    f.centre.answer(QStringLiteral("m1"), QStringLiteral("inline-reply"), QStringLiteral("  "));
    EXPECT_EQ(f.log, (QStringList{QStringLiteral("open c1 Семья"), QStringLiteral("reply u1 c1 иду")}));
    f.centre.answer(QStringLiteral("m1"), QStringLiteral("qelt.markRead"));
    EXPECT_EQ(f.log.last(), QStringLiteral("read u1 c1"));
    // Marking as read also takes the notice away, whereas the click and the reply before it left
    // it in place for this answer.
    EXPECT_TRUE(f.shownIds().isEmpty());

    // Another account signed in since: its notice only brings the window forward.
    f.deliver(newMessage(QStringLiteral("m2")));
    // Only the link changes, without sessionChanged, so the notice for u1 is still on show. The
    // owner therefore has to be compared when the answer comes, or u1's reply would be sent as u9.
    f.me = QStringLiteral("u9");
    f.log.clear();
    f.centre.answer(QStringLiteral("m2"), QStringLiteral("inline-reply"), QStringLiteral("секрет"));
    f.centre.answer(QStringLiteral("m2"), QStringLiteral("qelt.markRead"));
    // No delivered notice has this id, so neither owner nor chat is known, and raising the window
    // is all that is left.
    f.centre.answer(QStringLiteral("unknown"), QStringLiteral("default"));
    EXPECT_EQ(f.log, (QStringList{QStringLiteral("raise"), QStringLiteral("raise"), QStringLiteral("raise")}));
}

TEST(MacNotifier, ANoticeWithoutAChatOpensNothing)
{
    Fixture f;
    // Placed on show directly, without passing through the notifier, because its own notices carry
    // a chat. The owner matches the signed-in user, so the empty chat is the only obstacle.
    f.centre.shown.push_back(DeliveredNotice{QStringLiteral("m1"), QString(), QStringLiteral("Семья"),
                                             QStringLiteral("u1")});
    f.centre.answer(QStringLiteral("m1"), QStringLiteral("default"));
    // An unknown id at least raises the window; a known notice without a chat does not even do
    // that.
    EXPECT_EQ(f.log, QStringList()) << "neither the window raised nor an empty chat opened";
}

TEST(MacNotifier, ARingingCallsNoticeIsLeftToTheCallWindows)
{
    Fixture f;
    DesktopNotice call;
    call.messageId = QStringLiteral("call-c1");
    call.chatId = QStringLiteral("c1");
    call.incomingCall = true;
    // Posted straight to the centre. FakeCentre copies id, chat, title and owner into the
    // delivered record and not incomingCall, so the notifier has to recognise the call without
    // that flag.
    qelt::test::runTask(f.centre.post(call));
    f.log.clear();
    // "default" is the ordinary click that opens the chat for a message notice; for a call it must
    // do nothing, like the two call buttons.
    for (const char* action : {"default", "qelt.acceptCall", "qelt.declineCall"})
        f.centre.answer(QStringLiteral("call-c1"), QString::fromLatin1(action));
    EXPECT_EQ(f.log, QStringList()) << "neither the main window raised nor the chat opened";
}

TEST(MacNotifier, AReplyWithoutATextFieldOpensTheReplyWindowOfItsOwner)
{
    Fixture f;
    f.deliver(newMessage(QStringLiteral("m1")));
    f.log.clear();
    // This action brings no text, unlike "inline-reply", so a window has to ask for it. It gets
    // the owner and the chat from the notice.
    f.centre.answer(QStringLiteral("m1"), QStringLiteral("qelt.reply"));
    EXPECT_EQ(f.log, QStringList{QStringLiteral("reply window u1 c1 Семья")});
    // Under another account the window never opens for the old notice.
    f.me = QStringLiteral("u9");
    f.log.clear();
    f.centre.answer(QStringLiteral("m1"), QStringLiteral("qelt.reply"));
    EXPECT_EQ(f.log, QStringList{QStringLiteral("raise")});
}

TEST(MacNotifier, ANoticePostedAfterTheAccountChangedIsWithdrawn)
{
    // The centre answers only after the sign-out.
    class SlowCentre final : public NotificationCenterPort {
    public:
        // Runs inside post, after the notifier has decided to notify and before it learns the
        // result. That is the moment in which the account can change.
        std::function<void()> whilePosting;
        QStringList withdrawn;
        bool available() const override { return true; }
        QCoro::Task<bool> post(DesktopNotice) override
        {
            whilePosting();
            co_return true;
        }
        void withdraw(const QStringList& ids) override { withdrawn << ids; }
        void withdrawAll() override {}
        std::vector<DeliveredNotice> delivered() const override { return {}; }
    };
    SlowCentre centre;
    StrictMessageReaders readers;
    std::optional<QString> me = QStringLiteral("u1");
    // Signs out in the middle of the post: myId gives u1 for the decision and nothing afterwards.
    centre.whilePosting = [&] { me.reset(); };
    // Only the links set below are given; those for avatar, sound and answers stay empty.
    MacNotifier::Links links;
    links.myId = [&] { return me; };
    // The chat is missing from the list, which does not count as muted, so the message still
    // notifies.
    links.chat = [](const QString&) -> const ChatSummary* { return nullptr; };
    links.appActive = [] { return false; };
    links.openChatId = [] { return std::nullopt; };
    links.prefs = [] { return MacNotifier::Prefs{}; };
    links.senderBlocked = [](const QString&) { return false; };
    MacNotifier notifier(centre, readers, links);
    const RoutedEvent routed = RoutedEvent::parse(newMessage(QStringLiteral("m1")));
    notifier.handleMessage(routed.event, std::get<MessageEvent>(routed.value));
    // The notice was already handed over, so the notifier has to ask for the account again after
    // post returns and take the notice back. Otherwise a signed-out user's message would stay on
    // screen.
    EXPECT_EQ(centre.withdrawn, QStringList{QStringLiteral("m1")});
}

namespace {

// The pane's own sounds and the message sound, counted together: what the user hears.
class CountingOutput final : public ChatSoundOutput, public MessageSoundOutput {
public:
    int received = 0;
    // The comparison adds 1 for the received sound and 0 for any other pane sound.
    void play(ChatSound sound) override { received += sound == ChatSound::received; }
    void play(MessageSoundChoice) override { ++received; }
};

} // namespace

TEST(MacNotifier, AMessageSeenByTheNoticeAndTheOpenPaneSoundsOnce)
{
    // The chat is open in a window that is not in front: the notice and the pane both
    // see the message; the user's own message sounds on neither path.
    Fixture f;
    // The fixture's active field stays false, so the open chat does not suppress the notice.
    f.open = QStringLiteral("c1");
    CountingOutput output;
    qint64 nowMs = 0;
    auto now = [&] { return Date::fromMilliseconds(1'700'000'000'000 + nowMs); };
    // These links let every sound through, so only the message id and the gap can silence one.
    MacNotificationAudio audio(output, MacNotificationAudio::Links{[] { return MacNotifier::Prefs{}; },
                                                                    [] { return false; },
                                                                    [] { return MessageSoundChoice::vamoBell; }, now});
    ChatSoundPlayer pane(output, now, [] { return false; });
    // Both paths end in the same audio object with the message id as key. Whichever comes first
    // claims the id, and the other is refused. The returned task is not awaited here: a QCoro task
    // starts running when it is called.
    pane.setMessageSound([&](const QString& key) { audio.playMessageSound(key); });
    f.sound = [&](const QString& id) { audio.playMessageSound(id); };

    f.deliver(newMessage(QStringLiteral("m1")));
    pane.playIncoming(QStringLiteral("m1"));
    EXPECT_EQ(f.centre.posted.size(), 1u);
    EXPECT_EQ(output.received, 1);

    nowMs = 1000; // the pane may be first
    // The reverse order, with the clock 1000 ms on so that the gap after m1 does not interfere.
    // One more sound makes two.
    pane.playIncoming(QStringLiteral("m2"));
    f.deliver(newMessage(QStringLiteral("m2")));
    EXPECT_EQ(output.received, 2);

    // Past the gap again, so the silence that follows is due to the sender being u1, the signed-in
    // user.
    nowMs = 2000;
    f.deliver(newMessage(QStringLiteral("m3"), QStringLiteral("c1"), QStringLiteral("u1")));
    EXPECT_EQ(output.received, 2);
}
