// The recipients picker over a scripted batch: which chats it lists and finds, that a
// click anywhere on a row ticks it, that it sends in the list's order, what it shows
// while sending and after a failure, and that a retry sends only what is missing.

#include "Recipients/MacRecipients054.h"

#include "Cache/JSONDiskCache.h"
#include "Contacts/ContactNamesStore.h"
#include "Contacts/MacContacts.h"
#include "Contacts/PhoneBook.h"
#include "Harness/InkHeight.h"
#include "Harness/TestTask.h"
#include "Support/SharedTask.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QAccessible>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

#include <stdexcept>

namespace qelt::test {
namespace {

// Fills in only an id and a title; the other fields keep their defaults, so a test sets systemKey,
// readOnly, type or peerId itself where it matters. A std::nullopt title makes a chat with no name
// of its own.
ChatSummary chat(const QString& id, std::optional<QString> title)
{
    ChatSummary c;
    c.id = id;
    c.title = std::move(title);
    return c;
}

// Scripts the batch behind a picker. The callbacks hold a pointer to the Rig and read its fields
// as they run, so a test may change them after the sheet exists, and the Rig has to outlive the
// sheet: declare it first.
struct Rig {
    // One entry for each item that got through, as chat id, bar, item id, in order of delivery; a
    // failed send adds none.
    QStringList sent;
    QSet<QString> failing;
    bool maySend = true;
    // While it is set and unfinished, sends stop at it, so a test can look at the sheet in the
    // middle of a batch.
    std::optional<SharedTask> gate;

    std::unique_ptr<MacRecipients054> sheet(QStringList items, std::vector<ChatSummary> targets)
    {
        // A lambda coroutine reads its captures from the lambda object and not from its own frame,
        // so that object has to live until a suspended send has resumed.
        auto batch = std::make_unique<RecipientBatch>(
            std::move(items), [this] { return maySend; }, [](QString) -> QCoro::Task<bool> { co_return true; },
            [this](QString chatId, QString itemId, QString) -> QCoro::Task<void> {
                // Awaits a copy, so that several sends can wait on the one gate and the Rig keeps
                // its own to finish.
                if (gate)
                    co_await SharedTask(*gate);
                // Looked up after the gate has opened, so what counts is the set at that moment.
                // The exception is how a send fails; the sheet is expected to show
                // RecipientBatch::networkText for it.
                if (failing.contains(chatId))
                    throw std::runtime_error("offline");
                sent << chatId + QLatin1Char('|') + itemId;
            });
        auto s = std::make_unique<MacRecipients054>(std::move(batch), std::move(targets));
        // Shown at once, because the tests take the sheet's hiding as the sign that everything was
        // sent.
        s->show();
        return s;
    }
};

// Three of the five can be picked: the one with a systemKey and the read-only one are left out.
// They stand between the others, so g1, g2 and g3, at positions 0, 2 and 4 here, become rows 0, 1
// and 2.
std::vector<ChatSummary> family()
{
    ChatSummary section = chat(u"s"_qs, u"Мероприятия"_qs);
    section.systemKey = u"events"_qs;
    ChatSummary readOnly = chat(u"r"_qs, u"Новости"_qs);
    readOnly.readOnly = true;
    return {chat(u"g1"_qs, u"Дача"_qs), section, chat(u"g2"_qs, u"Семья"_qs), readOnly, chat(u"g3"_qs, std::nullopt)};
}

// Ticks go in as g2, g3, g1, and g3 is then taken off and put back, yet the sends must come out as
// g1, g2, g3. Neither the order of ticking nor a query that hides the rows may change what is
// sent.
TEST(RecipientsPicker, AQueryHidesTickedChatsThatStayCountedAndAreSentInListOrder)
{
    Rig rig;
    auto s = rig.sheet({u"m1"_qs}, family());
    EXPECT_EQ(s->shownIds(), (QStringList{u"g1"_qs, u"g2"_qs, u"g3"_qs}));
    EXPECT_EQ(s->sendButton()->text(), u"Отправить (0)"_qs);
    EXPECT_FALSE(s->sendButton()->isEnabled());
    EXPECT_FALSE(s->progressLabel()->isVisible());

    // A click on the row's empty stretch ticks it too.
    const QRect second = s->list()->visualRect(s->list()->model()->index(1, 0));
    // visualRect() gives viewport coordinates, so the click goes to the viewport and not to the
    // list around it.
    QTest::mouseClick(s->list()->viewport(), Qt::LeftButton, {}, QPoint(second.center().x(), second.center().y()));
    EXPECT_TRUE(s->ticked().contains(u"g2"_qs));
    // g3 on, g1 on, g3 off: with g2 from the click that leaves two.
    s->toggle(u"g3"_qs);
    s->toggle(u"g1"_qs);
    s->toggle(u"g3"_qs);
    EXPECT_EQ(s->sendButton()->text(), u"Отправить (2)"_qs);
    s->toggle(u"g3"_qs);
    // g3 has no title, so it is found by the name shown in place of one, and the upper case of the
    // query does not matter.
    s->searchField()->setText(u"ЧАТ"_qs);
    EXPECT_EQ(s->shownIds(), QStringList{u"g3"_qs});
    s->searchField()->setText(u"нет такого"_qs);
    EXPECT_TRUE(s->shownIds().isEmpty());
    EXPECT_EQ(s->sendButton()->text(), u"Отправить (3)"_qs);

    s->send();
    ASSERT_TRUE(waitUntil([&] { return !s->isVisible(); }));
    EXPECT_EQ(rig.sent, (QStringList{u"g1|m1"_qs, u"g2|m1"_qs, u"g3|m1"_qs}));
    EXPECT_EQ(s->result(), QDialog::Accepted);
}

TEST(RecipientsPicker, ReturnInTheSearchFieldSendsNothing)
{
    Rig rig;
    auto s = rig.sheet({u"m1"_qs}, family());
    // Ticked so that there is something to send; with an empty choice the keys would prove
    // nothing.
    s->toggle(u"g1"_qs);
    s->searchField()->setFocus();
    s->searchField()->setText(u"Сем"_qs);
    QTest::keyClick(s->searchField(), Qt::Key_Return);
    QTest::keyClick(s->searchField(), Qt::Key_Enter);
    // Gives a send started by the keys its turn before the checks.
    QCoreApplication::processEvents();
    EXPECT_TRUE(s->isVisible());
    EXPECT_TRUE(rig.sent.isEmpty());
    EXPECT_EQ(s->sendButton()->text(), u"Отправить (1)"_qs);
    // A push button in a QDialog is autoDefault unless told otherwise and can become the default
    // one, which Return in a line edit would then press.
    EXPECT_FALSE(s->sendButton()->isDefault());
}

// The rows' marks are in the system teal of the theme in force.
TEST(RecipientsPicker, TheMarksAreTheSystemTealOfTheThemeInForce)
{
    ViewTheme& theme = ViewTheme::current();
    // The theme is shared and outlives the test, so its colours are kept here and put back at the
    // end.
    const KitColors before = theme.colors();
    Rig rig;
    auto s = rig.sheet({u"m1"_qs}, family());
    s->toggle(u"g1"_qs);
    QListView* list = s->list();
    ASSERT_TRUE(list);
    QCoreApplication::processEvents();
    // The expected teals are plain numbers, so the check does not lean on systemColor().
    const std::pair<bool, QColor> cases[] = {{false, QColor(48, 176, 199)}, {true, QColor(64, 200, 224)}};
    for (const auto& [dark, teal] : cases) {
        SCOPED_TRACE(dark ? "dark" : "light");
        theme.setColors(KitColors::fromPalette(dark ? Palette::darkDefault() : Palette::lightDefault()));
        const QImage image = list->viewport()->grab().toImage();
        // Only pixels of exactly this colour count. The smoothed edge of a mark is blended with
        // what lies behind it, so the solid inside has to supply more than 10.
        int found = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                found += image.pixelColor(x, y).rgb() == teal.rgb();
        EXPECT_GT(found, 10);
    }
    theme.setColors(before);
}

// The tick carries no font of its own: body text's size, growing with the text scale.
TEST(RecipientsPicker, TheTickTakesBodyTextsSizeAndFollowsTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    Rig rig;
    auto s = rig.sheet({u"m1"_qs}, family());
    s->toggle(u"g1"_qs);
    QListView* list = s->list();
    ASSERT_TRUE(list);
    const QColor teal = systemColor(SystemColor::teal, theme.colors().palette.isDark());
    // Measures the teal ink at the end of row 0. Events run first so that a new text scale has
    // reached the layout, and the row's rectangle is read afresh on each call. QRect::right() is
    // the last column inside, so a strip from right() - 40 that is 41 wide ends exactly there: for
    // a row 300 wide at x = 0 it covers 259 to 299.
    const auto tickHeight = [&] {
        QCoreApplication::processEvents();
        const QRect row = list->visualRect(list->model()->index(0, 0));
        const QImage image = list->viewport()->grab().toImage();
        // The tick stands at the row's trailing end.
        return inkHeight(image, QRect(row.right() - 40, row.top(), 41, row.height()), teal);
    };
    theme.setTextScale(1.0);
    const int plain = tickHeight();
    theme.setTextScale(1.5);
    const int large = tickHeight();
    theme.setTextScale(before);
    // The filled circle fills 20 of the symbol's 24.
    EXPECT_NEAR(plain, KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body)) * 20 / 24, 1.5);
    // The scale multiplies the font size that goes into boxFor(), not the box that comes out. A
    // box of 36, for example, would hold a circle of 36 * 20 / 24 = 30; the 1.5 leaves room for
    // rounding and soft edges.
    EXPECT_NEAR(large, KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body) * 1.5) * 20 / 24, 1.5);
}

// A row is a plain button: the pointer over it lights nothing up.
TEST(RecipientsPicker, ARowUnderThePointerLooksAsAnyOther)
{
    Rig rig;
    auto s = rig.sheet({u"m1"_qs}, family());
    QListView* list = s->list();
    ASSERT_TRUE(list);
    QCoreApplication::processEvents();
    const QModelIndex index = list->model()->index(0, 0);
    const QRect row = list->visualRect(index);
    // Paints row 0 with the list's own delegate on a white image. The two pictures differ in
    // State_MouseOver alone, so any unequal pixel is drawn for the pointer.
    const auto drawn = [&](bool over) {
        QImage image(row.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        // Moved to the origin, since the image holds this one row and nothing above it.
        option.rect = QRect(QPoint(0, 0), row.size());
        option.state = QStyle::State_Enabled;
        if (over)
            option.state |= QStyle::State_MouseOver;
        list->itemDelegate()->paint(&painter, option, index);
        return image;
    };
    EXPECT_EQ(drawn(true), drawn(false));
}

// With the keys alone: the search has them as the sheet opens, Tab takes them to the rows,
// Space and Return tick the keyboard's row, which stays where it is, and a screen reader
// hears the ticked rows selected and the current one focused only while the list has the keys.
TEST(RecipientsPicker, TheKeysFindTickAndReadTheRows)
{
    Rig rig;
    auto s = rig.sheet({u"m1"_qs}, family());
    // QApplication::focusWidget() is null while no window of the application is active, so the
    // focus checks wait for activation.
    s->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.get()));
    EXPECT_EQ(QApplication::focusWidget(), s->searchField());

    QTest::keyClick(s->searchField(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), s->list());
    // The list has a current row as soon as it gets the keys, so a single Down leads to row 1,
    // which is g2.
    ASSERT_EQ(s->list()->currentIndex().row(), 0);
    QTest::keyClick(s->list(), Qt::Key_Down);
    QTest::keyClick(s->list(), Qt::Key_Space);
    EXPECT_EQ(s->ticked(), QSet<QString>{u"g2"_qs});
    EXPECT_EQ(s->list()->currentIndex().row(), 1);
    QTest::keyClick(s->list(), Qt::Key_Down);
    QTest::keyClick(s->list(), Qt::Key_Return);
    EXPECT_EQ(s->ticked(), (QSet<QString>{u"g2"_qs, u"g3"_qs}));
    // Both keys toggle: Return has just ticked g3, and Space on the same row takes the tick off.
    QTest::keyClick(s->list(), Qt::Key_Space);
    EXPECT_EQ(s->ticked(), QSet<QString>{u"g2"_qs});
    EXPECT_EQ(s->sendButton()->text(), u"Отправить (1)"_qs);

    // Qt's accessibility cache owns the interface, so it is not deleted here.
    QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(s->list());
    ASSERT_NE(rows, nullptr);
    ASSERT_GE(rows->childCount(), 3);
    EXPECT_EQ(rows->child(1)->text(QAccessible::Name), u"Семья"_qs);
    // Ticked and current fall on different rows here, 1 and 2, so a mix-up of the two states would
    // show.
    EXPECT_TRUE(rows->child(1)->state().selected);
    EXPECT_FALSE(rows->child(2)->state().selected);
    EXPECT_TRUE(rows->child(2)->state().focused);
    s->searchField()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s->list()->hasFocus(); }, 2000));
    // Row 2 is still the list's current row; what it lost is the keyboard, and the state has to
    // follow that.
    EXPECT_FALSE(rows->child(2)->state().focused);
    rows->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(s->ticked(), (QSet<QString>{u"g1"_qs, u"g2"_qs}));
}

// Two chats by two items make four sends. With g1 failing, the first run gets 2 of 4 through, and
// the retry adds the other two.
TEST(RecipientsPicker, WhileSendingNothingCanBeChangedAndAFailureOffersToSendWhatIsMissing)
{
    Rig rig;
    rig.gate = SharedTask();
    rig.failing = {u"g1"_qs};
    auto s = rig.sheet({u"a"_qs, u"b"_qs}, {chat(u"g1"_qs, u"Дача"_qs), chat(u"g2"_qs, u"Семья"_qs)});
    s->toggle(u"g1"_qs);
    s->toggle(u"g2"_qs);
    s->send();
    // Both are needed: a refused send() ends with hasStarted() still false.
    ASSERT_TRUE(waitUntil([&] { return s->isSending() && s->hasStarted(); }));
    EXPECT_FALSE(s->closeButton()->isEnabled());
    EXPECT_FALSE(s->sendButton()->isEnabled());
    EXPECT_EQ(s->sendButton()->text(), MacRecipients054::retryText);
    EXPECT_TRUE(s->spinner()->isVisible());
    EXPECT_EQ(s->progressLabel()->text(), u"Отправлено: 0 из 4"_qs);
    EXPECT_FALSE(s->list()->model()->index(0, 0).flags().testFlag(Qt::ItemIsEnabled));
    // reject() is what Escape calls in a QDialog and close() is what the window's own button does;
    // neither may hide the sheet while it sends.
    s->reject();
    s->close();
    EXPECT_TRUE(s->isVisible());
    // A direct call does not pass through the disabled rows, so toggle() has to refuse by itself:
    // g1 stays ticked.
    s->toggle(u"g1"_qs);
    EXPECT_TRUE(s->ticked().contains(u"g1"_qs));

    rig.gate->finish();
    ASSERT_TRUE(waitUntil([&] { return !s->isSending(); }));
    EXPECT_TRUE(s->isVisible());
    // g1 comes first in the list, so its failure has not kept g2 from being sent.
    EXPECT_EQ(rig.sent, (QStringList{u"g2|a"_qs, u"g2|b"_qs}));
    EXPECT_EQ(s->errorLabel()->text(), RecipientBatch::networkText);
    EXPECT_TRUE(s->errorLabel()->isVisible());
    EXPECT_EQ(s->progressLabel()->text(), u"Отправлено: 2 из 4"_qs);
    EXPECT_TRUE(s->sendButton()->isEnabled());
    EXPECT_TRUE(s->closeButton()->isEnabled());
    EXPECT_FALSE(s->spinner()->isVisible());
    // The choice stays fixed after a failure, as the retry works from what this batch still lacks.
    EXPECT_FALSE(s->list()->model()->index(0, 0).flags().testFlag(Qt::ItemIsEnabled));

    rig.failing.clear();
    s->sendButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !s->isVisible(); }));
    EXPECT_EQ(rig.sent, (QStringList{u"g2|a"_qs, u"g2|b"_qs, u"g1|a"_qs, u"g1|b"_qs}));
}

// Permission is refused before the first send, so the sheet goes back to choosing: the button
// keeps its count and does not turn to retryText.
TEST(RecipientsPicker, ARefusalBeforeTheStartKeepsTheChoiceEditable)
{
    Rig rig;
    rig.maySend = false;
    auto s = rig.sheet({u"a"_qs}, {chat(u"g1"_qs, u"Дача"_qs)});
    s->toggle(u"g1"_qs);
    s->send();
    QApplication::processEvents();
    EXPECT_EQ(s->errorLabel()->text(), RecipientBatch::unavailableText);
    EXPECT_FALSE(s->hasStarted());
    EXPECT_FALSE(s->progressLabel()->isVisible());
    EXPECT_EQ(s->sendButton()->text(), u"Отправить (1)"_qs);
    EXPECT_TRUE(s->list()->model()->index(0, 0).flags().testFlag(Qt::ItemIsEnabled));
    s->toggle(u"g1"_qs);
    EXPECT_TRUE(s->ticked().isEmpty());
    EXPECT_TRUE(rig.sent.isEmpty());

    // No batch at all: forwarding is unavailable from the start.
    MacRecipients054 none(nullptr, {chat(u"g1"_qs, u"Дача"_qs)});
    EXPECT_EQ(none.errorLabel()->text(), RecipientBatch::unavailableText);
}

// The error line is in the system red of the theme in force, also after the theme switches.
TEST(MacRecipients054, TheErrorLineIsInTheSystemRedOfTheTheme)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    theme.setColors(KitColors::fromPalette(Palette::lightDefault()));
    MacRecipients054 none(nullptr, {chat(u"g1"_qs, u"Дача"_qs)});
    const auto ink = [&] { return none.errorLabel()->palette().color(QPalette::WindowText); };
    EXPECT_EQ(ink(), systemColor(SystemColor::red, false));
    // The label already exists when the theme switches, so its colour has to be set again and not
    // just at construction.
    theme.setColors(KitColors::fromPalette(Palette::darkDefault()));
    EXPECT_EQ(ink(), systemColor(SystemColor::red, true));
    theme.setColors(before);
}

// A phone book with nobody in it: the user's names come from aliases alone.
struct EmptyBook final : PhoneBook {
    PhoneBookAccess currentAccess() const override { return PhoneBookAccess::denied; }
    QCoro::Task<std::vector<PhoneBookEntry>> entries() override { co_return std::vector<PhoneBookEntry>(); }
    QCoro::Task<PhoneBookAccess> requestAccess() override { co_return PhoneBookAccess::denied; }
    QCoro::Task<QStringList> phoneNumbers() override { co_return QStringList(); }
};

TEST(RecipientsPicker, RowsAreNamedByTheUsersOwnNamesAndFollowThemWhenTheyChange)
{
    // Each object below leans on earlier ones: the sheet on contacts, contacts on the store, the
    // store on the cache, the cache on the folder. Reverse destruction keeps that order right.
    QTemporaryDir dir;
    JSONDiskCache cache(dir.filePath(QStringLiteral("cache_json")));
    cache.setUser(QStringLiteral("me"));
    // The store is given its user only once the cache has loaded.
    cache.whenLoaded().waitForFinished();
    auto book = std::make_shared<EmptyBook>();
    ContactNamesStore store(book, cache,
                            [](QStringList) -> QCoro::Task<std::vector<ContactMatch>> { co_return std::vector<ContactMatch>(); });
    store.setUser(QStringLiteral("me"));
    MacContacts contacts(book);
    contacts.setStore(&store);
    ChatSummary direct = chat(u"d"_qs, u"Ольга Петрова"_qs);
    direct.type = u"direct"_qs;
    // The alias below is looked up by this peer id and not by the chat's own id, "d".
    direct.peerId = u"u7"_qs;
    ChatSummary system = chat(u"sys"_qs, u"Уведомления"_qs);
    system.type = u"direct"_qs;
    system.peerId = u"vamo-system"_qs;
    MacRecipients054 sheet(nullptr, {direct, system, chat(u"g"_qs, u"Семья"_qs)}, nullptr, &contacts);
    QListView* list = sheet.list();
    const auto names = [list] {
        QStringList out;
        for (int i = 0; i < list->model()->rowCount(); ++i)
            out << list->model()->index(i, 0).data().toString();
        return out;
    };
    // The system account is never offered.
    EXPECT_EQ(names(), (QStringList{u"Ольга Петрова"_qs, u"Семья"_qs}));
    // The same sheet must rename its row, and the test runs no event loop in between, so the
    // change has to arrive within the call.
    ASSERT_TRUE(store.setAliases080({{QStringLiteral("u7"), QStringLiteral("Мама")}}, QStringLiteral("me")));
    EXPECT_EQ(names(), (QStringList{u"Мама"_qs, u"Семья"_qs}));
    // The search finds the name shown.
    sheet.searchField()->setText(u"мам"_qs);
    EXPECT_EQ(names(), QStringList{u"Мама"_qs});
}

} // namespace
} // namespace qelt::test
