/*
 * Runs the family pages against a test server, from the stored tree to the widgets and back. The
 * fixture puts a small family into the user's settings, signs in, and builds the store on a
 * settings writer; pages see that store through its port and are shown by a stack that follows a
 * navigator. A test clicks a card, crumb or button, waits until the store has stopped saving, then
 * looks at the page, the store or the server's copy. Moving through the stack replaces the page
 * widget, so tests ask for the top page again after each move.
 */
#include "Relatives/RelativesTreeView.h"

#include "Account/AccountFixture.h"
#include "Account/UserSettingsWriter.h"
#include "Harness/AccessibleTree.h"
#include "../TreeForms/Typing.h"
#include "PaneNavigation/PaneNavigator.h"
#include "PaneNavigation/PaneScaffold.h"
#include "PaneNavigation/PaneStack.h"
#include "Relatives/ProfileRelativesPage.h"
#include "Relatives/RelativeCard.h"
#include "TreeForms/BirthDateField.h"
#include "TreeForms/KinSheetView.h"
#include "TreeForms/TreeSheetFooter.h"
#include "Trees/KinPersonSheetModel.h"
#include "TreeStores/KinTreeModel.h"
#include "TreeStores/KinTreeStore.h"
#include "ViewKit/CenteredNote.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QDeadlineTimer>
#include <cmath>
#include <QtCore/QJsonArray>
#include <QtGui/QAccessible>
#include <QtGui/QKeySequence>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QScrollArea>

using namespace qelt;
using namespace qelt::test;

namespace {

// Fills in a whole person record, so a caller names only what matters to it. Values in extra win
// over the defaults: p5 passes gender "other" and placeholder true, which replace "unspecified"
// and false, and keeps its empty names.
QJsonObject person(const char* id, QJsonObject extra)
{
    QJsonObject p{{"id", id}, {"lastName", ""}, {"firstName", ""}, {"middleName", ""}, {"secondName", ""},
                  {"maidenName", ""}, {"gender", "unspecified"}, {"birthYearOnly", false}, {"fatherAdopted", false},
                  {"motherAdopted", false}, {"placeholder", false}, {"showBirthYearInTree", true}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        p[it.key()] = it.value();
    return p;
}

// Алиса with a father, an adoptive mother, a husband and a son; the son has no one else.
// With `linkedHusband` the husband is tied to an account and shows its photo.
QJsonObject familyTree(bool linkedHusband = false, const QString& husbandName = QStringLiteral("Олег"))
{
    // The marriage is written on both sides: p3 names ego as spouse, and ego names p3. A change to
    // one of the two ids needs the same change in the other.
    QJsonObject husband{{"firstName", husbandName}, {"lastName", "Петров"}, {"gender", "male"}, {"spouseId", "ego"}};
    if (linkedHusband) {
        husband["matchedUserId"] = "u3";
        husband["avatarUrl"] = "/uploads/u3.jpg";
    }
    // The ids are used throughout the tests: ego is Алиса, p1 her father, p2 her mother, p3 her
    // husband, p4 her son. p5 has no name and no link to the others, so it stands for a person
    // with nobody.
    return QJsonObject{{"egoId", "ego"},
                       {"persons", QJsonArray{
                           person("ego", {{"firstName", "Алиса"}, {"lastName", "Иванова"}, {"gender", "female"},
                                          {"matchedUserId", "u1"}, {"fatherId", "p1"}, {"motherId", "p2"},
                                          {"motherAdopted", true}, {"spouseId", "p3"}}),
                           person("p1", {{"firstName", "Иван"}, {"lastName", "Иванов"}, {"gender", "male"},
                                         {"birthDate", "1955-07-01T12:00:00.000Z"}, {"birthYearOnly", true},
                                         {"spouseId", "p2"}}),
                           person("p2", {{"firstName", "Мария"}, {"lastName", "Иванова"}, {"gender", "female"},
                                         {"spouseId", "p1"}}),
                           person("p3", husband),
                           person("p4", {{"firstName", "Миша"}, {"lastName", "Петров"}, {"gender", "male"},
                                         {"fatherId", "p3"}, {"motherId", "ego"}}),
                           person("p5", {{"gender", "other"}, {"placeholder", true}}),
                       }}};
}

class RelativesTreeViewTest : public AccountTest {
protected:
    // The tree is put on the server before the sign-in, so it is already there when the store is
    // built. If the sign-in fails, the ASSERT leaves writer and kin null, and GoogleTest then
    // skips the test body.
    void SetUp() override
    {
        server->control("PUT", QStringLiteral("/api/__profile/users/u1"),
                        {{"settings", QJsonObject{{"relativesTree", familyTree(linkedHusband, husbandName)}}}});
        ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
        writer = std::make_unique<UserSettingsWriter>(*client, *session);
        kin = std::make_unique<KinTreeStore>(*writer);
    }
    // Goes from user to used: the window with its stack and pages first, then the store they look
    // at, then the writer the store was built on. In another order a live object would be left
    // with a reference to a destroyed one.
    void TearDown() override
    {
        window.reset();
        kin.reset();
        writer.reset();
    }
    // The own page in a stack of its own, as the profile opens it.
    RelativesTreeView* openStack(std::optional<QString> focus = std::nullopt,
                                 std::optional<std::vector<QString>> path = std::nullopt)
    {
        // Replacing the window first destroys an earlier stack while its navigator still exists;
        // only then is the navigator replaced.
        window = std::make_unique<QWidget>();
        window->resize(700, 800);
        navigator = std::make_unique<PaneNavigator>(RelativesTreeView::page(tree(), focus, path),
                                                    QStringLiteral("Моя семья"));
        // The window owns the stack as its parent, so this plain pointer is good only as long as
        // the window lives.
        stack = new PaneStack(*navigator, window.get());
        stack->resize(700, 800);
        window->show();
        return top();
    }
    // Gives null when the page on top is not a RelativesTreeView. Don't keep the result across a
    // push or pop: a covered page loses its widget, and coming back builds another.
    RelativesTreeView* top() const { return qobject_cast<RelativesTreeView*>(stack->page()); }
    // The pages see the store through its port.
    KinTreePort* tree() const { return &KinTreeModel::of(*kin); }
    // Changes how the test server answers: delayMs holds its answers back, so that the state
    // during a save can be seen, and failNext makes a request fail with the given status.
    void switches(const QJsonObject& body) { server->control("PUT", QStringLiteral("/api/__profile/settings-switches"), body); }
    template<typename F>
    bool settle(F done)
    {
        // Under a loaded machine the server's answers take their time: the condition, not a count of waits.
        QDeadlineTimer deadline(std::chrono::seconds(60));
        // qWait keeps the event loop running, without which no answer from the server would be
        // handled. The condition is called many times and once more at the end, so it must not
        // change anything; on a timeout that last call gives false.
        while (!done() && !deadline.hasExpired())
            QTest::qWait(10);
        return done();
    }
    static QStringList texts(const std::vector<QAbstractButton*>& buttons)
    {
        QStringList out;
        for (QAbstractButton* b : buttons)
            out << b->text();
        return out;
    }
    // Collects what a reader hears for each card, not the subtitle alone: "Иван Иванов, Отец · р.
    // 1955" for the father, and just "Олег Петров" where the subtitle is empty.
    static QStringList subtitles(const std::vector<RelativeCard*>& cards)
    {
        QStringList out;
        for (RelativeCard* c : cards)
            out << c->openArea()->accessibleName();
        return out;
    }
    // Submitting closes the sheet, so the caller must not use its pointer afterwards.
    void typeAndSubmit(KinSheetView* sheet, const QString& first)
    {
        test::typeText(sheet->firstNameEdit(), first);
        sheet->submit();
    }

    // The stored person of the server's copy of the tree.
    QJsonObject storedPerson(const QString& id)
    {
        // Asks the server rather than the store, so it proves that a change really arrived. An
        // unknown id gives an empty object, whose fields read as empty strings.
        const QJsonObject user = server->control("GET", QStringLiteral("/api/__profile/users/u1"));
        for (const QJsonValue& p : user["settings"].toObject()["relativesTree"].toObject()["persons"].toArray())
            if (p.toObject()["id"].toString() == id)
                return p.toObject();
        return {};
    }

    // This and the husband's name feed the tree that SetUp uploads, so a derived fixture has to
    // set them before it calls the base SetUp; later changes have no effect.
    bool linkedHusband = false;
    QString husbandName = QStringLiteral("Олег");
    std::unique_ptr<UserSettingsWriter> writer;
    std::unique_ptr<KinTreeStore> kin;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<PaneNavigator> navigator;
    PaneStack* stack = nullptr;
};

class RelativesLinkedTest : public RelativesTreeViewTest {
protected:
    void SetUp() override
    {
        linkedHusband = true;
        RelativesTreeViewTest::SetUp();
    }
};

class RelativesAmpersandTest : public RelativesTreeViewTest {
protected:
    void SetUp() override
    {
        husbandName = QStringLiteral("Олег&Ко");
        RelativesTreeViewTest::SetUp();
    }
};

} // namespace

// The sheet's controls by what they say: their text, name or tooltip.
static bool offers(const QWidget& sheet, const QString& words)
{
    // findChildren goes through all levels and includes hidden buttons, so a false answer means
    // that the words are not on a button at all, not merely out of sight.
    for (const QAbstractButton* button : sheet.findChildren<QAbstractButton*>())
        if (button->text().contains(words) || button->accessibleName().contains(words)
            || button->toolTip().contains(words))
            return true;
    return false;
}

TEST_F(RelativesLinkedTest, TheSheetNeitherClearsABirthNorLetsAnAccountGo)
{
    RelativesTreeView* page = openStack();
    // Cards come spouse first, then father, so index 1 is the father and index 0 the husband.
    page->cards()[1]->editButton()->click(); // the father, born in 1955
    KinSheetView* sheet = page->sheet();
    ASSERT_TRUE(sheet);
    // The stored date is 1 July 1955, but birthYearOnly is set, so the field shows the year alone
    // with a note.
    EXPECT_EQ(sheet->birthField()->inputs().value, QStringLiteral("1955 (только год)"));
    EXPECT_FALSE(offers(*sheet, QStringLiteral("Убрать")));
    sheet->footer()->cancelButton()->click();

    top()->cards()[0]->editButton()->click(); // the husband, tied to u3
    sheet = top()->sheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->showInTreeRow()->isVisibleTo(sheet));
    EXPECT_FALSE(offers(*sheet, QStringLiteral("Отвязать")));
    // Submitted with nothing changed: the sheet has to carry the account link through, or a plain
    // save would lose it. Both the store and the server's copy are checked below.
    sheet->submit();
    ASSERT_TRUE(settle([&] { return !kin->isSaving(); }));
    EXPECT_EQ(kin->tree()->get(QStringLiteral("p3"))->matchedUserId, QStringLiteral("u3"));
    EXPECT_EQ(storedPerson(QStringLiteral("p3"))["matchedUserId"].toString(), QStringLiteral("u3"));
}

TEST_F(RelativesTreeViewTest, WithoutATreeOrAPersonThePageSaysSo)
{
    // With no tree the title is still that of the own page, as no other person was asked for. The
    // next page asks for an id that the tree does not have and gets the general title.
    RelativesTreeView none(nullptr, std::nullopt, std::nullopt, nullptr);
    EXPECT_EQ(none.shows(), RelativesTreeView::Shows::noTree);
    EXPECT_EQ(none.title(), QStringLiteral("Моя семья"));
    ASSERT_TRUE(none.noteLabel());
    EXPECT_EQ(none.noteLabel()->text(), QStringLiteral("Нет данных пользователя"));
    EXPECT_FALSE(none.deleteButton());

    RelativesTreeView gone(tree(), QStringLiteral("nobody"), std::nullopt, nullptr);
    EXPECT_EQ(gone.shows(), RelativesTreeView::Shows::notFound);
    EXPECT_EQ(gone.title(), QStringLiteral("Родня"));
    EXPECT_EQ(gone.noteLabel()->text(), QStringLiteral("Запись не найдена"));
    EXPECT_FALSE(gone.deleteButton());
}

TEST_F(RelativesTreeViewTest, TheOwnPageShowsTheFamilyWithoutTrashOrTrail)
{
    RelativesTreeView* page = openStack();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->shows(), RelativesTreeView::Shows::person);
    EXPECT_EQ(page->title(), QStringLiteral("Моя семья"));
    EXPECT_FALSE(page->deleteButton());
    EXPECT_FALSE(page->breadcrumbBar());
    EXPECT_EQ(page->headerName()->text(), QStringLiteral("Алиса Иванова"));
    // Spouse, father, mother, children in that order; siblings none.
    EXPECT_EQ(subtitles(page->cards()),
              (QStringList{QStringLiteral("Олег Петров"), QStringLiteral("Иван Иванов, Отец · р. 1955"),
                           QStringLiteral("Мария Иванова, Приёмная мать"), QStringLiteral("Миша Петров")}));
    // The husband has neither a birth date nor a relation word to show, so his subtitle line is
    // hidden instead of leaving a gap.
    EXPECT_FALSE(page->cards()[0]->subtitleLabel()->isVisibleTo(page));
    // Father and mother are known, so their buttons say "Изменить" instead of "Добавить".
    // Brothers, sisters and children can be many, so their buttons keep adding.
    EXPECT_EQ(texts({page->button(QStringLiteral("Изменить отца")), page->button(QStringLiteral("Изменить мать")),
                     page->button(QStringLiteral("Добавить брата/сестру")), page->button(QStringLiteral("Добавить сына/дочь"))}),
              (QStringList{QStringLiteral("Изменить отца"), QStringLiteral("Изменить мать"),
                           QStringLiteral("Добавить брата/сестру"), QStringLiteral("Добавить сына/дочь")}));
    // button() gives null for a text the page does not have: one spouse is already there, so a
    // second can't be added.
    EXPECT_FALSE(page->button(QStringLiteral("Добавить супруга(у)")));
    EXPECT_FALSE(page->button(QStringLiteral("Добавить отца")));
    test::expectReadable(page);
}

TEST_F(RelativesTreeViewTest, APersonWithNobodyOffersTheAddButtonsInSectionOrder)
{
    // The page is built without a navigator or a stack, which is enough to look at its sections
    // and sheets.
    RelativesTreeView page(tree(), QStringLiteral("p5"), std::vector<QString>{QStringLiteral("p5")}, nullptr);
    EXPECT_TRUE(page.deleteButton());
    EXPECT_FALSE(page.breadcrumbBar()); // a walk of one
    EXPECT_TRUE(page.cards().empty());
    EXPECT_EQ(page.headerName()->text(), QStringLiteral("—")); // no name, not the user
    EXPECT_FALSE(page.headerYear());
    for (const QString& text : {QStringLiteral("Добавить супруга(у)"), QStringLiteral("Добавить отца"),
                                QStringLiteral("Добавить мать"), QStringLiteral("Добавить брата/сестру"),
                                QStringLiteral("Добавить сына/дочь")})
        EXPECT_TRUE(page.button(text)) << text.toStdString();
    // The buttons sit in different sections, so their positions are compared in the page's own
    // coordinates. Call it only after the page has been sized and shown, when the layout has
    // placed them.
    const auto y = [&](const char* text) {
        return page.button(QString::fromUtf8(text))->mapTo(&page, QPoint()).y();
    };
    page.resize(600, 900);
    page.show();
    EXPECT_LT(y("Добавить супруга(у)"), y("Добавить отца"));
    EXPECT_LT(y("Добавить отца"), y("Добавить мать"));
    EXPECT_LT(y("Добавить мать"), y("Добавить брата/сестру"));
    EXPECT_LT(y("Добавить брата/сестру"), y("Добавить сына/дочь"));
    // The spouse sheet offers the one relation; the father sheet the two fathers.
    page.button(QStringLiteral("Добавить супруга(у)"))->click();
    ASSERT_TRUE(page.sheet());
    EXPECT_EQ(page.sheet()->relationChips().size(), 1u);
    // Clicked while the spouse sheet is still open: the page now answers with the father sheet, so
    // the count goes from one chip to two.
    page.button(QStringLiteral("Добавить отца"))->click();
    EXPECT_EQ(page.sheet()->relationChips().size(), 2u);
}

TEST_F(RelativesTreeViewTest, OpeningRelativesWalksTheStackAndTheTrailWalksBack)
{
    RelativesTreeView* page = openStack();
    page->cards()[1]->openArea()->click(); // the father
    ASSERT_EQ(navigator->stack().size(), 2u);
    // The navigator's entry has the full name, while the page's own title below is the first name
    // only.
    EXPECT_EQ(navigator->current().title, QStringLiteral("Иван Иванов"));
    // The navigator has moved already, but the stack's widget is fetched only after the event loop
    // has had a turn.
    QTest::qWait(1);
    page = top();
    ASSERT_TRUE(page);
    // The trail is built from this path: ego becomes "Вы", and the last id is the page being
    // looked at, whose crumb is disabled.
    EXPECT_EQ(page->resolvedPath(), (std::vector<QString>{QStringLiteral("ego"), QStringLiteral("p1")}));
    EXPECT_EQ(page->title(), QStringLiteral("Иван"));
    ASSERT_TRUE(page->breadcrumbBar());
    EXPECT_EQ(texts(page->breadcrumbButtons()), (QStringList{QStringLiteral("Вы"), QStringLiteral("Иван")}));
    EXPECT_FALSE(page->breadcrumbButtons()[1]->isEnabled()); // the current person
    EXPECT_TRUE(page->deleteButton());
    // Further to his wife: three crumbs; "Вы" goes back two pages.
    page->cards()[0]->openArea()->click();
    QTest::qWait(1);
    page = top();
    EXPECT_EQ(texts(page->breadcrumbButtons()),
              (QStringList{QStringLiteral("Вы"), QStringLiteral("Иван"), QStringLiteral("Мария")}));
    page->breadcrumbButtons()[2]->click(); // disabled: nothing
    // The argument is a place in the trail, not a number of pages. With three crumbs, 2 is the
    // current one and nothing is popped, while a click on crumb 0 pops two pages and the stack
    // goes from 3 to 1.
    page->popPath(2);
    EXPECT_EQ(navigator->stack().size(), 3u);
    page->breadcrumbButtons()[0]->click();
    EXPECT_EQ(navigator->stack().size(), 1u);
    // Without a navigator a card opens nothing.
    RelativesTreeView alone(tree(), std::nullopt, std::nullopt, nullptr);
    // Getting past this call without a crash is the whole check.
    alone.focusOn(alone.cards()[0]->person());
    SUCCEED();
}

// The chevrons between the trail's names are set at a fixed size: they keep it when the text
// scale changes, while the names grow.
TEST_F(RelativesTreeViewTest, TheTrailsChevronsKeepTheirSizeAcrossTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    theme.setTextScale(1.0);
    RelativesTreeView* page = openStack();
    page->cards()[1]->openArea()->click();
    QTest::qWait(1);
    page = top();
    ASSERT_TRUE(page && page->breadcrumbBar());
    const auto chevronSize = [&] {
        // The chevron is found by its object name, so renaming it in the page breaks this lookup.
        // The invalid QSize given when it is missing then fails the comparison below instead of
        // crashing.
        auto* chevron = page->breadcrumbBar()->findChild<QWidget*>(QStringLiteral("crumbChevron"));
        return chevron ? chevron->size() : QSize();
    };
    const QSize base = chevronSize();
    theme.setTextScale(1.5);
    QApplication::processEvents();
    const QSize grown = chevronSize();
    // The theme is shared by all tests, so the old scale goes back before the results are
    // compared.
    theme.setTextScale(before);
    // The width is the icon's box rounded up to whole pixels; the height is a fixed 32.
    EXPECT_EQ(base, QSize(int(std::ceil(KitIcons::boxFor(11))), 32));
    EXPECT_EQ(grown, base);
}

TEST_F(RelativesTreeViewTest, AWalkBegunAtAnotherPersonNamesThatPersonFirst)
{
    openStack(QStringLiteral("p3"), std::vector<QString>{QStringLiteral("p3")});
    RelativesTreeView* page = top();
    ASSERT_TRUE(page);
    // Children come last among the cards, so the last one is the son.
    page->cards().back()->openArea()->click(); // his son
    QTest::qWait(1);
    // The first crumb is "Вы" only when the walk starts at the user; here the path starts at p3,
    // so it is his first name.
    EXPECT_EQ(texts(top()->breadcrumbButtons()), (QStringList{QStringLiteral("Олег"), QStringLiteral("Миша")}));
}

// A name in the trail is shown and read as written: its "&" makes no shortcut to the crumb.
// The header is one element for a reader: the name and the year.
TEST_F(RelativesAmpersandTest, ANameInTheTrailIsNoShortcutAndTheHeaderReadsOnce)
{
    openStack(QStringLiteral("p3"), std::vector<QString>{QStringLiteral("p3")});
    RelativesTreeView* page = top();
    ASSERT_TRUE(page);
    // The header is the parent of the name label. Its children are hidden from a reader, so the
    // name is not read once for the whole and again for the label.
    QAccessibleInterface* header = QAccessible::queryAccessibleInterface(page->headerName()->parentWidget());
    ASSERT_TRUE(header);
    EXPECT_EQ(header->text(QAccessible::Name), QStringLiteral("Олег&Ко Петров"));
    EXPECT_EQ(header->childCount(), 0);
    page->cards().back()->openArea()->click(); // his son
    QTest::qWait(1);
    const std::vector<QAbstractButton*>& crumbs = top()->breadcrumbButtons();
    ASSERT_EQ(crumbs.size(), 2u);
    // Qt takes a single "&" in a button's text for a shortcut mark, so a raw "Олег&Ко" would give
    // Alt+К. The text has to be escaped for drawing, while the accessible name keeps the name as
    // typed.
    EXPECT_TRUE(QKeySequence::mnemonic(crumbs[0]->text()).isEmpty());
    EXPECT_EQ(crumbs[0]->accessibleName(), QStringLiteral("Олег&Ко"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(crumbs[0])->text(QAccessible::Name), QStringLiteral("Олег&Ко"));
}

TEST_F(RelativesTreeViewTest, AddingAChildClosesTheSheetFirstAndShowsTheNewChild)
{
    RelativesTreeView* page = openStack();
    page->button(QStringLiteral("Добавить сына/дочь"))->click();
    KinSheetView* sheet = page->sheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->relationChips().size(), 4u);
    // The 200 ms delay keeps the save running long enough for the checks below to see the page in
    // the middle of it.
    switches({{"delayMs", 200}});
    typeAndSubmit(sheet, QStringLiteral("Катя"));
    EXPECT_FALSE(page->sheet()); // closed before the save
    // The new child shows at once; the page's sections wait for the save.
    page = top();
    ASSERT_TRUE(page);
    // Four relatives and the new child: the store shows the change before the server has confirmed
    // it.
    EXPECT_EQ(page->cards().size(), 5u);
    EXPECT_FALSE(page->sectionsEnabled());
    EXPECT_TRUE(page->deleteButton() == nullptr); // the own page has none either way
    ASSERT_TRUE(settle([&] { return !kin->isSaving(); }));
    EXPECT_TRUE(top()->sectionsEnabled());
    EXPECT_EQ(top()->cards().size(), 5u);
    EXPECT_TRUE(subtitles(top()->cards()).join(u'|').contains(QStringLiteral("Катя")));
}

TEST_F(RelativesTreeViewTest, AFailedSaveToastsAndTheSameSheetComesBackWithWhatWasTyped)
{
    RelativesTreeView* page = openStack();
    switches({{"failNext", 500}});
    page->button(QStringLiteral("Добавить сына/дочь"))->click();
    typeAndSubmit(page->sheet(), QStringLiteral("Катя"));
    // Both conditions are needed: the save has to be over and the toast has to be up, and they
    // need not come true in the same turn of the event loop.
    ASSERT_TRUE(settle([&] { return !kin->isSaving() && top()->toast()->message().has_value(); }));
    page = top();
    EXPECT_EQ(*page->toast()->message(), QStringLiteral("Не удалось сохранить настройки"));
    EXPECT_EQ(page->cards().size(), 4u); // the tree as the server keeps it
    page->button(QStringLiteral("Добавить сына/дочь"))->click();
    ASSERT_TRUE(page->sheet());
    EXPECT_EQ(page->sheet()->firstNameEdit()->text(), QStringLiteral("Катя"));
    // Another kind of sheet starts empty.
    page->sheet()->reject();
    EXPECT_FALSE(page->sheet());
    page->button(QStringLiteral("Добавить брата/сестру"))->click();
    // What was typed is kept for the kind of sheet it was typed in, so the child's name must not
    // turn up in the sheet for a brother or sister.
    EXPECT_TRUE(page->sheet()->firstNameEdit()->text().isEmpty());
    page->sheet()->reject();
    // Sent again, it is saved, and the next opening starts afresh.
    page->button(QStringLiteral("Добавить сына/дочь"))->click();
    // Nothing is typed here: the restored "Катя" alone is enough to send. The server fails once
    // only, so this save goes through and the count goes from 4 to 5.
    page->sheet()->submit();
    ASSERT_TRUE(settle([&] { return !kin->isSaving() && top()->cards().size() == 5u; }));
    top()->button(QStringLiteral("Добавить сына/дочь"))->click();
    EXPECT_TRUE(top()->sheet()->firstNameEdit()->text().isEmpty());
}

TEST_F(RelativesTreeViewTest, ASaveThatFailsWhileItsPageIsCoveredKeepsItsSheetForTheReturn)
{
    RelativesTreeView* page = openStack();
    // The delay leaves time to cover the page before the failure comes back.
    switches({{"delayMs", 200}, {"failNext", 500}});
    page->button(QStringLiteral("Добавить сына/дочь"))->click();
    typeAndSubmit(page->sheet(), QStringLiteral("Катя"));
    // Another page covers it before the answer: the covered page's widget goes.
    page->focusOn(*kin->tree()->get(QStringLiteral("p1")));
    ASSERT_EQ(navigator->stack().size(), 2u);
    ASSERT_TRUE(settle([&] { return !kin->isSaving(); }));
    // One child is Миша; the unsaved Катя has been taken out again.
    EXPECT_EQ(kin->tree()->childrenOf(QStringLiteral("ego")).size(), 1u); // the server's tree again
    navigator->pop();
    QTest::qWait(1);
    top()->button(QStringLiteral("Добавить сына/дочь"))->click();
    ASSERT_TRUE(top()->sheet());
    // The page is a new widget by now, so what was typed must be kept somewhere that outlives the
    // page it was typed in.
    EXPECT_EQ(top()->sheet()->firstNameEdit()->text(), QStringLiteral("Катя"));
}

TEST_F(RelativesTreeViewTest, EditingAndReplacingAParentGoThroughTheStore)
{
    RelativesTreeView* page = openStack();
    page->cards()[1]->editButton()->click(); // the father
    ASSERT_TRUE(page->sheet());
    EXPECT_EQ(page->sheet()->lastNameEdit()->text(), QStringLiteral("Иванов"));
    page->sheet()->middleNameEdit()->setText(QString());
    test::typeText(page->sheet()->middleNameEdit(), QStringLiteral("Петрович"));
    page->sheet()->submit();
    ASSERT_TRUE(settle([&] { return !kin->isSaving(); }));
    EXPECT_EQ(kin->tree()->get(QStringLiteral("p1"))->middleName, QStringLiteral("Петрович"));

    top()->button(QStringLiteral("Изменить мать"))->click();
    KinSheetView* sheet = top()->sheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->relationChips().size(), 2u);
    typeAndSubmit(sheet, QStringLiteral("Ольга"));
    ASSERT_TRUE(settle([&] { return !kin->isSaving(); }));
    // Looked up through ego's motherId and not by p2, so the check holds whether the replacement
    // changes that person or links a new one.
    const KinPerson* mother = kin->tree()->get(*kin->tree()->get(QStringLiteral("ego"))->motherId);
    ASSERT_TRUE(mother);
    EXPECT_EQ(mother->firstName, QStringLiteral("Ольга"));
}

TEST_F(RelativesTreeViewTest, DeletingPopsOnlyItsOwnPage)
{
    RelativesTreeView* page = openStack();
    page->cards()[3]->openArea()->click(); // the son
    QTest::qWait(1);
    page = top();
    ASSERT_TRUE(page->deleteButton());
    page->deleteButton()->click();
    ASSERT_TRUE(page->deleteBox());
    EXPECT_EQ(page->deleteBox()->text(), QStringLiteral("Удалить карточку?"));
    EXPECT_EQ(page->deleteBox()->informativeText(), QStringLiteral("Карточка и связи с ней будут удалены."));
    // The box's buttons are found by their text, so a change of wording would leave the box open
    // and nothing cancelled.
    for (QAbstractButton* button : page->deleteBox()->buttons())
        if (button->text() == QStringLiteral("Отмена"))
            button->click();
    QTest::qWait(1);
    EXPECT_TRUE(kin->tree()->contains(QStringLiteral("p4"))); // cancelled: nothing
    // While a slow delete runs the user opens another page: it stays.
    switches({{"delayMs", 200}});
    // Called directly, past the question box, so the delete is already running when the next page
    // opens.
    page->deletePerson(page->focus()->person);
    // The son has no spouse, so his father comes first. The stack is now own page, son, father.
    page->cards()[0]->openArea()->click(); // the son's father
    ASSERT_EQ(navigator->stack().size(), 3u);
    ASSERT_TRUE(settle([&] { return !kin->isSaving(); }));
    // A pop that came late would happen in these extra milliseconds; without them the size check
    // could pass too early.
    QTest::qWait(20);
    EXPECT_EQ(navigator->stack().size(), 3u);
    EXPECT_FALSE(kin->tree()->contains(QStringLiteral("p4")));
    navigator->pop();
    QTest::qWait(1);
    // The son's page was covered when he was deleted, so it stayed in the stack and now says that
    // the record is gone.
    EXPECT_EQ(top()->shows(), RelativesTreeView::Shows::notFound); // the deleted person's page

    // A delete with the page on top pops that page.
    navigator->pop();
    QTest::qWait(1);
    top()->cards()[0]->openArea()->click(); // the husband
    QTest::qWait(1);
    top()->deletePerson(top()->focus()->person);
    // From two pages to one: the husband's page was on top when his delete finished, so it is the
    // one popped.
    ASSERT_TRUE(settle([&] { return navigator->stack().size() == 1u; }));
}

TEST_F(RelativesTreeViewTest, TheProfilesPageStartsAtTheOwnPersonWithoutACloseOfItsOwn)
{
    ProfileRelativesPage profile(tree());
    profile.resize(560, 600);
    profile.show();
    auto* page = qobject_cast<RelativesTreeView*>(profile.stack()->page());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title(), QStringLiteral("Моя семья"));
    // No person was given, so the page takes the tree's own one, whose id is ego.
    EXPECT_EQ(page->focus()->person.id, QStringLiteral("ego"));
    // The profile sheet's own back leaves the page; its root shows no close beside it.
    EXPECT_FALSE(profile.navigator().close());
    EXPECT_EQ(page->scaffold()->closeButton(), nullptr);
}

TEST_F(RelativesTreeViewTest, TheSectionsColumnHoldsItsSideInsetsWithinItsGreatestWidth)
{
    RelativesTreeView* page = openStack();
    ASSERT_TRUE(page);
    // Wide enough for the column to stop at its greatest width instead of filling the window.
    page->window()->resize(1400, 800);
    page->window()->show();
    QCoreApplication::processEvents();
    QWidget* holder = page->sectionsArea()->widget();
    ASSERT_TRUE(holder && holder->layout());
    // The column is the second item of the holder's layout, so an item put before it would break
    // this lookup.
    QWidget* column = holder->layout()->itemAt(1)->widget();
    ASSERT_TRUE(column);
    holder->layout()->activate();
    // The two side insets of 24 count towards the greatest width, so the column itself is 48
    // narrower than maxColumnWidth.
    EXPECT_EQ(column->width() + 2 * 24, RelativesTreeView::maxColumnWidth);
    // Centred in the width there is.
    EXPECT_NEAR(column->geometry().center().x(), holder->width() / 2.0, 1.5);
}

// Plain buttons: an add button and a crumb held down look as they do at rest.
TEST_F(RelativesTreeViewTest, APressedAddButtonOrCrumbLooksAsItDoesAtRest)
{
    RelativesTreeView* page = openStack();
    // The own page has no trail, so the crumb is taken from the father's page, where "Вы" is
    // enabled.
    page->cards()[1]->openArea()->click(); // the father
    QTest::qWait(1);
    page = top();
    ASSERT_TRUE(page);
    page->resize(600, 900);
    page->show();
    ASSERT_GE(page->breadcrumbButtons().size(), 2u);
    const std::vector<std::pair<const char*, QAbstractButton*>> buttons = {
        {"add button", page->button(QStringLiteral("Добавить сына/дочь"))},
        {"crumb", page->breadcrumbButtons()[0]},
    };
    for (const auto& [name, button] : buttons) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(button);
        ASSERT_TRUE(button->isEnabled());
        const QImage rest = button->grab().toImage();
        // setDown only changes the look and sends no click, so no sheet opens and no page is
        // popped between the two pictures.
        button->setDown(true);
        EXPECT_EQ(button->grab().toImage(), rest);
        button->setDown(false);
    }
}
