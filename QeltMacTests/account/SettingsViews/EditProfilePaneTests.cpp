/*
 * Drives the profile editing pane through its own widgets and checks what reaches the form, the
 * toast and the session. make() builds each fixture test's pane on an editor from one
 * ProfileStore, with a callback that counts into savedRuns. Edits enter as widget input or through
 * setForm(), and a save answers later, so the tests turn the event loop with qWaitFor() before
 * they read its result. The test of birthDayText() needs no pane.
 */
#include "SettingsViews/EditProfilePane.h"

#include "Account/ProfileFixture.h"
#include "Account/ProfileEditStore.h"
#include "Account/ProfileStore.h"
#include "Harness/AccessibleTree.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/SocialPill.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QShortcut>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// Typing as the user does: the field's text, then its edit signal (the test keyboard types ASCII only).
void type(QLineEdit* edit, const QString& text)
{
    // Appends to what the field holds, so a test that wants a replacement clears the field first.
    edit->setText(edit->text() + text);
    // setText() emits textChanged but not textEdited, which Qt keeps for the user's own edits;
    // without this line a slot on textEdited would miss the new text.
    Q_EMIT edit->textEdited(edit->text());
}

// The pane's callback captures this fixture, so a pane must not outlive it. The tests hold theirs
// in a local unique_ptr, gone before the fixture is destroyed.
class EditProfilePaneTest : public ProfileTest {
protected:
    std::unique_ptr<EditProfilePane> make()
    {
        auto pane = std::make_unique<EditProfilePane>(std::shared_ptr<ProfileEditStore>(profile.makeEditor()),
                                                      [this] { ++savedRuns; });
        pane->resize(620, 800);
        pane->show();
        return pane;
    }
    // Dereferences client while the fixture is being constructed, so client must be set by then;
    // SetUp() would be too late.
    ProfileStore profile{*client, nullptr, session};
    int savedRuns = 0;
};

TEST(BirthDayText, TwoDigitDayAndMonthAndADashWithoutADay)
{
    EXPECT_EQ(birthDayText(BirthDay{1985, 3, 7}), QStringLiteral("07.03.1985"));
    // The year is padded to four digits as well: 912 becomes 0912.
    EXPECT_EQ(birthDayText(BirthDay{912, 12, 31}), QStringLiteral("31.12.0912"));
    EXPECT_EQ(birthDayText(std::nullopt), QStringLiteral("—"));
}

TEST_F(EditProfilePaneTest, TheFieldsWriteTheFormAndTheErrorsFollowItLive)
{
    auto pane = make();
    EXPECT_EQ(pane->firstName()->text(), session.current->firstName);
    // clear() sends no textEdited; the type() call after it does, with the whole new name.
    pane->lastName()->clear();
    type(pane->lastName(), QStringLiteral("Иванова"));
    type(pane->middleName(), QStringLiteral("Ивановна"));
    EXPECT_EQ(pane->store().form().middleName, QStringLiteral("Ивановна"));
    pane->firstName()->selectAll();
    // A real key press: QLineEdit deletes the selected name and emits textEdited itself.
    QTest::keyClick(pane->firstName(), Qt::Key_Delete);
    EXPECT_EQ(pane->firstNameField()->error(), std::nullopt); // nothing until a save found it

    pane->save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->firstNameField()->error().has_value(); }));
    EXPECT_EQ(pane->firstNameField()->error(), QStringLiteral("Укажите имя"));
    EXPECT_EQ(pane->lastNameField()->error(), std::nullopt);
    EXPECT_EQ(pane->toast()->message(), std::nullopt); // an invalid form says so under its fields only
    // Once a save has found the error it follows each edit: a name takes it away and an empty
    // field brings it back, with no second save.
    type(pane->firstName(), QStringLiteral("Алиса"));
    EXPECT_EQ(pane->firstNameField()->error(), std::nullopt);
    pane->firstName()->clear();
    Q_EMIT pane->firstName()->textEdited(QString());
    EXPECT_EQ(pane->firstNameField()->error(), QStringLiteral("Укажите имя"));

    // A stored gender none of the pills names: none is chosen until one is clicked.
    ProfileForm form = pane->store().form();
    form.gender = QStringLiteral("other");
    pane->store().setForm(form);
    for (SocialPill* pill : pane->genderPills())
        EXPECT_FALSE(pill->isSelected());
    // Index 1 is the female pill. Its click writes the form and must leave the other two
    // unselected.
    pane->genderPills()[1]->click();
    EXPECT_EQ(pane->store().form().gender, QStringLiteral("female"));
    EXPECT_FALSE(pane->genderPills()[0]->isSelected());
    EXPECT_TRUE(pane->genderPills()[1]->isSelected());
    EXPECT_FALSE(pane->genderPills()[2]->isSelected());
}

TEST_F(EditProfilePaneTest, AScreenReaderNamesEveryFieldTheAboutMeFieldToo)
{
    auto pane = make();
    expectReadable(pane.get());
    EXPECT_TRUE(findAccessible(pane.get(), QAccessible::EditableText, QStringLiteral("О себе")))
        << dumpAccessibleTree(pane.get()).toStdString();
}

TEST_F(EditProfilePaneTest, TabLeavesTheAboutMeTextForTheSaveButtonAndWritesNoTab)
{
    auto pane = make();
    // Keyboard focus belongs to the active window, so the pane is activated before bio() asks for
    // it.
    pane->activateWindow();
    pane->bio()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->bio()->hasFocus(); }));
    pane->bio()->setPlainText(QStringLiteral("Люблю дачу"));
    // A QPlainTextEdit inserts a tab by default; the unchanged text shows that here the key moves
    // the focus instead.
    QTest::keyClick(pane->bio(), Qt::Key_Tab);
    EXPECT_EQ(pane->bio()->toPlainText(), QStringLiteral("Люблю дачу"));
    EXPECT_EQ(QApplication::focusWidget(), pane->saveButton());
    QTest::keyClick(pane->saveButton(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), pane->bio());
}

TEST_F(EditProfilePaneTest, TheCalendarChangesTheDayOnlyWhenConfirmed)
{
    auto pane = make();
    ProfileForm form = pane->store().form();
    form.birthDay.reset();
    pane->store().setForm(form);
    EXPECT_EQ(pane->dateButton()->text(), QStringLiteral("—"));
    pane->dateButton()->click();
    ASSERT_TRUE(pane->calendar());
    // With no birth day in the form the calendar opens on 1 January 1990, a mere starting point:
    // the button goes on showing the dash.
    EXPECT_EQ(pane->calendar()->selectedDate(), QDate(1990, 1, 1));
    EXPECT_EQ(pane->calendar()->minimumDate(), QDate(1900, 1, 1));
    EXPECT_EQ(pane->calendar()->maximumDate(), QDate::currentDate());
    pane->calendar()->setSelectedDate(QDate(1985, 3, 7));
    pane->datePopover()->close(); // any other way out changes nothing
    // Runs the deletions queued by deleteLater(), so that a popover closed above cannot be
    // mistaken for the one the next click opens.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(pane->dateButton()->text(), QStringLiteral("—"));

    pane->dateButton()->click();
    ASSERT_TRUE(pane->calendar());
    // The popover hangs below the button, centred on it.
    const QRect button(pane->dateButton()->mapToGlobal(QPoint(0, 0)), pane->dateButton()->size());
    const QRect popover = pane->datePopover()->frameGeometry();
    EXPECT_LE(std::abs(popover.center().x() - button.center().x()), 3); // the offscreen system nudges popups a little
    EXPECT_GE(popover.top(), button.bottom());
    pane->calendar()->setSelectedDate(QDate(1985, 3, 7));
    // The selection alone wrote nothing in the first round; this call carries the same date into
    // the button and the form.
    pane->confirmDate();
    EXPECT_EQ(pane->dateButton()->text(), QStringLiteral("07.03.1985"));
    ASSERT_TRUE(pane->store().form().birthDay);
    EXPECT_EQ(pane->store().form().birthDay->day, 7);
}

// The date button's symbols are set in its body text: they grow with the text scale as the
// date does, within the button's fixed frame.
TEST_F(EditProfilePaneTest, TheDateButtonsSymbolsFollowTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    // The theme is one object shared by all tests, so its scale is kept here and put back below.
    const double before = theme.textScale();
    auto pane = make();
    QAbstractButton* button = pane->dateButton();
    ASSERT_EQ(button->text(), QStringLiteral("—"));
    // The calendar mark's width: the span of drawn columns in the button's right half, the
    // outline left out. The date ("—") stays in the left half.
    const auto calendarSpan = [&] {
        const QImage shot = button->grab().toImage();
        // The plain surface, sampled near the top edge at mid-width; a pixel of another grey
        // counts as drawn.
        const QRgb surface = shot.pixel(shot.width() / 2, 2);
        int first = -1, last = -1;
        for (int x = shot.width() / 2; x < shot.width() - 3; ++x)
            for (int y = 3; y < shot.height() - 3; ++y)
                if (qGray(shot.pixel(x, y)) != qGray(surface)) {
                    // The first and last drawn columns give the width: columns 200 to 213 make 213
                    // - 200 + 1 = 14. With nothing drawn first stays -1 and the span is 0, which
                    // the assertion on base rejects.
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
        return first < 0 ? 0 : last - first + 1;
    };
    theme.setTextScale(1.0);
    const int base = calendarSpan();
    theme.setTextScale(1.4);
    const int grown = calendarSpan();
    // Restored ahead of the assertion, since a failed ASSERT leaves the test at once and would
    // leave the larger scale to the tests after it.
    theme.setTextScale(before);
    ASSERT_GT(base, 0);
    // A scale of 1.4 should widen the mark by about that much; 1.25 leaves room for whole pixels.
    // A base of 14 needs more than 17.5.
    EXPECT_GT(grown, base * 1.25) << base << " -> " << grown;
    EXPECT_EQ(button->size(), QSize(260, 34));
    // Set in the date's own body text, not a point larger.
    for (const double scale : {1.0, 1.4}) {
        theme.setTextScale(scale);
        EXPECT_DOUBLE_EQ(EditProfilePane::dateSymbolSide(),
                         KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body) * scale))
            << scale;
    }
    theme.setTextScale(before);
}

TEST_F(EditProfilePaneTest, ASaveToastsThenItsPageGoesOnceAndAFailureKeepsTheEdits)
{
    auto pane = make();
    pane->lastName()->clear();
    type(pane->lastName(), QStringLiteral("Иванова"));
    pane->firstName()->clear();
    type(pane->firstName(), QStringLiteral("Алиса"));
    type(pane->middleName(), QStringLiteral("Петровна"));
    // Only the first save is meant to fail. The click further down succeeds with nothing else
    // forced, so the test relies on this answer serving a single request.
    server->force(QStringLiteral("/api/users/me"), TestServer::Answer(400, R"({"message":"сбой"})", {}, 0, "PATCH"));
    // Ctrl+S saves as the button does.
    QShortcut* shortcut = nullptr;
    for (QShortcut* candidate : pane->findChildren<QShortcut*>())
        if (candidate->key() == QKeySequence(QKeySequence::Save))
            shortcut = candidate;
    ASSERT_NE(shortcut, nullptr);
    // Emitting the signal skips the key press, so the result does not depend on which window is
    // active.
    Q_EMIT shortcut->activated();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->toast()->message().has_value(); }, 10000));
    EXPECT_TRUE(pane->toast()->message()->startsWith(QStringLiteral("Ошибка: ")));
    EXPECT_FALSE(pane->saveButton()->isLoading());
    EXPECT_EQ(pane->middleName()->text(), QStringLiteral("Петровна"));

    pane->saveButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->toast()->message() == QStringLiteral("Профиль обновлён"); }, 10000));
    // Success comes in two steps: first the toast, with the button still busy and the callback not
    // yet run, then the callback.
    EXPECT_TRUE(pane->saveButton()->isLoading());
    EXPECT_EQ(savedRuns, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return savedRuns == 1; }, 10000));
    // The caller kept the page: it is usable again rather than busy for good.
    EXPECT_FALSE(pane->saveButton()->isLoading());
    // A little longer in the event loop, to catch a second run of the callback.
    QTest::qWait(100);
    EXPECT_EQ(savedRuns, 1);
}

TEST_F(EditProfilePaneTest, APageClosedDuringItsSaveIsLeftAloneAndTheSaveStillLands)
{
    auto pane = make();
    pane->lastName()->clear();
    type(pane->lastName(), QStringLiteral("Ivanova"));
    pane->firstName()->clear();
    type(pane->firstName(), QStringLiteral("Alisa"));
    type(pane->middleName(), QStringLiteral("Lvovna"));
    pane->save();
    // Destroys the pane while its request is still out; the save must reach the session without
    // it.
    pane.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return session.current && session.current->middleName == u"Lvovna"; }, 10000));
    // Long enough for a late callback to show itself, had the closed page left one waiting.
    QTest::qWait(1200);
    EXPECT_EQ(savedRuns, 0);
}

} // namespace
