// The gate round a blocked person's composer, the list of blocked people, and the
// flows across an account change, over a block list whose server the test answers.

#include "SafetyViews/BlockGate.h"
#include "SafetyViews/BlockedUsersSheet.h"
#include "SafetyViews/SafetyFlowsPresenter.h"
#include "SafetyViews/SafetyUI.h"

#include "Api/FakeExchange.h"
#include "Harness/AccessibleTree.h"
#include "Harness/TestTask.h"
#include "Harness/TextInk.h"

#include "Api/APIClient.h"
#include "Cache/JSONDiskCache.h"
#include "SafetyStores/BlockListStore.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QCoro/QCoroTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

namespace qelt {
namespace {

using test::FakeExchange;
using test::runTask;

// The message inside is what toasts and the failed list are expected to repeat.
const QByteArray serverDown = R"({"message":"Сервер недоступен"})";

// Puts a real client and a real block list over an exchange that the test answers. A request is
// logged in sent and then handed to answer; what SafetyUI tells the user is gathered in toasts.
// The client is built on the exchange, the tokens and the cache, and the list on the client.
class BlockViewsTest : public ::testing::Test {
protected:
    BlockViewsTest()
    {
        // Calls whatever answer holds at that moment, so a test can change the server's mind
        // between two requests.
        auto exchange = std::make_shared<FakeExchange>([this](const APIRequest& request, const std::optional<QString>&) {
            sent << rawValue(request.method) + u' ' + request.path;
            return answer(request);
        });
        cache = std::make_unique<JSONDiskCache>(folder.filePath(QStringLiteral("cache")));
        client = std::make_unique<APIClient>(exchange, tokens, *cache);
        // Signs in: the tokens are stored and the cache has its user before the client is told of
        // the new access token.
        tokens.save(QStringLiteral("access"), QStringLiteral("refresh"));
        cache->setUser(QStringLiteral("me"));
        EXPECT_TRUE(runTask(client->didSaveTokens(QStringLiteral("access"))));
        blocks = std::make_unique<BlockListStore>(SafetyAPI(*client), nullptr, std::nullopt, nullptr);
        ui.setBlocks(blocks.get());
        // SafetyUI's pause ends at once here, so the tests do not wait out real time; the
        // account-change test puts a held timer in its place.
        ui.setPause([]() -> QCoro::Task<void> { co_return; });
        // The signal may also come with no toast set, so only actual messages are gathered.
        QObject::connect(&ui, &SafetyUI::toastChanged, &ui, [this] {
            if (ui.toast())
                toasts << *ui.toast();
        });
    }
    // ui was given a plain pointer to the list, so it lets go before the list is destroyed, and
    // the list goes before the client it was built on.
    ~BlockViewsTest() override
    {
        ui.setBlocks(nullptr);
        blocks.reset();
        client.reset();
    }
    // Loads the list from json and returns when the refresh has ended. The answer it sets stays in
    // force: later reads give the same json, and any other request succeeds until the test sets
    // another.
    void loadList(const QByteArray& json)
    {
        // json is copied into the lambda, which outlives this call.
        answer = [json](const APIRequest& r) {
            return r.method == HTTPMethod::Get ? APIResponse(200, json) : APIResponse(200, "{}");
        };
        runTask(blocks->refresh());
    }

    QTemporaryDir folder;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    std::unique_ptr<JSONDiskCache> cache;
    std::unique_ptr<APIClient> client;
    std::unique_ptr<BlockListStore> blocks;
    // Succeeds by default, so blocking and unblocking work unless a test says otherwise.
    std::function<APIResponse(const APIRequest&)> answer = [](const APIRequest&) { return APIResponse(200, "{}"); };
    // In order of arrival, as method and path: "POST /users/anna/block".
    QStringList sent;
    QStringList toasts;
    SafetyUI ui;
};

TEST_F(BlockViewsTest, TheGateSwapsTheComposerForTheBannerAsTheListChanges)
{
    auto* composer = new QWidget;
    BlockGate gate(ui, QStringLiteral("anna"), QStringLiteral("Анна"), composer);
    EXPECT_FALSE(gate.showsBanner());
    EXPECT_EQ(gate.currentWidget(), composer);
    EXPECT_EQ(gate.unblockButton(), nullptr) << "the banner is made with the first block";

    ui.block(BlockedUser{QStringLiteral("anna"), QStringLiteral("Анна"), std::nullopt});
    // The block goes through a request, so the banner is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.showsBanner(); }, 5000));
    EXPECT_EQ(gate.findChild<QLabel*>()->text(), QStringLiteral("Вы заблокировали этого человека"));
    ASSERT_NE(gate.unblockButton(), nullptr);
    EXPECT_EQ(gate.unblockButton()->text(), QStringLiteral("Разблокировать"));
    {
        // A gate made while she is blocked shows its banner at once.
        BlockGate later(ui, QStringLiteral("anna"), QStringLiteral("Анна"), new QWidget);
        EXPECT_TRUE(later.showsBanner());
        ASSERT_NE(later.unblockButton(), nullptr);
        EXPECT_TRUE(later.unblockButton()->isEnabled());
    }

    // While the unblock runs its button is off; a failure turns it on again and says why.
    std::optional<bool> enabledMeanwhile;
    answer = [&](const APIRequest&) {
        // Read from inside the answer, when the request is certainly under way. The optional tells
        // a button that was off from a request that never came.
        enabledMeanwhile = gate.unblockButton()->isEnabled();
        return APIResponse(500, serverDown);
    };
    // Clears whatever the block itself may have told, so the wait below ends on the unblock's
    // message.
    toasts.clear();
    gate.unblockButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toasts.isEmpty(); }, 5000));
    EXPECT_EQ(enabledMeanwhile, false);
    EXPECT_TRUE(gate.unblockButton()->isEnabled());
    EXPECT_TRUE(gate.showsBanner());
    EXPECT_EQ(toasts, QStringList{QStringLiteral("Не удалось разблокировать: Сервер недоступен")});

    answer = [](const APIRequest&) { return APIResponse(200, "{}"); };
    gate.unblockButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gate.showsBanner(); }, 5000));
    // One DELETE failed and one went through; nothing was sent twice.
    EXPECT_EQ(sent.count(QStringLiteral("DELETE /users/anna/block")), 2);
}

TEST_F(BlockViewsTest, TheBannersTextReadsWholeAcrossThePane)
{
    // As under a chat: the gate at the bottom of a pane, as tall as it asks.
    QWidget pane;
    auto* column = new QVBoxLayout(&pane);
    // The stretch takes the spare height, which leaves the gate at the bottom with what it asks
    // for.
    column->addStretch(1);
    auto* gate = new BlockGate(ui, QStringLiteral("anna"), QStringLiteral("Анна"), new QWidget);
    column->addWidget(gate);
    pane.resize(640, 500);
    pane.show();
    ui.block(BlockedUser{QStringLiteral("anna"), QStringLiteral("Анна"), std::nullopt});
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->showsBanner(); }, 5000));
    QCoreApplication::processEvents();
    const QLabel* text = gate->findChild<QLabel*>();
    ASSERT_NE(text, nullptr);
    // Wide enough for the whole text on one line, tall enough for that width, and ending above the
    // link.
    EXPECT_GE(text->width(), QFontMetrics(text->font()).horizontalAdvance(text->text()));
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    EXPECT_LE(text->geometry().bottom(), gate->unblockButton()->geometry().top());
}

// The banner keeps 12 above its text and 12 below its link; its 1-point line lies along
// the top edge, inside the padding.
TEST_F(BlockViewsTest, TheBannerIsPadded12AboveAndBelowUnderItsLine)
{
    BlockGate gate(ui, QStringLiteral("anna"), QStringLiteral("Анна"), new QWidget);
    // Only a starting size. The banner is made with the first block, so the height that counts can
    // be asked for only after that.
    gate.resize(640, 120);
    gate.show();
    ui.block(BlockedUser{QStringLiteral("anna"), QStringLiteral("Анна"), std::nullopt});
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.showsBanner(); }, 5000));
    // As tall as it asks, as under a chat.
    gate.resize(640, gate.sizeHint().height());
    // The new height reaches the banner's children through the layout, so it gets a turn before
    // anything is measured.
    QCoreApplication::processEvents();
    const QWidget* banner = gate.findChild<QWidget*>(QStringLiteral("blockGateBanner"));
    ASSERT_NE(banner, nullptr);
    const QLabel* text = banner->findChild<QLabel*>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->geometry().top(), 12);
    const QRect link = gate.unblockButton()->geometry();
    // QRect::bottom() is the last row inside, one less than the true edge. A link at 40 that is 20
    // high has bottom() 59, so a banner 72 high leaves 72 - 60 = 12 below it.
    EXPECT_EQ(banner->height() - (link.bottom() + 1), 12);
}

TEST_F(BlockViewsTest, AChatWithoutOnePeerAlwaysShowsItsComposer)
{
    // The empty id itself is marked as blocked, so a gate that looked up a missing peer as an
    // empty string would wrongly show the banner.
    blocks->note(QString(), true, QStringLiteral("x"));
    for (const std::optional<QString>& peer : {std::optional<QString>(), std::optional<QString>(QString())}) {
        auto* composer = new QWidget;
        BlockGate gate(ui, peer, QStringLiteral("Семья"), composer);
        EXPECT_FALSE(gate.showsBanner());
        EXPECT_EQ(gate.unblockButton(), nullptr);
    }
}

TEST_F(BlockViewsTest, ASecondBlockWhileTheFirstRunsGivesOnlyTheFirstsOutcome)
{
    const BlockedUser anna{QStringLiteral("anna"), QStringLiteral("Анна"), std::nullopt};
    // Blocks again from inside the first request's answer. Were the second call sent, it would
    // come back here and block once more; the single POST counted below shows that it is dropped.
    answer = [&](const APIRequest&) {
        // Pressed again while the first request is on its way.
        ui.block(anna);
        return APIResponse(500, serverDown);
    };
    ui.block(anna);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toasts.isEmpty(); }, 5000));
    // Gives a second outcome its turn, so that its absence means something.
    QCoreApplication::processEvents();
    EXPECT_EQ(toasts, QStringList{QStringLiteral("Не удалось заблокировать: Сервер недоступен")});
    EXPECT_EQ(sent.count(QStringLiteral("POST /users/anna/block")), 1);
}

TEST_F(BlockViewsTest, AnotherAccountDropsTheSheetTheAlertsAndTheOfferOnItsWay)
{
    QWidget window;
    window.resize(600, 400);
    window.show();
    SafetyFlowsPresenter presenter(ui, window);
    ui.confirmBlock(BlockedUser{QStringLiteral("anna"), QStringLiteral("Анна"), std::nullopt});
    // A QPointer turns null when the box is deleted, so the wait below accepts a box that is gone
    // as well as one that is hidden.
    QPointer<QMessageBox> alert = presenter.alert();
    ASSERT_TRUE(alert);

    // The offer after a report waits; the account changes meanwhile.
    // Held until the test lets it go.
    QTimer held;
    held.setSingleShot(true);
    // An hour, far longer than the test, so the timer runs out only when resume restarts it with
    // 0.
    held.start(3600 * 1000);
    bool waiting = false;
    // Replaces the instant pause. The flag shows that a flow has really reached it, without which
    // dropping the offer would prove nothing.
    ui.setPause([&]() -> QCoro::Task<void> {
        waiting = true;
        co_await held;
    });
    const std::function<void()> resume = [&held] { held.start(0); };
    // The sent report leads to the offer, which stops in the pause; the second report then gives
    // reporting() something to lose.
    ui.reportSent(reportUser(QStringLiteral("boris"), QStringLiteral("Борис")));
    ui.report(reportUser(QStringLiteral("boris"), QStringLiteral("Борис")));
    ASSERT_TRUE(waiting);

    // Another list stands for another account: handing it to ui is the whole change.
    BlockListStore other(SafetyAPI(*client), nullptr, std::nullopt, nullptr);
    ui.setBlocks(&other);
    EXPECT_EQ(ui.confirmBlock(), std::nullopt);
    EXPECT_EQ(ui.reporting(), std::nullopt);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !alert || !alert->isVisible(); }, 2000));
    // The pause ends in the next turns of the loop.
    bool resumed = false;
    // The inner timer is made only when the outer one fires, so the flag rises a turn later and
    // the held timer, restarted just below, has had its turn by then.
    QTimer::singleShot(0, [&] { QTimer::singleShot(0, [&] { resumed = true; }); });
    resume();
    EXPECT_TRUE(QTest::qWaitFor([&] { return resumed; }, 2000));
    QCoreApplication::processEvents();
    // The pause is over, yet the offer belongs to the account that was left and must not come up.
    EXPECT_EQ(ui.offerBlock(), std::nullopt);
    EXPECT_EQ(presenter.alert(), nullptr);
    EXPECT_TRUE(sent.filter(QStringLiteral("POST")).isEmpty());
    // The other list ends with this test, so ui is handed the fixture's own again and keeps no
    // pointer to it.
    ui.setBlocks(blocks.get());
}

TEST_F(BlockViewsTest, TheBlockedListShowsItsStatesAndUnblocksAfterAConfirmation)
{
    BlockedUsersSheet sheet(blocks.get());
    // In the checks below shownState() is 0 for the spinner, 1 for a failure, 2 for an empty list
    // and 3 for the rows.
    BlockedUsersView* view = sheet.view();
    // Never loaded: the spinner.
    EXPECT_EQ(view->shownState(), 0);

    loadList(R"([{"id":"u3","name":"Ольга"}])");
    ASSERT_EQ(view->shownState(), 3);
    // Names as other answers gave them.
    blocks->note(QStringLiteral("u2"), true, QStringLiteral("   "));
    // An empty name shows as "Пользователь", while one made of blanks shows as it is. The rows
    // come as u1, u2, u3, although u3 was there first.
    blocks->note(QStringLiteral("u1"), true, QString());
    BlockedUsersModel* model = view->model();
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->index(0).data().toString(), QStringLiteral("Пользователь"));
    EXPECT_EQ(model->index(1).data().toString(), QStringLiteral("   "));
    EXPECT_EQ(model->index(2).data().toString(), QStringLiteral("Ольга"));

    // A blank name is unblocked as "Пользователь"; the row's spinner shows meanwhile.
    std::optional<bool> busyMeanwhile;
    answer = [&](const APIRequest& r) {
        // Only the DELETE is of interest; another request passing through here would overwrite
        // what was seen. Row 1 is u2, the one being unblocked.
        if (r.method == HTTPMethod::Delete)
            busyMeanwhile = model->index(1).data(BlockedUsersModel::BusyRole).toBool();
        return APIResponse(200, "{}");
    };
    // This only opens the question. The request waits for the "unblockYes" button.
    view->askUnblock(1);
    QMessageBox* box = view->confirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("   "));
    // The name alone heads it, and its buttons are the only words beside it.
    EXPECT_EQ(box->informativeText(), QString());
    QStringList buttons;
    for (QAbstractButton* button : box->buttons())
        buttons << button->text();
    // Sorted, so the check does not hang on the order in which the box lists its buttons.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"Отмена", "Разблокировать"}));
    // Unblocking is a plain action, not a destructive one.
    EXPECT_EQ(box->buttonRole(box->findChild<QPushButton*>(QStringLiteral("unblockYes"))), QMessageBox::AcceptRole);
    box->findChild<QPushButton*>(QStringLiteral("unblockYes"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->toast()->message().has_value(); }, 5000));
    EXPECT_EQ(view->toast()->message(), QStringLiteral("Пользователь разблокирован(а)"));
    EXPECT_EQ(busyMeanwhile, true);
    EXPECT_EQ(model->rowCount(), 2);

    // Cancelled: nothing is sent.
    view->askUnblock(0);
    ASSERT_NE(view->confirmation(), nullptr);
    // With u2 gone, row 0 is still u1. The box takes the raw, empty name and not the row's
    // "Пользователь".
    EXPECT_EQ(view->confirmation()->text(), QString());
    view->confirmation()->reject();
    QCoreApplication::processEvents();
    // The one DELETE is that of u2 from before.
    EXPECT_EQ(sent.filter(QStringLiteral("DELETE")).size(), 1);

    // The empty list says so; a failed first load says why with "Повторить".
    loadList("[]");
    EXPECT_EQ(view->shownState(), 2);
    // A list of its own, since blocks has already loaded and this is about a first load that
    // fails.
    BlockListStore fresh(SafetyAPI(*client), nullptr, std::nullopt, nullptr);
    answer = [](const APIRequest&) { return APIResponse(500, serverDown); };
    runTask(fresh.refresh());
    BlockedUsersView failing(&fresh, {});
    EXPECT_EQ(failing.shownState(), 1);
    EXPECT_EQ(failing.failureLabel()->text(), QStringLiteral("Сервер недоступен"));
}

// There are two places for a toast: the one of ui, gathered in toasts, and the view's own. Each
// unblock must speak in one and leave the other silent.
TEST_F(BlockViewsTest, AnUnblocksOutcomeIsToldOnlyWhereItWasAsked)
{
    loadList(R"([{"id":"u3","name":"Ольга"},{"id":"u4","name":"Пётр"}])");
    BlockedUsersSheet sheet(blocks.get());
    BlockedUsersView* view = sheet.view();

    ui.unblock(QStringLiteral("u3"), QStringLiteral("Ольга"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toasts.isEmpty(); }, 5000));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("Ольга разблокирован(а)")});
    EXPECT_EQ(view->toast()->message(), std::nullopt);

    // Ольга has left the list, so row 0 is now Пётр.
    view->askUnblock(0);
    ASSERT_NE(view->confirmation(), nullptr);
    view->confirmation()->findChild<QPushButton*>(QStringLiteral("unblockYes"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->toast()->message().has_value(); }, 5000));
    EXPECT_EQ(view->toast()->message(), QStringLiteral("Пётр разблокирован(а)"));
    // Still just the message about Ольга.
    EXPECT_EQ(toasts.size(), 1);
    EXPECT_FALSE(blocks->isBlocked(QStringLiteral("u4")));
}

TEST_F(BlockViewsTest, TheUnblockLinkReadsOnThePageLightAndDark)
{
    const KitColors saved = ViewTheme::current().colors();
    blocks->note(QStringLiteral("u3"), true, QStringLiteral("Ольга"));
    for (const Palette& palette : {Palette::lightDefault(), Palette::darkDefault()}) {
        const KitColors colors = KitColors::fromPalette(palette);
        ViewTheme::current().setColors(colors);
        // Made after the colours are set, so it is drawn in this palette from the start.
        BlockedUsersView view(blocks.get(), {});
        view.resize(420, 300);
        // Rendering into the recorder gives the colour the link is drawn with, whatever the theme
        // says it should be.
        test::TextInkRecorder page(view.size());
        view.render(&page);
        const std::optional<QColor> ink = page.inkOf(QStringLiteral("Разблокировать"));
        ASSERT_TRUE(ink);
        const RGBAColor surface = RGBAColor::make(colors.background.redF(), colors.background.greenF(),
                                                  colors.background.blueF(), 1);
        // The ink keeps its alpha and is laid over the page before the contrast is taken, since a
        // translucent colour reads weaker than its bare values. The 4.5 is the WCAG AA minimum for
        // text of ordinary size.
        const RGBAColor text = RGBAColor::make(ink->redF(), ink->greenF(), ink->blueF(), ink->alphaF());
        EXPECT_GE(text.blended(surface).contrastRatio(surface), 4.5) << palette.isDark();
    }
    ViewTheme::current().setColors(saved);
}

// Each blocked person reads as a row with «Разблокировать» inside it where it is drawn,
// which asks first as its click does.
TEST_F(BlockViewsTest, AScreenReaderUnblocksThroughTheRowsLink)
{
    BlockedUsersView view(blocks.get(), {});
    view.resize(420, 300);
    // Shown while the list has not loaded, so the rows appear in a view that is already up.
    view.show();
    loadList(R"([{"id":"u3","name":"Ольга"},{"id":"u2","name":"Сергей"}])");
    ASSERT_EQ(view.shownState(), 3);
    test::expectReadable(&view);
    QAccessibleInterface* olya = test::findAccessible(&view, QAccessible::ListItem, QStringLiteral("Ольга"));
    ASSERT_TRUE(olya) << test::dumpAccessibleTree(&view).toStdString();
    // The link is the row's only child, so child(0) below is it.
    ASSERT_EQ(olya->childCount(), 1);
    QAccessibleInterface* link = olya->child(0);
    EXPECT_EQ(link->text(QAccessible::Name), QStringLiteral("Разблокировать"));
    EXPECT_EQ(link->role(), QAccessible::Button);
    // Accessible rectangles are in screen coordinates, so the two can be compared directly.
    EXPECT_TRUE(olya->rect().contains(link->rect()));
    // Pressing the link must open the question about this person; declining it below leaves the
    // list as it was.
    link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_NE(view.confirmation(), nullptr);
    EXPECT_EQ(view.confirmation()->text(), QStringLiteral("Ольга"));
    view.confirmation()->reject();
}

TEST_F(BlockViewsTest, EscapeAndDoneCloseTheSheet)
{
    // Each way out gets a fresh sheet, and both have to end it as Rejected.
    for (bool escape : {true, false}) {
        BlockedUsersSheet sheet(blocks.get());
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        if (escape)
            QTest::keyClick(&sheet, Qt::Key_Escape);
        else
            sheet.findChild<QPushButton*>(QStringLiteral("blockedDone"))->click();
        EXPECT_FALSE(sheet.isVisible());
        EXPECT_EQ(sheet.result(), QDialog::Rejected);
    }
}

} // namespace
} // namespace qelt
