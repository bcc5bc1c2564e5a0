// The forwarding sheet over a batch bound to one sign-in, with answers the test gives:
// a sign-out while a send waits for its answer, or between two sends, stops the
// forward and leaves the sheet open with the reason.

#include "Recipients/MacRecipients054.h"

#include "Api/FakeExchange.h"
#include "ChatSearch/SearchClientFixture.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qelt::test {
namespace {

class ForwardBatchTest : public SearchClientFixture {
protected:
    ForwardBatchTest()
    {
        exchange = std::make_shared<FakeExchange>([this](const APIRequest& request, const std::optional<QString>&) {
            if (onRequest)
                onRequest(request);
            const QString chatId = request.path.section(QLatin1Char('/'), 2, 2);
            return APIResponse(200, QStringLiteral(R"({"id":"s%1","chatId":"%2","senderId":"u1","text":"x",)"
                                                   R"("createdAt":"2027-01-01T00:00:00Z"})")
                                        .arg(++answered)
                                        .arg(chatId)
                                        .toUtf8());
        });
        makeClient(exchange);
        signIn(QStringLiteral("u1"), QStringLiteral("a1"), QStringLiteral("r1"));
    }
    // As the pane makes it: bound to the session current when the sheet is built.
    std::unique_ptr<MacRecipients054> sheet(RecipientBatch::MaySendTo maySendTo = {}, std::vector<Attachment> files = {})
    {
        if (!maySendTo)
            maySendTo = [](QString) -> QCoro::Task<bool> { co_return true; };
        ChatMessage m;
        m.id = QStringLiteral("m1");
        m.chatId = QStringLiteral("c1");
        m.senderId = QStringLiteral("u2");
        m.senderName = QStringLiteral("Аня");
        m.text = QStringLiteral("новость");
        m.attachments = std::move(files);
        auto batch = RecipientBatch::ofMessages({m}, *chats, client->requestSession(), {}, std::move(maySendTo));
        std::vector<ChatSummary> targets;
        for (const QString& id : {QStringLiteral("g1"), QStringLiteral("g2")}) {
            ChatSummary c;
            c.id = id;
            c.title = id;
            targets.push_back(c);
        }
        auto s = std::make_unique<MacRecipients054>(std::move(batch), std::move(targets));
        s->show();
        s->toggle(QStringLiteral("g1"));
        s->toggle(QStringLiteral("g2"));
        return s;
    }
    int posts() const
    {
        int n = 0;
        for (const FakeExchange::Seen& seen : exchange->seen())
            n += seen.path.endsWith(u"/messages");
        return n;
    }
    // Runs the sheet's send to its end; a finish after that is not this send's.
    bool sendAndWait(MacRecipients054& s)
    {
        std::optional<bool> delivered;
        const QMetaObject::Connection finished =
            QObject::connect(&s, &MacRecipients054::runFinished, &s, [&](bool done) { delivered = done; });
        s.send();
        for (int i = 0; i < 100 && !delivered; ++i)
            QApplication::processEvents();
        QObject::disconnect(finished);
        return delivered.value_or(false);
    }

    std::shared_ptr<FakeExchange> exchange;
    std::function<void(const APIRequest&)> onRequest;
    int answered = 0;
};

TEST_F(ForwardBatchTest, UnderOneSignInEveryChatGetsTheMessageAndTheSheetCloses)
{
    auto s = sheet();
    EXPECT_TRUE(sendAndWait(*s));
    EXPECT_EQ(posts(), 2);
    EXPECT_FALSE(s->isVisible());
    EXPECT_EQ(s->result(), QDialog::Accepted);
}

TEST_F(ForwardBatchTest, ASignOutWhileASendWaitsForItsAnswerSendsNothingMore)
{
    auto s = sheet();
    onRequest = [this](const APIRequest&) { signOut(); };
    EXPECT_FALSE(sendAndWait(*s));
    EXPECT_EQ(posts(), 1);
    EXPECT_TRUE(s->isVisible());
    EXPECT_EQ(s->batch()->completedCount(), 0);
    EXPECT_EQ(s->errorLabel()->text(), RecipientBatch::unavailableText);
    // A second press under the new sign-in sends nothing either, waited for to its end.
    EXPECT_FALSE(sendAndWait(*s));
    EXPECT_EQ(posts(), 1);
}

TEST_F(ForwardBatchTest, ASignOutBetweenTwoSendsIsNoDelivery)
{
    // Signed out while the second chat is checked just before its send, after the first was sent
    // (the first run asks each chat once before it fixes them).
    int asked = 0;
    auto s = sheet([this, &asked](QString chatId) -> QCoro::Task<bool> {
        if (chatId == u"g2" && ++asked == 2)
            signOut();
        co_return true;
    });
    EXPECT_FALSE(sendAndWait(*s));
    EXPECT_EQ(posts(), 1);
    EXPECT_TRUE(s->isVisible());
    EXPECT_EQ(s->batch()->completedCount(), 1);
    EXPECT_EQ(s->errorLabel()->text(), RecipientBatch::unavailableText);
    EXPECT_EQ(s->progressLabel()->text(), MacRecipients054::progressText(1, 2));
}

TEST_F(ForwardBatchTest, AMessageStillHoldingALocalFileIsNotForwarded)
{
    Attachment local;
    local.kind = QStringLiteral("image");
    local.url = QStringLiteral("file:///home/anna/.local/share/qelt/outbox/photo.jpg");
    auto s = sheet({}, {local});
    EXPECT_FALSE(sendAndWait(*s));
    EXPECT_EQ(posts(), 0);
    EXPECT_EQ(s->errorLabel()->text(), RecipientBatch::unavailableText);
    EXPECT_FALSE(s->hasStarted());
}

} // namespace
} // namespace qelt::test
