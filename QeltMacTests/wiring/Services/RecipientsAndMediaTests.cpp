#include "ChatAttachments/MediaImageRequest.h"
#include "Recipients/SystemRecipient066.h"
#include "Services/TrayMenu.h"

#include "Api/AppConfig.h"
#include "Harness/TestTask.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

ChatSummary chat(QString id, std::optional<QString> peer = std::nullopt)
{
    ChatSummary c;
    c.id = std::move(id);
    c.type = QStringLiteral("direct");
    c.peerId = std::move(peer);
    return c;
}

TEST(SystemRecipient066, CallsToSystemFeedbackAndOneselfAreRefused)
{
    const std::optional<QString> me = QStringLiteral("u1");
    EXPECT_FALSE(SystemRecipient066::canCall("vamo-system", std::nullopt, {}, me));
    EXPECT_FALSE(SystemRecipient066::canCall("c1", QStringLiteral("vamo-system"), {}, me));
    EXPECT_FALSE(SystemRecipient066::canCall("vamo-feedback", std::nullopt, {}, me));
    EXPECT_FALSE(SystemRecipient066::canCall("c1", QStringLiteral("vamo-feedback"), {}, me));
    EXPECT_FALSE(SystemRecipient066::canCall("c1", QStringLiteral("u1"), {}, me));
    EXPECT_TRUE(SystemRecipient066::canCall("c1", QStringLiteral("u1"), {}, std::nullopt));
    EXPECT_TRUE(SystemRecipient066::canCall("c1", QStringLiteral("u2"), {}, me));

    ChatSummary readOnly = chat("c2", QStringLiteral("u2"));
    readOnly.readOnly = true;
    ChatSummary section = chat("c3");
    section.systemKey = QStringLiteral("events");
    const std::vector<ChatSummary> list{chat("c1", QStringLiteral("u2")), readOnly, section,
                                        chat("c4", QStringLiteral("u1"))};
    EXPECT_TRUE(SystemRecipient066::canCall("c1", std::nullopt, list, me));
    EXPECT_FALSE(SystemRecipient066::canCall("c2", std::nullopt, list, me));
    EXPECT_FALSE(SystemRecipient066::canCall("c3", std::nullopt, list, me));
    EXPECT_FALSE(SystemRecipient066::canCall("c4", std::nullopt, list, me));
    EXPECT_TRUE(SystemRecipient066::canCall("elsewhere", std::nullopt, list, me));
}

TEST(SystemRecipient066, SendingNeedsEveryChatExactlyOnceAndWritable)
{
    ChatSummary readOnly = chat("r");
    readOnly.readOnly = true;
    ChatSummary section = chat("s");
    section.systemKey = QStringLiteral("voting");
    const std::vector<ChatSummary> list{chat("a"), chat("b"), chat("b"), readOnly, section};
    EXPECT_TRUE(SystemRecipient066::canSend({"a"}, list));
    EXPECT_FALSE(SystemRecipient066::canSend({}, list));
    EXPECT_FALSE(SystemRecipient066::canSend({"missing"}, list));
    EXPECT_FALSE(SystemRecipient066::canSend({"b"}, list));
    EXPECT_FALSE(SystemRecipient066::canSend({"a", "r"}, list));
    EXPECT_FALSE(SystemRecipient066::canSend({"s"}, list));

    // The pickers' test of one chat reads the list as it is when asked.
    std::vector<ChatSummary> now = list;
    const RecipientBatch::MaySendTo sendable = SystemRecipient066::sendableIn([&now] { return now; });
    EXPECT_TRUE(test::runTask(sendable(QStringLiteral("a"))));
    EXPECT_FALSE(test::runTask(sendable(QStringLiteral("r"))));
    EXPECT_FALSE(test::runTask(sendable(QStringLiteral("s"))));
    now.clear();
    EXPECT_FALSE(test::runTask(sendable(QStringLiteral("a"))));
}

TEST(MediaImageRequest, ThePreviewUnlessTheFullPictureIsOnDisk)
{
    const QString base = AppConfig::apiBaseURL();
    Attachment none;
    EXPECT_FALSE(mediaImageRequest(none, {}));
    Attachment full;
    full.url = QStringLiteral("/uploads/a.jpg");
    EXPECT_EQ(mediaImageRequest(full, {}), QUrl(base + "/uploads/a.jpg"));
    // Another host a message names is not loaded (see MediaImageLoaderTests).
    full.url = QStringLiteral("https://cdn.example/a.jpg");
    EXPECT_FALSE(mediaImageRequest(full, {}));
    Attachment preview;
    preview.thumbUrl = QStringLiteral("/uploads/a-thumb.jpg");
    int asked = 0;
    auto onDisk = [&](const QUrl&) { return ++asked, true; };
    EXPECT_EQ(mediaImageRequest(preview, onDisk), QUrl(base + "/uploads/a-thumb.jpg"));
    EXPECT_EQ(asked, 0);
    Attachment both = preview;
    both.url = QStringLiteral("/uploads/a.jpg");
    EXPECT_EQ(mediaImageRequest(both, onDisk), QUrl(base + "/uploads/a.jpg"));
    EXPECT_EQ(mediaImageRequest(both, [](const QUrl&) { return false; }), QUrl(base + "/uploads/a-thumb.jpg"));
    EXPECT_TRUE(localMediaRatios().isEmpty());
}

TEST(TrayMenu, LabelsAndItemsFollowTheCountTheChatsAndTheSession)
{
    using K = TrayMenuItem::Kind;
    EXPECT_EQ(TrayMenu::label(std::nullopt), QString());
    EXPECT_EQ(TrayMenu::label(0), QString());
    EXPECT_EQ(TrayMenu::label(1), QStringLiteral("1"));
    EXPECT_EQ(TrayMenu::label(1000), QStringLiteral("999+"));
    // The icon tells unread from nothing new, as the count beside it would.
    EXPECT_EQ(TrayMenu::iconName(std::nullopt), QStringLiteral("mail-read"));
    EXPECT_EQ(TrayMenu::iconName(0), QStringLiteral("mail-read"));
    EXPECT_EQ(TrayMenu::iconName(1), QStringLiteral("mail-unread"));
    EXPECT_EQ(TrayMenu::iconName(1000), QStringLiteral("mail-unread"));

    const auto signedOut = TrayMenu::items({}, 5, false, false);
    ASSERT_EQ(signedOut.size(), 3u);
    EXPECT_EQ(signedOut[0].kind, K::open);
    EXPECT_EQ(signedOut[1].kind, K::separator);
    EXPECT_EQ(signedOut[2].kind, K::quit);

    EXPECT_EQ(TrayMenu::items({}, 0, true, false)[0].title, QStringLiteral("Новых сообщений нет"));
    EXPECT_EQ(TrayMenu::items({}, 1000, true, false)[0].title, QStringLiteral("Непрочитанных: 1000"));

    std::vector<ChatSummary> chats;
    for (int i = 0; i < 12; ++i) {
        ChatSummary c = chat(QStringLiteral("c%1").arg(i));
        c.unread = 3;
        if (i > 0)
            c.title = QStringLiteral("Чат %1").arg(i);
        chats.push_back(c);
    }
    chats[1].systemKey = QStringLiteral("events");
    const auto items = TrayMenu::items(chats, 36, true, true);
    std::vector<TrayMenuItem> listed;
    for (const auto& item : items)
        if (item.kind == K::chat)
            listed.push_back(item);
    ASSERT_EQ(listed.size(), 8u);
    EXPECT_EQ(listed[0].title, QStringLiteral("Чат — 3"));
    EXPECT_EQ(listed[1].chatId, QStringLiteral("c2")); // the section chat is skipped
    EXPECT_EQ(listed[7].chatId, QStringLiteral("c8"));
    EXPECT_TRUE(items[items.size() - 3].checked);
    EXPECT_EQ(items[items.size() - 3].kind, K::doNotDisturb);
}

} // namespace
