/*
 * Checks the family tree pane against a test server, from the source that mirrors the store up to
 * the whole screen with its living and formal tabs. The fixture signs in, has a family generated
 * and binds the source to a store; a change in the store then reaches the views through the
 * source's signals. Work that ends later is driven by runTask, or by waitFor, which keeps the
 * event loop turning until a condition holds. Tests that change the shared text scale read their
 * values first and put the old scale back before they compare.
 */
#include "Account/AccountFixture.h"
#include "CommunityKit/CommunityKitFixture.h"

#include "Account/UserSettingsWriter.h"
#include "Api/APIError.h"
#include "CommunityKit/CommunityContext.h"
#include "CommunityKit/CommunityText.h"
#include "Harness/AccessibleTree.h"
#include "Harness/InkHeight.h"
#include "PaneNavigation/PaneNavigator.h"
#include "SocketRouting/SocketEventRouter.h"
#include "TreeCanvas/KinTreeSource.h"
#include "TreeScreen/FormalTreeView.h"
#include "TreeScreen/TreeScreen.h"
#include "TreeStorePorts/TreeStorePorts.h"
#include "TreeStores/FormalTreeStore.h"
#include "TreeStores/KinTreeModel.h"
#include "TreeStores/KinTreeStore.h"
#include "Trees/TreeText.h"
#include "ViewKit/CenteredNote.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"
#include "ViewKit/Toast.h"

#include <QtCore/QThread>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// Turns the event loop for up to 400 rounds with a sleep of 5 ms in each, so it gives up after 2
// seconds or a little more. The condition is asked once more at the end and its answer returned,
// so it must bear being called repeatedly; a caller that ignores the result does not notice a
// timeout.
bool waitFor(const std::function<bool()>& done)
{
    for (int i = 0; i < 400 && !done(); ++i) {
        spin();
        QThread::msleep(5);
    }
    return done();
}

// The id is left unset; only the first name and gender differ between the people made here.
KinPerson named(const QString& first, const QString& gender)
{
    KinPerson p;
    p.firstName = first;
    p.lastName = QStringLiteral("Иванова");
    p.gender = gender;
    return p;
}

// The order of the fields matters, as they are destroyed from the last to the first. The router
// needs the socket and the store needs the writer, so what is used is declared before what uses
// it.
class TreeViewTest : public AccountTest {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test's body, so no test runs without a
        // signed-in user.
        ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
        // The 12 people made here are what the formal tab's test counts later.
        server->control("POST", QStringLiteral("/api/__trees/generate"), {{"familyId", "fam"}, {"persons", 12}});
        context = CommunityContext::make(*client, &router);
        kin = std::make_unique<KinTreeStore>(writer);
        source.bind(&KinTreeModel::of(*kin));
    }
    // The source lets go of the store's model while the store is still there.
    void TearDown() override { source.bind(nullptr); }
    // Each call makes a port with a store of its own, so views in one test do not share a loaded
    // tree.
    std::unique_ptr<FormalTreePort> formal(QString familyId = QStringLiteral("fam"))
    {
        return std::make_unique<StoreFormalTree>(std::make_unique<FormalTreeStore>(context, TreeAPI(*client), familyId));
    }

    PushedSocket socket;
    SocketEventRouter router{socket};
    std::shared_ptr<CommunityContext> context;
    UserSettingsWriter writer{*client, *session};
    std::unique_ptr<KinTreeStore> kin;
    KinTreeSource source;
};

} // namespace

// A plain TEST with its own source: without a store, neither a server nor a sign-in is needed.
TEST(KinTreeSource, WithoutAStoreThereIsNoTreeAndEveryBindPublishes)
{
    KinTreeSource source;
    int trees = 0;
    QObject::connect(&source, &KinTreeSource::treeChanged, [&] { ++trees; });
    source.bind(nullptr);
    source.bind(nullptr);
    EXPECT_EQ(trees, 2); // no filtering of equal values
    EXPECT_FALSE(source.tree());
    EXPECT_FALSE(source.isSaving());
}

TEST_F(TreeViewTest, TheSourceMirrorsTheStoreAndASaveIsSeenInOrder)
{
    ASSERT_TRUE(source.tree());
    EXPECT_EQ(source.tree(), kin->tree());
    std::vector<bool> saving;
    // Ends the connection at the end of the test. It is declared after the vector, so it goes
    // first; the source belongs to the fixture, lives longer and is bound again in TearDown, when
    // a signal would otherwise write to a vector that is gone.
    QObject watching;
    QObject::connect(&source, &KinTreeSource::isSavingChanged, &watching, [&] { saving.push_back(source.isSaving()); });
    runTask(kin->add(KinRelation::father, source.tree()->egoId, named(QStringLiteral("Пётр"), KinGender::male)));
    waitFor([&] { return !kin->isSaving(); });
    // At least one signal for the start of the save and one for its end; more in between are
    // allowed.
    ASSERT_GE(saving.size(), 2u);
    EXPECT_TRUE(saving.front());
    EXPECT_FALSE(saving.back());
    // The user and the added father.
    EXPECT_EQ(source.tree()->count(), 2);
    kin.reset(); // the account's store ends: its tree goes with it
    EXPECT_FALSE(source.tree());
}

TEST_F(TreeViewTest, TheLivingTabShowsTheCanvasOnceThereIsSomeoneBesideTheUser)
{
    LivingTreeView view(QStringLiteral("fam"), source, nullptr, {});
    view.resize(900, 640);
    view.show();
    // The tree holds only the user here, which counts as empty; having no tree at all is a
    // different state, checked at the end.
    EXPECT_EQ(view.content(), LivingTreeView::Content::empty); // only the user
    runTask(kin->add(KinRelation::mother, source.tree()->egoId, named(QStringLiteral("Ольга"), KinGender::female)));
    EXPECT_EQ(view.content(), LivingTreeView::Content::canvas);
    EXPECT_EQ(view.layoutCount(), 1);
    EXPECT_EQ(view.canvas()->persons().size(), 2u);
    // The signal is sent by hand with the tree unchanged, so a view that lays out on each signal
    // would count 2.
    Q_EMIT kin->treeChanged(); // the same tree again: no new layout
    EXPECT_EQ(view.layoutCount(), 1);
    EXPECT_EQ(view.zoomControls()->parentWidget(), view.canvas()->parentWidget());
    test::expectReadable(&view);

    // Unbinding takes the tree away under a view that is showing; it must leave the canvas for the
    // note about a missing user.
    source.bind(nullptr);
    EXPECT_EQ(view.content(), LivingTreeView::Content::noUser);
}

TEST_F(TreeViewTest, ProposingOpensTheCreatorsChatOrSaysWhyNot)
{
    runTask(kin->add(KinRelation::mother, source.tree()->egoId, named(QStringLiteral("Ольга"), KinGender::female)));
    QString closedBy;
    std::vector<ChatRoute> opened;
    int opens = 0;
    bool fail = false;
    LivingTreeLinks links;
    // A coroutine, because of its co_return: the error thrown below is kept in the task and comes
    // out where the task is awaited, not at the call. It counts in the test's locals by reference,
    // so the test waits for the outcome of each call.
    links.directChat.find = [&](QString userId, QString title) -> QCoro::Task<ChatRoute> {
        ++opens;
        if (fail)
            throw APIError(APIError::Http{500, JSONValue()});
        co_return ChatRoute::make(QStringLiteral("c9"), title, userId, QStringLiteral("direct"));
    };
    links.directChat.show = [&](const ChatRoute& route) { opened.push_back(route); };
    // The last argument runs when the pane is closed and leaves a trace that the test can read.
    PaneNavigator nav([](PaneNavigator&) { return new QWidget; }, QStringLiteral("Древо"),
                      [&] { closedBy = QStringLiteral("closed"); });
    LivingTreeView view(QStringLiteral("fam"), source, &nav, links);
    view.show();

    // The person has an id and a creator but no names, so the chat's title has to come from the
    // fallback.
    KinPerson stranger;
    stranger.id = QStringLiteral("x");
    stranger.createdByUserId = QStringLiteral("u3");
    view.openCreatorChat(stranger, QStringLiteral("u3"));
    ASSERT_TRUE(waitFor([&] { return !opened.empty(); }));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].chatId, QStringLiteral("c9"));
    EXPECT_EQ(opened[0].title, TreeText::proposeChatFallbackTitle); // no names: "Чат"
    EXPECT_EQ(closedBy, QStringLiteral("closed")); // the pane closes first

    KinPerson own = stranger;
    own.createdByUserId = QStringLiteral("u1"); // the user's own card: nothing to propose
    view.handle(KinCardAction::propose, own);
    KinPerson noCreator = stranger;
    // Without a creator there is nobody to open a chat with.
    noCreator.createdByUserId.reset();
    view.handle(KinCardAction::propose, noCreator);
    // Still the one call from openCreatorChat: both proposals stopped before a chat was looked
    // for.
    EXPECT_EQ(opens, 1);

    fail = true;
    view.openCreatorChat(stranger, QStringLiteral("u3"));
    ASSERT_TRUE(waitFor([&] { return view.toast()->message().has_value(); }));
    EXPECT_FALSE(view.toast()->message()->isEmpty());
    // The failed search gave no route, so nothing more was shown; the one entry is from the first
    // call.
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(TreeViewTest, TheSummaryOffersEditOrProposeAndReadsYearAndAccount)
{
    KinPerson person = named(QStringLiteral("Сергей"), KinGender::male);
    // A full date goes in, but the summary's line is expected to have only the year, 1950.
    person.birthDate = QStringLiteral("1950-05-04");
    person.matchedUserId = QStringLiteral("u3");
    std::vector<KinCardAction> asked;
    // The second argument chooses the action: true offers to edit the person, false, as further
    // down, to propose a change.
    KinPersonSummary own(person, true, [&](KinCardAction a) { asked.push_back(a); });
    own.show();
    QStringList labels;
    for (QLabel* label : own.findChildren<QLabel*>())
        labels << label->text();
    EXPECT_TRUE(labels.contains(TreeText::birthYearLine(1950)));
    EXPECT_TRUE(labels.contains(TreeText::linkedToAccount));
    QPushButton* edit = nullptr;
    for (QPushButton* button : own.findChildren<QPushButton*>())
        if (button->text() == TreeText::edit)
            edit = button;
    ASSERT_TRUE(edit);
    edit->click();
    EXPECT_EQ(asked, std::vector<KinCardAction>{KinCardAction::edit});
    EXPECT_FALSE(own.isVisible()); // closed before the action ran

    // A person with nothing filled in and no callback: the summary must still build and offer its
    // button.
    KinPersonSummary other(KinPerson{}, false, {});
    bool proposes = false;
    // Text and tooltip must belong to the same button; finding them on two different ones does not
    // count.
    for (QPushButton* button : other.findChildren<QPushButton*>())
        proposes = proposes || (button->text() == TreeText::propose && button->toolTip() == TreeText::proposeSubtitle);
    EXPECT_TRUE(proposes);
    EXPECT_EQ(KinPersonSummary::nameOf(KinPerson{}), TreeText::dash);
}

TEST_F(TreeViewTest, TheFormalTabWaitsThenShowsTheTreeAndLoadsOnEveryShowing)
{
    std::unique_ptr<FormalTreePort> store = formal();
    std::vector<QString> taps;
    FormalTreeView view(*store, [&](const TreePerson& p) { taps.push_back(p.id); });
    view.resize(800, 600);
    // Nothing in this test asks for a load: the view waits until it is shown, and showing it is
    // what brings the tree.
    EXPECT_EQ(view.content(), FormalTreeView::Content::waiting);
    view.show();
    ASSERT_TRUE(waitFor([&] { return view.content() == FormalTreeView::Content::canvas; }));
    EXPECT_EQ(view.canvas()->nodes().size(), 12u);
    // Reports a tap on the first card by its index, so the test need not know where the card is
    // drawn.
    view.canvas()->didTapCard(0);
    EXPECT_EQ(taps.size(), 1u);
    test::expectReadable(&view);
}

TEST_F(TreeViewTest, AFailedLoadShowsWhyWhileThereIsNoTree)
{
    // An unknown family is no failure: the load ends well with nobody in it, and the view says
    // empty.
    auto empty = formal(QStringLiteral("no-such-family"));
    FormalTreeView emptyView(*empty, {});
    emptyView.show();
    ASSERT_TRUE(waitFor([&] { return emptyView.content() != FormalTreeView::Content::waiting; }));
    EXPECT_EQ(emptyView.content(), FormalTreeView::Content::empty);

    // The switch is set after the first view has its answer and before the second is shown, so the
    // failure falls to the second one.
    server->control("POST", QStringLiteral("/api/__trees/switches"), {{"failTreeOnce", true}});
    auto missing = formal(QStringLiteral("other-family"));
    FormalTreeView failed(*missing, {});
    failed.show();
    ASSERT_TRUE(waitFor([&] { return failed.content() == FormalTreeView::Content::failed; }));
    // Only the fixed first line is compared; the reason after the line break is left open.
    EXPECT_TRUE(failed.failureNote()->text().startsWith(QStringLiteral("Не удалось загрузить древо:\n")));
}

// The add button's person symbol wears the label's semibold, as its text does: it is as
// heavy as the icon set's own semibold symbol on the same plate.
TEST_F(TreeViewTest, TheAddButtonsSymbolIsSemibold)
{
    TreeScreenLinks links;
    links.makeFormal = [this] { return formal(); };
    links.signedIn = [] { return true; };
    TreeScreen screen(QStringLiteral("fam"), QStringLiteral("Ивановы"), source, nullptr, links);
    screen.resize(900, 700);
    screen.show();
    // The add button belongs to the formal tab, so the screen must leave the living tab, where it
    // starts.
    screen.setLiving(false);
    spin();
    QAbstractButton* add = nullptr;
    for (QAbstractButton* button : screen.findChildren<QAbstractButton*>())
        if (button->text() == TreeText::addPerson)
            add = button;
    ASSERT_TRUE(add);
    const KitColors& colors = ViewTheme::current().colors();
    const double icon = KitIcons::boxFor(14);
    // The symbol's place in the button: 12 from the left edge and centred in the height.
    const QRectF box(12, (add->height() - icon) / 2, icon, icon);
    // Counts the pixels in the box that are near the mark's colour, with the differences of red,
    // green and blue added up. Against a white mark, a grey of 240 differs by 45 and counts; one
    // of 230 differs by 75 and does not.
    const auto ink = [&](const QImage& image) {
        int count = 0;
        const QColor mark = colors.onPrimary;
        for (int y = int(box.top()); y < int(std::ceil(box.bottom())); ++y)
            for (int x = int(box.left()); x < int(std::ceil(box.right())); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - mark.red()) + std::abs(c.green() - mark.green()) + std::abs(c.blue() - mark.blue()) < 60)
                    ++count;
            }
        return count;
    };
    // Draws the symbol alone in a given weight, on a plate of the button's size and colour. The
    // soft edges then blend with the same ground as in the button, and the counts can be compared.
    const auto alone = [&](KitIcons::Weight weight) {
        QImage image(add->size(), QImage::Format_ARGB32);
        image.fill(colors.primary);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        KitIcons::paint(painter, QStringLiteral("person.badge.plus"), box, colors.onPrimary, weight);
        painter.end();
        return ink(image);
    };
    QImage drawn(add->size(), QImage::Format_ARGB32);
    drawn.fill(colors.primary);
    // The empty flags leave out the window background and the children that render draws by
    // default, so the button is painted straight onto the filled plate.
    add->render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());
    const int shown = ink(drawn), semibold = alone(KitIcons::Weight::semibold), regular = alone(KitIcons::Weight::regular);
    // If both weights inked alike, the comparison below would tell nothing.
    ASSERT_GT(semibold, regular);
    // The count must lie nearer to semibold than to regular: with 80 and 60, a count of 72 passes,
    // being 8 away from one and 12 from the other.
    EXPECT_LT(std::abs(shown - semibold), std::abs(shown - regular)) << shown << " " << semibold << " " << regular;
}

// A change of the text scale while the formal tab shows lays the header out again: the add
// button keeps room for its whole label.
TEST_F(TreeViewTest, TheAddButtonTakesItsWidthAgainWhenTheTextScaleChanges)
{
    TreeScreenLinks links;
    links.makeFormal = [this] { return formal(); };
    links.signedIn = [] { return true; };
    TreeScreen screen(QStringLiteral("fam"), QStringLiteral("Ивановы"), source, nullptr, links);
    screen.resize(900, 700);
    screen.show();
    screen.setLiving(false);
    spin();
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    theme.setTextScale(2.0);
    // The new layout may wait in the event loop; reading the width before this could give the old
    // one.
    spin();
    const int wanted = screen.addButton()->sizeHint().width();
    const int shown = screen.addButton()->width();
    // Both widths are already read at the large scale; putting the old scale back lays the header
    // out again.
    theme.setTextScale(before);
    EXPECT_EQ(shown, wanted);
}

// The add button's symbol is set in its label's text: it grows with the text scale as the
// label does, within the button's 30 points.
TEST_F(TreeViewTest, TheAddButtonsSymbolFollowsTheTextScale)
{
    TreeScreenLinks links;
    links.makeFormal = [this] { return formal(); };
    links.signedIn = [] { return true; };
    TreeScreen screen(QStringLiteral("fam"), QStringLiteral("Ивановы"), source, nullptr, links);
    screen.resize(900, 700);
    screen.show();
    screen.setLiving(false);
    spin();
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // The rows the symbol inks in the columns it alone takes (the label starts further right).
    const auto symbolHeight = [&] {
        QAbstractButton* add = screen.addButton();
        const QColor mark = ViewTheme::current().colors().onPrimary;
        QImage drawn(add->size(), QImage::Format_ARGB32);
        drawn.fill(ViewTheme::current().colors().primary);
        add->render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());
        // The 16 columns from 12 to 27 hold the symbol and none of the label, whose growth would
        // otherwise be measured too.
        return test::inkHeight(drawn, QRect(12, 0, 16, drawn.height()), mark);
    };
    theme.setTextScale(1.0);
    spin();
    const int base = symbolHeight();
    theme.setTextScale(1.4);
    spin();
    const int grown = symbolHeight();
    const int height = screen.addButton()->height();
    theme.setTextScale(before);
    // With no ink at the normal scale, any ink at the larger one would pass as growth.
    ASSERT_GT(base, 0);
    // The scale grows by 1.4, but the ink is counted in whole rows, so more than 1.25 is enough:
    // from 12 rows it must pass 15, where exact growth would give 16.8.
    EXPECT_GT(grown, base * 1.25) << base << " -> " << grown;
    EXPECT_EQ(height, 30);
}

// The living tab follows the signed-in user while it shows: a sign-out turns the tree into
// the note, a sign-in brings the tree back, with nothing else changing meanwhile.
TEST_F(TreeViewTest, TheLivingTabFollowsTheSignedInUser)
{
    // The links refer to these two variables, so they are declared before the screen and outlive
    // it.
    bool signedIn = true;
    std::function<void()> userChanged;
    TreeScreenLinks links;
    links.makeFormal = [this] { return formal(); };
    links.signedIn = [&] { return signedIn; };
    // Keeps the screen's callback, so the test decides when a change of user is announced.
    links.followUser = [&](QObject*, std::function<void()> changed) { userChanged = std::move(changed); };
    TreeScreen screen(QStringLiteral("fam"), QStringLiteral("Ивановы"), source, nullptr, links);
    screen.resize(900, 700);
    screen.show();
    spin();
    ASSERT_TRUE(userChanged);
    // isVisibleTo asks whether the widget would show whenever the screen does, so the answer does
    // not hang on the window really being on display.
    EXPECT_FALSE(screen.noUserNote()->isVisibleTo(&screen));
    EXPECT_TRUE(screen.livingView()->isVisibleTo(&screen));
    signedIn = false;
    // The call carries no value: the screen asks signedIn again, so the flag has to change first.
    userChanged();
    EXPECT_TRUE(screen.noUserNote()->isVisibleTo(&screen));
    EXPECT_EQ(screen.noUserNote()->text(), CommunityText::noUser);
    EXPECT_FALSE(screen.livingView()->isVisibleTo(&screen));
    signedIn = true;
    userChanged();
    EXPECT_FALSE(screen.noUserNote()->isVisibleTo(&screen));
    EXPECT_TRUE(screen.livingView()->isVisibleTo(&screen));
}

TEST_F(TreeViewTest, TheScreenSwitchesTabsAndSheetsAnswerOnlyForTheirItem)
{
    // Keeps the callbacks of each sheet, so that an older sheet can still answer after a newer one
    // has opened.
    struct Opened {
        std::optional<TreePerson> person;
        std::function<void(const QString&)> done;
        std::function<void()> cancel;
    };
    std::vector<Opened> sheets;
    TreeScreenLinks links;
    links.makeFormal = [this] { return formal(); };
    links.signedIn = [] { return true; };
    links.personSheet = [&](FormalTreePort&, const std::optional<TreePerson>& person,
                            std::function<void(const QString&)> done, std::function<void()> cancel,
                            QWidget* parent) -> QWidget* {
        // Recorded in the order of opening, so sheets[0] is the first sheet. The widget returned
        // has the given parent, which deletes it.
        sheets.push_back({person, done, cancel});
        return new QWidget(parent);
    };
    TreeScreen screen(QStringLiteral("fam"), QString(), source, nullptr, links);
    screen.resize(900, 700);
    screen.show();
    // The formal tree's port is there even while the living tab shows.
    ASSERT_TRUE(screen.formal());
    EXPECT_TRUE(screen.isLiving());
    EXPECT_FALSE(screen.headerActions()->isVisible()); // the living tab has no actions
    // With an empty family name the title keeps its separator and the space after it.
    bool titled = false;
    for (QLabel* label : screen.findChildren<QLabel*>())
        titled = titled || label->text() == QStringLiteral("Древо · ");
    EXPECT_TRUE(titled);
    // The switch: at most 320 wide and centred, 8 above and below, nothing at the sides.
    QAbstractButton* livingTab = nullptr;
    QAbstractButton* formalTab = nullptr;
    for (QAbstractButton* button : screen.findChildren<QAbstractButton*>()) {
        if (button->text() == TreeText::livingTab)
            livingTab = button;
        if (button->text() == TreeText::formalTab)
            formalTab = button;
    }
    ASSERT_TRUE(livingTab && formalTab);
    // The tabs are found by their text, and the switch and the area around it as their parents;
    // another widget put between them would break these checks.
    QWidget* picker = livingTab->parentWidget();
    QWidget* content = picker->parentWidget();
    spin();
    EXPECT_EQ(picker->width(), 320);
    EXPECT_EQ(picker->geometry().center().x(), content->rect().center().x());
    EXPECT_EQ(picker->y(), 8);
    EXPECT_EQ(livingTab->x(), 0);
    // right() is the last pixel inside, so a switch 320 wide ends at 319.
    EXPECT_EQ(formalTab->geometry().right(), picker->width() - 1);
    // Narrower than the 320 limit, so the switch must fill the whole width instead of being
    // centred.
    screen.resize(300, 700);
    spin();
    EXPECT_EQ(picker->x(), 0);
    EXPECT_EQ(picker->width(), content->width());

    screen.setLiving(false);
    EXPECT_TRUE(screen.headerActions()->isVisible());
    EXPECT_EQ(screen.refreshButton()->accessibleName(), TreeScreen::refreshText);
    screen.addButton()->click();
    ASSERT_EQ(sheets.size(), 1u);
    // The add button opens the sheet without a person; openSheet below passes one.
    EXPECT_FALSE(sheets[0].person);
    // A copy of the first sheet's item, to prove that the second sheet gets a different one.
    const auto first = screen.sheetItem();

    TreePerson someone;
    someone.id = QStringLiteral("p7");
    screen.openSheet(someone); // a new sheet over the first one
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_NE(screen.sheetItem(), first);
    // A late answer still shows its message, but it may close only the sheet it belongs to;
    // otherwise it would take away the newer sheet with what was typed there.
    sheets[0].done(TreeText::requestSent); // the first one's late success
    EXPECT_TRUE(screen.sheetItem()); // the new sheet stays open
    EXPECT_EQ(screen.toast()->message(), TreeText::requestSent);
    // A late cancel is held to the same rule as a late success.
    sheets[0].cancel();
    EXPECT_TRUE(screen.sheetItem());
    // The answer of the sheet now open does close it.
    sheets[1].done(TreeText::requestSent);
    EXPECT_FALSE(screen.sheetItem());
    test::expectReadable(&screen);
}

// A plain button: the add button held down looks as it does at rest.
TEST_F(TreeViewTest, APressedAddButtonLooksAsItDoesAtRest)
{
    TreeScreenLinks links;
    links.makeFormal = [this] { return formal(); };
    links.signedIn = [] { return true; };
    TreeScreen screen(QStringLiteral("fam"), QStringLiteral("Ивановы"), source, nullptr, links);
    screen.resize(900, 700);
    screen.show();
    screen.setLiving(false);
    // Lets the switch of tabs settle, so that a late layout does not make the two images differ.
    spin();
    QAbstractButton* add = nullptr;
    for (QAbstractButton* button : screen.findChildren<QAbstractButton*>())
        if (button->text() == TreeText::addPerson)
            add = button;
    ASSERT_TRUE(add);
    const QImage rest = add->grab().toImage();
    // Marks the button as pressed without a click, so no sheet is asked for; these links have no
    // personSheet set.
    add->setDown(true);
    EXPECT_EQ(add->grab().toImage(), rest);
}
