/*
 * Drives the people pane through scripted links: a search with a fixed answer, a set of hidden
 * ids, a card factory that logs ids, and a phone book held in memory. The fixture's pane() builds
 * and shows a fresh pane, and a test then changes the answer, the book or the hidden set and lets
 * queued work run before it reads rows, geometry, pixels or accessibility state. Phone book names
 * appear after a test attaches the rig's store to the contacts, and they arrive asynchronously.
 * The contacts section and the loading view are also tested on their own, without a pane.
 */
#include "People/PeoplePane.h"

#include "Contacts/MacContacts.h"
#include "Contacts/MacContactsButton.h"
#include <QtGui/QPainter>
#include "ViewKit/KitIcons.h"
#include "Contacts/PeopleRows.h"
#include "Contacts/PhoneBook.h"
#include "ViewKit/IconButton.h"
#include "Harness/AccessibleTree.h"
#include "Harness/ContactNamesRig.h"
#include "Harness/FocusByTab.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/SearchField.h"
#include "ViewKit/SocialPaneParts.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QAccessible>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <QtCore/QScopeGuard>

#include <gtest/gtest.h>

namespace qelt {
namespace {

using People = PeopleSearchModel::People;

// The surname is fixed, so rows differ by first name and login. Without a login the row's subtitle
// is empty: "Дмитрий Петров|" in the form that names() gives.
UserBrief person(const QString& id, const QString& first, std::optional<QString> login)
{
    return UserBrief{id, std::move(login), first, QStringLiteral("Петров"), std::nullopt};
}

// A phone book whose access and entries a test may change at any moment. Requesting access returns
// the same value as reading it, so a denied book stays denied.
struct Book final : PhoneBook {
    PhoneBookAccess access = PhoneBookAccess::granted;
    std::vector<PhoneBookEntry> book;
    // Counts calls of entries(), which lets a test tell a fresh read from names kept earlier.
    int reads = 0;
    PhoneBookAccess currentAccess() const override { return access; }
    QCoro::Task<std::vector<PhoneBookEntry>> entries() override
    {
        ++reads;
        // Hands out a copy, so entries added to the book later show up only after another read.
        co_return std::vector<PhoneBookEntry>(book);
    }
    QCoro::Task<PhoneBookAccess> requestAccess() override { co_return access; }
    QCoro::Task<QStringList> phoneNumbers() override { co_return QStringList(); }
};

// Runs several rounds because handling one event may queue the next. It does not wait for time to
// pass: work that takes longer is awaited with qWaitFor() instead.
void settle()
{
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();
}

// The book comes first because both the rig and the contacts are built on it. The links capture
// this fixture, and a pane is a local of the test body, so it is gone before the fields it reads.
class PeoplePaneTest : public ::testing::Test {
protected:
    std::shared_ptr<Book> book = std::make_shared<Book>();
    // Stands for the server's matching of numbers to accounts. The account id is "c" plus the
    // number, so "+79991000002" becomes "c+79991000002", the form of id the tests below look for.
    test::ContactNamesRig rig{book, [](QStringList phones) -> QCoro::Task<std::vector<ContactMatch>> {
                                  std::vector<ContactMatch> found;
                                  for (const QString& phone : phones)
                                      found.push_back(ContactMatch{QStringLiteral("c") + phone, QStringLiteral("kin"),
                                                                   QStringLiteral("Родня"), {}, {}, {}, {}, phone});
                                  co_return found;
                              }};
    // Has no store at first, so the pane shows the names from the search until a test calls
    // setStore().
    MacContacts contacts{book};
    // The order matters: rows 0, 1 and 2 are u1, u2 and u3, and the tests click and compare by
    // these positions.
    People answer{person("u1", "Сергей", QStringLiteral("sergey")), person("u2", "Дмитрий", std::nullopt),
                  person("u3", "Ольга", QStringLiteral("olya"))};
    QSet<QString> hidden;
    // The callback the pane registers. A test calls it after changing the hidden set.
    std::function<void()> hiddenChanged;
    // Ids in the order their cards were requested; the last one is the card opened most recently.
    std::vector<QString> cards;

    // Builds the pane, shows it at the given width and lets the first search finish. Anything that
    // should shape the first result, such as the answer or the hidden set, has to be set before
    // this call.
    std::unique_ptr<PeoplePane> pane(int width)
    {
        PeopleLinks links;
        // Ignores the query and returns a copy of the answer, so typing does not narrow the rows.
        // Three rows after a query means that the results are still there, not that three people
        // matched.
        links.search = [this](QString) -> QCoro::Task<People> { co_return People(answer); };
        // This id is not in the answer, so nobody is dropped as being the user.
        links.myId = [] { return std::optional<QString>(QStringLiteral("me")); };
        links.hides = [this](const QString& id) { return hidden.contains(id); };
        links.onHiddenChanged = [this](QObject*, std::function<void()> changed) {
            hiddenChanged = changed;
            // There is no real signal behind this link, so an empty connection is returned.
            return QMetaObject::Connection();
        };
        links.card = [this](const QString& id, QWidget* parent) {
            cards.push_back(id);
            // The card belongs to the parent it is given, so the test has nothing to delete.
            auto* card = new QLabel(QStringLiteral("card ") + id, parent);
            card->setObjectName(QStringLiteral("card-") + id);
            return card;
        };
        links.contacts = &contacts;
        auto p = std::make_unique<PeoplePane>(std::move(links));
        p->resize(width, 600);
        p->show();
        settle();
        return p;
    }
    // Flattens each row to "name|subtitle", which lets one comparison cover order, name and login.
    static QStringList names(const PeoplePane& p)
    {
        QStringList out;
        for (const PeopleRow& row : p.rows()->rows())
            out << row.name + u'|' + row.subtitle;
        return out;
    }
};

TEST_F(PeoplePaneTest, SplitsFromSevenHundredTwentyAndTakesTurnsBelow)
{
    struct Case {
        int width;
        bool wide;
    };
    // The two widths sit on either side of the switch: 720 is already wide and 719 still narrow.
    for (const Case c : {Case{720, true}, Case{719, false}}) {
        SCOPED_TRACE(c.width);
        auto p = pane(c.width);
        EXPECT_EQ(p->isWide(), c.wide);
        EXPECT_TRUE(p->listColumn()->isVisible());
        EXPECT_EQ(p->detailArea()->isVisible(), c.wide) << "narrow: the list alone until a pick";
        EXPECT_EQ(p->backButton()->isVisible(), false);
        // visualRect() is in the viewport's coordinates, so the click goes to the viewport and not
        // to the list around it. Row 1 is u2.
        QTest::mouseClick(p->list()->viewport(), Qt::LeftButton, {}, p->list()->visualRect(p->rows()->index(1)).center());
        EXPECT_EQ(p->selected(), QStringLiteral("u2"));
        EXPECT_EQ(p->detailArea()->isVisible(), true);
        // After a pick the wide pane shows both columns, while the narrow one trades the list for
        // the card and offers the way back.
        EXPECT_EQ(p->listColumn()->isVisible(), c.wide);
        EXPECT_EQ(p->backButton()->isVisible(), !c.wide);
        if (!c.wide) {
            // The query is changed while the list is out of sight, to show that going back clears
            // the pick but not the text.
            p->searchField()->setText(QStringLiteral("Ол"));
            settle();
            QTest::mouseClick(p->backButton(), Qt::LeftButton);
            EXPECT_EQ(p->selected(), std::nullopt);
            EXPECT_TRUE(p->listColumn()->isVisible());
            EXPECT_EQ(p->searchField()->text(), QStringLiteral("Ол")) << "the query stays";
            EXPECT_EQ(p->rows()->rowCount(), 3);
        }
    }
}

// The back bar's "Назад" is a plain button: its words and chevron in the text colour.
// The results have 6 blank points above the first row and below the last, inside what
// scrolls; the rows between are all of one height, and each row's highlight keeps clear of it.
TEST_F(PeoplePaneTest, TheResultsArePaddedAboveTheFirstRowAndBelowTheLast)
{
    auto p = pane(900);
    QListView* list = p->list();
    ASSERT_EQ(p->rows()->rowCount(), 3);
    const auto rect = [&](int row) { return list->visualRect(p->rows()->index(row)); };
    // The middle row carries no padding, so its height is the measure for the other two. If it
    // were 40 with a padding of 6, the first row would be 46 high and row 1 would start at 46.
    const int row = rect(1).height();
    EXPECT_EQ(rect(0).top(), 0);
    EXPECT_EQ(rect(0).height(), row + PeoplePane::listPadding);
    EXPECT_EQ(rect(2).height(), row + PeoplePane::listPadding);
    EXPECT_EQ(rect(1).top(), row + PeoplePane::listPadding);
    // The first row drawn selected: its fill starts 6 below the row's top.
    p->select(QStringLiteral("u1"));
    // The row is painted alone at the origin, so a pixel's y is its distance from the row's top.
    QImage image(rect(0).size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        QStyleOptionViewItem option;
        // The option is given a rectangle but no selected state, so the highlight has to come from
        // what select() recorded.
        option.rect = QRect(QPoint(0, 0), rect(0).size());
        list->itemDelegate()->paint(&painter, option, p->rows()->index(0));
    }
    const int middle = image.width() / 2;
    // Samples two pixels to each side of the edge, at 4 and 8 for a padding of 6, so a softened
    // edge pixel does not decide the result.
    EXPECT_EQ(qAlpha(image.pixel(middle, PeoplePane::listPadding - 2)), 0) << "blank above the first row";
    EXPECT_GT(qAlpha(image.pixel(middle, PeoplePane::listPadding + 2)), 0) << "the highlight below it";
}

TEST_F(PeoplePaneTest, TheBackButtonIsDrawnInTheTextColour)
{
    auto p = pane(600);
    // At this width the button appears only once somebody is selected.
    p->select(QStringLiteral("u2"));
    settle();
    ASSERT_TRUE(p->backButton()->isVisible());
    const QImage shot = p->backButton()->grab().toImage();
    const KitColors& colors = ViewTheme::current().colors();
    // Sums the differences of the three channels, which tolerates slight blending at glyph edges:
    // a colour off by 10 in each channel gives 30 and counts, one off by 20 in two channels gives
    // 40 and does not.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 40;
    };
    int text = 0, accent = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            text += near(c, colors.text) ? 1 : 0;
            accent += near(c, colors.primary) ? 1 : 0;
        }
    // A minimum count proves that the label was really drawn; without it a blank button would pass
    // the accent check.
    EXPECT_GT(text, 20);
    EXPECT_EQ(accent, 0);
}

// The chevron is part of the label, so it grows with the text scale as the words do.
TEST_F(PeoplePaneTest, TheBackButtonsChevronFollowsTheTextScale)
{
    auto p = pane(600);
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // The theme is shared by the whole process, so the old scale is put back however the test
    // ends. Otherwise later tests would measure at 1.5.
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    theme.setTextScale(1);
    const int plain = p->backButton()->iconSize().height();
    theme.setTextScale(1.5);
    const int large = p->backButton()->iconSize().height();
    EXPECT_GE(plain, 15);
    // Asks for 1.4 times and not the full 1.5 to leave room for rounding to whole pixels: from 15
    // the icon must reach 21, where exact growth would give 22.5.
    EXPECT_GE(large, plain * 1.4);
}

TEST_F(PeoplePaneTest, ShowsThePeopleNotHiddenByTheirPhoneBookNames)
{
    auto p = pane(900);
    EXPECT_EQ(names(*p), (QStringList{"Сергей Петров|@sergey", "Дмитрий Петров|", "Ольга Петров|@olya"}));
    // The phone book knows Сергей as "Серёжа": the row follows without a new search.
    book->book = {{"+79991000002", "Серёжа"}};
    // The id is the one the rig's matching gives for the number just put in the book, which is
    // what ties this person to "Серёжа".
    answer.push_back(person("c+79991000002", "Сергей", QStringLiteral("kin")));
    p->refresh();
    settle();
    // Attached after the last search has finished, so the new name can only come from the contacts
    // telling the pane.
    contacts.setStore(&rig.store);
    ASSERT_TRUE(QTest::qWaitFor([&] { return names(*p).contains(QStringLiteral("Серёжа|@kin")); }, 5000));
    // Blocked or reported people leave; Return skips to the first one shown.
    hidden = {QStringLiteral("u1")};
    // Changing the set notifies nobody; the pane asks again who is hidden when this callback runs.
    hiddenChanged();
    EXPECT_FALSE(names(*p).join(u',').contains(QStringLiteral("@sergey")));
    // u1 is the first person in the answer but is hidden now, so Return has to land on u2.
    QTest::keyClick(p->searchField()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(p->selected(), QStringLiteral("u2"));
    EXPECT_EQ(cards.back(), QStringLiteral("u2"));
    test::expectReadable(p.get());
}

// A plain list view says its current row is focused wherever the keys are; beside a card the
// list's row must not claim the keys the card's buttons hold.
TEST_F(PeoplePaneTest, ARowReadsFocusedOnlyWhileTheKeysAreOnTheList)
{
    auto p = pane(900);
    auto* list = p->findChild<QListView*>(QStringLiteral("peopleResults"));
    ASSERT_NE(list, nullptr);
    // Qt gives keyboard focus only within the active window, so the pane is activated before the
    // list asks for it.
    p->activateWindow();
    list->setFocus();
    // Makes row 0 current. It stays current after the focus moves away, which is the very case
    // where the row must stop reading as focused.
    list->setCurrentIndex(list->model()->index(0, 0));
    settle();
    QAccessibleInterface* listItem = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(listItem, nullptr);
    ASSERT_GE(listItem->childCount(), 3);
    QAccessibleInterface* first = listItem->child(0);
    EXPECT_EQ(first->text(QAccessible::Name), QStringLiteral("Сергей Петров, @sergey"));
    EXPECT_EQ(first->role(), QAccessible::ListItem);
    // Activation may arrive late from the window system, so the focus is awaited before the row's
    // state is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->hasFocus(); }, 2000));
    EXPECT_TRUE(first->state().focused);

    p->searchField()->lineEdit()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->hasFocus(); }, 2000));
    EXPECT_FALSE(listItem->child(0)->state().focused);

    // Pressing the row as assistive technology does opens the person's card.
    listItem->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(p->selected(), QStringLiteral("u3"));
}

TEST_F(PeoplePaneTest, EmptyResultsSayWhyAndReturnDoesNothing)
{
    // Set before pane(), because the first search already uses both. The one person found is
    // hidden, which leaves no row to show.
    answer = {person("u1", "Сергей", std::nullopt)};
    hidden = {QStringLiteral("u1")};
    auto p = pane(900);
    EXPECT_EQ(p->emptyLabel()->text(), PeoplePane::nobodyYet);
    EXPECT_TRUE(p->emptyLabel()->isVisible());
    // Spaces only are a query all the same.
    p->searchField()->setText(QStringLiteral("  "));
    // Ends the typing pause at once, so the test does not wait in real time.
    p->model().endPauseForTesting();
    settle();
    EXPECT_EQ(p->emptyLabel()->text(), PeoplePane::nobodyFound);
    // With no row shown Return has nothing to open: no selection and no card requested.
    QTest::keyClick(p->searchField()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(p->selected(), std::nullopt);
    EXPECT_TRUE(cards.empty());
}

TEST_F(PeoplePaneTest, APhoneBookContactOpensItsCardOutsideTheResults)
{
    book->book = {{"+79991000003", "Мама"}};
    contacts.setStore(&rig.store);
    auto p = pane(900);
    MacContactsButton* section = p->contactsSection();
    ASSERT_TRUE(section);
    EXPECT_FALSE(section->list()->isVisible()) << "closed at first";
    QTest::mouseClick(section->header(), Qt::LeftButton);
    // Opening the section shows names that have to be read and matched first, so the row is
    // awaited.
    ASSERT_TRUE(QTest::qWaitFor([&] { return section->model()->rowCount() == 1; }, 5000));
    EXPECT_EQ(section->model()->rowAt(0)->name, QStringLiteral("Мама"));
    const QModelIndex mom = section->model()->index(0);
    QTest::mouseClick(section->list()->viewport(), Qt::LeftButton, {}, section->list()->visualRect(mom).center());
    // This id is not in the search answer. The selection may therefore name somebody who has no
    // row among the results.
    EXPECT_EQ(p->selected(), QStringLiteral("c+79991000003"));
    EXPECT_TRUE(section->expanded()) << "the section stays open";
    // The row's position is found by its distance from the first element, so the third row gives
    // index 2. None may be highlighted, since the person picked is not one of them.
    for (const PeopleRow& row : p->rows()->rows())
        EXPECT_FALSE(p->rows()->index(&row - p->rows()->rows().data()).data(PeopleRowModel::selectedRole).toBool());
}

TEST_F(PeoplePaneTest, TheContactsHeaderReachedByTabIsOutlinedInTheAccentNotRaisedAsUnderThePointer)
{
    contacts.setStore(&rig.store);
    auto p = pane(900);
    p->activateWindow();
    // Moving by Tab needs an active window, so the test stops here if the pane does not become
    // one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(p.get()));
    MacContactsButton* section = p->contactsSection();
    ASSERT_TRUE(section);
    EXPECT_TRUE(test::outlinedOnceTabbedTo(section->header(), ViewTheme::current().colors().primary));
    QTest::keyClick(section->header(), Qt::Key_Space);
    EXPECT_TRUE(section->expanded()) << "the keys open it as a click does";
}

// The header is the text with the contacts symbol beside it, in the text's colour; no arrow.
TEST_F(PeoplePaneTest, TheContactsHeaderIsItsTextWithTheContactsSymbol)
{
    contacts.setStore(&rig.store);
    auto p = pane(900);
    MacContactsButton* section = p->contactsSection();
    ASSERT_TRUE(section);
    QToolButton* header = section->header();
    EXPECT_EQ(header->text(), QStringLiteral("Контакты этого компьютера"));
    EXPECT_EQ(header->arrowType(), Qt::NoArrow);
    EXPECT_EQ(header->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_EQ(header->font(), ViewTheme::current().styleFont(KitTextStyle::body)) << "a plain button's label";
    ASSERT_FALSE(header->icon().isNull());
    const QSize side = header->iconSize();
    // The header's icon and a symbol painted directly go onto two blank images of the same size
    // and format, so they can be compared pixel by pixel.
    QImage shown(side, QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    {
        QPainter painter(&shown);
        header->icon().paint(&painter, QRect(QPoint(0, 0), side));
    }
    const QColor text = ViewTheme::current().colors().text;
    QImage expected(side, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
        QPainter painter(&expected);
        // The symbol's box follows from the body text size times the text scale. It is then
        // centred: a side of 20 with a box of 16 leaves (20 - 16) / 2 = 2 on each side.
        const double box = KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body) * ViewTheme::current().textScale());
        KitIcons::paint(painter, QStringLiteral("person.crop.rectangle.stack"),
                        QRectF((side.width() - box) / 2, (side.height() - box) / 2, box, box), text);
    }
    EXPECT_EQ(shown, expected);
    // Two blank images would be equal as well, so this counts pixels that are more than half
    // opaque and exactly in the text colour.
    int inked = 0;
    for (int y = 0; y < side.height(); ++y)
        for (int x = 0; x < side.width(); ++x)
            inked += shown.pixelColor(x, y).alpha() > 128 && shown.pixelColor(x, y).rgb() == text.rgb();
    EXPECT_GT(inked, 10);
    QTest::mouseClick(header, Qt::LeftButton);
    EXPECT_TRUE(section->expanded());
    EXPECT_EQ(header->arrowType(), Qt::NoArrow) << "open, it keeps the symbol";
}

// At a larger text the symbol grows with the words and its square with it: none of it is cut.
TEST_F(PeoplePaneTest, TheContactsHeadersSymbolGrowsWholeWithTheTextScale)
{
    contacts.setStore(&rig.store);
    auto p = pane(900);
    QToolButton* header = p->contactsSection()->header();
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // Puts the shared theme's scale back on leaving the test, also after a failed assertion.
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    for (const double scale : {1.0, 1.5}) {
        theme.setTextScale(scale);
        const double box = KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body) * ViewTheme::current().textScale());
        const QSize side = header->iconSize();
        // The square must hold the whole box. With a side of 20 and a box of 24 the centred offset
        // would be -2, and the symbol would lose its edges.
        EXPECT_GE(side.width(), box) << scale;
        EXPECT_GE(side.height(), box) << scale;
        QImage shown(side, QImage::Format_ARGB32_Premultiplied);
        shown.fill(Qt::transparent);
        {
            QPainter painter(&shown);
            header->icon().paint(&painter, QRect(QPoint(0, 0), side));
        }
        // Painted anew for each scale, since the box and the square both change with it.
        QImage whole(side, QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        {
            QPainter painter(&whole);
            KitIcons::paint(painter, QStringLiteral("person.crop.rectangle.stack"),
                            QRectF((side.width() - box) / 2, (side.height() - box) / 2, box, box),
                            theme.colors().text);
        }
        EXPECT_EQ(shown, whole) << scale;
    }
}

// Builds the section directly, without a pane. Both cases end with an empty list and differ in the
// caption and in whether a button to choose a source is offered.
TEST_F(PeoplePaneTest, TheContactsSectionTellsWhyNothingIsListed)
{
    struct Case {
        const char* what;
        PhoneBookAccess access;
        std::vector<PhoneBookEntry> entries;
        QString caption;
        bool choose;
    };
    const Case cases[] = {
        {"no source chosen", PhoneBookAccess::denied, {}, MacContactsButton::noSourceText, true},
        {"nobody found", PhoneBookAccess::granted, {}, MacContactsButton::emptyText, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        book->access = c.access;
        book->book = c.entries;
        // New contacts for each case, so nothing read in the previous one carries over; the book
        // and the store are shared.
        MacContacts shown(book);
        shown.setStore(&rig.store);
        MacContactsButton section(shown, {});
        section.show();
        // The caption is checked as visible, and it belongs to the opened section.
        section.setExpanded(true);
        // While reading is still under way the section cannot know that the book is empty, so the
        // caption is read only afterwards.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.loading(); }, 5000));
        settle();
        EXPECT_EQ(section.caption()->text(), c.caption);
        EXPECT_TRUE(section.caption()->isVisible());
        EXPECT_EQ(section.chooseButton()->isVisible(), c.choose);
        EXPECT_FALSE(section.list()->isVisible());
        // These contacts end with the loop pass while the store lives on in the rig, so the two
        // are parted while both still exist.
        shown.setStore(nullptr);
    }
}

// A card added to a CardDAV book reaches nobody by itself: «Обновить» reads the book again
// and shows the name it now gives.
TEST_F(PeoplePaneTest, TheRefreshReadsThePhoneBookAgain)
{
    // Written with spaces and hyphens on purpose. The lookup below uses the plain "+79991000005",
    // so the number has to be normalized before it is matched.
    book->book = {PhoneBookEntry{QStringLiteral("+7 999 100-00-02"), QStringLiteral("Серёжа")}};
    contacts.setStore(&rig.store);
    auto p = pane(900);
    // Lets the first read finish, so that the count taken next is a steady baseline.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !contacts.loading(); }, 5000));
    const int before = book->reads;
    book->book.push_back(PhoneBookEntry{QStringLiteral("+7 999 100-00-05"), QStringLiteral("Оленька")});
    p->refreshButton()->click();
    // Both conditions are needed: loading() may still be false just after the click, and a higher
    // count shows that a read began but not that its names have arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return book->reads > before && !contacts.loading(); }, 5000));
    settle();
    // The second argument is the name to fall back on. Getting "Оленька" instead shows that the
    // added entry was read and matched.
    EXPECT_EQ(contacts.name(QStringLiteral("c+79991000005"), QStringLiteral("Ольга")), QStringLiteral("Оленька"));
}

TEST(SocialStateView, TheSpinnerAloneWhileLoadingElseTheTextAndItsRetry)
{
    SocialStateView view;
    // The view has its own show() with a text and a retry, which hides the one of QWidget, so the
    // base class is named here.
    view.QWidget::show();
    int retries = 0;
    // No text means loading. The retry passed along must not bring up its button yet.
    view.show(std::nullopt, [&] { ++retries; });
    EXPECT_TRUE(view.spinner()->isVisible());
    EXPECT_FALSE(view.retryButton()->isVisible());
    EXPECT_FALSE(view.messageLabel()->isVisible());
    // A text without a callback shows the message alone, as there is nothing a button could do.
    view.show(QStringLiteral("Ошибка: нет связи"), {});
    EXPECT_FALSE(view.spinner()->isVisible());
    EXPECT_FALSE(view.retryButton()->isVisible());
    view.show(QStringLiteral("Ошибка: нет связи"), [&] { ++retries; });
    ASSERT_TRUE(view.retryButton()->isVisible());
    // One click gives exactly one call, although a callback was handed over in two of the three
    // states.
    QTest::mouseClick(view.retryButton(), Qt::LeftButton);
    EXPECT_EQ(retries, 1);
}

} // namespace
} // namespace qelt
