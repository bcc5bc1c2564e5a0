// The statuses pane over a real store: its columns by width, the list's states and
// sections, the own row, the audience switch, the comments panel beside the viewer,
// what covers the viewer, the status menu and its actions, and the initial author.

#include "StatusViewFixture.h"

#include "SafetyStores/SafetyTexts.h"
#include "Statuses/StatusTexts.h"
#include "Media/MacStatusMedia.h"
#include "Media/TempMedia.h"
#include "StatusesPane/StatusRows.h"
#include "ViewKit/SocialPaneParts.h"
#include "ViewKit/SymbolMark.h"
#include "ViewKit/Toast.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtGui/QDropEvent>
#include <QtWidgets/QScrollBar>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

#include "Harness/AccessibleTree.h"
#include "Harness/FocusByTab.h"
#include "Harness/TempHome.h"

#include <QtCore/QScopeGuard>

#include <gtest/gtest.h>

#include <cmath>

namespace qelt {
namespace {

class StatusesPaneTest : public test::StatusViewTest {
protected:
    void makePane(std::optional<QString> initialAuthor = std::nullopt, bool withViewer = true)
    {
        StatusesPaneLinks links;
        links.safety = safety;
        links.user = [this] { return users.user(); };
        links.lifetimeLabel = [] { return QStringLiteral("Сутки"); };
        links.openCard = [this](const QString& userId, QWidget*) { cards.push_back(userId); };
        links.hasShareTargets = [this] { return hasTargets; };
        links.share = [this](const StatusItem& item, QWidget*, std::function<void()> closed) {
            shared.push_back(item.id);
            shareClosed = std::move(closed);
        };
        links.play = [this](const StatusGroup& group, QWidget*) { played.push_back(group.author.id); };
        if (withViewer)
            links.makeViewer = [this](StatusesPane&) -> std::unique_ptr<StatusPaneViewer> {
                auto made = std::make_unique<test::RecordingViewer>();
                viewer = made.get();
                return made;
            };
        pane = std::make_unique<StatusesPane>(*section, std::move(links), std::move(initialAuthor));
        pane->resize(1000, 700);
        pane->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
    }
    void load(std::vector<StatusItem> items) { store->setState(StatusesStore::State::loaded(std::move(items))); }
    std::vector<std::pair<StatusRow::Kind, QString>> rows() const
    {
        std::vector<std::pair<StatusRow::Kind, QString>> out;
        for (const StatusRow& row : pane->rows()->rows())
            out.push_back({row.kind, row.kind == StatusRow::Kind::person ? row.authorId : row.title});
        return out;
    }

    std::unique_ptr<StatusesPane> pane;
    test::RecordingViewer* viewer = nullptr;
    std::vector<QString> cards;
    std::vector<QString> shared;
    std::vector<QString> played;
    std::function<void()> shareClosed;
    bool hasTargets = true;
};

TEST_F(StatusesPaneTest, BothColumnsFrom720AndOneBelowIt)
{
    makePane();
    load({status("s1", "sergey")});
    const struct {
        int width;
        bool open, list, detail;
    } cases[] = {
        {1000, false, true, true}, {720, false, true, true}, {719, false, true, false},
        {719, true, false, true},  {720, true, true, true},  {600, false, true, false},
        {400, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + (c.open ? " open" : " closed"));
        if (c.open && !viewer->isOpen())
            pane->openViewer(QStringLiteral("sergey"));
        if (!c.open && viewer->isOpen())
            viewer->close();
        pane->resize(c.width, 600);
        QCoreApplication::processEvents();
        // The columns' minimums never hold the pane wider than it is given.
        EXPECT_EQ(pane->width(), c.width);
        EXPECT_EQ(pane->listColumn()->isVisible(), c.list);
        EXPECT_EQ(pane->detailColumn()->isVisible(), c.detail);
    }
}

TEST_F(StatusesPaneTest, AScreenReaderFindsEveryControlNamed)
{
    makePane();
    load({status("s1", "sergey")});
    QCoreApplication::processEvents();
    test::expectReadable(pane.get());
    // The own row and its «+» sit in the list's viewport and are still reached, beside the
    // people's rows; the blank own and state rows are not read as items.
    EXPECT_TRUE(test::findAccessible(pane.get(), QAccessible::Button, pane->ownRow()->accessibleName()))
        << test::dumpAccessibleTree(pane.get()).toStdString();
    EXPECT_TRUE(test::findAccessible(pane.get(), QAccessible::Button, StatusesPaneTexts::publish));
    EXPECT_EQ(test::accessibleNames(pane->list(), QAccessible::ListItem).size(), 1);

    // The failed feed's retry is reached as well.
    store->setState(StatusesStore::State::failed(QStringLiteral("нет связи")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(test::findAccessible(pane.get(), QAccessible::Button, SocialStateView::retryText));
}

TEST_F(StatusesPaneTest, ThePublishButtonReachedByTabIsOutlinedInTheAccentNotRaisedAsUnderThePointer)
{
    makePane();
    load({status("s1", "sergey")});
    pane->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    EXPECT_TRUE(test::outlinedOnceTabbedTo(pane->publishMenuButton(), ViewTheme::current().colors().primary));
    // The own row, inside the list, is reached by Tab as well.
    EXPECT_TRUE(test::tabTo(pane->ownRow()));
}

// The publish button's symbol is in the text colour of the theme in force.
TEST_F(StatusesPaneTest, ThePublishSymbolTakesTheNewThemesTextColour)
{
    makePane();
    const int side = int(std::ceil(KitIcons::boxFor(16)));
    auto drawn = [side](const QIcon& icon) { return icon.pixmap(QSize(side, side), 1.0).toImage(); };
    // The system font's 16 points.
    const auto expected = [side](const QColor& ink) {
        return KitIcons::drawnIcon(QStringLiteral("plus.circle"), 16, QSizeF(side, side), ink);
    };
    EXPECT_EQ(pane->publishMenuButton()->iconSize(), QSize(side, side));
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    KitColors other = before;
    other.text = QColor(0x87, 0x5a, 0x2d);
    theme.setColors(other);
    EXPECT_EQ(drawn(pane->publishMenuButton()->icon()), drawn(expected(other.text)));
    theme.setColors(before);
    EXPECT_EQ(drawn(pane->publishMenuButton()->icon()), drawn(expected(before.text)));
}

// The "+" symbol and the empty list's symbol are set in the system font, so they grow with
// the text scale; the button keeps its 30 square.
TEST_F(StatusesPaneTest, ThePublishAndEmptyListSymbolsFollowTheTextScale)
{
    makePane();
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    for (const double scale : {1.0, 1.5}) {
        theme.setTextScale(scale);
        const int side = int(std::ceil(KitIcons::boxFor(16 * scale)));
        QToolButton* button = pane->publishMenuButton();
        EXPECT_EQ(button->iconSize(), QSize(side, side)) << scale;
        EXPECT_EQ(button->size(), QSize(30, 30)) << scale;
        const QImage drawn = button->icon().pixmap(QSize(side, side), 1.0).toImage();
        const QImage expected = KitIcons::drawnIcon(QStringLiteral("plus.circle"), 16 * scale, QSizeF(side, side),
                                                    theme.colors().text)
                                    .pixmap(QSize(side, side), 1.0)
                                    .toImage();
        EXPECT_EQ(drawn, expected) << scale;
        EXPECT_DOUBLE_EQ(pane->emptyGlyph()->glyphSide(), KitIcons::boxFor(40 * scale));
    }
}

// The section's lines are in the divider colour of the theme in force, a switched one too.
TEST_F(StatusesPaneTest, TheLinesTakeTheDividerOfASwitchedTheme)
{
    makePane();
    std::vector<QWidget*> lines;
    for (QWidget* child : pane->findChildren<QWidget*>())
        if (child->autoFillBackground() && (child->maximumWidth() == 1 || child->maximumHeight() == 1))
            lines.push_back(child);
    ASSERT_GE(lines.size(), 2u);
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    KitColors other = before;
    other.divider = QColor(0x87, 0x5a, 0x2d);
    for (const KitColors* colors : std::initializer_list<const KitColors*>{&other, &before}) {
        theme.setColors(*colors);
        for (QWidget* line : lines)
            EXPECT_EQ(line->palette().color(QPalette::Window), colors->divider) << line->objectName().toStdString();
    }
    theme.setColors(before);
}

// The pane's ground, the «Лента» and «Мероприятия» links and the audience switch are in the
// colours of the theme in force, a theme switched while the pane is open too.
TEST_F(StatusesPaneTest, TheGroundLinksAndAudienceSwitchTakeASwitchedThemesColours)
{
    makePane();
    load({status("s1", "sergey")});
    QCoreApplication::processEvents();
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 24;
    };
    const auto inks = [&](QWidget* widget, QColor ink) {
        const QImage shot = widget->grab().toImage();
        int count = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                count += near(shot.pixelColor(x, y), ink);
        return count;
    };
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    KitColors other = before;
    other.background = QColor(0x21, 0x3a, 0x4f);
    other.primary = QColor(0xe0, 0x9a, 0x1c);
    ASSERT_FALSE(near(before.primary, other.primary));
    for (const KitColors* colors : std::initializer_list<const KitColors*>{&other, &before}) {
        theme.setColors(*colors);
        QCoreApplication::processEvents();
        EXPECT_EQ(pane->palette().color(QPalette::Window), colors->background);
        EXPECT_EQ(pane->listColumn()->palette().color(QPalette::Window), colors->background);
        EXPECT_EQ(pane->list()->palette().color(QPalette::Base), colors->background);
        const KitColors& gone = colors == &other ? before : other;
        for (QWidget* link : {static_cast<QWidget*>(pane->feedButton()), static_cast<QWidget*>(pane->eventsButton())}) {
            EXPECT_GT(inks(link, colors->primary), 0);
            EXPECT_EQ(inks(link, gone.primary), 0);
        }
        // The chosen audience is filled in the primary colour.
        QPushButton* chosen = pane->contactsButton()->isChecked() ? pane->contactsButton() : pane->everyoneButton();
        const QImage segment = chosen->grab().toImage();
        EXPECT_TRUE(near(segment.pixelColor(4, segment.height() / 2), colors->primary));
    }
    theme.setColors(before);
}

TEST_F(StatusesPaneTest, TheListShowsTheStoresStateBelowTheOwnRow)
{
    makePane();
    store->setState(StatusesStore::State::failed(QStringLiteral("нет связи")));
    EXPECT_EQ(pane->listContent()->currentIndex(), 0);
    EXPECT_EQ(pane->stateView()->messageLabel()->text(), StatusTexts::loadFailed(QStringLiteral("нет связи")));
    EXPECT_TRUE(pane->ownRow()->isVisible());
    // The retry refreshes as the header's button does.
    answer(QStringLiteral("/statuses"), 200, "[]");
    // Showing the pane loaded the feed once already.
    test::settled([] { return false; }, 20);
    const int asked = sentTo(QStringLiteral("/statuses"), HTTPMethod::Get);
    store->setState(StatusesStore::State::failed(QStringLiteral("нет связи")));
    pane->stateView()->retryButton()->click();
    ASSERT_TRUE(test::settled([&] { return store->state().value().has_value(); }));
    EXPECT_EQ(sentTo(QStringLiteral("/statuses"), HTTPMethod::Get), asked + 1);

    // Only own statuses: the empty list, no sections and no footer.
    load({status("m1", user, true)});
    EXPECT_EQ(pane->listContent()->currentIndex(), 1);
    using K = StatusRow::Kind;
    EXPECT_EQ(rows(), (std::vector<std::pair<K, QString>>{{K::own, ""}, {K::state, ""}}));
    EXPECT_EQ(pane->ownRow()->title(), "Мой статус");
}

TEST_F(StatusesPaneTest, RecentPeopleFirstThenTheFoldedViewedOnes)
{
    makePane();
    store->markLocallyViewed075(QStringLiteral("v1"));
    load({status("s1", "sergey"), status("v1", "mama", false, 30)});
    using K = StatusRow::Kind;
    EXPECT_EQ(rows(), (std::vector<std::pair<K, QString>>{{K::own, ""},
                                                          {K::section, StatusesPaneTexts::recent},
                                                          {K::person, "sergey"},
                                                          {K::viewedToggle, StatusesPaneTexts::viewed},
                                                          {K::footer, ""}}));
    pane->setViewedExpanded(true);
    EXPECT_EQ(rows()[4], (std::pair<K, QString>{K::person, "mama"}));
    // The viewed people sit inside their fold; the recent ones do not.
    EXPECT_TRUE(pane->rows()->rows()[4].nested);
    EXPECT_FALSE(pane->rows()->rows()[2].nested);

    // With only viewed people there is no "Последние" title.
    store->markLocallyViewed075(QStringLiteral("s1"));
    load({status("s1", "sergey"), status("v1", "mama", false, 30)});
    EXPECT_EQ(rows()[1].first, K::viewedToggle);
}

TEST_F(StatusesPaneTest, TheOwnRowIsTheListsFirstEntryAndScrollsWithThePeople)
{
    makePane();
    std::vector<StatusItem> items;
    for (int i = 0; i < 30; ++i)
        items.push_back(status(QStringLiteral("s%1").arg(i), QStringLiteral("p%1").arg(i)));
    load(items);
    QCoreApplication::processEvents();
    StatusRowList* list = pane->list();
    ASSERT_EQ(pane->ownRow()->parentWidget()->parentWidget(), list->viewport());
    const QRect first = list->visualRect(pane->rows()->index(0));
    EXPECT_EQ(pane->ownRow()->parentWidget()->geometry().top(), first.top());
    // 6 between the rule and the own row.
    EXPECT_EQ(pane->ownRow()->mapTo(list->viewport(), QPoint(0, 0)).y(), first.top() + 6);
    // The first person follows the own row directly below it, after the section's title.
    EXPECT_GE(list->visualRect(pane->rows()->index(1)).top(), pane->ownRow()->parentWidget()->geometry().bottom());

    const int before = pane->ownRow()->mapTo(pane.get(), QPoint(0, 0)).y();
    list->verticalScrollBar()->setValue(40);
    QCoreApplication::processEvents();
    EXPECT_EQ(pane->ownRow()->mapTo(pane.get(), QPoint(0, 0)).y(), before - 40);

    // The failed feed takes the place under the own row, also inside the list.
    store->setState(StatusesStore::State::failed(QStringLiteral("нет связи")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(pane->stateView()->isVisible());
    EXPECT_EQ(pane->listContent()->parentWidget(), list->viewport());
    EXPECT_EQ(list->visualRect(pane->rows()->index(1)).height(), 180);
}

TEST_F(StatusesPaneTest, TheOwnRowNamesTheLifetimeUntilThereIsAStatus)
{
    makePane();
    load({status("s1", "sergey")});
    EXPECT_EQ(pane->ownRow()->title(), "Добавить статус");
    EXPECT_EQ(pane->ownRow()->subtitle(), "Исчезнет через сутки");
    EXPECT_TRUE(pane->emptyDetail()->textLabel()->text().endsWith("Статусы исчезают через: сутки."));
}

TEST_F(StatusesPaneTest, ChoosingTheAudienceClosesTheViewerAtOnce)
{
    makePane();
    load({status("s1", "sergey")});
    pane->openViewer(QStringLiteral("sergey"));
    ASSERT_TRUE(viewer->isOpen());
    pane->everyoneButton()->click();
    EXPECT_EQ(viewer->calls.back(), "close");
    EXPECT_FALSE(pane->detailColumn()->isHidden() && pane->isWide());
}

TEST_F(StatusesPaneTest, CommentsOpenSwitchAndCloseAndCoverTheViewer)
{
    makePane();
    const StatusItem first = status("s1", "sergey");
    const StatusItem second = status("s2", "sergey");
    load({first, second});
    pane->openViewer(QStringLiteral("sergey"));
    pane->toggleComments(first);
    ASSERT_NE(pane->comments(), nullptr);
    EXPECT_EQ(pane->comments()->statusId(), "s1");
    EXPECT_EQ(viewer->coveredCalls, (std::vector<bool>{true}));
    // Another status's comments switch the panel; the same status's close it.
    pane->toggleComments(second);
    EXPECT_EQ(pane->comments()->statusId(), "s2");
    pane->toggleComments(second);
    EXPECT_EQ(pane->comments(), nullptr);
    EXPECT_EQ(viewer->coveredCalls.back(), false);

    // With the panel open the pane still narrows to the viewer alone.
    pane->resize(600, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(pane->width(), 600);
    EXPECT_FALSE(pane->listColumn()->isVisible());
    pane->resize(1000, 600);

    // The viewer moving on closes the panel of the status before.
    pane->toggleComments(first);
    viewer->show(second);
    EXPECT_EQ(pane->comments(), nullptr);
    // Opening a person from a row closes it too.
    pane->toggleComments(second);
    pane->openViewer(QStringLiteral("sergey"));
    EXPECT_EQ(pane->comments(), nullptr);
}

// With a status's comments open the viewer keeps its 380 beside them: the list narrows to its
// least, and where even that leaves no such room the viewer and its comments stand alone.
TEST_F(StatusesPaneTest, TheViewerKeepsItsRoomBesideItsComments)
{
    makePane();
    const StatusItem first = status("s1", "sergey");
    load({first});
    pane->openViewer(QStringLiteral("sergey"));
    const auto settle = [] {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };
    for (const int width : {780, 1000, 1200}) {
        pane->resize(width, 600);
        settle();
        ASSERT_TRUE(pane->listColumn()->isVisible()) << width;
        pane->toggleComments(first);
        settle();
        ASSERT_NE(pane->comments(), nullptr);
        EXPECT_TRUE(pane->detailColumn()->isVisible()) << width;
        EXPECT_GE(pane->detailColumn()->width() - StatusesPane::commentsWidth - 1, 380) << width;
        // The split's handle and the comments' rule take a point each.
        EXPECT_EQ(pane->listColumn()->isVisible(), width - 1 - 280 - StatusesPane::commentsWidth - 1 >= 380) << width;
        pane->toggleComments(first);
        settle();
        EXPECT_TRUE(pane->listColumn()->isVisible()) << width;
    }
}

TEST(StatusMenuEntriesTest, ShareAlwaysReportForOthersDeleteWhenAllowed)
{
    using E = StatusMenuEntry;
    const struct {
        bool mine, canDelete;
        std::vector<E> entries;
    } cases[] = {
        {true, true, {E::share, E::delete_}},
        {false, false, {E::share, E::report}},
        {false, true, {E::share, E::report, E::delete_}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mine) + std::to_string(c.canDelete));
        EXPECT_EQ(statusMenuEntries(c.mine, c.canDelete), c.entries);
    }
}

TEST_F(StatusesPaneTest, TheMenuOfAStatusReadsAsTheStoreAllows)
{
    makePane();
    QMenu own;
    pane->fillStatusMenu(own, status("m1", user, true));
    QStringList titles;
    for (QAction* action : own.actions())
        titles << (action->isSeparator() ? QStringLiteral("—") : action->text());
    EXPECT_EQ(titles, (QStringList{StatusTexts::shareToChat, QStringLiteral("Удалить")}));
    QMenu other;
    pane->fillStatusMenu(other, status("s1", "sergey"));
    titles.clear();
    for (QAction* action : other.actions())
        titles << (action->isSeparator() ? QStringLiteral("—") : action->text());
    EXPECT_EQ(titles, (QStringList{StatusTexts::shareToChat, QStringLiteral("—"), SafetyTexts::report}));
}

TEST_F(StatusesPaneTest, ADeleteConfirmedTakesTheStatusOutOfTheViewerAndAFailureSaysWhy)
{
    makePane();
    const StatusItem mine = status("m1", user, true);
    load({mine, status("s1", "sergey")});
    answer(QStringLiteral("/statuses/m1"), 200, "{}");
    pane->confirmDelete(mine);
    QMessageBox* box = openBox();
    ASSERT_NE(box, nullptr);
    // The question stands in the box itself, the consequence under it.
    EXPECT_EQ(box->text(), QStringLiteral("Удалить статус?"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("Его больше никто не увидит."));
    EXPECT_TRUE(pane->isCovered());
    buttonOf(box, StatusTexts::delete_)->click();
    ASSERT_TRUE(test::settled([&] { return !viewer->calls.empty() && viewer->calls.back() == "remove:m1"; }));
    EXPECT_FALSE(pane->isCovered());

    answer(QStringLiteral("/statuses/m1"), 500, R"({"message": "сломалось"})");
    const size_t before = viewer->calls.size();
    pane->deleteStatus(mine);
    ASSERT_TRUE(test::settled([&] { return pane->toast()->message().has_value(); }));
    EXPECT_TRUE(pane->toast()->message()->startsWith("Не удалось удалить"));
    EXPECT_EQ(viewer->calls.size(), before);
}

TEST_F(StatusesPaneTest, SharingNeedsAChatAndAProtectedStoryOnlySaysItCannotGo)
{
    makePane();
    hasTargets = false;
    pane->shareStatus(status("s1", "sergey"));
    EXPECT_EQ(pane->toast()->message(), StatusTexts::noChatsToShare);
    EXPECT_TRUE(shared.empty());

    hasTargets = true;
    StatusItem story = status("p1", "sergey");
    story.protectedMedia114 = true;
    pane->shareStatus(story);
    QDialog* sheet = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == u"protectedShareSheet" && top->isVisible())
            sheet = qobject_cast<QDialog*>(top);
    ASSERT_NE(sheet, nullptr);
    // Only the notice and "Готово", one above the other in the middle, 16 apart and 24 in.
    auto* notice = sheet->findChild<QLabel*>(QStringLiteral("protectedShareText"));
    auto* done = sheet->findChild<QPushButton*>(QStringLiteral("protectedShareDone"));
    ASSERT_TRUE(notice && done);
    EXPECT_EQ(notice->text(), StatusesPaneTexts::protectedShare);
    EXPECT_EQ(done->text(), StatusesPaneTexts::done);
    EXPECT_EQ(sheet->findChildren<QAbstractButton*>().size(), 1);
    EXPECT_EQ(sheet->layout()->contentsMargins(), QMargins(24, 24, 24, 24));
    EXPECT_EQ(sheet->layout()->spacing(), 16);
    EXPECT_EQ(notice->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_NEAR(done->geometry().center().x(), sheet->width() / 2.0, 1);
    EXPECT_LT(notice->geometry().bottom(), done->geometry().top());
    EXPECT_TRUE(shared.empty());
    done->click();
    test::settled([&] { return !pane->isCovered(); });
    EXPECT_FALSE(pane->isCovered());

    pane->shareStatus(status("s1", "sergey"));
    EXPECT_EQ(shared, (std::vector<QString>{"s1"}));
    EXPECT_TRUE(pane->isCovered());
    shareClosed();
    EXPECT_FALSE(pane->isCovered());
}

TEST_F(StatusesPaneTest, AReportSentTakesTheStatusOutOfTheViewer)
{
    makePane();
    pane->reportStatus(status("s1", "sergey"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].type, ReportTargetType::status);
    EXPECT_TRUE(pane->isCovered());
    reportClosed(true);
    EXPECT_EQ(pane->toast()->message(), SafetyTexts::sent);
    EXPECT_EQ(viewer->calls.back(), "remove:s1");
    EXPECT_FALSE(pane->isCovered());
}

TEST_F(StatusesPaneTest, TheAuthorsCardOpensForOthersOnly)
{
    makePane();
    StatusAuthor author;
    pane->openAuthor(author);
    author.id = user;
    pane->openAuthor(author);
    author.id = QStringLiteral("sergey");
    pane->openAuthor(author);
    EXPECT_EQ(cards, (std::vector<QString>{"sergey"}));
}

TEST_F(StatusesPaneTest, AnInitialAuthorOpensTheViewerOrSaysTheStoriesAreGone)
{
    answer(QStringLiteral("/statuses/by/sergey"), 200,
           R"([{"id": "s1", "kind": "photo", "videoUrl": "/uploads/s1.jpg", "author": {"id": "sergey"}}])");
    makePane(QStringLiteral("sergey"));
    ASSERT_TRUE(test::settled([&] { return viewer->isOpen(); }));
    EXPECT_EQ(viewer->currentAuthorId(), "sergey");

    answer(QStringLiteral("/statuses/by/mama"), 200, "[]");
    pane->showAuthor(QStringLiteral("mama"));
    ASSERT_TRUE(test::settled([&] { return pane->toast()->message().has_value(); }));
    EXPECT_EQ(pane->toast()->message(), StatusTexts::storiesGone);
}

TEST_F(StatusesPaneTest, WithoutAViewerARowPlaysItsPersonElsewhere)
{
    makePane(std::nullopt, false);
    load({status("s1", "sergey")});
    pane->openViewer(QStringLiteral("sergey"));
    pane->openViewer(QStringLiteral("nobody"));
    EXPECT_EQ(played, (std::vector<QString>{"sergey"}));
}

TEST_F(StatusesPaneTest, ADroppedFileOpensThePublishSheetWithTheFirstLocalOne)
{
    makePane();
    const QString photo = folder.filePath(QStringLiteral("a.jpg"));
    QImage(40, 30, QImage::Format_RGB32).save(photo, "JPEG");
    QMimeData text;
    text.setText(QStringLiteral("просто текст"));
    pane->acceptDroppedFiles(&text);
    EXPECT_EQ(pane->publishSheet(), nullptr);

    QMimeData files;
    files.setUrls({QUrl(QStringLiteral("https://example.org/x.jpg")), QUrl::fromLocalFile(photo),
                   QUrl::fromLocalFile(folder.filePath(QStringLiteral("b.mov")))});
    pane->acceptDroppedFiles(&files);
    ASSERT_NE(pane->publishSheet(), nullptr);
    EXPECT_EQ(pane->publishSheet()->file(), photo);
    EXPECT_TRUE(pane->isCovered());
    // Cancelling closes it and uncovers the viewer; the user's own file stays.
    pane->publishSheet()->reject();
    EXPECT_FALSE(pane->isCovered());
    EXPECT_TRUE(QFileInfo::exists(photo));
}

TEST_F(StatusesPaneTest, TheCameraShotsCopyGoesWhenThePublishSheetCloses)
{
    // A media folder of its own: another test's sign-in empties the shared one.
    test::TempHome home;
    makePane();
    const QString take = folder.filePath(QStringLiteral("take.jpg"));
    QImage(40, 30, QImage::Format_RGB32).save(take, "JPEG");
    pane->acceptCameraShot(take);
    ASSERT_TRUE(test::settled([&] { return pane->publishSheet() != nullptr; }));
    const std::optional<QString> copy = pane->publishSheet()->file();
    ASSERT_TRUE(copy);
    EXPECT_NE(*copy, take);
    EXPECT_TRUE(QFileInfo::exists(*copy));
    pane->publishSheet()->reject();
    ASSERT_TRUE(test::settled([&] { return !QFileInfo::exists(*copy); }));

    // A take that cannot be copied keeps the camera and says so.
    pane->acceptCameraShot(folder.filePath(QStringLiteral("gone.jpg")));
    ASSERT_TRUE(test::settled([&] { return pane->toast()->message().has_value(); }));
    EXPECT_EQ(pane->toast()->message(), StatusesPaneTexts::shotNotSaved);
}

TEST_F(StatusesPaneTest, WhilePublishingThePlusWaitsAndAFinishedPublishRemovesItsFile)
{
    // A media folder of its own: another test's sign-in empties the shared one.
    test::TempHome home;
    makePane();
    // The classic road uploads first: the upload's refusal ends the publish.
    answer(QStringLiteral("/statuses/upload"), 500, R"({"message": "Ошибка загрузки"})");
    ASSERT_FALSE(tempMediaDirectory().isEmpty());
    // Where the sheet prepares its photo.
    const QString prepared = MacStatusMedia::writeJPEG(QImage(40, 30, QImage::Format_RGB32), QStringLiteral("photo"), 0.85);
    ASSERT_TRUE(QFileInfo::exists(prepared));
    // Looked at while the upload waits for its answer: the file's read before it may end at
    // once, and the whole publish with it.
    bool lookedWhilePublishing = false;
    during[QStringLiteral("/statuses/upload")] = [&] {
        lookedWhilePublishing = true;
        EXPECT_TRUE(store->isPublishing());
        EXPECT_FALSE(pane->publishMenuButton()->isEnabled());
    };
    pane->publishRequest(StatusPublishRequest{StatusFileKind::photo, prepared, QString(),
                                              StoryContract114::Audience::contacts});
    ASSERT_TRUE(test::settled([&] { return !store->isPublishing() && !QFileInfo::exists(prepared); }));
    EXPECT_TRUE(lookedWhilePublishing);
    EXPECT_TRUE(pane->publishMenuButton()->isEnabled());
    ASSERT_TRUE(pane->toast()->message());
    EXPECT_TRUE(pane->toast()->message()->startsWith(StatusTexts::publishFailed(QString())));
}

} // namespace
} // namespace qelt
