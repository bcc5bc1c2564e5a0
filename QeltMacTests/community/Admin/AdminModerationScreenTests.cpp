// The moderation queue screen over a store whose server the test answers.

#include "Admin/AdminModerationScreen.h"
#include "Admin/AdminShared.h"
#include "Moderation/ModerationStore.h"
#include "AdminStorePorts/AdminStorePorts.h"

#include "Api/FakeExchange.h"
#include "Harness/AccessibleTree.h"
#include "Harness/TestTask.h"

#include "Api/APIClient.h"
#include "ViewKit/KitIcons.h"
#include "Cache/JSONDiskCache.h"
#include "CommunityKit/CommunityContext.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "ViewKit/RowKeys.h"
#include "ViewKit/Toast.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include "ViewKit/CenteredNote.h"

#include <QtWidgets/QLabel>

#include "ViewKit/ViewTheme.h"

#include <QtGui/QAccessible>
#include <QtGui/QFontMetrics>
#include <QtGui/QHelpEvent>
#include <QtWidgets/QToolTip>

#include <cmath>
#include <gtest/gtest.h>

namespace qelt {
namespace {

using test::FakeExchange;
using test::runTask;

class AdminModerationScreenTest : public ::testing::Test {
protected:
    AdminModerationScreenTest()
    {
        auto exchange = std::make_shared<FakeExchange>([this](const APIRequest& request, const std::optional<QString>&) {
            sent << rawValue(request.method) + u' ' + request.path;
            return answer(request);
        });
        cache = std::make_unique<JSONDiskCache>(folder.filePath(QStringLiteral("cache")));
        client = std::make_unique<APIClient>(exchange, tokens, *cache);
        tokens.save(QStringLiteral("access"), QStringLiteral("refresh"));
        cache->setUser(QStringLiteral("me"));
        EXPECT_TRUE(runTask(client->didSaveTokens(QStringLiteral("access"))));
        context = CommunityContext::make(*client, nullptr);
    }
    ~AdminModerationScreenTest() override
    {
        context->end();
        client.reset();
    }
    std::unique_ptr<ModerationStore> store()
    {
        return std::make_unique<ModerationStore>(ModerationAPI(*client), FamiliesAPI(*client), context);
    }
    int posts() const { return int(sent.filter(QStringLiteral("POST")).size()); }

    QTemporaryDir folder;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    std::unique_ptr<JSONDiskCache> cache;
    std::unique_ptr<APIClient> client;
    std::shared_ptr<CommunityContext> context;
    QMap<QString, QByteArray> lists{
        {"/families/pending", R"([{"id": "fam", "name": "Ивановы", "description": "Род из Рязани"}])"},
        {"/events/pending-moderation", R"([{"id": "1", "title": "Квест", "family": {"name": "Петровы"}}])"},
        {"/announcements/pending-moderation", "[]"},
        {"/polls/pending-moderation", R"([{"id": "1", "family": {"name": "Петровы"}}])"},
    };
    int decisionStatus = 204;
    std::function<APIResponse(const APIRequest&)> answer = [this](const APIRequest& r) {
        if (r.method == HTTPMethod::Get)
            return APIResponse(200, lists.value(r.path, "[]"));
        if (decisionStatus != 204)
            return APIResponse(decisionStatus, R"({"message": "Нет доступа"})");
        return APIResponse(204, "");
    };
    QStringList sent;
};

// Every kind of request is marked by its symbol, drawn from the icon set, never a character.
TEST(ModerationRowTest, EachKindHasItsDrawnSymbol)
{
    PendingFamily family;
    family.id = "f";
    family.name = "Ивановы";
    const struct {
        ModerationRow row;
        const char* symbol;
    } cases[] = {
        {ModerationRow::rows({family}, {})[1], "person.3.fill"},
        {ModerationRow::rows({}, {{"e", PendingContent::Kind::event, "Сбор", "Петровы"}})[1], "calendar"},
        {ModerationRow::rows({}, {{"a", PendingContent::Kind::announcement, "Новость", "Петровы"}})[1], "megaphone"},
        {ModerationRow::rows({}, {{"p", PendingContent::Kind::poll, "Куда?", "Петровы"}})[1], "checkmark.square"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        EXPECT_EQ(ModerationCard::symbol(c.row), QString::fromUtf8(c.symbol));
        EXPECT_TRUE(KitIcons::resourceFor(ModerationCard::symbol(c.row)).has_value());
    }
}

// A request's symbol has no size of its own: the family's and each content kind's are set at
// body text's size, and a content card's title stands below the taller of symbol and header.
TEST(ModerationRowTest, EverySymbolTakesBodyTextsSizeAndTheTitleStandsBelowIt)
{
    PendingFamily family;
    family.id = "f";
    family.name = "Ивановы";
    // Body text in the design's points (14 at the plain scale), not the Qt font's smaller points.
    const double body = KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body) * ViewTheme::current().textScale());
    const ModerationRow rows[] = {
        ModerationRow::rows({family}, {})[1],
        ModerationRow::rows({}, {{"e", PendingContent::Kind::event, "Сбор", "Петровы"}})[1],
        ModerationRow::rows({}, {{"a", PendingContent::Kind::announcement, "Новость", "Петровы"}})[1],
        ModerationRow::rows({}, {{"p", PendingContent::Kind::poll, "Куда?", "Петровы"}})[1],
    };
    for (const ModerationRow& row : rows) {
        SCOPED_TRACE(ModerationCard::symbol(row).toStdString());
        const ModerationCard card = ModerationCard::layout(row, 600);
        EXPECT_DOUBLE_EQ(card.mark.width(), body);
        EXPECT_DOUBLE_EQ(card.mark.height(), body);
        EXPECT_TRUE(card.box.contains(card.mark));
        if (row.content()) {
            EXPECT_GE(card.titleRect.top(), card.mark.bottom() + 8);
        }
    }
}

TEST(ModerationRowTest, SectionsOnlyWhenTheyHaveRequestsAndTheSecondSpaced)
{
    PendingFamily family;
    family.id = "f";
    family.name = "Ивановы";
    const PendingContent poll{"p", PendingContent::Kind::poll, "Куда?", "Петровы"};
    const auto both = ModerationRow::rows({family}, {poll});
    ASSERT_EQ(both.size(), 4u);
    EXPECT_EQ(std::get<ModerationRow::Header>(both[0].value).text, "Создание фамилий (1)");
    EXPECT_FALSE(std::get<ModerationRow::Header>(both[0].value).spaced);
    EXPECT_TRUE(std::get<ModerationRow::Header>(both[2].value).spaced);
    EXPECT_EQ(both[3].busyId(), "p");
    const auto contentOnly = ModerationRow::rows({}, {poll});
    ASSERT_EQ(contentOnly.size(), 2u);
    EXPECT_FALSE(std::get<ModerationRow::Header>(contentOnly[0].value).spaced);
    EXPECT_TRUE(ModerationRow::rows({}, {}).empty());
    EXPECT_EQ(AdminModerationScreen::rejectTitle(both[1]), "Ивановы");
    EXPECT_EQ(AdminModerationScreen::rejectTitle(both[3]), "Голосование · Петровы\nКуда?");
    // A family without a description has no description line.
    EXPECT_FALSE(ModerationCard::layout(both[1], 600).description);
}

// The column: 24 at each side inside at most 680, centred; 10 between cards; 18 below the last.
TEST(ModerationRowTest, CardsStand24InFromTheSidesOfAtMost680And10Apart)
{
    PendingFamily one;
    one.id = "a";
    one.name = "Ивановы";
    PendingFamily two = one;
    two.id = "b";
    const auto rows = ModerationRow::rows({one, two}, {});
    ASSERT_EQ(rows.size(), 3u);
    const ModerationCard narrow = ModerationCard::layout(rows[1], 420);
    EXPECT_EQ(std::lround(narrow.box.left() - 0.5), 24);
    EXPECT_EQ(std::lround(narrow.box.right() + 0.5), 420 - 24);
    const ModerationCard wide = ModerationCard::layout(rows[1], 900);
    EXPECT_EQ(std::lround(wide.box.width() + 1), 680 - 2 * 24);
    const ModerationCard last = ModerationCard::layout(rows[2], 420);
    const double gap = (narrow.height - (narrow.box.bottom() + 0.5)) + (last.box.top() - 0.5);
    EXPECT_EQ(std::lround(gap), 10);
    EXPECT_EQ(std::lround(last.height - (last.box.bottom() + 0.5)), 18);
}

// A card decides with the families' pair: reject first, the two sharing the card's width
// 10 apart, at least 36 high.
TEST(ModerationRowTest, TheDecisionButtonsShareTheCardsWidthRejectFirst)
{
    PendingFamily family;
    family.id = "a";
    family.name = "Ивановы";
    PendingContent poll;
    poll.id = "p";
    poll.kind = PendingContent::Kind::poll;
    poll.title = "Куда поедем летом?";
    const auto rows = ModerationRow::rows({family}, {poll});
    for (const int width : {420, 760}) {
        for (const std::size_t at : {std::size_t(1), std::size_t(3)}) {
            SCOPED_TRACE(width);
            ASSERT_LT(at, rows.size());
            const ModerationCard card = ModerationCard::layout(rows[at], width);
            EXPECT_LT(card.rejectButton.right(), card.approveButton.left());
            EXPECT_EQ(card.rejectButton.width(), card.approveButton.width());
            EXPECT_NEAR(card.approveButton.left() - (card.rejectButton.left() + card.rejectButton.width()), 10, 1);
            EXPECT_GE(card.rejectButton.height(), 36);
            // Inside the card's padding on both sides, filling it.
            EXPECT_NEAR(card.rejectButton.left() - card.box.left(), card.box.right() - (card.approveButton.left()
                                                                          + card.approveButton.width()), 2);
            EXPECT_GT(card.rejectButton.width() * 2 + 10, card.box.width() - 2 * 20);
        }
    }
}

// A long family name wraps onto further lines, and the card grows with it, rather than being cut.
TEST(ModerationRowTest, ALongFamilyNameWrapsAndTheCardGrows)
{
    PendingFamily shortName;
    shortName.id = "f";
    shortName.name = "Ивановы";
    PendingFamily longName = shortName;
    longName.name = QStringLiteral("Ивановы-Петровы-Сидоровы из деревни Большие Ключи Тверской губернии, ветвь старшая");
    const int width = 420;
    const int one = ModerationCard::layout(ModerationRow::rows({shortName}, {})[1], width).height;
    const int many = ModerationCard::layout(ModerationRow::rows({longName}, {})[1], width).height;
    EXPECT_GT(many, one + QFontMetrics(ViewTheme::current().sizeFont(16, QFont::Bold)).lineSpacing() / 2);
}

// While a decision is on its way the card's spinner turns; it stops once the decision is in.
TEST_F(AdminModerationScreenTest, ABusyCardsSpinnerTurnsUntilTheDecisionIsIn)
{
    AdminModerationScreen screen(std::make_unique<StoreModeration>(store()), nullptr);
    screen.resize(700, 800);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.shownState() == 2; }, 5000));
    auto* delegate = qobject_cast<ModerationDelegate*>(screen.list()->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    EXPECT_FALSE(delegate->isSpinning());
    std::vector<bool> spinningWhileBusy;
    QObject::connect(&screen.queue(), &ModerationPort::busyIdsChanged, delegate, [&] {
        if (screen.model()->isBusy(1))
            spinningWhileBusy.push_back(delegate->isSpinning());
    });
    screen.act(1, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.toast()->message().has_value(); }, 5000));
    EXPECT_EQ(spinningWhileBusy, std::vector<bool>{true});
    EXPECT_FALSE(delegate->isSpinning());
}

TEST_F(AdminModerationScreenTest, ShowsTheQueueAndApprovesAtOnceWithItsNotice)
{
    AdminModerationScreen screen(std::make_unique<StoreModeration>(store()), nullptr);
    screen.resize(700, 800);
    EXPECT_EQ(screen.shownState(), 0);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.shownState() == 2; }, 5000));
    test::expectReadable(&screen);
    ASSERT_EQ(screen.model()->rowCount(), 5);
    EXPECT_EQ(screen.model()->index(2).data().toString(), "Мероприятия / объявления / голосования (2)");
    EXPECT_EQ(screen.model()->index(4).data().toString(), "Голосование · Петровы. Голосование");

    lists["/families/pending"] = "[]";
    screen.act(1, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.toast()->message().has_value(); }, 5000));
    EXPECT_EQ(screen.toast()->message(), QStringLiteral("Фамилия одобрена"));
    EXPECT_TRUE(sent.contains("POST /families/fam/approve-family"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.model()->rowCount() == 3; }, 5000));
}

namespace {

// Where a content card's title stands in the list's viewport.
QRect titleInViewport(AdminModerationScreen& screen, int row)
{
    const QRect column = AdminListColumn{680}.in(screen.list()->visualRect(screen.model()->index(row)));
    return ModerationCard::layout(*screen.model()->row(row), column.width()).titleRect.translated(column.topLeft());
}

QLabel* shownTip()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QStringLiteral("qtooltip_label") && widget->isVisible())
            return qobject_cast<QLabel*>(widget);
    }
    return nullptr;
}

// The tip a hover at `at` shows, none when it shows none. A tip asked away goes after a
// moment: the hover waits for that.
QLabel* tipAt(AdminModerationScreen& screen, QPoint at)
{
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return shownTip() == nullptr; }, 2000))
        return shownTip();
    QWidget* viewport = screen.list()->viewport();
    QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &help);
    return shownTip();
}

} // namespace

// A card's tip shows the title whole and as its author wrote it, markup and all.
TEST_F(AdminModerationScreenTest, ACardsTipShowsAMarkupTitleAsText)
{
    lists["/events/pending-moderation"] = R"([{"id": "1", "title": "<b>Квест</b>", "family": {"name": "Петровы"}}])";
    AdminModerationScreen screen(std::make_unique<StoreModeration>(store()), nullptr);
    screen.resize(700, 800);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.shownState() == 2; }, 5000));
    QLabel* tip = tipAt(screen, titleInViewport(screen, 3).center());
    ASSERT_TRUE(tip);
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(tip);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("<b>Квест</b>"));
    QToolTip::hideText();
}

// The whole title shows as a tip over the title only, not over the rest of its card.
TEST_F(AdminModerationScreenTest, ACardsTipShowsOverItsTitleOnly)
{
    lists["/events/pending-moderation"] = R"([{"id": "1", "title": "Квест", "family": {"name": "Петровы"}}])";
    AdminModerationScreen screen(std::make_unique<StoreModeration>(store()), nullptr);
    screen.resize(700, 800);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.shownState() == 2; }, 5000));
    const QRect title = titleInViewport(screen, 3);
    ASSERT_FALSE(title.isEmpty());
    const struct {
        const char* where;
        QPoint at;
        bool tip;
    } cases[] = {
        {"the title", title.center(), true},
        {"the header line above it", QPoint(title.center().x(), title.top() - 12), false},
        {"the decision buttons below it", QPoint(title.center().x(), title.bottom() + 30), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(tipAt(screen, c.at) != nullptr, c.tip);
    }
    QToolTip::hideText();
}

TEST_F(AdminModerationScreenTest, RejectingAsksFirstAndAFailureLeavesTheCard)
{
    AdminModerationScreen screen(std::make_unique<StoreModeration>(store()), nullptr);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.shownState() == 2; }, 5000));
    screen.act(3, false);
    ASSERT_NE(screen.dialog(), nullptr);
    EXPECT_EQ(screen.dialog()->text(), "Мероприятие · Петровы\nКвест");
    screen.dialog()->reject();
    QCoreApplication::processEvents();
    EXPECT_EQ(posts(), 0);

    decisionStatus = 403;
    screen.act(3, false);
    ASSERT_NE(screen.dialog(), nullptr);
    screen.dialog()->findChild<QPushButton*>(QStringLiteral("confirmYes"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.toast()->message().has_value(); }, 5000));
    EXPECT_EQ(screen.toast()->message(), QStringLiteral("Нет доступа"));
    EXPECT_TRUE(sent.contains("POST /events/1/reject"));
    EXPECT_EQ(screen.model()->rowCount(), 5);
    EXPECT_FALSE(screen.model()->isBusy(3));

    decisionStatus = 204;
    lists["/events/pending-moderation"] = "[]";
    screen.act(3, false);
    screen.dialog()->findChild<QPushButton*>(QStringLiteral("confirmYes"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.model()->rowCount() == 4; }, 5000));
    EXPECT_EQ(screen.toast()->message(), QStringLiteral("Отклонено"));
}

// The queue as a screen reader meets it: the sections as headings, each card named by what
// it shows with «Отклонить» and «Одобрить» inside it where they are drawn, pressed as a
// click, and its menu; a busy card's buttons are disabled.
TEST_F(AdminModerationScreenTest, AScreenReaderReadsTheCardsWithTheirButtons)
{
    AdminModerationScreen screen(std::make_unique<StoreModeration>(store()), nullptr);
    screen.resize(700, 800);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.shownState() == 2; }, 5000));
    test::expectReadable(&screen);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(screen.list());
    QStringList headings, cards;
    std::vector<QAccessibleInterface*> items;
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* c = list->child(i);
        if (c->role() == QAccessible::Heading)
            headings << c->text(QAccessible::Name);
        if (c->role() == QAccessible::ListItem) {
            cards << c->text(QAccessible::Name);
            items.push_back(c);
        }
    }
    EXPECT_EQ(headings, (QStringList{QStringLiteral("Создание фамилий (1)"),
                                     QStringLiteral("Мероприятия / объявления / голосования (2)")}));
    ASSERT_EQ(cards.size(), 3) << test::dumpAccessibleTree(&screen).toStdString();
    EXPECT_EQ(cards[2], QStringLiteral("Голосование · Петровы. Голосование"));
    for (QAccessibleInterface* card : items) {
        ASSERT_EQ(card->childCount(), 2);
        EXPECT_EQ(card->child(0)->text(QAccessible::Name), QStringLiteral("Отклонить"));
        EXPECT_EQ(card->child(1)->text(QAccessible::Name), QStringLiteral("Одобрить"));
        EXPECT_TRUE(card->rect().contains(card->child(1)->rect()));
        EXPECT_FALSE(card->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }
    // The event's «Отклонить» asks first, as its click does.
    items[1]->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_NE(screen.dialog(), nullptr);
    EXPECT_EQ(screen.dialog()->text(), "Мероприятие · Петровы\nКвест");
    screen.dialog()->reject();
    // The family's «Одобрить» approves at once.
    lists["/families/pending"] = "[]";
    items[0]->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.toast()->message().has_value(); }, 5000));
    EXPECT_TRUE(sent.contains("POST /families/fam/approve-family"));
    // The poll's item follows its card, which moved up; its menu holds the two decisions.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.model()->rowCount() == 3; }, 5000));
    EXPECT_EQ(items[2]->text(QAccessible::Name), cards[2]);
    items[2]->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->actions().size(), 2);
    menu->close();
}

TEST_F(AdminModerationScreenTest, AnEmptyQueueSaysSoAndARefreshKeepsTheNote)
{
    for (auto it = lists.begin(); it != lists.end(); ++it)
        it.value() = "[]";
    AdminModerationScreen screen(std::make_unique<StoreModeration>(store()), nullptr);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.shownState() == 1; }, 5000));
    // The seal over the note, as the other empty pages show theirs.
    auto* note = screen.findChild<CenteredNote*>(QStringLiteral("moderationEmpty"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), QStringLiteral("Нет заявок на модерацию"));
    // Its symbol is drawn above the text: the set has the seal.
    const QImage shot = note->grab().toImage();
    const int labelTop = note->findChild<QLabel*>()->geometry().top();
    const QColor ground = shot.pixelColor(1, 1);
    int inked = 0;
    for (int y = 0; y < std::max(0, labelTop - 2); ++y)
        for (int x = 0; x < shot.width(); ++x)
            inked += shot.pixelColor(x, y) != ground;
    EXPECT_GT(inked, 20);
    std::vector<int> states;
    ModerationStore& queue = static_cast<StoreModeration&>(screen.queue()).store();
    QObject::connect(&queue, &ModerationStore::stateChanged, [&] { states.push_back(screen.shownState()); });
    runTask(queue.refresh());
    EXPECT_EQ(screen.shownState(), 1);
    EXPECT_TRUE(std::find(states.begin(), states.end(), 0) == states.end());
}

TEST(AdminCardKeysTest, ReturnAndEnterAcceptDeleteRemovesAndAHeldModifierOrAnotherKeyDoesNothing)
{
    using Key = AdminCardKeys::Key;
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<Key> meaning;
    };
    const Case cases[] = {
        {Qt::Key_Return, Qt::NoModifier, Key::accept},
        {Qt::Key_Enter, Qt::KeypadModifier, Key::accept},
        {Qt::Key_Delete, Qt::NoModifier, Key::remove},
        {Qt::Key_Delete, Qt::KeypadModifier, Key::remove},
        {Qt::Key_Return, Qt::ControlModifier, std::nullopt},
        {Qt::Key_Return, Qt::AltModifier, std::nullopt},
        {Qt::Key_Delete, Qt::ShiftModifier, std::nullopt},
        {Qt::Key_Backspace, Qt::NoModifier, std::nullopt},
        {Qt::Key_Space, Qt::NoModifier, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(AdminCardKeys::meaning(c.key, c.modifiers), c.meaning);
    }
}

TEST_F(AdminModerationScreenTest, TheArrowsPassOverHeadersAndTheFocusedCardApprovesOnReturnAndRejectsOnDeleteAfterAsking)
{
    AdminModerationScreen screen(std::make_unique<StoreModeration>(store()), nullptr);
    screen.resize(700, 800);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.shownState() == 2; }, 5000));
    QListView* list = screen.list();
    // Rows: header, family, header, event, poll.
    list->setCurrentIndex(QModelIndex());
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 1);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 3);
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(list->currentIndex().row(), 1);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 3);

    // The focused card is outlined while the keys are in use, not after the pointer.
    EXPECT_TRUE(RowKeys::inKeyboardUse(list));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(RowKeys::inKeyboardUse(list));
    list->setCurrentIndex(screen.model()->index(3));

    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_TRUE(RowKeys::inKeyboardUse(list));
    ASSERT_NE(screen.dialog(), nullptr);
    EXPECT_EQ(screen.dialog()->text(), "Мероприятие · Петровы\nКвест");
    screen.dialog()->reject();
    QCoreApplication::processEvents();
    QTest::keyClick(list, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(posts(), 0);

    // A second Return while the first decision is on its way sends nothing more.
    QTest::keyClick(list, Qt::Key_Return);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.toast()->message().has_value(); }, 5000));
    EXPECT_EQ(sent.filter(QStringLiteral("POST")), QStringList{"POST /events/1/approve"});
}

} // namespace
} // namespace qelt
