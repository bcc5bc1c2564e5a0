/*
 * Checks the participant sheet on its own, without a presenter or call controls: a tile, a link
 * grade and a set of action callbacks go in, and rows, header, accessibility and the removal
 * question are read back. Which callbacks are set decides which moderation rows appear, and clicks
 * are expected to end up in those callbacks. Rows are looked up by their visible text, so a text
 * that changes with the link grade has to be read again before each lookup.
 */
#include "CallScreen/ParticipantSheet.h"

#include "CallScreen/CallChrome.h"
#include "CallScreen/CallSymbolButton.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QAccessible>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace qelt;
using CallUI::ScreenModel::Tile;

namespace {

// The other tile fields keep their defaults; a test varies just the name.
Tile person(QString name = QStringLiteral("Ольга Петрова"))
{
    Tile tile;
    tile.id = QStringLiteral("u7");
    tile.name = std::move(name);
    return tile;
}

// Compares the whole label and gives null when no button carries it.
QAbstractButton* buttonOf(QMessageBox& box, const QString& text)
{
    for (QAbstractButton* button : box.buttons()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace

TEST(ParticipantSheet, ShowsOnlyTheRowsItIsGivenInTheirOrder)
{
    ParticipantSheet::Actions none;
    // The profile row is the one that must be switched off; the second sheet leaves the flag alone
    // and shows it. Writing and full screen appear even without a callback.
    none.showsProfile = false;
    ParticipantSheet plain(person(), LinkGrade::good, none);
    EXPECT_EQ(plain.rowTexts(), (QStringList{QStringLiteral("Написать"), QStringLiteral("Во весь экран"),
                                             CallUI::Chrome::peerLinkLine(LinkGrade::good)}));

    ParticipantSheet::Actions all;
    // An empty function is enough: the row depends on a callback being set, not on what it does.
    all.onMute = [] {};
    all.onRemove = [] {};
    ParticipantSheet moderator(person(), LinkGrade::weak, all);
    EXPECT_EQ(moderator.rowTexts(),
              (QStringList{QStringLiteral("Написать"), QStringLiteral("Во весь экран"), QStringLiteral("Профиль"),
                           QStringLiteral("Выключить микрофон участника"), QStringLiteral("Удалить из конференции"),
                           CallUI::Chrome::peerLinkLine(LinkGrade::weak)}));
}

// The painted name is read as the sheet's heading, over the name's place in the header,
// and follows the participant.
TEST(ParticipantSheet, TheHeadersNameIsAHeading)
{
    ParticipantSheet sheet(person(), LinkGrade::good, {});
    sheet.resize(420, 560);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // This interface is kept and asked again after the tile changes, so setTile() has to update
    // the element in place instead of making a new one.
    QAccessibleInterface* name = QAccessible::queryAccessibleInterface(sheet.nameElement());
    ASSERT_TRUE(name);
    EXPECT_EQ(name->role(), QAccessible::Heading);
    EXPECT_EQ(name->text(QAccessible::Name), QStringLiteral("Ольга Петрова"));
    // Right of the close button and the avatar, inside the header above the rows.
    const QRect place = sheet.nameElement()->geometry();
    EXPECT_GE(place.left(), sheet.closeButton()->geometry().right() + 2 * 22);
    EXPECT_GT(place.height(), 0);
    // The rows are found by object name, which makes that name part of what the sheet must keep.
    EXPECT_LE(place.bottom(), sheet.findChild<QWidget*>(QStringLiteral("participantRows"))->geometry().top());
    sheet.setTile(person(QStringLiteral("Дмитрий")));
    EXPECT_EQ(name->text(QAccessible::Name), QStringLiteral("Дмитрий"));
}

TEST(ParticipantSheet, TheLinkLineSaysStillMeasuringWhileRingingOrUnknown)
{
    ParticipantSheet sheet(person(), LinkGrade::ringing, {});
    // Two grades share one sentence: ringing, where nothing can be measured yet, and unknown.
    const QString measuring = QStringLiteral("Связь с этим участником: пока измеряем");
    EXPECT_EQ(sheet.rowTexts().last(), measuring);
    sheet.setLink(LinkGrade::unknown);
    EXPECT_EQ(sheet.rowTexts().last(), measuring);
    sheet.setLink(LinkGrade::broken);
    // Only the difference is checked, so the wording for a broken link may change freely.
    EXPECT_NE(sheet.rowTexts().last(), measuring);
    EXPECT_FALSE(sheet.row(sheet.rowTexts().last())->isEnabled()) << "the link line is no button";
    // A reader meets it as a line of text that follows the grade.
    QAccessibleInterface* line = QAccessible::queryAccessibleInterface(sheet.row(sheet.rowTexts().last()));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->role(), QAccessible::StaticText);
    // The line is renamed while a reader holds its interface; the same interface must give the new
    // text.
    sheet.setLink(LinkGrade::unknown);
    EXPECT_EQ(line->text(QAccessible::Name), measuring);
}

TEST(ParticipantSheet, ActionRowsCallTheirActions)
{
    QStringList done;
    ParticipantSheet::Actions actions;
    actions.onWrite = [&] { done << QStringLiteral("write"); };
    actions.onFullscreen = [&] { done << QStringLiteral("fullscreen"); };
    actions.onProfile = [&] { done << QStringLiteral("profile"); };
    actions.onClose = [&] { done << QStringLiteral("close"); };
    // Removal has no callback here because its row asks a question first and would not act on a
    // single click.
    actions.onMute = [&] { done << QStringLiteral("mute"); };
    ParticipantSheet sheet(person(), LinkGrade::good, actions);
    sheet.resize(440, 480);
    sheet.show();
    // Clicks need rows that are laid out, so the sheet has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // The click order is also the expected log: the four rows from top to bottom, then the close
    // button.
    for (const QString& text : {QStringLiteral("Написать"), QStringLiteral("Во весь экран"), QStringLiteral("Профиль"),
                                QStringLiteral("Выключить микрофон участника")})
        QTest::mouseClick(sheet.row(text), Qt::LeftButton);
    QTest::mouseClick(sheet.closeButton(), Qt::LeftButton);
    EXPECT_EQ(done, (QStringList{QStringLiteral("write"), QStringLiteral("fullscreen"), QStringLiteral("profile"),
                                 QStringLiteral("mute"), QStringLiteral("close")}));
    EXPECT_GE(sheet.row(QStringLiteral("Написать"))->height(), 64);
}

TEST(ParticipantSheet, RemovalAsksFirstAndOnlyRemoveRemoves)
{
    // Long enough not to fit the header's two lines at a width of 440, which the checks below rely
    // on.
    const QString name = QStringLiteral("Ольга Петрова-Водкина, старшая сестра мамы по отцовской линии из Рязани");
    int removed = 0;
    ParticipantSheet::Actions actions;
    actions.onRemove = [&] { ++removed; };
    ParticipantSheet sheet(person(name), LinkGrade::good, actions);
    sheet.resize(440, 480);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_LE(sheet.headerLines().size(), 2);
    // The header lines joined with spaces would give the full name back if nothing had been cut.
    EXPECT_NE(sheet.headerLines().join(QLatin1Char(' ')), name) << "cut in the header";

    EXPECT_FALSE(sheet.confirmRemoval());
    QTest::mouseClick(sheet.row(QStringLiteral("Удалить из конференции")), Qt::LeftButton);
    ASSERT_TRUE(sheet.confirmRemoval());
    QMessageBox* box = sheet.confirmation();
    EXPECT_EQ(box->text(), QStringLiteral("Удалить участника из конференции?"));
    // The question must identify the person beyond doubt, so the name the header shortens appears
    // here in full.
    EXPECT_EQ(box->informativeText(), name) << "whole in the question";
    // Cancelling closes the question and leaves the count at 0. The row is then clicked a second
    // time to show that a refused removal can still be asked for again.
    buttonOf(*box, QStringLiteral("Отмена"))->click();
    EXPECT_FALSE(sheet.confirmRemoval());
    EXPECT_EQ(removed, 0);

    QTest::mouseClick(sheet.row(QStringLiteral("Удалить из конференции")), Qt::LeftButton);
    ASSERT_TRUE(sheet.confirmRemoval());
    // The box is fetched afresh, since the pointer from the first question may no longer be valid.
    buttonOf(*sheet.confirmation(), QStringLiteral("Удалить"))->click();
    EXPECT_EQ(removed, 1);
    EXPECT_FALSE(sheet.confirmRemoval());
}

// A name is a participant's own text: what looks like markup shows as typed.
TEST(ParticipantSheet, TheQuestionShowsAMarkupLikeNameAsItStands)
{
    // QLabel's automatic format would take these tags for rich text and show bold and italic words
    // without them.
    const QString name = QStringLiteral("<b>Ольга</b> & <i>Пётр</i>");
    ParticipantSheet::Actions actions;
    actions.onRemove = [] {};
    ParticipantSheet sheet(person(name), LinkGrade::good, actions);
    sheet.resize(440, 480);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QTest::mouseClick(sheet.row(QStringLiteral("Удалить из конференции")), Qt::LeftButton);
    ASSERT_TRUE(sheet.confirmRemoval());
    QLabel* shown = nullptr;
    // A label's text() returns the string as it was set, whatever the format. The match therefore
    // only finds the label; the plain format checked below is what keeps the tags visible.
    for (QLabel* label : sheet.confirmation()->findChildren<QLabel*>())
        if (label->text() == name)
            shown = label;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->textFormat(), Qt::PlainText);
    buttonOf(*sheet.confirmation(), QStringLiteral("Отмена"))->click();
}

// A row's text wraps, never cut: on a narrow sheet at a large text scale every row is as
// tall as its lines need.
TEST(ParticipantSheet, ANarrowSheetGivesEveryWrappedRowItsLines)
{
    // The theme is shared by the whole process, so the old scale is remembered and put back for
    // the tests that follow.
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    theme.setTextScale(1.6);
    ParticipantSheet::Actions all;
    all.onMute = [] {};
    all.onRemove = [] {};
    ParticipantSheet sheet(person(), LinkGrade::unknown, all);
    // 260 wide, against 440 in the other tests, so that at a scale of 1.6 the longer texts have to
    // wrap.
    sheet.resize(260, 900);
    sheet.show();
    QCoreApplication::processEvents();
    for (const QString& text : sheet.rowTexts()) {
        auto* row = qobject_cast<QWidget*>(sheet.row(text));
        ASSERT_TRUE(row) << text.toStdString();
        // The height needed is asked for at the width the row really got, so the check holds for
        // whatever wrapping results.
        EXPECT_GE(row->height(), row->heightForWidth(row->width())) << text.toStdString();
    }
    theme.setTextScale(before);
}
