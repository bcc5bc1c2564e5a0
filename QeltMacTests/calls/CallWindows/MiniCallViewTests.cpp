/*
 * Tests the two ways back to a minimised call, the floating mini panel and the return bar, by
 * changing call state and then reading labels, colours and geometry or counting painted pixels.
 * The mini panel runs on a real engine call between two sides, so holds and mutes travel through
 * the engine before the view shows them. The bar runs on a CallReturnState and a settings store
 * that the test sets directly. The theme and the image source are shared by the process, so a test
 * that changes them puts the earlier value back.
 */
#include "CallWindows/CallReturnState.h"
#include "CallWindows/MiniCallView.h"

#include "CallViews/CallAvatar.h"
#include "ViewKit/UserAvatar.h"

#include "Account/LocalSettingsStore.h"
#include "TwoPartyCall.h"
#include "CallScreen/CallColors.h"
#include "Settings/UserDefaults.h"
#include "ViewKit/ViewTheme.h"

#include "Harness/InkHeight.h"
#include "ViewKit/KitIcons.h"

#include <QtCore/QScopeGuard>
#include <QtGui/QAccessible>
#include <QtGui/QFontInfo>
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace qelt;
using namespace qelt::test;

namespace {

// The view refers to state, and state to the engine in the base class. They are declared in that
// order, so the view is destroyed first. The callbacks hold this, which ties a rig to its place in
// memory.
struct MiniRig : TwoPartyCall {
    std::unique_ptr<EngineCallState> state;
    std::optional<QString> videoPeer;
    int returns = 0, ends = 0;
    std::unique_ptr<MiniCallView> view;

    explicit MiniRig(std::optional<QString> title, std::optional<QString> avatarUrl = std::nullopt)
        : TwoPartyCall(std::move(title))
    {
        // Built in the body, once the base class has made the engine that the state reads.
        state = std::make_unique<EngineCallState>(one.engine, quietMedia());
        // The view asks for the video peer through a function, so a test changes videoPeer and the
        // view sees it at its next update. The other two callbacks count requests to return and to
        // end.
        view = std::make_unique<MiniCallView>(
            *state, std::move(avatarUrl), [this] { return videoPeer; }, [this] { ++returns; }, [this] { ++ends; });
    }
};

} // namespace

TEST(MiniCallView, AHoldOnEitherSideChangesItsColoursAndStateLine)
{
    MiniRig rig(QStringLiteral("Мама"));
    EXPECT_EQ(rig.view->width(), 300);
    // The drag area must cover the panel's whole rectangle; a smaller one would leave strips that
    // cannot be dragged.
    EXPECT_EQ(rig.view->dragArea()->geometry(), rig.view->rect()) << "the whole background drags the panel";
    EXPECT_EQ(rig.view->titleText(), QStringLiteral("Мама"));
    EXPECT_EQ(rig.view->backgroundColor(), kitColor(CallUI::CallColors::background()));
    EXPECT_EQ(rig.view->borderColor(), kitColor(CallUI::CallColors::pipBorder));
    EXPECT_EQ(rig.view->stateText(), rig.state->statusText());

    struct Row {
        const char* name;
        std::function<void(bool)> hold;
        // The own hold keeps the microphone as it was: its button waits.
        bool micUsable;
    };
    // Each row switches one side's hold on and off again, so the second row starts from a call
    // that is not held. Both holds must look the same in the view; the microphone button tells
    // them apart.
    const Row rows[] = {
        {"this side", [&](bool on) { rig.one.engine->setHold(on); }, false},
        {"the peer", [&](bool on) {
             // The peer's hold comes to this side through the server, so deliver() must run before
             // the view is read.
             rig.two.engine->setHold(on);
             rig.server.deliver();
         }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.hold(true);
        ASSERT_TRUE(rig.view->held());
        EXPECT_EQ(rig.view->backgroundColor(), QColor(90, 51, 16));
        EXPECT_EQ(rig.view->borderColor(), kitColor(CallUI::CallColors::holdBannerBorder));
        EXPECT_EQ(rig.view->stateText(), QStringLiteral("Удержание"));
        EXPECT_EQ(rig.view->micButton()->isEnabled(), row.micUsable);
        // Hanging up has to work during a hold of either side.
        EXPECT_TRUE(rig.view->endButton()->isEnabled());
        row.hold(false);
        EXPECT_FALSE(rig.view->held());
        EXPECT_TRUE(rig.view->micButton()->isEnabled());
    }
}

TEST(MiniCallView, AVideoAboveTheControlsReturnsToTheCallWhenClicked)
{
    MiniRig rig(std::nullopt);
    EXPECT_EQ(rig.view->titleText(), QStringLiteral("Звонок")) << "a call without a title";
    EXPECT_FALSE(rig.view->showsVideo());

    // Setting the variable tells nobody. The mute that follows makes the view ask again, and it
    // also leaves the microphone muted, which the check of the active button below relies on.
    rig.videoPeer = QStringLiteral("u2");
    rig.one.engine->toggleMute(); // any announcement redraws
    ASSERT_TRUE(rig.view->showsVideo());
    EXPECT_EQ(rig.view->videoSurface()->size(), MiniCallView::videoSize);
    QTest::mouseClick(rig.view->videoSurface(), Qt::LeftButton);
    EXPECT_EQ(rig.returns, 1);

    EXPECT_TRUE(rig.view->micButton()->active()) << "the microphone shows muted";
    // The click goes through to the engine and undoes the mute made above.
    rig.view->micButton()->click();
    EXPECT_FALSE(rig.one.engine->muted());
    rig.view->endButton()->click();
    EXPECT_EQ(rig.ends, 1);
    rig.view->returnButton()->click();
    // The second return: the first came from the click on the video.
    EXPECT_EQ(rig.returns, 2);
}

// The way back's avatar and texts are its label: held down they show at 0.6 over the
// panel's background, and come back whole when let go.
TEST(MiniCallView, TheWayBackDimsItsLabelWhileHeldDown)
{
    MiniRig rig(QStringLiteral("Мама"));
    rig.view->resize(rig.view->sizeHint());
    rig.view->show();
    QAbstractButton* back = rig.view->returnButton();
    const QRect area = back->geometry();
    // How far the label stands out of the background, summed over the button's pixels.
    const auto contrast = [&] {
        // The picture is in device pixels, while area is in the view's own units. The ratio below
        // converts: a panel 300 wide grabbed 600 wide gives 2, so each bound of the area is
        // doubled.
        const QImage shot = rig.view->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QColor ground = rig.view->backgroundColor();
        const double ratio = shot.width() / double(rig.view->width());
        double sum = 0;
        for (int y = int(area.top() * ratio); y < int(area.bottom() * ratio); ++y)
            for (int x = int(area.left() * ratio); x < int(area.right() * ratio); ++x) {
                // Blending at 0.6 scales each channel's distance from the background by 0.6: a
                // value 200 away from the ground ends 120 away. Pixels that equal the background
                // add nothing, so the whole sum shrinks by the same factor.
                const QColor c = shot.pixelColor(x, y);
                sum += std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green())
                     + std::abs(c.blue() - ground.blue());
            }
        return sum;
    };
    const double idle = contrast();
    // The idle sum is the divisor below, so a label that painted nothing must stop the test here.
    ASSERT_GT(idle, 0);
    // Pressed without release, so that the held look can be grabbed before the button is let go.
    QTest::mousePress(back, Qt::LeftButton, {}, QPoint(4, back->height() / 2));
    const double held = contrast();
    EXPECT_NEAR(held / idle, 0.6, 0.08);
    QTest::mouseRelease(back, Qt::LeftButton, {}, QPoint(4, back->height() / 2));
    EXPECT_NEAR(contrast() / idle, 1.0, 0.02);
    // The release falls inside the button, so the press counts as one click and asks for the
    // return.
    EXPECT_EQ(rig.returns, 1);
}

// A screen reader names each control of the floating panel; the way back most of all.
TEST(MiniCallView, EachControlHasANameAScreenReaderReads)
{
    MiniRig rig(QStringLiteral("Сергей"));
    const std::pair<QAbstractButton*, QString> controls[] = {
        {rig.view->returnButton(), QStringLiteral("Вернуться к звонку")},
        {rig.view->micButton(), CallUI::CallScreen::muteSpoken},
        {rig.view->endButton(), CallUI::CallScreen::endLabel},
    };
    for (const auto& [control, name] : controls) {
        // Asks the accessibility layer, as a screen reader would, instead of reading a property of
        // the button.
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(spoken, nullptr);
        EXPECT_EQ(spoken->text(QAccessible::Name), name);
        EXPECT_EQ(spoken->role(), QAccessible::Button) << name.toStdString();
    }
}

namespace {

// Writes down each command in the order it arrives, so that one comparison checks both which
// commands came and their order.
struct MenuTarget final : CallMenuTarget {
    QStringList calls;
    void returnToCall() override { calls << QStringLiteral("return"); }
    void toggleMicrophone() override { calls << QStringLiteral("mic"); }
    void toggleCamera() override { calls << QStringLiteral("camera"); }
    void toggleScreenShare() override { calls << QStringLiteral("share"); }
    void endCall() override { calls << QStringLiteral("end"); }
};

// A return bar over settings of its own and a call's state, on a clock that stands still.
struct ReturnRig {
    // The order of the members matters: settings stand on defaults, the store on settings, and the
    // bar on state and store, so the bar goes first when the rig is destroyed. The defaults are
    // kept in memory.
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    LocalSettingsStore store{settings};
    CallReturnState state;
    Date now{10'000'000'000};
    CallReturnBar bar{state, store, [this] { return now; }};
    // An active call of a room, minimised: the bar's state for showing.
    void minimise()
    {
        // Leaves the return style as the store has it. Tests that care about the style set it
        // themselves.
        state.setActive(true);
        state.setRoomId(QStringLiteral("dm-1"));
        state.setMinimized(true);
    }
};

} // namespace

TEST(CallReturnBar, ShowsOnlyForAMinimisedCallUnderTheBannerStyle)
{
    ReturnRig rig;
    CallReturnBar& bar = rig.bar;
    CallReturnState& state = rig.state;
    LocalSettingsStore& store = rig.store;
    const Date& now = rig.now;

    struct Row {
        bool minimized;
        CallReturnStyle style;
        bool shown;
    };
    // All four pairs of minimised and style. The bar belongs to the second alone: the call must be
    // minimised and the style must be banner.
    const Row rows[] = {{false, CallReturnStyle::banner, false},
                        {true, CallReturnStyle::banner, true},
                        {true, CallReturnStyle::floating, false},
                        {false, CallReturnStyle::floating, false}};
    state.setActive(true);
    state.setRoomId(QStringLiteral("dm-1"));
    for (const Row& row : rows) {
        state.setMinimized(row.minimized);
        store.setCallReturnStyle(row.style);
        EXPECT_EQ(bar.shown(), row.shown) << row.minimized << int(row.style);
        // isHidden() tells whether the widget itself was hidden, so shown() and the real widget
        // are checked against each other.
        EXPECT_EQ(!bar.isHidden(), row.shown);
    }

    state.setMinimized(true);
    store.setCallReturnStyle(CallReturnStyle::banner);
    // A call that has no room (yet or any more) offers no way back.
    state.setRoomId(QString());
    EXPECT_FALSE(bar.shown());
    state.setRoomId(QStringLiteral("dm-1"));
    EXPECT_TRUE(bar.shown());
    // Spaces alone count as no title, so the general word for a call stands in.
    state.setTitle(QStringLiteral("  "));
    EXPECT_EQ(bar.titleLabel(), QStringLiteral("· Звонок"));
    state.setTitle(QStringLiteral("Папа"));
    EXPECT_EQ(bar.titleLabel(), QStringLiteral("· Папа"));
    EXPECT_EQ(bar.returnLabel(), QStringLiteral("Идёт звонок — вернуться"));
    EXPECT_TRUE(bar.elapsedLabel().isEmpty()) << "no elapsed time before the talk";
    // The clock is the difference between now and the start: 75'000'000 microseconds are 75
    // seconds, shown as 01:15.
    state.setTalkStartedAt(Date{now.microsecondsSinceEpoch - 75'000'000});
    EXPECT_EQ(bar.elapsedLabel(), QStringLiteral("01:15"));
    state.setOnHold(true);
    EXPECT_EQ(bar.returnLabel(), QStringLiteral("Звонок на удержании — вернуться"));
    // Held by the peer the microphone still answers; held by the user it waits.
    EXPECT_TRUE(bar.micButton()->isEnabled());
    // The own hold comes on top of onHold, which is still true, and it alone turns the button off.
    state.setOwnHold(true);
    EXPECT_FALSE(bar.micButton()->isEnabled());
    state.setOwnHold(false);

    bar.micButton()->click(); // no target: nothing
    auto target = std::make_unique<MenuTarget>();
    state.setTarget(target.get());
    bar.micButton()->click();
    bar.returnButton()->click();
    bar.endButton()->click();
    EXPECT_EQ(target->calls, (QStringList{QStringLiteral("mic"), QStringLiteral("return"), QStringLiteral("end")}));
    // The state holds the target weakly, so the click on the next line finds none and must return
    // without a call into the destroyed object.
    target.reset();
    bar.endButton()->click();
}

// The bar is the row of its three controls edge to edge; the way back's symbol, texts and
// clock sit together in the middle of its plate.
TEST(CallReturnBar, TheWayBackFillsTheRowWithItsLineInTheMiddle)
{
    ReturnRig rig;
    CallReturnBar& bar = rig.bar;
    CallReturnState& state = rig.state;
    const Date& now = rig.now;
    rig.minimise();
    state.setTitle(QStringLiteral("Папа"));
    state.setTalkStartedAt(Date{now.microsecondsSinceEpoch - 75'000'000});
    // The width is fixed by the test and the height is the bar's own, so the expected positions
    // below can be plain numbers.
    bar.resize(900, bar.sizeHint().height());
    bar.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(bar.height(), 32);
    EXPECT_EQ(bar.micButton()->geometry(), QRect(0, 0, 36, 32));
    EXPECT_EQ(bar.endButton()->geometry().right(), 899);
    const QRect plate = bar.returnButton()->geometry();
    // The microphone takes columns 0 to 35, and a gap of 8 puts the plate at 44.
    EXPECT_EQ(plate.left(), 44);
    // right() is the last column inside, so 9 before the end button leaves a gap of 8 as on the
    // other side.
    EXPECT_EQ(plate.right(), bar.endButton()->x() - 9);
    // Starts as a null rectangle, which a union ignores; the result is then just the box around
    // the visible parts.
    QRect line;
    for (QWidget* part : bar.returnButton()->findChildren<QWidget*>())
        if (part->isVisible())
            line |= part->geometry();
    const int before = line.left();
    // The - 1 is there because right() is inclusive: on a plate 800 wide, a line over columns 300
    // to 499 leaves 300 before it and 800 - 1 - 499 = 300 after.
    const int after = plate.width() - 1 - line.right();
    // A line stretched over the whole plate would be centred too, so there must be real room
    // beside it. The check below allows one pixel for an odd remainder.
    EXPECT_GT(before, 100);
    EXPECT_LE(std::abs(before - after), 1) << before << " " << after;
}

// The clock counts in digits of one width, at the text scale in force, and takes only the
// width of what it shows: a short time leaves no room after it that would move the line off
// the middle.
TEST(CallReturnBar, TheClockCountsInDigitsOfOneWidthOnlyAsWideAsItsTime)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // Restores the scale on each way out, including a failed ASSERT, which leaves the test early.
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    ReturnRig rig;
    CallReturnBar& bar = rig.bar;
    rig.minimise();
    bar.resize(900, bar.sizeHint().height());
    bar.show();
    // Finds the clock by its text, so it has to be called again after each change of time. The
    // cast on the last line gives both returns the same type, which the lambda needs.
    const auto clockLabel = [&] {
        for (QLabel* label : bar.returnButton()->findChildren<QLabel*>())
            if (label->text() == bar.elapsedLabel())
                return label;
        return static_cast<QLabel*>(nullptr);
    };
    // A short time, one past a minute and one past an hour (3'725 seconds are 1 h 2 min 5 s), so
    // the width has to follow as the text grows.
    for (const qint64 seconds : {7, 75, 3'725}) {
        rig.state.setTalkStartedAt(Date{rig.now.microsecondsSinceEpoch - seconds * 1'000'000});
        QCoreApplication::processEvents();
        QLabel* clock = clockLabel();
        ASSERT_TRUE(clock) << seconds;
        // QFontInfo describes the font really found for the request, so it shows whether the
        // digits on screen share one width.
        EXPECT_TRUE(QFontInfo(clock->font()).fixedPitch()) << seconds;
        const QFontMetrics metrics(clock->font());
        EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("00:00")), metrics.horizontalAdvance(QStringLiteral("11:11")));
        EXPECT_EQ(clock->minimumWidth(), 0) << "no room kept for a longer clock";
        EXPECT_LE(clock->width(), metrics.horizontalAdvance(clock->text()) + 1)
            << seconds << " " << clock->text().toStdString();
    }
    const double plain = clockLabel()->font().pointSizeF();
    theme.setTextScale(1.5);
    QCoreApplication::processEvents();
    // One second more than the 75 used before, so the text changes after the new scale and the
    // clock is set once more; neither step may lose the fixed-width font.
    rig.state.setTalkStartedAt(Date{rig.now.microsecondsSinceEpoch - 76'000'000});
    QCoreApplication::processEvents();
    ASSERT_TRUE(clockLabel());
    EXPECT_TRUE(QFontInfo(clockLabel()->font()).fixedPitch());
    // plain was measured at the scale the test began with, which need not be 1, so it is divided
    // out.
    EXPECT_NEAR(clockLabel()->font().pointSizeF(), plain * 1.5 / before, 0.01);
}

// The bar and its hang-up symbol are in the system colours of the theme in force.
TEST(CallReturnBar, TheBarsColoursAreTheSystemColoursOfTheThemeInForce)
{
    ReturnRig rig;
    CallReturnBar& bar = rig.bar;
    CallReturnState& state = rig.state;
    rig.minimise();
    bar.resize(600, bar.sizeHint().height());
    ViewTheme& theme = ViewTheme::current();
    // A copy, since the loop replaces the theme's colours; it is put back after the last case.
    const KitColors before = theme.colors();
    struct Case {
        const char* name;
        bool dark;
        bool held;
        QColor fill; // over black
        QColor hangUp;
    };
    const Case cases[] = {
        {"light", false, false, QColor(42, 159, 71), QColor(255, 59, 48)},
        {"dark", true, false, QColor(38, 167, 70), QColor(255, 69, 58)},
        {"light, held", false, true, QColor(255, 149, 0), QColor(255, 59, 48)},
        {"dark, held", true, true, QColor(255, 159, 10), QColor(255, 69, 58)},
    };
    for (const Case& c : cases) {
        theme.setColors(KitColors::fromPalette(c.dark ? Palette::darkDefault() : Palette::lightDefault()));
        state.setOnHold(c.held);
        QImage image(bar.size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        // Drawn without the window background, so what shows through the bar's fill is the black
        // put into the image, and the expected colours are for that ground.
        bar.render(&image, {}, {}, QWidget::DrawChildren);
        // Between the microphone and the way back only the bar's own fill shows.
        const QColor fill = image.pixelColor(40, bar.height() / 2);
        // Column 40 lies in the gap between the microphone, which ends at 35, and the way back,
        // which starts at 44. The three channels together may differ by 3.
        EXPECT_LE(std::abs(fill.red() - c.fill.red()) + std::abs(fill.green() - c.fill.green())
                      + std::abs(fill.blue() - c.fill.blue()),
                  3)
            << c.name << " " << fill.name().toStdString();
        bool hangUpFound = false;
        const QRect end = bar.endButton()->geometry();
        // Looks for one pixel of exactly the expected red and stops at the first. Pixels at the
        // symbol's smoothed edges are mixed with the ground and do not match; those inside it do.
        for (int y = end.top(); y <= end.bottom() && !hangUpFound; ++y)
            for (int x = end.left(); x <= end.right() && !hangUpFound; ++x)
                hangUpFound = image.pixelColor(x, y) == c.hangUp;
        EXPECT_TRUE(hangUpFound) << c.name;
    }
    theme.setColors(before);
}

// The hang-up symbol has no size of its own: it is drawn at body text's plain size, at any
// text scale.
TEST(CallReturnBar, TheHangUpSymbolIsAtBodyTextsPlainSizeWhateverTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    ReturnRig rig;
    CallReturnBar& bar = rig.bar;
    rig.minimise();
    bar.resize(600, bar.sizeHint().height());
    const QColor red = systemColor(SystemColor::red);
    for (const double scale : {1.0, 1.5}) {
        theme.setTextScale(scale);
        QImage image(bar.size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        bar.render(&image, {}, {}, QWidget::DrawChildren);
        const int drawn = inkHeight(image, bar.endButton()->geometry(), red, 40);
        // Taken from the base size, which does not depend on the scale in force. The expected
        // height is therefore the same in both rounds, and a symbol that grew with the text would
        // differ at 1.5.
        const double box = KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body));
        // The box is rounded up and given 4 more pixels, which leaves at least 2 free on each
        // side: a box of 15.3 makes an image of 20.
        QImage alone(int(std::ceil(box)) + 4, int(std::ceil(box)) + 4, QImage::Format_ARGB32);
        alone.fill(Qt::black);
        {
            // The painter lives in a block of its own so that it has finished with the image
            // before the pixels are read.
            QPainter painter(&alone);
            painter.setRenderHint(QPainter::Antialiasing);
            KitIcons::paint(painter, QStringLiteral("phone.down.fill"), QRectF(2, 2, box, box), red);
        }
        const int expected = inkHeight(alone, alone.rect(), red, 40);
        ASSERT_GT(expected, 0);
        EXPECT_LE(std::abs(drawn - expected), 1) << "at " << scale << ": " << drawn << " against " << expected;
    }
}

namespace {

// Answers within load() itself, so a view that asks while it is being built already has its
// picture when the constructor returns. The list of addresses shows how often it was asked.
class OneImageSource final : public KitImageSource {
public:
    void load(const QUrl& url, QObject*, std::function<void(const QImage&)> deliver) override
    {
        urls << url;
        QImage red(40, 40, QImage::Format_RGB32);
        red.fill(Qt::red);
        deliver(red);
    }
    QList<QUrl> urls;
};

} // namespace

// The bar's buttons are painted with no text: each needs a name a screen reader reads, the
// microphone's following its state.
TEST(CallReturnBar, EachControlHasANameAScreenReaderReads)
{
    ReturnRig rig;
    CallReturnBar& bar = rig.bar;
    CallReturnState& state = rig.state;
    rig.minimise();
    // A control without an accessible interface gives an empty string, which then fails the
    // comparison instead of reading through null.
    const auto name = [](QAbstractButton* control) {
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(control);
        return spoken ? spoken->text(QAccessible::Name) : QString();
    };
    EXPECT_EQ(name(bar.returnButton()), QStringLiteral("Вернуться к звонку"));
    EXPECT_EQ(name(bar.endButton()), CallReturnBar::endHelp);
    // The name says what a press will do, not the present state: a live microphone offers to be
    // switched off, a muted one to be switched on.
    EXPECT_EQ(name(bar.micButton()), QStringLiteral("Выключить микрофон"));
    state.setMuted(true);
    EXPECT_EQ(name(bar.micButton()), QStringLiteral("Включить микрофон"));
}

// The symbols of the mini panel's round buttons and of the return bar's way back keep their
// point sizes at any text scale, in frames that keep theirs.
TEST(CallReturnBar, TheSymbolsKeepTheirSizesInTheirFramesWhateverTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    // Set before the rigs are made, so that the first measurements are at the plain scale.
    theme.setTextScale(1.0);
    ReturnRig returnRig;
    CallReturnBar& bar = returnRig.bar;
    returnRig.minimise();
    returnRig.state.setTitle(QStringLiteral("Папа"));
    // Among the children of the way back the symbol is the one that is not a QLabel. A result of 0
    // means none was found, and the check below stops on it.
    const auto wayBackSymbol = [&] {
        for (QWidget* part : bar.returnButton()->findChildren<QWidget*>())
            if (!qobject_cast<QLabel*>(part))
                return part->width();
        return 0;
    };
    MiniRig rig(QStringLiteral("Сергей"));
    QAbstractButton* end = rig.view->endButton();
    const auto endInk = [&] {
        const QImage shot = end->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // The white symbol on the red circle, not what lies around the circle.
        const QPointF centre = QRectF(shot.rect()).center();
        return inkedRows(shot.rect(), [&](int x, int y) {
            // The button is 34 wide, so a radius of 15 stays inside its circle and leaves out
            // white around it. Half a pixel is added to measure from pixel centres: with the
            // centre at 17, 17 the pixel 17, 3 is about 13.5 away and counts, while 2, 2 is about
            // 20.5 away and does not.
            return QLineF(centre, QPointF(x + 0.5, y + 0.5)).length() < 15 && nearColour(shot.pixelColor(x, y), Qt::white);
        });
    };
    const int symbol = wayBackSymbol();
    const int ink = endInk();
    ASSERT_GT(symbol, 0);
    ASSERT_GT(ink, 0);
    theme.setTextScale(1.5);
    EXPECT_EQ(wayBackSymbol(), symbol);
    EXPECT_EQ(endInk(), ink);
    EXPECT_EQ(end->size(), QSize(34, 34));
}

TEST(MiniCallView, TheAvatarIsTheCallsPictureElseTheInitialsOfItsTitle)
{
    {
        // The first letters of the two words make МЛ. No address is given, so no picture may show.
        MiniRig rig(QStringLiteral("Мама Люба"));
        EXPECT_EQ(rig.view->avatar()->avatar().initials(), QStringLiteral("МЛ"));
        EXPECT_FALSE(rig.view->avatar()->showsPicture());
    }
    OneImageSource images;
    KitImageSource* previous = KitImageSource::current();
    // The source has to be in place before the rig is made, because the view asks for its picture
    // while being built.
    KitImageSource::setCurrent(&images);
    {
        MiniRig rig(QStringLiteral("Мама"), QStringLiteral("/uploads/mama.jpg"));
        ASSERT_EQ(images.urls.size(), 1);
        // Just the end of the path is compared: the address given is relative, and what it is
        // joined to is not this test's concern.
        EXPECT_TRUE(images.urls.first().path().endsWith(QStringLiteral("/uploads/mama.jpg")));
        EXPECT_TRUE(rig.view->avatar()->showsPicture());
    }
    // images is a local of this test, so it must not stay current after it ends. The rig above is
    // already gone by then, as it lives in the inner block.
    KitImageSource::setCurrent(previous);
}

// A change of the text scale while the panel shows reaches the title at once: its size
// follows, and the long line is cut anew for the new size.
TEST(MiniCallView, TheTitleFollowsTheTextScaleWhileShown)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    theme.setTextScale(1.0);
    const QString full = QStringLiteral("Бабушка Мария Ивановна Кузнецова-Петрова из Рязани");
    MiniRig rig(full);
    rig.view->show();
    QLabel* title = nullptr;
    // The label's text is cut short, so the title is found by its tooltip, which keeps the full
    // name.
    for (QLabel* label : rig.view->findChildren<QLabel*>())
        if (label->toolTip() == full)
            title = label;
    ASSERT_TRUE(title);
    const double plain = title->font().pointSizeF();
    const QString cutPlain = title->text();
    theme.setTextScale(1.5);
    QApplication::processEvents();
    EXPECT_NEAR(title->font().pointSizeF(), plain * 1.5, 0.01);
    // The cut is worked out again from the new font and the label's present width, and the text on
    // screen must match it.
    EXPECT_EQ(title->text(), title->fontMetrics().elidedText(full, Qt::ElideRight, title->width()));
    // Rules out a label that kept its old cut in a larger font.
    EXPECT_NE(title->text(), cutPlain);
    // The panel has to grow with the text; staying at its old height would squeeze the lines.
    EXPECT_GE(rig.view->height(), rig.view->sizeHint().height());
}
