/*
 * Checks the small pieces the call views share: the colour table, the actions a tile offers to
 * readers and keys, the dimming button, the row of status and strip, and the key that reports the
 * largest panel height. Each test builds its own widgets, and no state passes between them.
 * Accessibility is read through QAccessible, so the checks see what a screen reader would get and
 * not what was stored. Layout tests use widgets with fixed size hints, which makes the expected
 * rectangles plain arithmetic.
 */
#include "CallViews/CallViewColors.h"

#include "TransparentShot.h"
#include "CallViews/LayoutHeightKey.h"
#include "CallViews/PressDimStyle.h"
#include "CallViews/StatusWithStrip.h"
#include "CallViews/TileActions.h"

#include "CallScreen/CallChrome.h"
#include "CallScreen/CallColors.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QAccessible>
#include <QtGui/QPainter>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

using namespace qelt;

namespace {

// Null both for a widget without an interface and for an interface without actions, so callers
// assert on the result before using it.
QAccessibleActionInterface* actionsOf(QWidget& widget)
{
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&widget);
    return element ? element->actionInterface() : nullptr;
}

// Reports the size hint it was given, so positions do not depend on fonts or style.
class FixedWidget final : public QWidget {
public:
    FixedWidget(QSize hint, QWidget* parent = nullptr) : QWidget(parent), m_hint(hint) {}
    QSize sizeHint() const override { return m_hint; }

private:
    QSize m_hint;
};

} // namespace

TEST(CallViewColors, EachColourIsTheCallColourOfItsOwnNameMadeOnce)
{
    namespace C = CallUI::CallColors;
    const CallViewColors& v = CallViewColors::shared();
    // Equal addresses show that one table is made and shared, so views may keep a reference to it.
    EXPECT_EQ(&v, &CallViewColors::shared());
    struct Row {
        const char* name;
        QColor view;
        RGBAColor call;
    };
    const Row rows[] = {
        {"background", v.background, C::background()}, {"text", v.text, C::text},
        {"textSecondary", v.textSecondary, C::textSecondary}, {"statusError", v.statusError, C::statusError},
        {"tile", v.tile, C::tile}, {"speaking", v.speaking, C::speaking}, {"avatar", v.avatar, C::avatar},
        {"avatarPending", v.avatarPending, C::avatarPending}, {"pendingAlert", v.pendingAlert, C::pendingAlert},
        {"reinviteFill", v.reinviteFill, C::reinviteFill}, {"halo", v.halo, C::halo},
        {"labelScrim", v.labelScrim, C::labelScrim}, {"quietLine", v.quietLine, C::quietLine},
        {"holdBanner", v.holdBanner, C::holdBanner}, {"holdBannerBorder", v.holdBannerBorder, C::holdBannerBorder},
        {"holdText", v.holdText, C::holdText}, {"headerButton", v.headerButton, C::headerButton},
        {"headerShade", v.headerShade, C::headerShade}, {"sheet", v.sheet, C::sheet},
        {"pipBorder", v.pipBorder, C::pipBorder}, {"bannerAlarm", v.bannerAlarm, C::bannerAlarm},
        {"bannerOk", v.bannerOk, C::bannerOk}, {"waitingCard", v.waitingCard, C::waitingCard},
        {"waitingBorder", v.waitingBorder, C::waitingBorder}, {"waitingIcon", v.waitingIcon, C::waitingIcon},
        {"waitingAccept", v.waitingAccept, C::waitingAccept}, {"waitingDecline", v.waitingDecline, C::waitingDecline},
        {"controlActive", v.controlActive, C::controlActive},
        {"controlIconOnActive", v.controlIconOnActive, C::controlIconOnActive},
        {"controlInactive", v.controlInactive, C::controlInactive}, {"end", v.end, C::end},
        {"diagramCard", v.diagramCard, C::diagramCard}, {"diagramBorder", v.diagramBorder, C::diagramBorder},
        {"diagramNodeFill", v.diagramNodeFill, C::diagramNodeFill},
        {"diagramNodeBorder", v.diagramNodeBorder, C::diagramNodeBorder},
        {"diagramDivider", v.diagramDivider, C::diagramDivider},
        {"diagramBadgeFill", v.diagramBadgeFill, C::diagramBadgeFill}, {"diagramFine", v.diagramFine, C::diagramFine},
        {"incomingAccept", v.incomingAccept, C::incomingAccept},
        {"incomingDecline", v.incomingDecline, C::incomingDecline},
        {"incomingAvatar", v.incomingAvatar, C::incomingAvatar},
    };
    // Goes together with the size check below. The class holds nothing but QColor members, so a
    // 42nd colour changes its size and fails the test until a row is added here and both numbers
    // are raised.
    EXPECT_EQ(std::size(rows), 41u);
    EXPECT_EQ(sizeof(CallViewColors), 41 * sizeof(QColor)) << "a colour without a row";
    for (const Row& row : rows)
        EXPECT_EQ(row.view, kitColor(row.call)) << row.name;
}

TEST(TileActions, ATileWithoutASheetIsOneElementWithItsFocusAndTwoExtrasButNoButton)
{
    QWidget tile;
    // A label and a plain widget inside the tile, so that a child count of 0 means they were
    // hidden from readers and not that there were none.
    new QLabel(QStringLiteral("Анна"), &tile);
    new QWidget(&tile);
    // Logs each action in the order it ran, so both a missing call and an extra one show.
    QStringList ran;
    TileActions actions;
    actions.label = QStringLiteral("Анна, говорит");
    actions.focus = [&] { ran << "focus"; };
    actions.focusLabel = CallUI::Chrome::tileFocusAction;
    actions.extra.emplace_back(QStringLiteral("Сменить камеру"), [&] { ran << "camera"; });
    actions.extra.emplace_back(QStringLiteral("Позвать ещё раз"), [&] { ran << "again"; });
    // One more than is offered: it has to be missing from the names and do nothing when asked for
    // by name.
    actions.extra.emplace_back(QStringLiteral("Третье"), [&] { ran << "third"; });
    TileActions::apply(tile, actions);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&tile);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Анна, говорит"));
    EXPECT_NE(element->role(), QAccessible::Button);
    EXPECT_TRUE(element->text(QAccessible::Description).isEmpty());
    EXPECT_EQ(element->childCount(), 0) << "the name and buttons inside are no elements of their own";
    QAccessibleActionInterface* offered = actionsOf(tile);
    ASSERT_NE(offered, nullptr);
    // The order matters to readers: the focus action first, then the first two extras as they were
    // added.
    EXPECT_EQ(offered->actionNames(),
              QStringList({u"Во весь экран"_qs, u"Сменить камеру"_qs, u"Позвать ещё раз"_qs}));
    for (const QString& name : offered->actionNames())
        offered->doAction(name);
    // Neither call may run anything: there is no sheet to press for, and the third extra was cut
    // off. The list of three below proves both.
    offered->doAction(QAccessibleActionInterface::pressAction());
    offered->doAction(QStringLiteral("Третье"));
    EXPECT_EQ(ran, QStringList({"focus", "camera", "again"}));

    QTest::keyClick(&tile, Qt::Key_Space);
    EXPECT_EQ(ran.size(), 3) << "Space opens nothing without a sheet";
    // Return is bound to the focus action, while Space belongs to the sheet; the two keys must not
    // fall back on each other.
    QTest::keyClick(&tile, Qt::Key_Return);
    EXPECT_EQ(ran.last(), "focus");
    EXPECT_EQ(tile.focusPolicy(), Qt::TabFocus) << "Tab reaches the tile";
}

TEST(TileActions, ATileWithASheetIsAButtonWhoseDefaultActionOpensIt)
{
    QWidget tile;
    int sheets = 0, focuses = 0;
    TileActions withSheet;
    withSheet.label = QStringLiteral("Борис");
    withSheet.sheet = [&] { ++sheets; };
    withSheet.focus = [&] { ++focuses; };
    withSheet.focusLabel = CallUI::Chrome::tileFocusAction;
    TileActions::apply(tile, withSheet);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&tile);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Button);
    EXPECT_EQ(element->text(QAccessible::Description), QStringLiteral("действия с участником"));
    QAccessibleActionInterface* actions = actionsOf(tile);
    ASSERT_NE(actions, nullptr);
    // With a sheet the press action comes first, which makes it the default, and focus follows as
    // an extra.
    EXPECT_EQ(actions->actionNames(), QStringList({QAccessibleActionInterface::pressAction(), u"Во весь экран"_qs}));
    EXPECT_EQ(actions->localizedActionDescription(QAccessibleActionInterface::pressAction()),
              QStringLiteral("действия с участником"));
    actions->doAction(QAccessibleActionInterface::pressAction());
    // The second way to the same sheet, hence the count of 2: once by the reader's action, once by
    // the key.
    QTest::keyClick(&tile, Qt::Key_Space);
    EXPECT_EQ(sheets, 2);
    EXPECT_EQ(focuses, 0);

    // The call screen applies the tile's actions again on every change: the new ones hold.
    TileActions muted = withSheet;
    muted.label = QStringLiteral("Борис, микрофон выключен");
    // An empty function means no sheet. The role then has to fall back from button, although the
    // tile was one before.
    muted.sheet = {};
    TileActions::apply(tile, muted);
    // The interface is asked for anew instead of using element again, so the check does not rely
    // on the first one outliving the second apply().
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&tile)->text(QAccessible::Name),
              QStringLiteral("Борис, микрофон выключен"));
    EXPECT_NE(QAccessible::queryAccessibleInterface(&tile)->role(), QAccessible::Button);
    QTest::keyClick(&tile, Qt::Key_Space);
    // Still 2: the sheet action of the first apply() is gone and not kept beside the new set.
    EXPECT_EQ(sheets, 2);
}

TEST(TileActions, ExtraActionsOfferAtMostTheFirstTwoInOrder)
{
    // Works on names alone. The actions in the lists are null and are not run, so the limit is
    // tested apart from the callbacks.
    const auto names = [](std::vector<NamedAction> list) {
        QStringList out;
        for (const NamedAction& a : ExtraActions::offered(list))
            out << a.name;
        return out;
    };
    std::vector<NamedAction> list;
    EXPECT_TRUE(names(list).isEmpty());
    list.emplace_back(QStringLiteral("a"), nullptr);
    EXPECT_EQ(names(list), QStringList({"a"}));
    list.emplace_back(QStringLiteral("b"), nullptr);
    list.emplace_back(QStringLiteral("c"), nullptr);
    EXPECT_EQ(names(list), QStringList({"a", "b"}));
}

namespace {

class WhiteButton final : public PressDimButton {
public:
    using PressDimButton::PressDimButton;

protected:
    // Fills the whole button with opaque white, so the alpha of any pixel is the opacity the
    // button was drawn with.
    void paintLabel(QPainter& painter) override { painter.fillRect(rect(), Qt::white); }
};

int alphaOf(QWidget& widget)
{
    return qAlpha(test::transparentShot(widget).pixel(widget.width() / 2, widget.height() / 2));
}

} // namespace

TEST(PressDimStyle, AButtonDimsToSixTenthsAtOnceWhilePressed)
{
    WhiteButton button;
    button.resize(20, 20);
    EXPECT_EQ(alphaOf(button), 255);
    button.setDown(true);
    // 0.6 × 255 = 153. No event loop runs between setDown() and the picture, so a dimming that
    // faded in would still read 255 here.
    EXPECT_NEAR(alphaOf(button), 153, 1);
    button.setDown(false);
    EXPECT_EQ(alphaOf(button), 255);
}

TEST(StatusWithStrip, SideBySideFourApartWhileBothFitElseStackedTwoApart)
{
    auto* status = new FixedWidget({100, 18});
    auto* strip = new FixedWidget({180, 28});
    StatusWithStrip row(status, strip);
    // Side by side the widths add up with the gap, 100 + 4 + 180 = 284, and the height is that of
    // the taller one.
    EXPECT_EQ(row.sizeHint(), QSize(284, 28));

    row.resize(284, 28);
    row.show();
    ASSERT_TRUE(row.isRow());
    // (28 - 18) / 2 = 5 from the top; the strip starts at 100 + 4 = 104.
    EXPECT_EQ(status->geometry(), QRect(0, 5, 100, 18)) << "centred vertically";
    EXPECT_EQ(strip->geometry(), QRect(104, 0, 180, 28));

    // One point less than the row needs, so this is the widest size that has to stack. The height
    // is taken from heightForWidth(), as it depends on the form.
    row.resize(283, row.heightForWidth(283));
    ASSERT_FALSE(row.isRow());
    EXPECT_EQ(row.height(), 18 + 2 + 28);
    // (283 - 100) / 2 is 91.5 and (283 - 180) / 2 is 51.5, both cut to whole points. The strip
    // starts at 18 + 2 = 20.
    EXPECT_EQ(status->geometry(), QRect(91, 0, 100, 18)) << "centred horizontally";
    EXPECT_EQ(strip->geometry(), QRect(51, 20, 180, 28));
}

TEST(LayoutHeightKey, ZeroUntilLaidOutThenTheLargestShownHeight)
{
    QWidget screen;
    auto* panel = new QWidget(&screen);
    auto* other = new QWidget(&screen);
    panel->setGeometry(0, 0, 300, 120);
    other->setGeometry(0, 0, 300, 80);
    PanelHeightKey key;
    QSignalSpy changes(&key, &LayoutHeightKey::changed);
    // Measured before the window is shown. Hidden widgets count as 0 whatever their geometry, so
    // no change is told yet.
    key.measure(panel);
    key.measure(other);
    EXPECT_EQ(key.value(), 0) << "nothing is on screen yet";
    EXPECT_EQ(changes.count(), 0);

    // Showing the parent shows both children, and the taller of 120 and 80 counts.
    screen.show();
    EXPECT_EQ(key.value(), 120);
    panel->resize(300, 140);
    EXPECT_EQ(key.value(), 140);
    // A hidden panel drops out, and the value falls back to the next largest height, not to 0.
    panel->hide();
    EXPECT_EQ(key.value(), 80);
    // The same size again, so nothing is told. The three changes are 0 to 120, 120 to 140 and 140
    // to 80.
    other->resize(300, 80);
    EXPECT_EQ(changes.count(), 3) << "only moves are told";
    // Deleted while still measured: the key has to let go of it. The panel is hidden, so nothing
    // is left to count and the value goes to 0, perhaps not before the event loop has run.
    delete other;
    EXPECT_TRUE(QTest::qWaitFor([&] { return key.value() == 0; }));
}
