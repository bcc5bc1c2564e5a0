/*
 * Checks the header of the call screen against controls whose state the test sets by hand: which
 * buttons it offers, how it words, colours and shrinks the status, where it puts the link strip,
 * and how it paints over video. A test changes fields of the controls and then publishes them, by
 * announce() for the chat and group flags or by callChanged() for the call's state, followed by
 * processEvents() before the header is read. Clicks go the other way, into the `calls` list or the
 * `diagram` flag. Painting is judged from pixels of offscreen renders.
 */
#include "CallScreen/CallScreenHeader.h"

#include "CallScreen/CallChrome.h"
#include "CallScreen/CallSymbolButton.h"
#include "CallScreen/CallTextBlock.h"
#include "CallViews/CallViewColors.h"
#include "CallViews/LinkStripView.h"
#include "CallViews/StatusWithStrip.h"
#include "CallScreen/FixedStageControls.h"
#include "Harness/InkHeight.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QAccessible>
#include <QtCore/QScopeGuard>
#include <QtGui/QImage>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace qelt;

TEST(CallScreenHeader, InvitesByTheViewAndOffersTheChatOnlyWhenItMayOpen)
{
    FixedStageControls controls;
    controls.oneToOne = true;
    // The header is built with the chat flag still off, so the message button starts hidden and
    // has to appear later through announce() without a new header.
    CallScreenHeader header(controls);
    header.resize(480, header.heightForWidth(480));
    header.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
    EXPECT_EQ(header.inviteButton()->look().symbol, QStringLiteral("person.badge.plus"));
    EXPECT_EQ(header.inviteButton()->accessibleName(), QStringLiteral("Добавить участника"));
    EXPECT_FALSE(header.messageButton()->isVisible());
    EXPECT_EQ(header.minimizeButton()->toolTip(), QStringLiteral("Свернуть звонок"));

    controls.chat = true;
    // Setting the flag alone does not reach the header. After announce() the button is checked
    // with no turn of the event loop, so the update has to be immediate.
    controls.announce();
    EXPECT_TRUE(header.messageButton()->isVisible());
    QTest::mouseClick(header.messageButton(), Qt::LeftButton);
    QTest::mouseClick(header.inviteButton(), Qt::LeftButton);
    QTest::mouseClick(header.minimizeButton(), Qt::LeftButton);
    // The record keeps the order of the clicks, so one comparison proves both that each button
    // leads to its own action and that no click led to a second one.
    EXPECT_EQ(controls.calls,
              (QStringList{QStringLiteral("openChat"), QStringLiteral("addParticipant"), QStringLiteral("requestClose")}));

    // A third person turns the call into a group.
    controls.oneToOne = false;
    controls.chat = false;
    controls.announce();
    EXPECT_EQ(header.inviteButton()->look().symbol, QStringLiteral("person.2.fill"));
    EXPECT_EQ(header.inviteButton()->accessibleName(), QStringLiteral("Участники — позвать ещё"));
    EXPECT_FALSE(header.messageButton()->isVisible());
    // The symbol and the name change for a group, but the button still leads to the same action as
    // in a call of two.
    QTest::mouseClick(header.inviteButton(), Qt::LeftButton);
    EXPECT_EQ(controls.calls.last(), QStringLiteral("addParticipant"));
}

TEST(CallScreenHeader, AllowsTwoStatusLinesFrom25CharactersOrWithAnError)
{
    struct Row {
        int length;
        bool error;
        int lines;
    };
    // The limit lies between 24 and 25 characters. An error gives two lines at any length, even
    // for 3 characters.
    const Row rows[] = {{24, false, 1}, {25, false, 2}, {3, true, 2}, {60, true, 2}};
    for (const Row& row : rows)
        EXPECT_EQ(CallScreenHeader::statusLines(QString(row.length, QLatin1Char('a')), row.error), row.lines)
            << row.length << " " << row.error;
}

// A count by QString length would fail the first case: 24 emoji are 48 code units, well past the
// limit of 25, and would wrongly get two lines.
TEST(CallScreenHeader, CountsTheStatusInCharactersAsTheUserSeesThem)
{
    // Each emoji takes two code units but is one character.
    EXPECT_EQ(CallScreenHeader::statusLines(QStringLiteral("😀").repeated(24), false), 1);
    EXPECT_EQ(CallScreenHeader::statusLines(QStringLiteral("😀").repeated(25), false), 2);
}

TEST(CallScreenHeader, ReadsTheStatusOfTheViewInTheErrorColourAndShadowsOverVideo)
{
    FixedStageControls controls;
    controls.oneToOne = true;
    controls.state.values.statusText = QStringLiteral("Соединяем…");
    CallScreenHeader header(controls);
    // The status is read straight after construction, so the header takes the present state itself
    // and does not wait for the first change.
    EXPECT_EQ(header.values().status, QStringLiteral("Соединяем…"));
    EXPECT_EQ(header.statusBlock().color, CallViewColors::shared().textSecondary);
    EXPECT_FALSE(header.shadowed());

    // The two changes show in different places: the error gives the colour and the second line,
    // the own video gives the shadow.
    controls.state.values.lastError = QStringLiteral("Нет связи");
    controls.state.values.hasLocalVideo = true;
    controls.callChanged();
    QCoreApplication::processEvents();
    EXPECT_EQ(header.statusBlock().color, CallViewColors::shared().statusError);
    EXPECT_EQ(header.statusBlock().maxLines, 2);
    EXPECT_TRUE(header.shadowed()) << "the own camera fills the screen";

    // A group reads the group status: the base text with the count of people.
    controls.oneToOne = false;
    // The error is cleared but hasLocalVideo stays true, so the last check of this test shows that
    // in a group the own camera does not bring the shadow.
    controls.state.values.lastError.reset();
    controls.state.values.peers = {connectedPeer(QStringLiteral("a"), QStringLiteral("Аня")),
                                   connectedPeer(QStringLiteral("b"), QStringLiteral("Борис"))};
    controls.state.values.talkStartedAt = Date::now();
    controls.callChanged();
    QCoreApplication::processEvents();
    // The expected text comes from the same groupStatus() function, with 2 for the two peers. The
    // test therefore fixes what the header passes on, not the wording.
    EXPECT_EQ(header.values().status,
              CallUI::Chrome::groupStatus(QStringLiteral("Соединяем…"), false, true, 2));
    EXPECT_FALSE(header.shadowed());
}

TEST(CallScreenHeader, PutsTheStripBesideTheStatusWhenItFitsAndUnderItOtherwise)
{
    FixedStageControls controls;
    controls.oneToOne = false;
    controls.state.values.statusText = QStringLiteral("12:41");
    CallScreenHeader header(controls);
    // The width is part of the test: at 900 the status and the strip fit on one row, at 200
    // further down they do not.
    header.resize(900, header.heightForWidth(900));
    header.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
    // One node: the strip under the status, no shared row.
    controls.state.values.linkReport.nodes = {PeerNode{QStringLiteral("А"), QStringLiteral("Аня")}};
    controls.callChanged();
    QCoreApplication::processEvents();
    EXPECT_FALSE(header.statusWithStrip()->isVisible());
    EXPECT_GT(header.strip()->y(), header.statusLine()->y());

    // The second node is what brings in the shared row. The strip is moved into statusWithStrip()
    // and becomes its child, so its position is from then on relative to that row and not to the
    // header.
    controls.state.values.linkReport.nodes.push_back(PeerNode{QStringLiteral("Б"), QStringLiteral("Борис")});
    controls.callChanged();
    QCoreApplication::processEvents();
    ASSERT_TRUE(header.statusWithStrip()->isVisible());
    EXPECT_EQ(header.strip()->parentWidget(), header.statusWithStrip());
    EXPECT_TRUE(header.statusWithStrip()->isRow()) << "wide: side by side";
    const int wide = header.heightForWidth(900);
    // Height depends on width here, so both are set together. The events are processed before
    // isRow() is read, to let the layout settle.
    header.resize(200, header.heightForWidth(200));
    QCoreApplication::processEvents();
    EXPECT_FALSE(header.statusWithStrip()->isRow()) << "narrow: the strip drops below";
    EXPECT_GT(header.heightForWidth(200), wide);

    // The strip works as a switch: the first click opens the diagram and marks the strip as open,
    // the second closes it. This is done at the narrow width, with the strip below the status.
    QTest::mouseClick(header.strip(), Qt::LeftButton);
    EXPECT_TRUE(controls.diagram);
    EXPECT_TRUE(header.strip()->isOpen());
    QTest::mouseClick(header.strip(), Qt::LeftButton);
    EXPECT_FALSE(controls.diagram);
}

// A status of two lines shrinks to three quarters of its size before it is cut, as one of
// one line does.
TEST(CallScreenHeader, ATwoLineStatusShrinksBeforeItIsCut)
{
    FixedStageControls controls;
    controls.oneToOne = true;
    controls.state.values.statusText = QStringLiteral("Соединение потеряно, пытаемся восстановить связь с собеседником");
    // The error makes sure of two lines whatever the length of the text.
    controls.state.values.lastError = QStringLiteral("Нет связи");
    controls.callChanged();
    CallScreenHeader header(controls);
    QCoreApplication::processEvents();
    const CallTextBlock status = header.statusBlock();
    ASSERT_EQ(status.maxLines, 2);
    // Measured at full size on a single line, so a share of it tells how much of the text two
    // lines of that width can hold.
    const double full = QFontMetricsF(status.font).horizontalAdvance(status.text);
    struct Row {
        double share; // of the text's whole advance on one line, at full size
        bool smaller, whole;
    };
    // Two lines at 0.8 hold 1.6 times the text, so nothing shrinks. At 0.45 they hold 0.9 of it,
    // which a font somewhat smaller than full size makes up for. At 0.2 they hold 0.4, and even at
    // three quarters of the size only about 0.53, so the text shrinks and is still cut.
    const Row rows[] = {{0.8, false, true}, {0.45, true, true}, {0.2, true, false}};
    for (const Row& row : rows) {
        const double width = full * row.share;
        // A QFont is sized either in points or in pixels and reports -1 for the other. The check
        // below therefore compares both, and looks at the pixel size only when it is set.
        const QFont fitted = status.fittedFont(width);
        EXPECT_EQ(fitted.pointSizeF() < status.font.pointSizeF() || (fitted.pixelSize() > 0 && fitted.pixelSize() < status.font.pixelSize()),
                  row.smaller)
            << row.share;
        // An ellipsis in the joined lines is the sign that the text was cut.
        EXPECT_EQ(!status.lines(width).join(QString()).contains(QStringLiteral("…")), row.whole) << row.share;
    }
}

// Over video the title's shadow is a soft one of radius 4: it still darkens the picture a
// few points beside the letters, where a thin outline would not reach.
TEST(CallScreenHeader, OverVideoTheTitleCastsASoftShadow)
{
    // Renders the same header twice with the video flag as the one difference. Without
    // DrawWindowBackground the grey fill shows wherever the header paints nothing, so any other
    // colour is ink or shadow.
    const auto render = [](bool video) {
        FixedStageControls controls;
        controls.oneToOne = true;
        controls.state.values.hasLocalVideo = video;
        CallScreenHeader header(controls);
        header.resize(480, header.heightForWidth(480));
        QImage picture(header.size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(QColor(128, 128, 128));
        header.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        return picture;
    };
    const QImage plain = render(false);
    const QImage shaded = render(true);
    const QColor grey(128, 128, 128);
    // The search covers 40 rows below the top padding and starts to the right of the first button,
    // so the button's symbol is not taken for the title.
    const int top = CallScreenHeader::topPadding, bottom = top + 40;
    const int from = CallScreenHeader::sidePadding + CallScreenHeader::buttonSide;
    // Starts at the full width, so that the assertion below fails when no title pixel is found
    // instead of sampling some unrelated place.
    int left = plain.width();
    // Each row is scanned up to its first pixel that is not grey, and the smallest x over the rows
    // is the title's left edge in the picture without a shadow.
    for (int y = top; y < bottom; ++y)
        for (int x = from; x < plain.width() / 2; ++x)
            if (plain.pixelColor(x, y) != grey) {
                left = std::min(left, x);
                break;
            }
    ASSERT_LT(left, plain.width() / 2) << "the title is drawn";
    // Looks for the darkest pixel in the column three left of the title, as the shadow is not
    // equally strong in each row. The grey is 128, so a value under 124 means at least five levels
    // darker.
    int darkest = 255;
    for (int y = top; y < bottom; ++y)
        darkest = std::min(darkest, shaded.pixelColor(left - 3, y).red());
    EXPECT_LT(darkest, 124) << "three points left of the title";
}

TEST(CallScreenHeader, TheButtonsSymbolsAreSemibold)
{
    // The header's symbols are 18-point semibold: heavier in white than the same button
    // drawn at the regular weight.
    FixedStageControls controls;
    controls.oneToOne = true;
    // The message button is hidden without this, so all three buttons are in use when they are
    // checked.
    controls.chat = true;
    CallScreenHeader header(controls);
    header.resize(480, header.heightForWidth(480));
    header.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
    // Counts nearly white pixels over black. The symbol is the white part, so a heavier weight
    // gives a higher count.
    const auto white = [](QWidget& button) {
        QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        int hits = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                hits += c.red() > 200 && c.green() > 200 && c.blue() > 200;
            }
        return hits;
    };
    for (CallSymbolButton* button : {header.minimizeButton(), header.inviteButton(), header.messageButton()}) {
        SCOPED_TRACE(button->look().symbol.toStdString());
        EXPECT_EQ(button->look().symbolPoints, 18);
        EXPECT_EQ(button->look().weight, KitIcons::Weight::semibold);
    }
    // A copy of the real button's look with the weight alone changed, drawn at the same size, so a
    // difference in the count comes from the weight.
    CallSymbolButton::Look regular = header.minimizeButton()->look();
    regular.weight = KitIcons::Weight::regular;
    CallSymbolButton plain(regular, QStringLiteral("plain"));
    plain.resize(header.minimizeButton()->size());
    EXPECT_GT(white(*header.minimizeButton()), white(plain));
}

// The buttons' symbols are the system font's 18 points at any text scale, in their squares.
TEST(CallScreenHeader, TheButtonsSymbolsKeepTheirSizeWhateverTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // The theme is shared by the whole test program. The guard puts the scale back on each way
    // out, including the early return of a failed ASSERT, so that later tests do not measure at
    // 1.5.
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    const auto inked = [&](double scale) {
        // Set before the header is built, so the scale is in force when the button gets its size
        // and its symbol.
        theme.setTextScale(scale);
        FixedStageControls controls;
        controls.oneToOne = true;
        CallScreenHeader header(controls);
        CallSymbolButton& button = *header.minimizeButton();
        EXPECT_EQ(button.size(), QSize(CallScreenHeader::buttonSide, CallScreenHeader::buttonSide));
        QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return test::inkHeight(image, image.rect(), Qt::white, 90);
    };
    const int plain = inked(1.0);
    const int large = inked(1.5);
    // Rules out a false match: if nothing were drawn, both heights would be 0 and the comparison
    // would pass.
    ASSERT_GT(plain, 8);
    EXPECT_EQ(large, plain);
}

TEST(CallScreenHeader, TheTitleIsAHeading)
{
    FixedStageControls controls;
    controls.oneToOne = true;
    controls.state.values.statusText = QStringLiteral("Соединяем…");
    CallScreenHeader header(controls);
    header.resize(480, header.heightForWidth(480));
    header.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
    // The title is painted, so a separate element carries it for screen readers. The query gives
    // null when there is no interface, hence the assertion before its role is read.
    QAccessibleInterface* title = QAccessible::queryAccessibleInterface(header.titleElement());
    ASSERT_TRUE(title);
    EXPECT_EQ(title->role(), QAccessible::Heading);
    EXPECT_EQ(title->text(QAccessible::Name), header.values().title);
    // Without this, an empty name would match an empty title and the check above would prove
    // nothing.
    EXPECT_FALSE(header.values().title.isEmpty());
    // It stands over the painted title, between the two button columns.
    EXPECT_GE(header.titleElement()->x(), CallScreenHeader::sidePadding + CallScreenHeader::buttonSide);
    // An element with no height would still have its role and name but would give a screen reader
    // no area to point at.
    EXPECT_GT(header.titleElement()->height(), 0);
    // The status is a plain text and not a second heading, and its name is the status of the call
    // as it was set.
    QAccessibleInterface* status = QAccessible::queryAccessibleInterface(header.statusLine());
    ASSERT_TRUE(status);
    EXPECT_EQ(status->role(), QAccessible::StaticText);
    EXPECT_EQ(status->text(QAccessible::Name), QStringLiteral("Соединяем…"));
}
