// The application-wide block, unblock and report flows, over a block list whose server
// the test answers, and their presentation over a window.

#include "SafetyViews/SafetyFlowsPresenter.h"
#include "SafetyViews/ReportSheet.h"
#include "SafetyViews/SafetyUI.h"

#include "Api/FakeExchange.h"
#include "Harness/TestTask.h"

#include "Api/APIClient.h"
#include "Cache/JSONDiskCache.h"
#include "SafetyStores/BlockListStore.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "ViewKit/Toast.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

namespace qelt {
namespace {

using test::FakeExchange;
using test::runTask;

// Runs the real client and block list over an exchange that records each request in `sent` and
// replies with whatever `answer` gives. No network is involved, and a test steers the flows by
// replacing `answer`.
class SafetyFlowsTest : public ::testing::Test {
protected:
    SafetyFlowsTest()
    {
        auto exchange = std::make_shared<FakeExchange>([this](const APIRequest& request, const std::optional<QString>&) {
            // Stored as method, space and path, for example "POST /users/anna/block", which is the
            // form the tests count.
            sent << rawValue(request.method) + u' ' + request.path;
            // `answer` is looked up for each request, so a test may replace it between two
            // actions.
            return answer(request);
        });
        cache = std::make_unique<JSONDiskCache>(folder.filePath(QStringLiteral("cache")));
        client = std::make_unique<APIClient>(exchange, tokens, *cache);
        // The tokens are stored before the client is told about them, so that the requests under
        // test start from a signed-in state.
        tokens.save(QStringLiteral("access"), QStringLiteral("refresh"));
        cache->setUser(QStringLiteral("me"));
        EXPECT_TRUE(runTask(client->didSaveTokens(QStringLiteral("access"))));
        blocks = std::make_unique<BlockListStore>(SafetyAPI(*client), nullptr, std::nullopt, nullptr);
        ui.setBlocks(blocks.get());
        // The offer follows at once.
        ui.setPause([]() -> QCoro::Task<void> { co_return; });
    }
    ~SafetyFlowsTest() override
    {
        // Undone in reverse of the set-up: the flows let go of the list before it is destroyed,
        // and the list goes before the client it was built on.
        ui.setBlocks(nullptr);
        blocks.reset();
        client.reset();
    }

    // The notice the flows give for what `act` starts.
    QString nextToast(const std::function<void()>& act)
    {
        // The old notice is cleared first, otherwise the wait would end at once on the text of an
        // earlier action. If none comes within 5 seconds, the check fails and an empty string is
        // returned.
        ui.setToast(std::nullopt);
        act();
        EXPECT_TRUE(QTest::qWaitFor([&] { return ui.toast().has_value(); }, 5000));
        return ui.toast().value_or(QString());
    }

    // The members below are declared in the order they depend on each other: the settings take the
    // defaults, and the token store takes the keychain and the settings.
    QTemporaryDir folder;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    std::unique_ptr<JSONDiskCache> cache;
    std::unique_ptr<APIClient> client;
    std::unique_ptr<BlockListStore> blocks;
    // Every request succeeds with an empty object unless a test says otherwise.
    std::function<APIResponse(const APIRequest&)> answer = [](const APIRequest&) { return APIResponse(200, "{}"); };
    QStringList sent;
    SafetyUI ui;
};

// The message in this body is what the failure notices repeat after their colon.
const QByteArray serverDown = R"({"message":"Сервер недоступен"})";

} // namespace

TEST_F(SafetyFlowsTest, TheOutcomeOfABlockOrUnblockIsTheNotice)
{
    // Names are trimmed before they reach the notice, and one that is blank or missing becomes
    // "Пользователь".
    struct Case {
        const char* what;
        bool block;
        QString name;
        int status;
        QString notice;
    } cases[] = {
        {"a block", true, u"  Анна "_qs, 200, u"Анна заблокирован(а)"_qs},
        {"a block of someone with no name", true, u"  "_qs, 200, u"Пользователь заблокирован(а)"_qs},
        {"a failed block", true, u"Анна"_qs, 500, u"Не удалось заблокировать: Сервер недоступен"_qs},
        {"an unblock with no name", false, QString(), 200, u"Пользователь разблокирован(а)"_qs},
        {"a failed unblock", false, u"Анна"_qs, 500, u"Не удалось разблокировать: Сервер недоступен"_qs},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own person, p1 to p5, so the state left by one cannot decide the next.
        const QString id = QStringLiteral("p%1").arg(++n);
        // Each unblock is of a person blocked before.
        if (!c.block)
            blocks->note(id, true, c.name);
        // The status is copied into the lambda, which stays in `answer` after this round's case is
        // gone.
        answer = [status = c.status](const APIRequest&) { return APIResponse(status, status == 200 ? "{}" : serverDown); };
        EXPECT_EQ(nextToast([&] {
                      if (c.block)
                          ui.block(BlockedUser{id, c.name, std::nullopt});
                      else
                          ui.unblock(id, c.name);
                  }),
                  c.notice);
        // A success leaves the state asked for, a failure the state before. A block answered with
        // 500 gives true == false, so not blocked; an unblock answered with 500 gives false ==
        // false, so still blocked.
        EXPECT_EQ(ui.isBlocked(id), c.block == (c.status == 200));
    }
    // Signed out: the flows block nothing and say so.
    ui.setBlocks(nullptr);
    EXPECT_EQ(nextToast([&] { ui.block(BlockedUser{u"boris"_qs, u"Борис"_qs, std::nullopt}); }),
              u"Не удалось заблокировать: Ошибка сети. Проверьте подключение."_qs);
}

TEST_F(SafetyFlowsTest, AReportedPersonNotBlockedYetIsOfferedForBlocking)
{
    const ReportTarget person = reportUser(u"anna"_qs, u"Анна"_qs);
    // The thanks are shown during the call itself, while the offer to block comes after the pause
    // and has to be waited for.
    ui.reportSent(person);
    EXPECT_EQ(ui.toast(), u"Жалоба отправлена. Мы рассмотрим её в течение суток."_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.offerBlock().has_value(); }, 5000));
    EXPECT_EQ(*ui.offerBlock(), person);

    // A message's author and a person already blocked are not offered.
    ui.setOfferBlock(std::nullopt);
    blocks->note(u"anna"_qs, true, u"Анна"_qs);
    ui.reportSent(person);
    // Boris is not blocked, so only the kind of target keeps him from being offered.
    ui.reportSent(ReportTarget{ReportTargetType::message, u"m1"_qs, u"boris"_qs, u"Борис"_qs});
    // An absence cannot be waited for. As the pause is replaced by one that returns at once, this
    // short wait gives a wrong offer time to show up.
    QTest::qWait(20);
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.offerBlock(), std::nullopt);
}

TEST_F(SafetyFlowsTest, TheConfirmationBlocksOnlyWithItsDestructiveButton)
{
    QWidget window;
    window.resize(600, 400);
    window.show();
    SafetyFlowsPresenter presenter(ui, window);
    // Cancel comes first: `sent` is not cleared between the rounds, so the expected counts are 0
    // and then 1.
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        ui.confirmBlock(BlockedUser{u"anna"_qs, u" Анна "_qs, u"/a.png"_qs});
        // The presenter opens its alert during confirmBlock(), with no event loop turn in between.
        QMessageBox* alert = presenter.alert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->text(), u"Заблокировать Анна?"_qs);
        EXPECT_EQ(alert->informativeText(),
                  u"Он не сможет писать и звонить вам, его статусы и записи будут скрыты."_qs);
        auto* cancel = alert->findChild<QPushButton*>(u"alertCancel"_qs);
        auto* block = alert->findChild<QPushButton*>(u"alertBlock"_qs);
        ASSERT_TRUE(cancel && block);
        EXPECT_EQ(cancel->text(), u"Отмена"_qs);
        EXPECT_EQ(block->text(), u"Заблокировать"_qs);
        (confirm ? block : cancel)->click();
        // Either button ends the question; only the destructive one goes on to the request checked
        // below.
        EXPECT_EQ(ui.confirmBlock(), std::nullopt);
        if (confirm) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return ui.isBlocked(u"anna"_qs); }, 5000));
        }
        EXPECT_EQ(sent.count(u"POST /users/anna/block"_qs), confirm ? 1 : 0);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return presenter.toast()->message().has_value(); }, 5000));
    EXPECT_EQ(presenter.toast()->message(), u"Анна заблокирован(а)"_qs);
}

TEST_F(SafetyFlowsTest, ASentReportClosesTheSheetThenNotNowBlocksNothingAndALaterReportOffersAgain)
{
    QWidget window;
    window.resize(600, 400);
    window.show();
    SafetyFlowsPresenter presenter(ui, window);
    // Reports are accepted without going through the client, so `sent` can hold nothing but block
    // requests and must be empty at the end.
    ui.setReport([](ReportTarget, ReportReason, std::optional<QString>) -> QCoro::Task<std::optional<QString>> {
        co_return std::nullopt;
    });
    // Two rounds with the same person show that "Не сейчас" is not remembered and the next report
    // offers again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ui.report(reportUser(u"anna"_qs, u"Анна"_qs));
        ReportSheet* sheet = presenter.sheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->subtitleLabel()->text(), u"Жалоба на пользователя Анна"_qs);
        sheet->pick(ReportReason::spam);
        // The alert appears only after the report is accepted and the pause is over, by which time
        // the sheet's target has been cleared.
        ASSERT_TRUE(QTest::qWaitFor([&] { return presenter.alert() != nullptr; }, 5000));
        EXPECT_EQ(ui.reporting(), std::nullopt);
        EXPECT_EQ(presenter.alert()->text(), u"Заблокировать Анна?"_qs);
        auto* notNow = presenter.alert()->findChild<QPushButton*>(u"alertCancel"_qs);
        ASSERT_NE(notNow, nullptr);
        EXPECT_EQ(notNow->text(), u"Не сейчас"_qs);
        notNow->click();
        EXPECT_EQ(ui.offerBlock(), std::nullopt);
        // Lets the work queued by this round finish before the next looks for a new sheet and
        // alert.
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_FALSE(ui.isBlocked(u"anna"_qs));
}

TEST_F(SafetyFlowsTest, CancellingTheSheetShowsNothingAndTheSameTargetKeepsItsSheet)
{
    QWidget window;
    window.show();
    SafetyFlowsPresenter presenter(ui, window);
    ui.report(ReportTarget{ReportTargetType::message, u"m1"_qs, u"boris"_qs, u"Борис"_qs});
    // The QPointer turns null when the sheet is deleted, which the last check relies on.
    QPointer<ReportSheet> sheet = presenter.sheet();
    ASSERT_NE(sheet, nullptr);
    sheet->pick(ReportReason::other);
    // The same target again must not rebuild the sheet. The comment opened just before would be
    // folded in a new one, so it shows that the user's state was kept.
    ui.report(ReportTarget{ReportTargetType::message, u"m1"_qs, u"boris"_qs, u"Борис"_qs});
    EXPECT_EQ(presenter.sheet(), sheet.data());
    EXPECT_TRUE(sheet->commentShown());
    sheet->cancelButton()->click();
    EXPECT_EQ(ui.reporting(), std::nullopt);
    EXPECT_EQ(ui.toast(), std::nullopt);
    EXPECT_EQ(ui.offerBlock(), std::nullopt);
    // The sheet may be deleted after the click returns, so its end is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 5000));
}

} // namespace qelt
