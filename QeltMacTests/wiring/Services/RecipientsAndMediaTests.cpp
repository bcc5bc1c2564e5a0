/*
 * Checks the rules that decide whom one may call, which chats a message may be sent to, and which
 * address a picture is loaded from. The rules are plain functions over values the tests build, so
 * no server or window is needed. Chat lists are put together from small summaries and passed in
 * with the identifiers to judge. The one asynchronous check, for a single chat, is run to its end
 * through the task helper.
 */
#include "ChatAttachments/MediaImageRequest.h"
#include "ChatFeed/TileSizing.h"
#include "Recipients/SystemRecipient066.h"

#include "Api/AppConfig.h"
#include "Harness/TestTask.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

// A direct chat with nothing else set. Tests turn it into a read-only or a section chat by
// changing the returned copy.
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
    // The reserved identifiers are refused in both places, as the chat and as the other person.
    // The list is empty here, so the identifiers alone decide.
    EXPECT_FALSE(SystemRecipient066::canCall("vamo-system", std::nullopt, {}, me));
    EXPECT_FALSE(SystemRecipient066::canCall("c1", QStringLiteral("vamo-system"), {}, me));
    EXPECT_FALSE(SystemRecipient066::canCall("vamo-feedback", std::nullopt, {}, me));
    EXPECT_FALSE(SystemRecipient066::canCall("c1", QStringLiteral("vamo-feedback"), {}, me));
    EXPECT_FALSE(SystemRecipient066::canCall("c1", QStringLiteral("u1"), {}, me));
    // The same call that was refused above passes once the own identifier is unknown, since there
    // is nothing to compare the other person with.
    EXPECT_TRUE(SystemRecipient066::canCall("c1", QStringLiteral("u1"), {}, std::nullopt));
    EXPECT_TRUE(SystemRecipient066::canCall("c1", QStringLiteral("u2"), {}, me));

    ChatSummary readOnly = chat("c2", QStringLiteral("u2"));
    readOnly.readOnly = true;
    ChatSummary section = chat("c3");
    section.systemKey = QStringLiteral("events");
    // No peer is passed below, so it has to come from the list: c1 leads to u2 and is allowed,
    // while c4 leads to u1, the caller, and is refused.
    const std::vector<ChatSummary> list{chat("c1", QStringLiteral("u2")), readOnly, section,
                                        chat("c4", QStringLiteral("u1"))};
    EXPECT_TRUE(SystemRecipient066::canCall("c1", std::nullopt, list, me));
    EXPECT_FALSE(SystemRecipient066::canCall("c2", std::nullopt, list, me));
    EXPECT_FALSE(SystemRecipient066::canCall("c3", std::nullopt, list, me));
    EXPECT_FALSE(SystemRecipient066::canCall("c4", std::nullopt, list, me));
    // A chat absent from the list is not refused for that, unlike in sending, where it must be
    // found.
    EXPECT_TRUE(SystemRecipient066::canCall("elsewhere", std::nullopt, list, me));
}

TEST(SystemRecipient066, SendingNeedsEveryChatExactlyOnceAndWritable)
{
    ChatSummary readOnly = chat("r");
    readOnly.readOnly = true;
    ChatSummary section = chat("s");
    section.systemKey = QStringLiteral("voting");
    // "b" stands here twice on purpose: it matches two entries where exactly one is needed, so it
    // is refused, while "a" matches one.
    const std::vector<ChatSummary> list{chat("a"), chat("b"), chat("b"), readOnly, section};
    EXPECT_TRUE(SystemRecipient066::canSend({"a"}, list));
    EXPECT_FALSE(SystemRecipient066::canSend({}, list));
    EXPECT_FALSE(SystemRecipient066::canSend({"missing"}, list));
    EXPECT_FALSE(SystemRecipient066::canSend({"b"}, list));
    // One chat that cannot be written to refuses the whole selection, even beside a good one.
    EXPECT_FALSE(SystemRecipient066::canSend({"a", "r"}, list));
    EXPECT_FALSE(SystemRecipient066::canSend({"s"}, list));

    // The pickers' test of one chat reads the list as it is when asked.
    std::vector<ChatSummary> now = list;
    // The list is captured by reference and returned afresh at each call, so `now` must outlive
    // the check. After it is cleared, "a" is refused although it passed before.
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
    // A path without a host is joined to the API's base address.
    full.url = QStringLiteral("/uploads/a.jpg");
    EXPECT_EQ(mediaImageRequest(full, {}), QUrl(base + "/uploads/a.jpg"));
    // Another host a message names is not loaded (see MediaImageLoaderTests).
    full.url = QStringLiteral("https://cdn.example/a.jpg");
    EXPECT_FALSE(mediaImageRequest(full, {}));
    Attachment preview;
    preview.thumbUrl = QStringLiteral("/uploads/a-thumb.jpg");
    int asked = 0;
    // Counts how often the disk is asked and then says yes: the comma expression returns its right
    // side.
    auto onDisk = [&](const QUrl&) { return ++asked, true; };
    EXPECT_EQ(mediaImageRequest(preview, onDisk), QUrl(base + "/uploads/a-thumb.jpg"));
    // With a preview alone there is nothing to choose between, so the disk is not asked.
    EXPECT_EQ(asked, 0);
    Attachment both = preview;
    both.url = QStringLiteral("/uploads/a.jpg");
    // With both addresses the answer about the disk decides: yes gives the full picture, no gives
    // the preview.
    EXPECT_EQ(mediaImageRequest(both, onDisk), QUrl(base + "/uploads/a.jpg"));
    EXPECT_EQ(mediaImageRequest(both, [](const QUrl&) { return false; }), QUrl(base + "/uploads/a-thumb.jpg"));
    EXPECT_TRUE(localMediaRatios().isEmpty());
}

} // namespace
