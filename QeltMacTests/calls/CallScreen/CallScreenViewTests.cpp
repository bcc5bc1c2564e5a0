/*
 * Builds CallScreenView from stub layers over a FixedCallScreenControls and checks which layers
 * show, where clicks, keys and pointer moves end up, and what the controls record in actions. A
 * test sets plain fields on the controls before the screen is built, and the screen starts from
 * them; a field changed later reaches the screen through publish(). The setters for the sheets and
 * the popover need no separate publish() here. The controls are declared ahead of the screen, so
 * they are destroyed after it.
 */
#include "CallScreen/FixedCallScreenControls.h"

#include "CallScreen/CallControlsView.h"
#include "CallScreen/CallPopover.h"
#include "CallScreen/CallScreenView.h"
#include "CallScreen/ScreenSharePrompts.h"
#include "CallViews/CallViewColors.h"
#include "ScreenTestParts.h"

#include <QtGui/QAccessible>
#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

using namespace qelt;

namespace {

// What a click reached.
class Target final : public QWidget {
public:
    int clicks = 0;

protected:
    // QWidget's own handler ignores a press, and Qt would then offer it to the parent; accepting
    // it keeps the press here, so the release that is counted comes here too.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent*) override { ++clicks; }
};

// The optional out-pointer receives the participants widget when the stage's maker runs and stays
// null until then. The lambda keeps the address of the caller's variable, so that variable must
// live for as long as the maker can run.
CallScreenView::Makers makers(Target** participants = nullptr)
{
    CallScreenView::Makers makers;
    makers.background = [](CallScreenView&) { return new QWidget; };
    makers.scrim = [] { return RGBAColor::fromBytes(0, 0, 0, 0.3); };
    makers.directVideo = [](CallScreenView&) { return new QWidget; };
    // This height is the stage's expected top in the tests below whenever the header shows.
    makers.header = [](CallScreenView&) { return new LayerBlock(64); };
    makers.hiddenChromeBar = [](CallScreenView&) { return new LayerBlock(44); };
    makers.stage.participants = [participants](StageArea&) {
        auto* target = new Target;
        if (participants)
            *participants = target;
        return target;
    };
    return makers;
}

} // namespace

TEST(CallScreenView, TheHeaderAndTheShadeHideOnlyInAOneToOneVideoCallWithHiddenControls)
{
    struct Case {
        const char* name;
        bool oneToOne, video, chrome;
        // Expected results: fullVideo needs oneToOne and video, shade needs chrome as well, header
        // is false only for a one-to-one video with chrome off, and hiddenLayer is the opposite of
        // chrome.
        bool fullVideo, header, shade, hiddenLayer;
    };
    const Case cases[] = {
        {"one-to-one video, controls hidden", true, true, false, true, false, false, true},
        {"one-to-one video, controls shown", true, true, true, true, true, true, false},
        {"one-to-one audio, controls hidden", true, false, false, false, true, false, true},
        {"group, controls shown", false, false, true, false, true, false, false},
        {"group, controls hidden", false, false, false, false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New controls and a new screen for each row, so the layers are read as construction
        // leaves them and not after a change from the previous row.
        FixedCallScreenControls controls;
        controls.oneToOne = c.oneToOne;
        controls.directVideo = c.video;
        controls.chrome = c.chrome;
        CallScreenView screen(controls, makers());
        screen.resize(900, 640);
        // isVisible() is false while an ancestor is hidden, so without this the rows that expect a
        // visible layer would fail.
        screen.show();
        EXPECT_EQ(screen.directVideo()->isVisible(), c.fullVideo);
        EXPECT_EQ(screen.header()->isVisible(), c.header);
        EXPECT_EQ(screen.shade()->isVisible(), c.shade);
        EXPECT_EQ(screen.hiddenLayer()->isVisible(), c.hiddenLayer);
        EXPECT_EQ(screen.hiddenChromeBar()->isVisible(), c.hiddenLayer);
        EXPECT_EQ(screen.stage()->controlBar()->isVisible(), c.chrome);
        // The stage takes what the header leaves.
        EXPECT_EQ(screen.stage()->geometry().top(), c.header ? 64 : 0);
        // QRect::bottom() is top + height - 1, which is 639 for a stage that reaches the lower
        // edge of the 640-high screen.
        EXPECT_EQ(screen.stage()->geometry().bottom() + 1, 640);
    }
}

TEST(CallScreenView, ShowingTheControlsAgainBringsTheHeaderBack)
{
    FixedCallScreenControls controls;
    controls.oneToOne = true;
    controls.directVideo = true;
    controls.chrome = false;
    CallScreenView screen(controls, makers());
    screen.resize(900, 640);
    screen.show();
    // Stops here if the header already shows, since the checks after publish() would then prove
    // nothing.
    ASSERT_FALSE(screen.header()->isVisible());
    controls.chrome = true;
    // Setting the field alone tells nobody; publish() makes the screen read the controls again.
    controls.publish();
    EXPECT_TRUE(screen.header()->isVisible());
    EXPECT_TRUE(screen.shade()->isVisible());
    EXPECT_EQ(screen.shade()->height(), 200);
    EXPECT_FALSE(screen.hiddenLayer()->isVisible());
}

TEST(CallScreenView, WithHiddenControlsAClickAnywhereShowsThemAndReachesNothingBehind)
{
    FixedCallScreenControls controls;
    controls.chrome = false;
    Target* participants = nullptr;
    CallScreenView screen(controls, makers(&participants));
    screen.resize(900, 640);
    screen.show();
    ASSERT_NE(participants, nullptr);
    // The point is in the layer's own coordinates, well above the bar at the bottom. The
    // participants' Target would count a release if the click went through.
    QTest::mouseClick(screen.hiddenLayer(), Qt::LeftButton, {}, QPoint(450, 300));
    // Comparing the whole list also shows that one click asks once and records nothing else.
    EXPECT_EQ(controls.actions, QStringList{QStringLiteral("showChrome")});
    EXPECT_EQ(participants->clicks, 0);
    // The hidden controls' bar lies in front of the layer.
    EXPECT_EQ(screen.childAt(450, 630), screen.hiddenChromeBar());
}

TEST(CallScreenView, ScreenReadersSkipTheLayerThatStandsForTheHiddenControls)
{
    FixedCallScreenControls controls;
    controls.chrome = false;
    CallScreenView screen(controls, makers());
    screen.resize(900, 640);
    screen.show();
    // The layer must really be on screen; for a hidden widget an invisible state would say nothing
    // about how the layer presents itself.
    ASSERT_TRUE(screen.hiddenLayer()->isVisible());
    QAccessibleInterface* layer = QAccessible::queryAccessibleInterface(screen.hiddenLayer());
    ASSERT_TRUE(layer);
    EXPECT_TRUE(layer->state().invisible);
    EXPECT_FALSE(layer->state().focusable);
}

TEST(CallScreenView, MovingThePointerOverAnyLayerBringsTheControlsBack)
{
    FixedCallScreenControls controls;
    controls.tileList = {};
    CallScreenView screen(controls, makers());
    screen.resize(900, 640);
    screen.show();
    // Clears the record first, so the result speaks for this one event. sendEvent() delivers
    // synchronously, so the record can be read as soon as it returns.
    const auto moveOver = [&](QWidget* over) {
        controls.actions.clear();
        QMouseEvent move(QEvent::MouseMove, QPointF(20, 20), over->mapToGlobal(QPointF(20, 20)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(over, &move);
        return controls.actions.contains(QStringLiteral("pointerMoved"));
    };
    // The header's layer does not track the pointer itself.
    EXPECT_FALSE(screen.header()->hasMouseTracking());
    EXPECT_TRUE(moveOver(screen.header()));
    EXPECT_TRUE(moveOver(screen.stage()));
    EXPECT_TRUE(moveOver(screen.stage()->controlBar()->button(CallControlsView::end)));
    controls.chrome = false;
    // The hidden layer shows only while the controls are hidden, so the screen has to take the new
    // state before the pointer moves over it.
    controls.publish();
    EXPECT_TRUE(moveOver(screen.hiddenLayer()));
    // Leaving the window, or moving elsewhere, is no move over the screen.
    controls.actions.clear();
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&screen, &leave);
    // A separate window outside the screen. Its events still pass through the same application
    // object, so code that watches the whole application has to tell the two apart.
    QWidget elsewhere;
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&elsewhere, &move);
    EXPECT_TRUE(controls.actions.isEmpty());
}

TEST(CallScreenView, EscapeAsksTheControllerToClose)
{
    FixedCallScreenControls controls;
    CallScreenView screen(controls, makers());
    screen.show();
    // From a focused control of the bar, which does not take Escape itself.
    QTest::keyClick(screen.stage()->controlBar()->button(CallControlsView::more), Qt::Key_Escape);
    EXPECT_EQ(controls.actions, QStringList{QStringLiteral("requestClose")});
}

TEST(CallScreenView, TheScreenReadersEscapeActionAsksTheControllerToClose)
{
    FixedCallScreenControls controls;
    CallScreenView screen(controls, makers());
    screen.show();
    QAccessibleInterface* pane = QAccessible::queryAccessibleInterface(&screen);
    // The action interface may be null for an element that offers no actions, so both pointers are
    // checked before use.
    ASSERT_TRUE(pane && pane->actionInterface());
    // Named for its call, not heard as a bare panel.
    EXPECT_EQ(pane->text(QAccessible::Name), QStringLiteral("Звонок: ") + controls.screenTitle());
    QAccessibleActionInterface* actions = pane->actionInterface();
    ASSERT_TRUE(actions->actionNames().contains(CallScreenView::escapeAction));
    EXPECT_EQ(actions->keyBindingsForAction(CallScreenView::escapeAction), QStringList{QStringLiteral("Escape")});
    // Ends in the same single request as the Escape key in the test above.
    actions->doAction(CallScreenView::escapeAction);
    EXPECT_EQ(controls.actions, QStringList{QStringLiteral("requestClose")});
}

TEST(CallScreenView, TheOwnTileIsNeverMirroredWhileTheScreenIsShared)
{
    FixedCallScreenControls controls;
    CallUI::ScreenModel::Tile own;
    own.id = CallUI::ScreenModel::Tile::localId;
    own.mirror = true;
    // A copy that differs in its id alone, so a different result for the two tiles can come from
    // nothing but the id.
    CallUI::ScreenModel::Tile other = own;
    other.id = QStringLiteral("u1");
    controls.tileList = {own, other};
    EXPECT_TRUE(screenTiles(controls)[0].mirror);
    // No publish() is needed: screenTiles() reads the controls at the time of the call.
    controls.state.values.screenSharing = true;
    const auto tiles = screenTiles(controls);
    EXPECT_FALSE(tiles[0].mirror);
    EXPECT_TRUE(tiles[1].mirror);
}

TEST(CallScreenView, TheShareSheetsFollowTheirFlags)
{
    FixedCallScreenControls controls;
    CallScreenView screen(controls, makers());
    screen.show();
    EXPECT_EQ(screen.sharePrompt(), nullptr);
    controls.setSharePromptOpen(true);
    auto* prompt = qobject_cast<ScreenSharePromptView*>(screen.sharePrompt());
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(prompt->isVisible());
    prompt->cancelButton()->click();
    // Cancelling clears the flag in the controls and records no action.
    EXPECT_FALSE(controls.sharePrompt);
    EXPECT_TRUE(controls.actions.isEmpty());
    // No event loop runs here, so an object given to deleteLater() would stay alive. Delivering
    // the deferred deletions by hand removes the closed sheet before the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(screen.sharePrompt(), nullptr);

    controls.setSharePromptOpen(true);
    // The earlier pointer belongs to the deleted sheet, so the new one has to be fetched again.
    prompt = qobject_cast<ScreenSharePromptView*>(screen.sharePrompt());
    ASSERT_NE(prompt, nullptr);
    prompt->continueButton()->click();
    EXPECT_EQ(controls.actions, QStringList{QStringLiteral("confirmScreenShare")});

    controls.setShareDeniedOpen(true);
    auto* denied = qobject_cast<ScreenShareDeniedView*>(screen.shareDenied());
    ASSERT_NE(denied, nullptr);
    EXPECT_TRUE(denied->isVisible());
    // Closed from outside: the sheet goes and nothing runs.
    controls.setShareDeniedOpen(false);
    // No events are delivered between the closing and this read, so a sheet that waits for
    // deferred deletion still exists.
    EXPECT_FALSE(denied->isVisible());
    EXPECT_EQ(controls.actions, QStringList{QStringLiteral("confirmScreenShare")});
}

TEST(CallScreenView, AChangeOfTheCallRepaintsNothingThatShowsNoChange)
{
    FixedCallScreenControls controls;
    CallScreenView screen(controls, makers());
    screen.resize(900, 640);
    screen.show();
    // Lets the first paints of the new window happen before the counter is installed; otherwise
    // they would be counted.
    QCoreApplication::processEvents();
    PaintCounter counter;
    for (int i = 0; i < CallControlsView::buttonCount; ++i)
        screen.stage()->controlBar()->button(CallControlsView::Button(i))->installEventFilter(&counter);
    screen.header()->installEventFilter(&counter);
    // Voice levels move; nothing the header or the bar shows does.
    for (int i = 0; i < 5; ++i) {
        // Dividing by 5.0 gives 0, 0.2, 0.4, 0.6 and 0.8; an integer division would give 0 each
        // time and no level would move.
        controls.state.values.localLevel = i / 5.0;
        controls.state.changed();
        controls.publish();
        // update() merely queues a paint, so without this the counter could stay at 0 however much
        // was asked to repaint. Running it in each round also keeps the requests from merging into
        // one.
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(counter.paints, 0);
}

TEST(CallScreenView, ItsSheetsAndTheBarsPopoversTakeTheCallWindowsDarkColours)
{
    FixedCallScreenControls controls;
    // As in the call window: the dark colours are the root's, the screen inherits them.
    QWidget root;
    QPalette dark = root.palette();
    dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    dark.setColor(QPalette::Button, QColor(0x30, 0x30, 0x38));
    root.setPalette(dark);
    auto* layout = new QVBoxLayout(&root);
    auto* screenWidget = new CallScreenView(controls, makers());
    // The layout makes the screen a child of root, which hands it root's palette and its
    // ownership.
    layout->addWidget(screenWidget);
    CallScreenView& screen = *screenWidget;
    root.show();
    controls.setSharePromptOpen(true);
    ASSERT_NE(screen.sharePrompt(), nullptr);
    // By default a palette passes to child widgets but not to child windows, so a sheet or popover
    // that is a window of its own does not get these colours by parentage alone.
    EXPECT_EQ(screen.sharePrompt()->palette().color(QPalette::WindowText), QColor(0xEE, 0xEE, 0xEE));
    controls.setMoreOpen(true);
    CallPopover* more = screen.stage()->controlBar()->morePopover();
    ASSERT_TRUE(more->isVisible());
    EXPECT_EQ(more->palette().color(QPalette::Button), QColor(0x30, 0x30, 0x38));
    // This role does not come from root, where Window was left as it was, but from the call views'
    // own sheet colour.
    EXPECT_EQ(more->palette().color(QPalette::Window), CallViewColors::shared().sheet);
}
