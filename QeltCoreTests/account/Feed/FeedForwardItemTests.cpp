/*
 * Checks what is sent on when a post or comment is forwarded, and how a failed action is worded.
 * FeedForwardItem builds an id, an author name and a text from its source, and is empty when there
 * is nothing to send; the media of a post are collected separately, with resolved addresses.
 * FeedInteractionFailure takes a stored exception and picks a fixed text, the server's message or
 * a general network error.
 */
#include "Api/APIError.h"
#include "Api/AppConfig.h"
#include "Feed/FeedForwardItem.h"

#include <gtest/gtest.h>

using namespace qelt;

TEST(FeedForwardItem, PostsGoUnderTheChannelOrAuthorNameWithTheirLink)
{
    Post post;
    post.id = QStringLiteral("p1");
    post.text = QStringLiteral("не отправляется");
    post.author.firstName = QStringLiteral("Анна");
    // The post's own text is never part of the item, so without a link it is empty even though
    // post.text is set.
    const FeedForwardItem plain = FeedForwardItem::fromPost(post, std::nullopt);
    EXPECT_EQ(plain.id, "post:p1");
    EXPECT_EQ(plain.authorName, "Анна");
    EXPECT_TRUE(plain.isEmpty());

    const QUrl link(QStringLiteral("https://qelt.example/p/p1"));
    EXPECT_EQ(FeedForwardItem::fromPost(post, link).text, "Анна\nhttps://qelt.example/p/p1");
    // Once a channel is set, its name takes the place of the author's.
    post.channel = PostChannel{QStringLiteral("c1"), QStringLiteral("Новости семьи"), std::nullopt, true, true};
    EXPECT_EQ(FeedForwardItem::fromPost(post, link).authorName, "Новости семьи");
}

TEST(FeedForwardItem, CommentsCarryTheirTextUnlessDeleted)
{
    FeedComment comment;
    comment.id = QStringLiteral("c1");
    comment.text = QStringLiteral("Привет");
    comment.author.firstName = QStringLiteral("Сергей");
    comment.author.lastName = QStringLiteral("Петров");
    const FeedForwardItem item = FeedForwardItem::fromComment(comment, QStringLiteral("p1"));
    // The id of a comment includes its post's id.
    EXPECT_EQ(item.id, "comment:p1:c1");
    EXPECT_EQ(item.text, "Сергей Петров\nПривет");
    // The text is still filled in here; the flag alone empties the item.
    comment.isDeleted = true;
    EXPECT_TRUE(FeedForwardItem::fromComment(comment, QStringLiteral("p1")).isEmpty());
}

TEST(FeedForwardItem, MediaKeepsResolvedPhotosAndVideosOnce)
{
    Post post;
    // Six elements leave two. The repeated video is kept once, "Video" isn't accepted as a kind
    // because case matters, and the three image entries leave one.
    post.media = JSONValue::fromData(R"([{"kind": "video", "url": "/uploads/v.mp4"}, {"kind": "video", "url": "/uploads/v.mp4"},
        {"kind": "Video", "url": "/uploads/x.mp4"}, {"kind": "image", "url": "//evil/a.jpg"},
        {"kind": "image", "url": "/p.png"}, "/uploads/p.png"])");
    const auto media = FeedForwardItem::media(post);
    ASSERT_EQ(media.size(), 2u);
    EXPECT_EQ(media[0].first.kind, "video");
    // The second half of each pair is the full address, here the upload path joined to the API
    // base.
    EXPECT_EQ(media[0].second.toString(), AppConfig::apiBaseURL() + "/uploads/v.mp4");
    EXPECT_EQ(media[1].first.kind, "image");
}

TEST(FeedInteractionFailure, WordsEachKindOfFailure)
{
    const JSONValue message = JSONValue::object({{QStringLiteral("message"), QStringLiteral("Слишком часто")}});
    struct Case {
        std::exception_ptr failure;
        QString text;
    };
    // For 404 and 400 the fixed text wins over the server's message, which is present in both
    // cases. A 429 shows that message after the prefix. A 500 without a body and an exception that
    // isn't an APIError end in the same network text.
    const Case cases[] = {
        {std::make_exception_ptr(APIError::http(404, message)), FeedInteractionFailure::notFoundText},
        {std::make_exception_ptr(APIError::http(400, message)), FeedInteractionFailure::badRequestText},
        {std::make_exception_ptr(APIError::http(429, message)), "Ошибка: Слишком часто"},
        {std::make_exception_ptr(APIError::http(500, JSONValue())), "Ошибка: Ошибка сети. Проверьте подключение."},
        {std::make_exception_ptr(std::runtime_error("x")), "Ошибка: Ошибка сети. Проверьте подключение."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FeedInteractionFailure::message(c.failure), c.text);
}
