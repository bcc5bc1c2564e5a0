/*
 * Drives a real CallControlsView and its CallControlButton over a FixedCallScreenControls, whose
 * fields the tests set and whose string lists they read back. A test fills controls.state.values,
 * builds the bar and compares what the buttons show; if it edits the values once the bar exists,
 * it calls controls.state.changed() to announce it. Clicks travel the other way: requests to the
 * controller land in controls.actions, those to the call itself in controls.state.actions. The
 * popovers follow the controller's open flags and write them back. The text scale belongs to the
 * shared ViewTheme, so tests that change it put the old one back.
 */
#include "CallScreen/FixedCallScreenControls.h"

#include "CallScreen/CallColors.h"
#include "CallScreen/CallControlsView.h"
#include "CallScreen/CallDevicesView.h"
#include "CallScreen/CallMoreMenu.h"
#include "CallScreen/CallPopover.h"
#include "CallScreen/MenuRow.h"
#include "CallScreen/ScreenSourcePicker.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"
#include "ScreenTestParts.h"
#include "Harness/AccessibleTree.h"
#include "Harness/InkHeight.h"

#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>

#include <gtest/gtest.h>

using namespace qelt;

namespace {

using Look = CallControlButton::Look;

// What one button tells the user, gathered into a value so that a single EXPECT_EQ checks it whole
// and a failure prints both sides. The defaulted comparison takes in a new field by itself; the
// printing below and shown() have to be extended by hand.
struct Shown {
    QString symbol, label, value;
    bool active, dimmed, enabled;
    friend bool operator==(const Shown&, const Shown&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Shown& s)
    {
        return out << s.symbol.toStdString() << " " << s.label.toStdString() << " [" << s.value.toStdString()
                   << "] active=" << s.active << " dimmed=" << s.dimmed << " enabled=" << s.enabled;
    }
};

// The symbol and the dimming come from the look the bar gave the button, the rest from the widget
// itself: the state text is its accessible description, and being lit is being checked. The values
// are listed in the order of the fields of Shown.
Shown shown(const CallControlButton& button)
{
    return {button.look().symbol, button.text(), button.accessibleDescription(), button.isChecked(),
            button.look().dimmed, button.isEnabled()};
}

} // namespace

TEST(CallControlsView, TheSixButtonsShowTheCallsState)
{
    // The flags describe the call, and the last three fields what the buttons must show for it.
    // Sound, more and end have no column, since the loop expects the same of them in every case.
    struct Case {
        const char* name;
        bool talking, onHold, muted, video, sharing;
        Shown camera, microphone, hold;
    };
    const QString pause = QStringLiteral("pause.fill"), play = QStringLiteral("play.fill");
    const QString holdText = QStringLiteral("Удержание"), resume = QStringLiteral("Продолжить");
    const QString video = QStringLiteral("video.fill"), mic = QStringLiteral("mic.slash.fill");
    const QString on = QStringLiteral("включено"), off = QStringLiteral("выключено");
    const QString micOn = QStringLiteral("микрофон включён"), micOff = QStringLiteral("микрофон выключен");
    const QString videoLabel = QStringLiteral("Видео"), micLabel = QStringLiteral("Микрофон");
    // Hold dims the camera and the microphone but leaves them enabled, while the hold button is
    // dimmed and disabled together before the talk. A call already on hold can be resumed even
    // then. Sharing the screen makes the camera read as off and unlit although hasLocalVideo is
    // true.
    const Case cases[] = {
        {"before the talk", false, false, false, false, false,
         {video, videoLabel, off, false, false, true}, {mic, micLabel, micOn, false, false, true},
         {pause, holdText, QString(), false, true, false}},
        {"talking", true, false, false, false, false,
         {video, videoLabel, off, false, false, true}, {mic, micLabel, micOn, false, false, true},
         {pause, holdText, QString(), false, false, true}},
        {"on hold", true, true, false, false, false,
         {video, videoLabel, off, false, true, true}, {mic, micLabel, micOn, false, true, true},
         {play, resume, QString(), true, false, true}},
        {"on hold before the talk", false, true, false, false, false,
         {video, videoLabel, off, false, true, true}, {mic, micLabel, micOn, false, true, true},
         {play, resume, QString(), true, false, true}},
        {"muted with the camera on", true, false, true, true, false,
         {video, videoLabel, on, true, false, true}, {mic, micLabel, micOff, true, false, true},
         {pause, holdText, QString(), false, false, true}},
        {"sharing with the camera running", true, false, false, true, true,
         {video, videoLabel, off, false, false, true}, {mic, micLabel, micOn, false, false, true},
         {pause, holdText, QString(), false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixedCallScreenControls controls;
        auto& values = controls.state.values;
        // The call counts as talking once this moment is set; left unset, it is still before the
        // talk. The tests here depend on its presence, not on the time it holds.
        if (c.talking)
            values.talkStartedAt = Date::fromMilliseconds(1000000);
        values.onHold = c.onHold;
        values.muted = c.muted;
        values.hasLocalVideo = c.video;
        values.screenSharing = c.sharing;
        // Built after the values are set: no change is announced here, so the bar has to read the
        // state while it is being constructed.
        CallControlsView bar(controls);
        EXPECT_EQ(shown(*bar.button(CallControlsView::camera)), c.camera);
        EXPECT_EQ(shown(*bar.button(CallControlsView::microphone)), c.microphone);
        EXPECT_EQ(shown(*bar.button(CallControlsView::hold)), c.hold);
        // The same in every call.
        EXPECT_EQ(shown(*bar.button(CallControlsView::sound)),
                  (Shown{QStringLiteral("speaker.wave.2.fill"), QStringLiteral("Звук"), QString(), false, false, true}));
        EXPECT_EQ(shown(*bar.button(CallControlsView::more)),
                  (Shown{QStringLiteral("ellipsis"), QStringLiteral("Ещё"), QString(), false, false, true}));
        const CallControlButton& end = *bar.button(CallControlsView::end);
        EXPECT_EQ(shown(end), (Shown{QStringLiteral("phone.down.fill"), QStringLiteral("Завершить"), QString(), false,
                                     false, true}));
        // The colour is no part of Shown, so the end button's circle is checked apart.
        EXPECT_EQ(end.circleColor(), kitColor(CallUI::CallColors::end));
    }
}

// Only the more button's tooltip here equals its caption. The sound button has a longer text of
// its own, and the camera's says «Камера» where its caption says «Видео». The microphone and end
// tooltips carry their shortcuts too.
TEST(CallControlsView, TooltipsFallBackToTheCaption)
{
    FixedCallScreenControls controls;
    CallControlsView bar(controls);
    EXPECT_EQ(bar.button(CallControlsView::sound)->toolTip(), QStringLiteral("Микрофон, динамик и камера"));
    EXPECT_EQ(bar.button(CallControlsView::more)->toolTip(), QStringLiteral("Ещё"));
    EXPECT_EQ(bar.button(CallControlsView::microphone)->toolTip(), QStringLiteral("Отключить звук (Ctrl+Shift+M)"));
    EXPECT_EQ(bar.button(CallControlsView::camera)->toolTip(), QStringLiteral("Камера (Ctrl+Shift+V)"));
    EXPECT_EQ(bar.button(CallControlsView::end)->toolTip(), QStringLiteral("Завершить (Ctrl+Shift+E)"));
}

// A screen reader meets push buttons named by their captions, the state after the name,
// lit as selected, and a press that is the click; a spoken label names a button in place
// of its caption.
TEST(CallControlsView, AScreenReaderReadsButtonsByTheirSpokenLabels)
{
    FixedCallScreenControls controls;
    // The talk has begun, so the hold button is enabled like the others while it is read.
    controls.state.values.talkStartedAt = Date::fromMilliseconds(1000000);
    CallControlsView bar(controls);
    bar.resize(600, bar.sizeHint().height());
    bar.show();
    test::expectReadable(&bar);
    struct Case {
        CallControlsView::Button button;
        QString name;
    };
    // The microphone and the sound button have spoken names that differ from their captions
    // «Микрофон» and «Звук»; the other four are read by the caption.
    const Case cases[] = {
        {CallControlsView::camera, QStringLiteral("Видео")},
        {CallControlsView::microphone, QStringLiteral("Отключить звук")},
        {CallControlsView::sound, QStringLiteral("Микрофон, динамик и камера")},
        {CallControlsView::hold, QStringLiteral("Удержание")},
        {CallControlsView::more, QStringLiteral("Ещё")},
        {CallControlsView::end, QStringLiteral("Завершить")},
    };
    for (const Case& c : cases) {
        // Qt keeps and owns the interface it returns here, so the test must not delete it.
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(bar.button(c.button));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->role(), QAccessible::Button) << c.name.toStdString();
        EXPECT_EQ(button->text(QAccessible::Name), c.name);
    }
    QAccessibleInterface* mic = QAccessible::queryAccessibleInterface(bar.button(CallControlsView::microphone));
    EXPECT_EQ(mic->text(QAccessible::Description), QStringLiteral("микрофон включён"));
    EXPECT_FALSE(mic->state().selected);
    // Checked with ASSERT because the next line calls through this pointer.
    ASSERT_TRUE(mic->actionInterface());
    // The press of a screen reader has to end in the same request as a mouse click, one toggleMute
    // to the call.
    mic->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(controls.state.actions, QStringList{QStringLiteral("toggleMute")});
    // Muted now: still a button, lit, and it says so.
    EXPECT_EQ(mic->role(), QAccessible::Button);
    EXPECT_TRUE(mic->state().selected);
    // The bar lights a button by checking it, yet the button must not be announced as checkable:
    // the lit state is carried by selected alone, and the role stays that of a plain button.
    EXPECT_FALSE(mic->state().checkable);
    EXPECT_EQ(mic->text(QAccessible::Description), QStringLiteral("микрофон выключен"));
}

TEST(CallControlsView, EachClickGoesToTheCallOrTheController)
{
    FixedCallScreenControls controls;
    controls.state.values.talkStartedAt = Date::fromMilliseconds(1000000);
    CallControlsView bar(controls);
    bar.resize(600, bar.sizeHint().height());
    bar.show();
    // The cast relies on the Button values running from zero without gaps up to buttonCount. The
    // clicks go in that order, which is also the order of the requests expected below.
    for (int i = 0; i < CallControlsView::buttonCount; ++i)
        QTest::mouseClick(bar.button(CallControlsView::Button(i)), Qt::LeftButton);
    // Four of the six clicks are requests to the controller. Muting goes to the call's own list,
    // and the more button just raises the flag its popover follows.
    EXPECT_EQ(controls.actions, (QStringList{QStringLiteral("toggleCamera"), QStringLiteral("openDevicePicker"),
                                             QStringLiteral("toggleHold"), QStringLiteral("end")}));
    EXPECT_EQ(controls.state.actions, QStringList{QStringLiteral("toggleMute")});
    EXPECT_TRUE(controls.more);
    // Lit after the call: the fake's microphone is muted now.
    EXPECT_TRUE(bar.button(CallControlsView::microphone)->isChecked());
    // A click lights nothing by itself.
    QTest::mouseClick(bar.button(CallControlsView::more), Qt::LeftButton);
    EXPECT_FALSE(bar.button(CallControlsView::more)->isChecked());
}

TEST(CallControlsView, HoldIsDeafBeforeTheTalkAndTheDimmedCameraAndMicrophoneStillReact)
{
    FixedCallScreenControls controls;
    CallControlsView bar(controls);
    bar.show();
    // No talk has begun, so the button is disabled and the click must leave no request behind.
    QTest::mouseClick(bar.button(CallControlsView::hold), Qt::LeftButton);
    EXPECT_TRUE(controls.actions.isEmpty());
    controls.state.values.talkStartedAt = Date::fromMilliseconds(1000000);
    controls.state.values.onHold = true;
    // Without this announcement the bar would still show the state before the talk, with hold
    // disabled, and the next click on it would be lost.
    controls.state.changed();
    QTest::mouseClick(bar.button(CallControlsView::hold), Qt::LeftButton);
    QTest::mouseClick(bar.button(CallControlsView::camera), Qt::LeftButton);
    QTest::mouseClick(bar.button(CallControlsView::microphone), Qt::LeftButton);
    // Dimming is a matter of looks: on hold both dimmed buttons still pass on their clicks, the
    // camera's to the controller and the microphone's to the call.
    EXPECT_EQ(controls.actions, (QStringList{QStringLiteral("toggleHold"), QStringLiteral("toggleCamera")}));
    EXPECT_EQ(controls.state.actions, QStringList{QStringLiteral("toggleMute")});
}

TEST(CallControlsView, ThePanelIsCappedByTheScreensWidth)
{
    struct Case {
        double screen, panel;
    };
    // The cap has two steps and no slope between them: 420 below a screen width of 600, and 640
    // from 600 on. The case 599.5 pins the edge, and 320 shows that the cap may be wider than the
    // screen.
    for (const Case& c : {Case{599.5, 420}, Case{600, 640}, Case{1400, 640}, Case{320, 420}}) {
        SCOPED_TRACE(c.screen);
        EXPECT_EQ(CallControlsView::maxPanelWidth(c.screen), c.panel);
        FixedCallScreenControls controls;
        CallControlsView bar(controls);
        bar.setScreenWidth(c.screen);
        // The widget is wider than its panel by the margin on each side, so a panel of 640 gives a
        // maximum of 640 plus twice outerSide.
        EXPECT_EQ(bar.maximumWidth(), int(c.panel + 2 * CallControlsView::outerSide));
    }
}

TEST(CallControlsView, CaptionsFollowTheTextScaleAndShrinkOnlySoFar)
{
    ViewTheme& theme = ViewTheme::current();
    // The theme is shared by the whole test program, so a scale left behind would change the sizes
    // in later tests.
    const double before = theme.textScale();
    theme.setTextScale(1.5);
    {
        FixedCallScreenControls controls;
        CallControlsView bar(controls);
        CallControlButton* hold = bar.button(CallControlsView::hold);
        // The caption is 13 points at the usual scale, and 13 × 1.5 = 19.5.
        EXPECT_DOUBLE_EQ(hold->captionSize(), 19.5);
        // With room to spare the caption is drawn at its full size; it shrinks to fit but never
        // grows to fill the button.
        hold->resize(1000, hold->sizeHint().height());
        EXPECT_DOUBLE_EQ(hold->drawnCaptionSize(), 19.5);
        // The width of the caption at its full size, measured before the button is narrowed; the
        // expected shrinking is a share of it.
        const double advance = QFontMetricsF(hold->captionFont()).horizontalAdvance(hold->text());
        hold->resize(int(advance * 0.8), hold->height());
        // At about 80% of the needed width the caption is drawn at about 80% of its size, near
        // 15.6. The real width is used in the sum because the cast to int has cut off a fraction.
        EXPECT_NEAR(hold->drawnCaptionSize(), 19.5 * hold->width() / advance, 0.01);
        hold->resize(10, hold->height());
        // Ten pixels would call for a far smaller text, but shrinking stops at 0.7 of the full
        // size: 19.5 × 0.7 = 13.65.
        EXPECT_DOUBLE_EQ(hold->drawnCaptionSize(), 19.5 * 0.7);
    }
    // The bar went away with the block above, so it does not live through this second change of
    // scale.
    theme.setTextScale(before);
}

TEST(CallControlsView, ThePopoversOpenWithTheirFlagsAndWriteThemBackWhenClosed)
{
    FixedCallScreenControls controls;
    FixedDeviceChoices devices;
    devices.inputList = {{QStringLiteral("mic-usb"), QStringLiteral("USB-микрофон")}};
    // The camera list starts empty and is replaced by this one at a refresh, so a camera found in
    // the picker proves that opening the popover refreshed the devices.
    devices.camerasAfterRefresh = QList<CallDeviceChoices::Device>{{QStringLiteral("cam-1"), QStringLiteral("Встроенная")}};
    // The controller holds a plain pointer, so the choices have to outlive their use. The bar is
    // declared after both and is destroyed first.
    controls.deviceChoices = &devices;
    ScreenSource screen;
    screen.id = "d1";
    screen.title = "Весь экран";
    controls.sourceList = {screen};
    CallControlsView bar(controls);
    bar.resize(700, bar.sizeHint().height());
    bar.show();

    QTest::mouseClick(bar.button(CallControlsView::sound), Qt::LeftButton);
    ASSERT_TRUE(bar.devicePopover()->isVisible());
    // The cast gives null for content of another type, and the ASSERT below stops the test before
    // the pointer is used.
    auto* devicesView = qobject_cast<CallDevicesView*>(bar.devicePopover()->content());
    ASSERT_NE(devicesView, nullptr);
    // Index 1, because the microphone list begins with the entry for the system's device. The
    // camera list has no such entry and starts at 0.
    EXPECT_EQ(devicesView->inputPicker()->itemText(1), QStringLiteral("USB-микрофон"));
    // Listed anew when it opened: the camera plugged in since is there.
    EXPECT_EQ(devicesView->cameraPicker()->itemText(0), QStringLiteral("Встроенная"));
    bar.devicePopover()->hide(); // a click outside, or Escape
    // The popover was hidden from its own side, not through the controller, so it has to clear the
    // controller's flag itself.
    EXPECT_FALSE(controls.devicePicker);

    QTest::mouseClick(bar.button(CallControlsView::more), Qt::LeftButton);
    ASSERT_TRUE(bar.morePopover()->isVisible());
    auto* menu = qobject_cast<CallMoreMenu*>(bar.morePopover()->content());
    ASSERT_NE(menu, nullptr);
    // Its devices row closes it, then opens the device menu at the sound button.
    QTest::mouseClick(menu->row(CallMoreMenu::devices), Qt::LeftButton);
    EXPECT_FALSE(bar.morePopover()->isVisible());
    EXPECT_FALSE(controls.more);
    EXPECT_TRUE(bar.devicePopover()->isVisible());
    // The opposite direction: the controller drops the flag, and the popover has to follow it.
    controls.setDevicePickerOpen(false);
    EXPECT_FALSE(bar.devicePopover()->isVisible());

    // No button is clicked for this one: raising the controller's flag is enough to open the
    // source list.
    controls.setSourcePickerOpen(true);
    ASSERT_TRUE(bar.sourcePopover()->isVisible());
    auto* picker = qobject_cast<ScreenSourcePicker*>(bar.sourcePopover()->content());
    ASSERT_NE(picker, nullptr);
    // Taking front() of an empty list is undefined, so the count is asserted first.
    ASSERT_EQ(picker->rows().size(), 1);
    QTest::mouseClick(picker->rows().front(), Qt::LeftButton);
    // The request carries the id of the source, not its title. The list also holds requests from
    // the earlier clicks, so it is searched and not compared whole.
    EXPECT_TRUE(controls.actions.contains(QStringLiteral("share d1")));
    EXPECT_FALSE(bar.sourcePopover()->isVisible());
}

TEST(CallControlsView, AChangeOfTheCallRepaintsOnlyTheButtonsThatChanged)
{
    FixedCallScreenControls controls;
    CallControlsView bar(controls);
    bar.show();
    // Lets the first painting of the shown bar pass before the counters are attached; otherwise
    // every button would seem to have been repainted.
    QCoreApplication::processEvents();
    std::array<PaintCounter, CallControlsView::buttonCount> counters;
    for (int i = 0; i < CallControlsView::buttonCount; ++i)
        bar.button(CallControlsView::Button(i))->installEventFilter(&counters[i]);
    CallControlButton* microphone = bar.button(CallControlsView::microphone);
    controls.state.values.muted = true;
    controls.state.changed();
    // The second announcement brings no new value. It must neither replace the button nor cause
    // its neighbours to be painted.
    controls.state.changed();
    // A widget's update() only queues a paint event, so the counters could still be at zero until
    // the events are processed.
    QCoreApplication::processEvents();
    EXPECT_EQ(bar.button(CallControlsView::microphone), microphone);
    // At least one, since the number of paints for one change is not fixed; the untouched buttons
    // have to stay at exactly zero.
    EXPECT_GE(counters[CallControlsView::microphone].paints, 1);
    EXPECT_EQ(counters[CallControlsView::camera].paints, 0);
    EXPECT_EQ(counters[CallControlsView::end].paints, 0);
}

TEST(CallControlButton, ItsSymbolIsSemibold)
{
    // The bar's symbols are semibold: an outline one ("ellipsis") draws more white than the
    // regular symbol painted over the same button without one.
    const auto white = [](const QImage& image, const QRectF& area) {
        int hits = 0;
        for (int y = int(area.top()); y < int(area.bottom()); ++y)
            for (int x = int(area.left()); x < int(area.right()); ++x) {
                const QColor c = image.pixelColor(x, y);
                // A pixel counts when all three channels are above 200, which leaves out the dark
                // plate and the fainter pixels at the edges of a stroke. The comparison adds 1 or
                // 0.
                hits += c.red() > 200 && c.green() > 200 && c.blue() > 200;
            }
        return hits;
    };
    const auto shot = [](const Look& look) {
        CallControlButton button([] {});
        button.setLook(look);
        button.resize(button.sizeHint());
        QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        // Drawn without the window background, so the black filled in above stays behind the
        // button and adds nothing to the count of white pixels.
        button.render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    };
    Look look;
    look.symbol = QStringLiteral("ellipsis");
    look.label = QStringLiteral("Ещё");
    const QImage drawn = shot(look);
    // A name without a symbol leaves the plate and the caption as they were, so the two images
    // differ in the symbol alone.
    look.symbol = QStringLiteral("no such symbol");
    QImage regular = shot(look);
    // The circle is centred across the button and touches its top edge.
    const QRectF circle((drawn.width() - look.size) / 2, 0, look.size, look.size);
    {
        // The painter ends with this block, before the pixels of the image are read.
        QPainter painter(&regular);
        // The symbol's size is 0.38 of the circle's side, and boxFor gives the box to draw it in.
        // The box is then centred on the circle, so both symbols cover the same place.
        const double box = KitIcons::boxFor(look.size * 0.38);
        KitIcons::paint(painter, QStringLiteral("ellipsis"),
                        QRectF(circle.center().x() - box / 2, circle.center().y() - box / 2, box, box), Qt::white);
    }
    // Four pixels off each side keep the circle's border, at the middle of its sides, out of the
    // count.
    const QRectF inside = circle.adjusted(4, 4, -4, -4);
    // The margin of a tenth keeps small differences in edge smoothing from passing as a heavier
    // symbol.
    EXPECT_GT(white(drawn, inside), white(regular, inside) * 1.1);
}

TEST(CallControlButton, ItsSymbolKeepsItsSizeInItsFixedCircleWhateverTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // The ink of the symbol alone: the circle's plate is dark, the border only faintly light.
    const auto symbolHeight = [&](double scale) {
        theme.setTextScale(scale);
        CallControlButton button([] {});
        Look look;
        look.symbol = QStringLiteral("pause.fill");
        look.label = QStringLiteral("Удержание");
        button.setLook(look);
        button.resize(button.sizeHint());
        QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        button.render(&image, {}, {}, QWidget::DrawChildren);
        // Four pixels in from each side of the circle, so its side is shorter by 8. The caption
        // lies outside this area and cannot add to the height.
        const QRect circle(int((image.width() - look.size) / 2) + 4, 4, int(look.size) - 8, int(look.size) - 8);
        return std::pair{qelt::test::inkHeight(image, circle, Qt::white), button.sizeHint().width()};
    };
    const auto [plain, plainWidth] = symbolHeight(1.0);
    const auto [large, largeWidth] = symbolHeight(1.5);
    // Put back before the checks: ASSERT_GT leaves the test when it fails, and the large scale
    // would stay for the tests after it.
    theme.setTextScale(before);
    // Two images without a symbol would have equal heights of zero and pass the comparison below.
    ASSERT_GT(plain, 0);
    EXPECT_EQ(large, plain);
    // The larger caption must not widen the button either.
    EXPECT_EQ(largeWidth, plainWidth);
}
