// Sender titles of message notifications and the hidden preview.

#include "NotificationPolicy/MessageNotificationTexts.h"
#include "NotificationPolicy/NotificationAvatar064.h"
#include "NotificationPolicy/NotificationAvatarSnapshot064.h"

#include <gtest/gtest.h>

using namespace qelt;
using Texts = MessageNotificationTexts;
using Privacy = NotificationPreviewPrivacy064;

namespace {
JSONValue json(const char* text) { return JSONValue::fromData(text); }
// The title Qelt equals this payload's senderName, which the official title check below relies on.
const char* systemDirect = R"({"type":"message","senderId":"vamo-system","senderName":"Qelt","chatType":"direct"})";
} // namespace

TEST(MessageNotificationTexts, TheSystemAccount)
{
    // A call names its person in callerId, a message in senderId. A message with no id at all is
    // not from the system account.
    EXPECT_TRUE(Texts::isSystemSender(json(R"({"type":"call","callerId":"vamo-system"})")));
    EXPECT_FALSE(Texts::isSystemSender(json(R"({"type":"message"})")));
    // Without an id the given name passes unchanged. With the system id the given name is ignored
    // and the fixed one is used.
    EXPECT_EQ(Texts::senderName(std::nullopt, QStringLiteral("Аня")), QStringLiteral("Аня"));
    EXPECT_EQ(Texts::senderName(QStringLiteral("vamo-system"), QStringLiteral("Аня")), QStringLiteral("Система"));

    EXPECT_EQ(Texts::officialTitle(json(systemDirect), QStringLiteral("Система")), QStringLiteral("Система"));
    // In a direct chat the title is the sender's name, so it is replaced by the fixed system name.
    EXPECT_EQ(Texts::officialTitle(json(systemDirect), QStringLiteral("Qelt")), QStringLiteral("Система"));
    // This is the neutral title used for a hidden preview in the tests below. It is kept, so that
    // the official name does not reveal the sender.
    EXPECT_EQ(Texts::officialTitle(json(systemDirect), QStringLiteral("Новое сообщение")), QStringLiteral("Новое сообщение"));
    // In a group the title names the chat and not the sender, so it stays as it is.
    EXPECT_EQ(Texts::officialTitle(json(R"({"type":"message","senderId":"vamo-system","chatType":"group"})"),
                                   QStringLiteral("Семья")),
              QStringLiteral("Семья"));
    // An empty optional means that the sender is not the system account and this rule has nothing
    // to say about the title.
    EXPECT_EQ(Texts::officialTitle(json(R"({"type":"message","senderId":"u1","chatType":"direct"})"), QStringLiteral("x")),
              std::nullopt);
}

// The sender check reads only the person's id; it must name the same person the whole
// avatar reading does, whatever the push carries.
TEST(MessageNotificationTexts, TheSystemSenderIsThePersonTheAvatarReadingFinds)
{
    // The rows vary what decides the person: padded, blank or numeric ids, an id placed in another
    // kind's field, a control character inside the id, and payloads that are not objects. No
    // expected result is listed, because the avatar reading supplies it. A new rule for choosing
    // the person belongs in both readers, with a row here.
    const char* const payloads[] = {
        R"({"type":"message","senderId":"vamo-system"})",
        R"({"type":"message","senderId":"  vamo-system  "})",
        R"({"type":"message","senderId":"   ","actorId":"vamo-system"})",
        R"({"type":"message","senderId":"u1","actorId":"vamo-system"})",
        R"({"type":"message","senderId":7,"actorId":"vamo-system"})",
        R"({"type":"call","callerId":"vamo-system"})",
        R"({"type":"call_alert","senderId":"vamo-system"})",
        R"({"type":"missed_call","callerId":"u1","actorId":"vamo-system"})",
        R"({"type":"missed_call","actorId":"vamo-system"})",
        R"({"type":"call_cancel","callerId":"vamo-system","actorId":"vamo-system"})",
        R"({"type":"comment","senderId":"vamo-system"})",
        R"({"type":"comment","actorId":"vamo-system"})",
        R"({"actorId":"vamo-system"})",
        R"({"type":"message","senderId":"vamo-system\u0007"})",
        R"({"type":"message"})",
        R"([])",
        R"("vamo-system")",
    };
    for (const char* text : payloads) {
        const NotificationAvatar064 read = NotificationAvatar064::fromPayload(json(text));
        // Both the person and the person's id can be missing. The id is an optional, and an unset
        // one compares unequal to the text, so it needs no check of its own.
        const bool whole = read.person && read.person->id == QStringLiteral("vamo-system");
        EXPECT_EQ(Texts::isSystemSender(json(text)), whole) << text;
    }
}

TEST(MessageNotificationTexts, VisibleSenderTitle)
{
    int calls = 0;
    // Stands in for the contact list: u1 is saved as Мама, and other ids get back the name they
    // came with. It counts its calls through a reference, so calls has to outlive it.
    const Texts::ResolveName contact = [&calls](const QString& id, const QString& name) {
        ++calls;
        return id == u"u1" ? QStringLiteral("Мама") : name;
    };
    struct Row {
        const char* name;
        const char* payload;
        QString title;
        QString body;
        // Unset means that no sender title is offered for this notification.
        std::optional<QString> shown;
        int calls;
    };
    // In the direct row the title " Аня " matches senderName once trimmed, and the contact name
    // Мама replaces it. In the family row the title is the chat's name and the body starts with
    // "Аня: ", which gives "Мама · Семья". The last row has the title Кто-то where senderName is
    // Аня, so nothing is shown. The system rows take the fixed name and keep the group's title
    // after it.
    const std::vector<Row> rows{
        {"direct, the title is the name", R"({"type":"message","senderId":"u1","senderName":"Аня","chatType":"direct"})",
         QStringLiteral(" Аня "), QStringLiteral("привет"), QStringLiteral("Мама"), 1},
        {"family", R"({"type":"message","senderId":"u1","senderName":"Аня","chatType":"family","chatName":"Семья"})",
         QStringLiteral("Семья"), QStringLiteral("Аня: привет"), QStringLiteral("Мама · Семья"), 1},
        {"the system account",
         R"({"type":"message","senderId":"vamo-system","senderName":"Служба","chatType":"direct"})",
         QStringLiteral("Служба"), QStringLiteral("x"), QStringLiteral("Система"), 0},
        {"the system account in a group",
         R"({"type":"message","senderId":"vamo-system","senderName":"Qelt","chatType":"group"})", QStringLiteral("Дача"),
         QStringLiteral("Qelt: новости"), QStringLiteral("Система · Дача"), 0},
        {"a call", R"({"type":"call","callerId":"u1","callerName":"Аня"})", QStringLiteral("Аня"), QStringLiteral("x"),
         std::nullopt, 0},
        {"an alert that fails the check", R"({"type":"message","senderId":"u1","senderName":"Аня","chatType":"direct"})",
         QStringLiteral("Кто-то"), QStringLiteral("x"), std::nullopt, 0},
    };
    for (const Row& row : rows) {
        // The counter is shared by all rows, so it starts again for each one.
        calls = 0;
        EXPECT_EQ(Texts::visibleSenderTitle086(json(row.payload), row.title, row.body, contact), row.shown) << row.name;
        // The contact name is looked up once when the alert passes its check. It is not looked up
        // for the system account, for a call or for an alert whose title does not match.
        EXPECT_EQ(calls, row.calls) << row.name;
    }
}

TEST(NotificationPreviewPrivacy064, OnlyAKeyThatSaysSoHidesTheTitle)
{
    // A title hides the sender only for a value that says to; the identity check refuses
    // every value that does not say the opposite.
    struct Row {
        const char* payload;
        // Expected from isHidden, which decides the title.
        bool hidden;
        // Expected from previewHidden, the stricter check. It is also true for values that cannot
        // be understood.
        bool identityRefused;
    };
    // A whole number such as 2 says yes, while 2.5, null, "yes" and "no" say nothing clear: the
    // title stays visible but the identity is refused. Of the values here, only false, 0 and "0"
    // say the opposite, and a missing key does not hide either. One key that says yes is enough,
    // as in the last row, where "no" stands beside a true.
    const std::vector<Row> rows{
        {R"({"hidePreview": true})", true, true},        {R"({"hidePreview": "yes"})", false, true},
        {R"({"hidePreview": "no"})", false, true},       {R"({"hidePreview": null})", false, true},
        {R"({"hidePreview": 2.5})", false, true},        {R"({"privacyHidden": 2})", true, true},
        {R"({"previewHidden": "TRUE"})", true, true},    {R"({"previewHidden": "1"})", true, true},
        {R"({"hidePreview": false, "previewHidden": "0"})", false, false},
        {R"({"hidePreview": 0})", false, false},         {R"({})", false, false},
        {R"({"hidePreview": "no", "privacyHidden": true})", true, true},
    };
    for (const Row& row : rows) {
        const JSONValue payload = json(row.payload);
        EXPECT_EQ(Privacy::isHidden(payload), row.hidden) << row.payload;
        EXPECT_EQ(NotificationAvatarSnapshot064::previewHidden(payload), row.identityRefused) << row.payload;
        // A hidden preview keeps the title passed in; otherwise the name from the closure replaces
        // it.
        EXPECT_EQ(Privacy::title(payload, QStringLiteral("Новое сообщение"), [] { return QStringLiteral("Аня"); }),
                  row.hidden ? QStringLiteral("Новое сообщение") : QStringLiteral("Аня"))
            << row.payload;
    }
    // Hidden beats the system account's official title.
    EXPECT_EQ(Privacy::title(json(R"({"type":"message","senderId":"vamo-system","hidePreview":1})"), QStringLiteral("Qelt"),
                             [] { return QStringLiteral("x"); }),
              QStringLiteral("Qelt"));
    // With nothing hidden, the official title of the system account is used and the closure's "x"
    // is not.
    EXPECT_EQ(Privacy::title(json(systemDirect), QStringLiteral("Система"), [] { return QStringLiteral("x"); }),
              QStringLiteral("Система"));
}
