/*
 * Checks the rules behind acting on feed posts and comments: which actions are offered, who may
 * delete a comment, what a multiple selection yields and which parent a reply quotes. The rules
 * are static functions of the values passed in. FeedInteractionSelection alone keeps state, a set
 * of ids that is matched against the current posts or comments on each query, so the results
 * follow those lists and not the order of selecting.
 */
#include "Feed/FeedInteraction.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

using A = FeedInteractionAction;
using Facts = FeedInteractionRules::Facts;

// Texts go through fromUtf8 because the cases use Cyrillic. A comment made as deleted can still
// carry text.
FeedComment comment(const char* id, const char* text, bool deleted = false, const char* first = "",
                    const char* last = "")
{
    FeedComment c;
    c.id = QString::fromUtf8(id);
    c.text = QString::fromUtf8(text);
    c.isDeleted = deleted;
    c.author.firstName = QString::fromUtf8(first);
    c.author.lastName = QString::fromUtf8(last);
    return c;
}

Post post(const char* id, const char* text)
{
    Post p;
    p.id = QString::fromUtf8(id);
    p.text = QString::fromUtf8(text);
    return p;
}

} // namespace

TEST(FeedInteractionRules, ActionsFollowTheFixedOrder)
{
    struct Case {
        QString text;
        Facts facts;
        std::vector<A> expected;
    };
    // With each fact true and a text present, the whole of allCases is expected, in its own order.
    const Facts all{true, true, true, true, true, true, true, true, true};
    Facts onlyChannel;
    onlyChannel.canViewInChannel = true;
    Facts replyDelete;
    replyDelete.canDelete = true;
    replyDelete.canReply = true;
    // Copy depends on the text being non-empty and not on its content: three spaces are enough.
    // canViewInChannel alone offers nothing. Reply comes before delete, as in allCases.
    const Case cases[] = {
        {QString(), Facts{}, {}},
        {QStringLiteral("x"), all, std::vector<A>(FeedInteractionActions::allCases.begin(),
                                                  FeedInteractionActions::allCases.end())},
        {QStringLiteral("   "), Facts{}, {A::copy}},
        {QString(), onlyChannel, {}},
        {QString(), replyDelete, {A::reply, A::delete_}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FeedInteractionRules::actions(c.text, c.facts), c.expected);
    for (A action : FeedInteractionActions::allCases) {
        // Raw values must survive the way there and back, or an action stored as text would be
        // lost.
        EXPECT_EQ(feedInteractionActionFromRawValue(rawValue(action)), action);
        EXPECT_FALSE(title(action).isEmpty());
    }
    EXPECT_EQ(title(A::delete_), "Удалить");
    // The underscore is there because delete is a C++ keyword; it must not reach the raw value.
    EXPECT_EQ(rawValue(A::delete_), "delete");
}

TEST(FeedInteractionRules, WhoMayDeleteAComment)
{
    User me;
    me.id = QStringLiteral("u1");
    User admin;
    admin.id = QStringLiteral("a");
    admin.isAdmin = true;
    struct Case {
        const char* author;
        std::optional<User> user;
        bool moderator;
        bool expected;
    };
    // Without a user nobody may delete, even with the moderator flag on. Ids are compared with
    // their case, so "U1" isn't "u1". A moderator or an admin may delete another person's comment.
    const Case cases[] = {
        {"u1", std::nullopt, true, false}, {"u1", me, false, true}, {"U1", me, false, false},
        {"u2", me, true, true},            {"u2", admin, false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FeedInteractionRules::canDelete(QString::fromLatin1(c.author), c.user, c.moderator), c.expected)
            << c.author;
}

TEST(FeedInteractionSelection, TogglesRetainsAndCopies)
{
    FeedInteractionSelection selection;
    selection.toggle(QStringLiteral("a"));
    // A second toggle of the same id takes it out again.
    selection.toggle(QStringLiteral("a"));
    EXPECT_TRUE(selection.ids.isEmpty());
    selection.toggle(QStringLiteral("b"));
    selection.toggle(QStringLiteral("c"));
    const std::vector<Post> posts{post("c", "третий"), post("x", "—"), post("b", "второй")};
    // "b" was selected before "c", but the texts come in the order of the posts, with an empty
    // line between them.
    EXPECT_EQ(selection.copiedText(posts), "третий\n\nвторой");
    EXPECT_EQ(selection.posts(posts).size(), 2u);

    const std::vector<FeedComment> comments{comment("b", "", true), comment("c", "ok")};
    // "b" is selected too, but a deleted comment is left out.
    ASSERT_EQ(selection.comments(comments).size(), 1u);
    EXPECT_EQ(selection.comments(comments)[0].id, "c");

    // Retaining only narrows the selection: "z" was never selected, so it isn't added and nothing
    // is left.
    selection.retain({QStringLiteral("z")});
    EXPECT_TRUE(selection.ids.isEmpty());
    EXPECT_EQ(selection.copiedText(posts), QString());
}

TEST(FeedCommentQuote, ResolvesOnlyAShownLivingParent)
{
    // Two comments share the id "p" and the first is deleted. The search has to go past it to the
    // living one.
    const std::vector<FeedComment> comments{comment("p", "", true), comment("p", "живой", false, "Анна", ""),
                                            comment("q", "текст")};
    EXPECT_EQ(FeedCommentQuote::resolve(QStringLiteral("p"), comments, {}),
              (FeedCommentQuote{"p", "Анна", "живой"}));
    EXPECT_EQ(FeedCommentQuote::resolve(QStringLiteral("q"), comments, {})->authorName, QString());
    // An id in the third argument is not quoted, although its comment is in the list and alive.
    EXPECT_EQ(FeedCommentQuote::resolve(QStringLiteral("p"), comments, {QStringLiteral("p")}), std::nullopt);
    EXPECT_EQ(FeedCommentQuote::resolve(QStringLiteral("zz"), comments, {}), std::nullopt);
    EXPECT_EQ(FeedCommentQuote::resolve(std::nullopt, comments, {}), std::nullopt);
    EXPECT_EQ(FeedCommentQuote::resolve(QStringLiteral("p"), {comment("p", "", true)}, {}), std::nullopt);
}
