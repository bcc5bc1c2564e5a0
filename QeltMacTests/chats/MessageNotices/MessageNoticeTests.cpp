// The decision, the ledger of notified ids and the notice's text.

#include "MessageNotices/MessageNotice.h"

#include "NotificationPolicy/NotificationAvatar064.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

// Calls shouldNotify, make and payload of MessageNotice directly, and checks NoticeLedger, without
// a centre, events or a clock. The helpers message, chat and passing build a message from u2 to u1
// that notifies and has a known title and body; the tables then change it case by case and name
// the case on failure. A NoticeContext only points at its chat row, so each test keeps the row
// alive beside it.
ChatMessage message(QString id = QStringLiteral("m1"), QString sender = QStringLiteral("u2"))
{
    ChatMessage m;
    m.id = std::move(id);
    m.chatId = QStringLiteral("c1");
    m.senderId = std::move(sender);
    m.senderName = QStringLiteral("Аня");
    m.text = QStringLiteral("Привет");
    return m;
}

// A title of nullopt stands for a chat that has none, as distinct from a blank one. Unread count,
// muting and last message keep their defaults until a case sets them.
ChatSummary chat(QString type, std::optional<QString> title)
{
    ChatSummary c;
    c.id = QStringLiteral("c1");
    c.type = std::move(type);
    c.title = std::move(title);
    return c;
}

// Keeps the pointer and not a copy: the row must outlive the context, and later changes to it are
// seen through the context. Null stands for a chat that is not in the list.
NoticeContext passing(const ChatSummary* row)
{
    NoticeContext c;
    c.myId = QStringLiteral("u1");
    c.chat = row;
    return c;
}

} // namespace

TEST(MessageNotice, EachRuleRefusesAlone)
{
    struct Case {
        const char* name;
        // Receives both inputs, and reaches the chat row through the context's pointer.
        std::function<void(ChatMessage&, NoticeContext&)> change;
        bool notifies;
    };
    const std::vector<Case> cases{
        {"all pass", [](ChatMessage&, NoticeContext&) {}, true},
        {"off", [](ChatMessage&, NoticeContext& c) { c.enabled = false; }, false},
        {"do not disturb", [](ChatMessage&, NoticeContext& c) { c.doNotDisturb = true; }, false},
        {"own message", [](ChatMessage& m, NoticeContext&) { m.senderId = QStringLiteral("u1"); }, false},
        {"no sender", [](ChatMessage& m, NoticeContext&) { m.senderId.clear(); }, false},
        {"call type", [](ChatMessage& m, NoticeContext&) { m.type = QStringLiteral("call"); }, false},
        {"call record", [](ChatMessage& m, NoticeContext&) { m.call = JSONValue::object({}); }, false},
        {"local echo", [](ChatMessage& m, NoticeContext&) { m.id = QStringLiteral("local_1"); }, false},
        {"blocked sender", [](ChatMessage&, NoticeContext& c) { c.senderBlocked = true; }, false},
        {"muted chat", [](ChatMessage&, NoticeContext& c) { const_cast<ChatSummary*>(c.chat)->muted = true; }, false},
        {"chat absent is not muted", [](ChatMessage&, NoticeContext& c) { c.chat = nullptr; }, true},
        {"chat on screen",
         [](ChatMessage&, NoticeContext& c) {
             // Both conditions together put the chat on screen; the cases after this one show that
             // either alone still notifies.
             c.appActive = true;
             c.openChatId = QStringLiteral("c1");
         },
         false},
        {"chat open, window inactive", [](ChatMessage&, NoticeContext& c) { c.openChatId = QStringLiteral("c1"); },
         true},
        {"active, another chat open",
         [](ChatMessage&, NoticeContext& c) {
             c.appActive = true;
             c.openChatId = QStringLiteral("c2");
         },
         true},
        {"active, no chat open", [](ChatMessage&, NoticeContext& c) { c.appActive = true; }, true},
        {"older than the row's last message",
         [](ChatMessage& m, NoticeContext& c) {
             // The context sees the row as const, but the row itself is a plain local of the loop
             // below, so writing to it through the cast is allowed.
             auto* row = const_cast<ChatSummary*>(c.chat);
             row->lastMessageId = QStringLiteral("m9");
             // The row's last message is one microsecond newer than this one. The unread count of
             // 1 rules out "already read" as the reason, so the age alone refuses it.
             row->lastAt = Date{m.createdAt.microsecondsSinceEpoch + 1};
             row->unread = 1;
         },
         false},
        {"the row's read last message",
         [](ChatMessage& m, NoticeContext& c) {
             auto* row = const_cast<ChatSummary*>(c.chat);
             // The row already has this very message as its last, and its unread count is left as
             // it was: the message has been read, so no notice is due.
             row->lastMessageId = m.id;
             row->lastAt = m.createdAt;
         },
         false},
        {"the row's unread last message",
         [](ChatMessage& m, NoticeContext& c) {
             auto* row = const_cast<ChatSummary*>(c.chat);
             row->lastMessageId = m.id;
             row->lastAt = m.createdAt;
             // The only difference from the case before. The unread count decides whether the
             // row's last message still deserves a notice.
             row->unread = 1;
         },
         true},
        {"newer than the row's last message",
         [](ChatMessage& m, NoticeContext& c) {
             auto* row = const_cast<ChatSummary*>(c.chat);
             row->lastMessageId = QStringLiteral("m0");
             // One microsecond older than this message: the list has not caught up yet, so its
             // unread count says nothing about this message.
             row->lastAt = Date{m.createdAt.microsecondsSinceEpoch - 1};
         },
         true},
    };
    for (const Case& test : cases) {
        ChatMessage m = message();
        // Built anew for each case, since the cases write into the row.
        ChatSummary row = chat(QStringLiteral("group"), QStringLiteral("Семья"));
        NoticeContext c = passing(&row);
        test.change(m, c);
        EXPECT_EQ(MessageNotice::shouldNotify(m, c), test.notifies) << test.name;
    }
}

TEST(MessageNotice, LedgerKeepsFiveHundredAndEvictsTheOldest)
{
    NoticeLedger ledger;
    // Fills the ledger to its limit with the ids "0" to "499", "0" being the oldest.
    for (int i = 0; i < 500; ++i)
        ASSERT_TRUE(ledger.insert(QString::number(i)));
    EXPECT_FALSE(ledger.insert(QStringLiteral("0"))); // re-seen: nothing moves
    EXPECT_EQ(ledger.size(), 500);
    // The 501st id pushes out "0", although "0" was offered again a moment ago: a repeat does not
    // make an id younger. If it did, "1" would have gone.
    EXPECT_TRUE(ledger.insert(QStringLiteral("500")));
    EXPECT_EQ(ledger.size(), 500);
    EXPECT_FALSE(ledger.contains(QStringLiteral("0")));
    EXPECT_TRUE(ledger.contains(QStringLiteral("1")));
    // An evicted id is new again and is accepted, which in turn pushes out "1", now the oldest.
    EXPECT_TRUE(ledger.insert(QStringLiteral("0")));
    EXPECT_FALSE(ledger.contains(QStringLiteral("1")));
}

TEST(MessageNotice, TitleAndBody)
{
    struct Case {
        const char* name;
        // nullopt becomes a null row in the context, a message whose chat the list does not hold.
        std::optional<ChatSummary> chat;
        QString senderName;
        bool preview;
        QString title;
        QString body;
    };
    // The title falls back in steps. A group uses its own title with the spaces trimmed, or a
    // general word if that is blank; a direct chat without a title uses the sender's name; with
    // neither chat nor sender name a fixed title remains. A group's body starts with the sender,
    // except where the name is blank, which would leave a bare colon.
    const std::vector<Case> cases{
        {"group", chat(QStringLiteral("group"), QStringLiteral(" Семья ")), QStringLiteral("  Аня \n"), true,
         QStringLiteral("Семья"), QStringLiteral("Аня: Привет")},
        {"group, previews off", chat(QStringLiteral("group"), QStringLiteral("Семья")), QStringLiteral("Аня"), false,
         QStringLiteral("Семья"), QStringLiteral("Новое сообщение")},
        {"group, blank title", chat(QStringLiteral("group"), QStringLiteral("  ")), QStringLiteral("Аня"), true,
         QStringLiteral("Сообщение"), QStringLiteral("Аня: Привет")},
        {"group, blank sender", chat(QStringLiteral("group"), QStringLiteral("Семья")), QStringLiteral("   "), true,
         QStringLiteral("Семья"), QStringLiteral("Привет")},
        {"direct without title", chat(QStringLiteral("direct"), std::nullopt), QStringLiteral("Аня"), true,
         QStringLiteral("Аня"), QStringLiteral("Привет")},
        {"no chat, blank sender", std::nullopt, QStringLiteral(" "), true, QStringLiteral("VAMO"),
         QStringLiteral("Привет")},
        {"direct, previews off", chat(QStringLiteral("direct"), QStringLiteral("Аня")), QStringLiteral("Аня"), false,
         QStringLiteral("Аня"), QStringLiteral("Новое сообщение")},
    };
    for (const Case& test : cases) {
        ChatMessage m = message();
        m.senderName = test.senderName;
        // Points into the case itself, which lives as long as the table.
        NoticeContext c = passing(test.chat ? &*test.chat : nullptr);
        c.showPreview = test.preview;
        const MessageNotice notice = MessageNotice::make(m, c);
        EXPECT_EQ(notice.title, test.title) << test.name;
        EXPECT_EQ(notice.body, test.body) << test.name;
        EXPECT_EQ(notice.id, QStringLiteral("m1"));
        EXPECT_EQ(notice.chatId, QStringLiteral("c1"));
    }
}

TEST(MessageNotice, AMessageWithoutTextIsPreviewedByItsFirstAttachment)
{
    // Sets only the kind and the name, the two fields these previews depend on.
    const auto attachment = [](const char* kind, std::optional<QString> name = std::nullopt) {
        Attachment a;
        a.kind = QString::fromLatin1(kind);
        a.name = std::move(name);
        return a;
    };
    struct Case {
        const char* name;
        std::optional<QString> text;
        std::vector<Attachment> attachments;
        QString body;
    };
    // Text wins if anything is left after trimming, and its inner line break survives. A text of
    // one space counts as none, so the video is named. The first attachment decides, hence one
    // word for two photos, and a name is shown for a file but not for an unfamiliar kind.
    const std::vector<Case> cases{
        {"text kept as written", QStringLiteral("  Привет\nкак дела  "), {}, QStringLiteral("Привет\nкак дела")},
        {"photos", std::nullopt, {attachment("image"), attachment("image")}, QStringLiteral("Фото")},
        {"video", QStringLiteral(" "), {attachment("video")}, QStringLiteral("Видео")},
        {"voice", std::nullopt, {attachment("audio")}, QStringLiteral("Голосовое сообщение")},
        {"named file", std::nullopt, {attachment("file", QStringLiteral("план.pdf"))}, QStringLiteral("план.pdf")},
        {"unnamed file", std::nullopt, {attachment("file")}, QStringLiteral("Файл")},
        {"another kind", std::nullopt, {attachment("sticker", QStringLiteral("кот"))}, QStringLiteral("Сообщение")},
        {"nothing", std::nullopt, {}, QStringLiteral("Сообщение")},
    };
    // A direct chat puts no sender in front, so the body is the preview alone.
    const ChatSummary direct = chat(QStringLiteral("direct"), QStringLiteral("Аня"));
    for (const Case& test : cases) {
        ChatMessage m = message();
        m.text = test.text;
        m.attachments = test.attachments;
        EXPECT_EQ(MessageNotice::make(m, passing(&direct)).body, test.body) << test.name;
    }
}

TEST(MessageNotice, BodyIsCutToThreeHundredCharactersWithoutSplittingOne)
{
    ChatMessage m = message();
    m.text = QString(1000, u'я');
    const ChatSummary family = chat(QStringLiteral("group"), QStringLiteral("Семья"));
    const ChatSummary direct = chat(QStringLiteral("direct"), std::nullopt);
    NoticeContext c = passing(&family);
    const MessageNotice group = MessageNotice::make(m, c);
    // The limit covers the whole body: the prefix "Аня: " takes 5 of the 300 characters and leaves
    // 295 for the text.
    EXPECT_EQ(group.body.size(), 300);
    EXPECT_TRUE(group.body.startsWith(QStringLiteral("Аня: ")));

    // A thumbs-up with a skin tone is one character of four UTF-16 units.
    const QString thumb = QStringLiteral("\U0001F44D\U0001F3FD");
    // 299 letters and two thumbs make 301 characters, so the cut removes exactly the second thumb.
    // The result is 303 UTF-16 units long: the limit counts what a reader sees as characters, and
    // a cut at 300 units would have left a broken thumb.
    m.text = QString(299, u'a') + thumb + thumb;
    // Without a prefix the text has all 300 characters to itself.
    c.chat = &direct;
    const MessageNotice single = MessageNotice::make(m, c);
    EXPECT_EQ(single.body, QString(299, u'a') + thumb);
}

TEST(MessageNotice, OneRuleHidesThePreviewWhoeverAsks)
{
    struct Case {
        const char* name;
        // The JSON as the server sent it. The cases spread the flag over three key names and over
        // boolean, string, number and null values.
        const char* received;
        bool preference;
        bool hidden;
    };
    // The preference and the server can each hide the text, and neither can show what the other
    // hides. A number hides unless it is zero, so 2 hides and 0 does not.
    const std::vector<Case> cases{
        {"nothing asks", "{}", true, false},
        {"the preference", "{}", false, true},
        {"the server's flag", R"({"hidePreview":true})", true, true},
        {"the server's \"1\"", R"({"previewHidden":"1"})", true, true},
        {"the server's non-zero number", R"({"privacyHidden":2})", true, true},
        {"the server's zero", R"({"privacyHidden":0})", true, false},
        // Only "true" and "1" say to hide; any other word is passed over.
        {"the server's \"yes\"", R"({"hidePreview":"yes"})", true, false},
        {"the server's null", R"({"hidePreview":null})", true, false},
        {"the server's \"false\"", R"({"hidePreview":"False"})", true, false},
        {"the server's false does not undo the preference", R"({"hidePreview":false})", false, true},
    };
    for (const Case& test : cases) {
        ChatSummary row = chat(QStringLiteral("group"), QStringLiteral("Семья"));
        NoticeContext c = passing(&row);
        c.showPreview = test.preference;
        c.received = JSONValue::fromData(QByteArray(test.received));
        const MessageNotice notice = MessageNotice::make(message(), c);
        EXPECT_EQ(notice.body, test.hidden ? QStringLiteral("Новое сообщение") : QStringLiteral("Аня: Привет"))
            << test.name;
        // Hiding concerns the body alone: the chat's title still shows.
        EXPECT_EQ(notice.title, QStringLiteral("Семья")) << test.name;
    }
}

TEST(MessageNotice, TheSystemAccountIsNamedAsItself)
{
    ChatMessage m = message(QStringLiteral("m1"), QStringLiteral("vamo-system"));
    // A name that must not appear: the sender's id decides here, not the name that came with the
    // message.
    m.senderName = QStringLiteral("admin");
    ChatSummary group = chat(QStringLiteral("group"), QStringLiteral("Семья"));
    EXPECT_EQ(MessageNotice::make(m, passing(&group)).body, QStringLiteral("Система: Привет"));
    // Its own chat, titled by nobody: its name.
    EXPECT_EQ(MessageNotice::make(m, passing(nullptr)).title, QStringLiteral("Система"));
}

TEST(MessageNotice, ThePayloadReadsAsAMessagePushOfTheChat)
{
    ChatMessage m = message();
    // A relative path, expected to come out of the payload unchanged.
    m.senderAvatar = QStringLiteral("/uploads/a.png");
    ChatSummary group = chat(QStringLiteral("group"), QStringLiteral("Семья"));
    // Passes the payload through the reader for notification payloads, so the two sides must agree
    // on key names and structure. A key renamed on one side alone would show up here.
    const NotificationAvatar064 read = NotificationAvatar064::fromPayload(MessageNotice::payload(m, passing(&group)));
    EXPECT_EQ(read.kind, NotificationAvatar064::Kind::message);
    EXPECT_EQ(read.chatID, QStringLiteral("c1"));
    EXPECT_EQ(read.messageID, QStringLiteral("m1"));
    // Stops the test here if no person was read, because the lines below dereference it.
    ASSERT_TRUE(read.person);
    EXPECT_EQ(read.person->id, QStringLiteral("u2"));
    EXPECT_EQ(read.person->name, QStringLiteral("Аня"));
    EXPECT_EQ(read.person->avatarURL, QStringLiteral("/uploads/a.png"));
}
