/*
 * Sends mouse, wheel, pinch, keyboard and accessibility input to a small canvas with two cards,
 * and checks how the base view turns it into zooming, panning, taps and menus. The probe subclass
 * supplies the cards and records the calls it gets back, while a hand-stepped clock carries
 * animations and settling. Further tests compare a kept background with one drawn anew, pixel by
 * pixel. The zoom controls are tested both as drawn widgets and as commands that reach a canvas
 * through a shared control object.
 */
#include "TreeCanvas/TreeCanvasView.h"
#include "TreeCanvas/TreeZoomControls.h"
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "Harness/AccessibleTree.h"
#include "Harness/InkHeight.h"
#include "ManualZoomClock.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"
#include "SoftShadowRows.h"

#include <QtCore/QScopeGuard>
#include <QtGui/QAccessible>
#include <QtGui/QPainter>
#include <QtGui/QNativeGestureEvent>
#include <QtGui/QPointingDevice>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

#include <cmath>

namespace qelt {

namespace {

// Two cards in content coordinates over a 2000 × 2000 content.
class ProbeCanvas final : public TreeCanvasView {
public:
    // Zoom is limited to 0.3 … 2.5, limits that the pinch and highest-scale tests below run into.
    explicit ProbeCanvas(TreeZoomClock* clock) : TreeCanvasView(0.3, 2.5, nullptr, clock)
    {
        setAccessibleName(QStringLiteral("Проба"));
        driver().setContentSize(QSizeF(2000, 2000));
    }
    std::vector<QRectF> cards{QRectF(1000, 1000, 150, 66), QRectF(1200, 1000, 150, 66)};
    std::vector<int> activated;
    std::vector<int> menus;
    int renders = 0;
    // The box around both cards, x from 1000 to 1350, which is what fitting works from. It is
    // optional so that a test can leave the canvas without content.
    std::optional<QRectF> content = QRectF(1000, 1000, 350, 66);

    // The offset is in view points, so it is subtracted after scaling. At zoom 1 with offset (900,
    // 900), content point (1000, 1000) lands at (100, 100).
    QRectF toView(const QRectF& r) const
    {
        return QRectF(r.topLeft() * driver().zoom() - driver().offset(), r.size() * driver().zoom());
    }
    void redraw() override { ++renders; }
    std::optional<int> cardIndex(QPointF p) const override
    {
        // Goes from the last card to the first, so where cards overlap the later one is hit.
        for (int i = int(cards.size()) - 1; i >= 0; --i)
            if (toView(cards[size_t(i)]).contains(p))
                return i;
        return std::nullopt;
    }
    void didTapCard(int i) override { activated.push_back(i); }
    std::unique_ptr<QMenu> menuForCard(int i) override
    {
        // Records the request and returns no menu, so nothing pops up and holds the test.
        menus.push_back(i);
        return nullptr;
    }
    std::optional<QRectF> contentBounds() const override { return content; }
    std::vector<CanvasItemInfo> accessibleItems() const override
    {
        std::vector<CanvasItemInfo> items;
        for (int i = 0; i < int(cards.size()); ++i)
            items.push_back({i, QStringLiteral("Карточка %1").arg(i + 1), toView(cards[size_t(i)])});
        return items;
    }
};

// The clock is declared before the canvas, which uses it until it is destroyed.
struct Fixture {
    test::ManualZoomClock clock;
    ProbeCanvas canvas{&clock};
    Fixture()
    {
        canvas.resize(800, 600);
        canvas.show();
        // At this zoom card 0 covers x 100 to 250 and card 1 covers x 300 to 450, both with y from
        // 100 to 166. The tests choose their empty points outside these.
        canvas.driver().zoomTo(1, QPointF(1000, 1000), QPointF(100, 100)); // card 0 at (100, 100)
    }
    QPointF cardCentre(int i) const { return canvas.toView(canvas.cards[size_t(i)]).center(); }
    // The pixel delta stands for a touchpad and the angle delta alone for a line wheel. The event
    // is handled before sendEvent returns, so callers can check the result at once.
    void wheel(QPoint pixel, QPoint angle, Qt::KeyboardModifiers modifiers, Qt::ScrollPhase phase = Qt::NoScrollPhase)
    {
        QWheelEvent event(QPointF(400, 300), canvas.mapToGlobal(QPointF(400, 300)), pixel, angle, Qt::NoButton,
                          modifiers, phase, false);
        QApplication::sendEvent(&canvas, &event);
    }
};

} // namespace

TEST(TreeCanvasView, APressThatMovesThreePointsIsAClickAndFurtherIsADrag)
{
    Fixture f;
    const QPoint at = f.cardCentre(0).toPoint();
    QTest::mousePress(&f.canvas, Qt::LeftButton, {}, at);
    QTest::mouseMove(&f.canvas, at + QPoint(3, 0));
    QTest::mouseRelease(&f.canvas, Qt::LeftButton, {}, at + QPoint(3, 0));
    EXPECT_EQ(f.canvas.activated, std::vector<int>{0});
    EXPECT_FALSE(f.canvas.driver().isMoving());

    const QPointF before = f.canvas.driver().offset();
    QTest::mousePress(&f.canvas, Qt::LeftButton, {}, at);
    QTest::mouseMove(&f.canvas, at + QPoint(3, 1)); // 3.16 points: a drag, the content follows
    QTest::mouseMove(&f.canvas, at + QPoint(13, 1));
    QTest::mouseRelease(&f.canvas, Qt::LeftButton, {}, at + QPoint(13, 1));
    EXPECT_EQ(f.canvas.activated, std::vector<int>{0});
    // The whole way from the press counts, including the first three points that were still within
    // a click, and the offset moves against the pointer.
    EXPECT_EQ(f.canvas.driver().offset(), before - QPointF(13, 1));
    EXPECT_TRUE(f.canvas.driver().isMoving());
    // Letting go does not end the movement at once; it lasts until the settle time has passed on
    // the clock.
    f.clock.advance(TreeZoomDriver::gestureEndSettle);
    EXPECT_FALSE(f.canvas.driver().isMoving());
}

TEST(TreeCanvasView, ADoubleClickZoomsOnEmptyCanvasAndOpensAnItemOnce)
{
    Fixture f;
    // Right of both cards and below them, so nothing is hit here.
    const QPoint empty(600, 400);
    const QPointF under = f.canvas.driver().contentPoint(empty);
    QTest::mouseClick(&f.canvas, Qt::LeftButton, {}, empty);
    EXPECT_FALSE(f.canvas.driver().isAnimating()); // a single click on empty canvas does nothing
    QTest::mouseDClick(&f.canvas, Qt::LeftButton, {}, empty);
    QTest::mouseRelease(&f.canvas, Qt::LeftButton, {}, empty);
    EXPECT_TRUE(f.canvas.driver().isAnimating());
    // One second is enough for the zoom animation to finish, so the exact end value can be
    // compared. The content point under the pointer must not have moved.
    f.clock.advance(1);
    EXPECT_DOUBLE_EQ(f.canvas.driver().zoom(), 1.6);
    EXPECT_NEAR(f.canvas.driver().contentPoint(empty).x(), under.x(), 1e-9);

    // The zoom has moved the cards, so the centre is worked out anew.
    const QPoint card = f.cardCentre(1).toPoint();
    QTest::mouseClick(&f.canvas, Qt::LeftButton, {}, card);
    QTest::mouseDClick(&f.canvas, Qt::LeftButton, {}, card);
    QTest::mouseRelease(&f.canvas, Qt::LeftButton, {}, card);
    // The two clicks together open the card once, and the second must not start a zoom either.
    EXPECT_EQ(f.canvas.activated, std::vector<int>{1});
    EXPECT_FALSE(f.canvas.driver().isAnimating());
}

TEST(TreeCanvasView, TheWheelZoomsOrPansByItsKindAndModifiers)
{
    struct Case {
        const char* what;
        QPoint pixel, angle;
        Qt::KeyboardModifiers modifiers;
        double zoomFactor;
        // Scrolling by (4, 7) changes the offset by (-4, -7), so that the content goes along with
        // the fingers.
        QPointF contentMove; // of the offset
    };
    // An angle of 120 is one line of a wheel, about × 1.105 in zoom. Twenty touchpad points with
    // Ctrl give e^0.2, about × 1.221.
    const Case cases[] = {
        {"a line wheel zooms, e^0.1 per line", {}, {0, 120}, Qt::NoModifier, std::exp(0.1), {}},
        {"Shift with a line wheel pans 10 per line", {}, {0, 120}, Qt::ShiftModifier, 1, {-10, 0}},
        {"a touchpad pans by its deltas", {4, 7}, {4, 7}, Qt::NoModifier, 1, {-4, -7}},
        {"Ctrl with a touchpad zooms e^0.01 per point", {0, 20}, {0, 20}, Qt::ControlModifier, std::exp(0.2), {}},
        {"a horizontal line step without Shift does nothing", {}, {120, 0}, Qt::NoModifier, 1, {}},
    };
    for (const Case& c : cases) {
        // A new canvas and clock for each case, so that no offset or waiting timer is left from
        // the one before.
        Fixture f;
        const double zoom = f.canvas.driver().zoom();
        const QPointF offset = f.canvas.driver().offset();
        f.wheel(c.pixel, c.angle, c.modifiers);
        EXPECT_NEAR(f.canvas.driver().zoom(), zoom * c.zoomFactor, 1e-9) << c.what;
        // The offset is compared only where the zoom stays, because zooming shifts it too. A pan
        // leaves one settle timer waiting; a wheel step that does nothing must leave none.
        if (c.zoomFactor == 1) {
            EXPECT_EQ(f.canvas.driver().offset(), offset + c.contentMove) << c.what;
            const bool moved = !c.contentMove.isNull();
            EXPECT_EQ(f.canvas.driver().isMoving(), moved) << c.what;
            EXPECT_EQ(f.clock.pending(), moved ? 1 : 0) << c.what;
        }
    }
}

TEST(TreeCanvasView, TheEndOfAScrollSettlesSoonAndAPinchHasAFloor)
{
    Fixture f;
    f.wheel({0, 5}, {0, 5}, Qt::NoModifier, Qt::ScrollUpdate);
    f.wheel({0, 5}, {0, 5}, Qt::NoModifier, Qt::ScrollEnd);
    f.clock.advance(TreeZoomDriver::gestureEndSettle);
    EXPECT_FALSE(f.canvas.driver().isMoving());

    f.canvas.driver().zoomTo(2, QPointF(1000, 1000), QPointF(400, 300));
    const QPointingDevice* pad = QPointingDevice::primaryPointingDevice();
    // The factor would be 1 - 0.9 = 0.1 but is held at 0.2, so 2 becomes 0.4. Without that floor
    // the result would be 0.2, raised to the canvas's lowest zoom of 0.3, so 0.4 tells the two
    // apart.
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, pad, 2, QPointF(400, 300), QPointF(400, 300), QPointF(),
                              -0.9, {});
    QApplication::sendEvent(&f.canvas, &pinch);
    EXPECT_NEAR(f.canvas.driver().zoom(), 0.4, 1e-9); // × 0.2, not × 0.1
}

TEST(TreeCanvasView, MenusComeOnlyOverItems)
{
    Fixture f;
    QContextMenuEvent overCard(QContextMenuEvent::Mouse, f.cardCentre(1).toPoint(), QPoint());
    QApplication::sendEvent(&f.canvas, &overCard);
    // This point lies past both cards, so no menu may be asked for and the list keeps its single
    // entry.
    QContextMenuEvent overNothing(QContextMenuEvent::Mouse, QPoint(700, 500), QPoint());
    QApplication::sendEvent(&f.canvas, &overNothing);
    EXPECT_EQ(f.canvas.menus, std::vector<int>{1});
}

// A screen reader hears the person the keys are on: that card alone says it has the focus.
TEST(TreeCanvasView, TheCardTheKeysAreOnIsTheFocusedElement)
{
    Fixture f;
    f.canvas.activateWindow();
    f.canvas.setFocus();
    // Focus arrives only once the window is active, which the window system may delay.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.canvas.hasFocus(); }));
    QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(&f.canvas);
    ASSERT_TRUE(canvas);
    ASSERT_GE(canvas->childCount(), 2);
    const auto focusedCards = [&] {
        std::vector<int> cards;
        for (int i = 0; i < canvas->childCount(); ++i)
            if (canvas->child(i)->state().focused)
                cards.push_back(i);
        return cards;
    };
    // Focus on the canvas alone marks no card; it takes a Tab to choose one.
    EXPECT_TRUE(focusedCards().empty());
    QTest::keyClick(&f.canvas, Qt::Key_Tab);
    EXPECT_EQ(focusedCards(), std::vector<int>{0});
    QTest::keyClick(&f.canvas, Qt::Key_Tab);
    EXPECT_EQ(focusedCards(), std::vector<int>{1});
    // When the canvas loses the focus, its card must stop reporting it as well.
    f.canvas.clearFocus();
    EXPECT_TRUE(focusedCards().empty());
}

// Tab to a card outside a narrow canvas brings the whole card into view; one in view stays put.
TEST(TreeCanvasView, TabBringsTheCardItGoesToIntoView)
{
    Fixture f;
    f.canvas.setFocus();
    const auto cardInView = [&](int i) {
        const QRectF card = f.canvas.toView(f.canvas.cards[size_t(i)]);
        return card.left() >= 0 && card.right() <= f.canvas.width() && card.top() >= 0
            && card.bottom() <= f.canvas.height();
    };
    const QPointF before = f.canvas.driver().offset();
    QTest::keyClick(&f.canvas, Qt::Key_Tab);
    ASSERT_EQ(f.canvas.focusedItem(), 0);
    EXPECT_EQ(f.canvas.driver().offset(), before) << "a card in view stays where it is";

    f.canvas.resize(250, 600); // card 1 at 300…450: out of view
    QTest::keyClick(&f.canvas, Qt::Key_Tab);
    ASSERT_EQ(f.canvas.focusedItem(), 1);
    EXPECT_TRUE(cardInView(1)) << f.canvas.toView(f.canvas.cards[1]).left();
    // From card 0's left edge to card 1's right edge is 350 points, more than the 250 of the view.
    // Showing card 1 in full has therefore pushed card 0 partly out, and going back needs another
    // pan.
    QTest::keyClick(&f.canvas, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(f.canvas.focusedItem(), 0);
    EXPECT_TRUE(cardInView(0)) << f.canvas.toView(f.canvas.cards[0]).left();
}

TEST(TreeCanvasView, TheKeyboardWalksOpensAndPans)
{
    Fixture f;
    f.canvas.setFocus();
    // Return is sent before any Tab, when there is no focused card to open.
    QKeyEvent menuKey(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&f.canvas, &menuKey);
    EXPECT_TRUE(f.canvas.activated.empty()); // nothing focused yet

    QTest::keyClick(&f.canvas, Qt::Key_Tab);
    EXPECT_EQ(f.canvas.focusedItem(), 0);
    QTest::keyClick(&f.canvas, Qt::Key_Tab);
    EXPECT_EQ(f.canvas.focusedItem(), 1);
    QTest::keyClick(&f.canvas, Qt::Key_Return);
    EXPECT_EQ(f.canvas.activated, std::vector<int>{1});
    // Shift+F10 asks for the menu of the focused card, without any pointer position.
    QTest::keyClick(&f.canvas, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(f.canvas.menus, std::vector<int>{1});
    QTest::keyClick(&f.canvas, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(f.canvas.focusedItem(), 0);

    const QPointF offset = f.canvas.driver().offset();
    // An arrow key adds to the offset, so the view moves toward the arrow. One step is 40 points,
    // as the check after the Down key shows.
    QTest::keyClick(&f.canvas, Qt::Key_Right);
    EXPECT_EQ(f.canvas.driver().offset(), offset + QPointF(TreeCanvasView::keyPanStep, 0));
    QTest::keyClick(&f.canvas, Qt::Key_Down);
    EXPECT_EQ(f.canvas.driver().offset(), offset + QPointF(40, 40));
}

TEST(TreeCanvasView, CardsReachAssistiveTechnologyAsButtonsThatPress)
{
    Fixture f;
    QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(&f.canvas);
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->role(), QAccessible::Grouping);
    ASSERT_EQ(canvas->childCount(), 2);
    QAccessibleInterface* card = canvas->child(1);
    EXPECT_EQ(card->role(), QAccessible::Button);
    EXPECT_EQ(card->text(QAccessible::Name), QStringLiteral("Карточка 2"));
    // Accessible rectangles are in screen coordinates, so the card's place in the view is mapped
    // to the screen first.
    EXPECT_EQ(card->rect().topLeft(), f.canvas.mapToGlobal(f.canvas.toView(f.canvas.cards[1]).topLeft().toPoint()));
    EXPECT_EQ(canvas->child(1), card); // one element per card while it is shown
    // Pressing through the accessible element must end in the same didTapCard call as a mouse
    // click.
    card->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(f.canvas.activated, std::vector<int>{1});
    test::expectReadable(&f.canvas);

    f.canvas.cards.pop_back(); // the card scrolled away
    // The canvas learns of a changed card list only through this call, which has to follow each
    // change.
    f.canvas.itemsDidChange();
    EXPECT_EQ(canvas->childCount(), 1);
}

// A background fixed to the view is copied from a picture drawn once; every frame must still
// match drawing it anew, on every device and after the image, its place or the fill change.
TEST(TreeCanvasView, AKeptBackdropPaintsAsDrawnAnew)
{
    test::ManualZoomClock clock;
    ProbeCanvas canvas(&clock);
    canvas.resize(203, 117);
    CanvasDisplayList& list = canvas.displayList();
    list.fill = QColor(0xdc, 0xe9, 0xf5);
    list.layers.resize(2);
    // Opaque like the foliage, and translucent: drawn anew each frame, it must look the same.
    QImage photo(64, 40, QImage::Format_RGB32);
    QImage translucent(64, 40, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) {
            photo.setPixel(x, y, qRgb(x * 4, y * 6, (x * y) % 256));
            translucent.setPixelColor(x, y, QColor(x * 4, y * 6, (x * y) % 256, 160 + x));
        }
    list.layers[0].backdrop = true;
    // The target is larger than the 203 × 117 canvas on every side and has fractional edges, so
    // both clipping and sampling between pixels have to match.
    list.layers[0].images.push_back({photo, QRectF(-7.3, -4.6, 219.5, 131.2), std::nullopt});
    list.layers[1].brush = Qt::red;
    list.layers[1].paths.push_back([] {
        QPainterPath path;
        path.addEllipse(QRectF(40.5, 30.25, 60, 33));
        return path;
    }());
    // Draws one frame of the canvas on a black image. The flag decides whether the first layer may
    // use the kept picture; everything else is equal, so any differing pixel comes from keeping
    // it.
    const auto frame = [&](const QTransform& transform, bool kept) {
        list.layers[0].backdrop = kept;
        QImage image(340, 220, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.setTransform(transform);
        canvas.render(&painter);
        painter.end();
        return image;
    };
    const std::vector<std::pair<const char*, QTransform>> devices{
        {"plain", QTransform()},
        {"whole offset", QTransform::fromTranslate(5, 3)},
        {"twice", QTransform::fromScale(2, 2)},
        {"one and a half", QTransform::fromScale(1.5, 1.5)},
        {"half offset", QTransform::fromTranslate(0.5, 2)},
    };
    for (const QImage& image : {photo, translucent})
        for (const auto& [name, transform] : devices) {
            SCOPED_TRACE(name);
            list.layers[0].images[0].image = image;
            for (bool fast : {false, true}) {
                // Both ways of scaling images are tried, since the kept picture has to be made in
                // the same way as the frame it stands in for.
                list.fastImages = fast;
                const QImage drawn = frame(transform, false);
                EXPECT_EQ(frame(transform, true), drawn);
                EXPECT_EQ(frame(transform, true), drawn); // the kept picture
            }
        }
    list.layers[0].images[0].image = photo;
    const auto same = [&] { EXPECT_EQ(frame(QTransform(), true), frame(QTransform(), false)); };
    // Fills the kept picture first, so that each change below meets an old one that must not be
    // used again.
    frame(QTransform(), true);
    list.layers[0].images[0].target.translate(3, 1);
    same();
    // The mirrored image has the same size as the first, so only its pixels tell that the kept
    // picture is out of date.
    QImage other = photo.mirrored(true, false);
    list.layers[0].images[0].image = other;
    same();
    list.layers[0].opacity = 0.5;
    same();
    list.fill = QColor(0x20, 0x30, 0x40);
    same();
    canvas.resize(150, 90);
    same();

    // A hidden canvas lets its picture go; shown again, it draws the same.
    const QImage before = frame(QTransform(), true);
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    // Draws once while the canvas is shown, so that there is a picture for hiding to let go.
    frame(QTransform(), true);
    ASSERT_TRUE(canvas.holdsBackdrop());
    canvas.hide();
    EXPECT_FALSE(canvas.holdsBackdrop());
    EXPECT_EQ(frame(QTransform(), true), before);
}

TEST(TreeZoomControls, TheirSymbolsAreSemibold)
{
    // Each button's 14-point symbol is semibold: more of the text colour than the regular
    // symbol painted alone in its place.
    QWidget host;
    host.resize(800, 600);
    TreeCanvasControl control;
    TreeZoomControls controls(control, &host);
    const QColor ink = ViewTheme::current().colors().text;
    // Sums the alpha of all pixels. On a transparent image this measures how much ink a symbol
    // has, whatever its shape.
    const auto inked = [&](const QImage& image) {
        qint64 sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += qAlpha(image.pixel(x, y));
        return sum;
    };
    const char* symbols[] = {"plus", "minus", "arrow.up.left.and.down.right.magnifyingglass"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(symbols[i]);
        QAbstractButton* button = controls.button(i);
        QImage drawn(button->size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        // Drawing the children only leaves out the window background, which would otherwise fill
        // the image and drown the symbol.
        button->render(&drawn, {}, {}, QWidget::DrawChildren);
        QImage regular(button->size(), QImage::Format_ARGB32_Premultiplied);
        regular.fill(Qt::transparent);
        {
            // The painter must end before the image is read, hence its own block.
            QPainter painter(&regular);
            painter.setRenderHint(QPainter::Antialiasing);
            const double side = KitIcons::boxFor(14);
            KitIcons::paint(painter, QString::fromLatin1(symbols[i]),
                            QRectF(button->width() * 0.5 - side * 0.5, button->height() * 0.5 - side * 0.5, side, side),
                            ink);
        }
        EXPECT_GT(inked(drawn), inked(regular) * 1.05);
    }
}

// The buttons' symbols are set in the system font of 14: they grow with the text scale, the
// buttons' frames do not (the minus, a bar, is left out: its height is a line's).
TEST(TreeZoomControls, TheirSymbolsFollowTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // The theme is shared by the whole process, so the old scale is put back however the test
    // ends, also after a failed ASSERT.
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    QWidget host;
    host.resize(800, 600);
    TreeCanvasControl control;
    TreeZoomControls controls(control, &host);
    const auto inkHeight = [&](QAbstractButton* button) {
        QImage drawn(button->size(), QImage::Format_ARGB32);
        drawn.fill(theme.colors().surface);
        button->render(&drawn, {}, {}, QWidget::DrawChildren);
        return test::inkHeight(drawn, drawn.rect(), theme.colors().text);
    };
    for (const int i : {0, 2}) {
        SCOPED_TRACE(i);
        QAbstractButton* button = controls.button(i);
        theme.setTextScale(1.0);
        const int base = inkHeight(button);
        theme.setTextScale(1.5);
        const int grown = inkHeight(button);
        ASSERT_GT(base, 0);
        // Two pixels of slack cover rounding to whole rows in both measurements.
        EXPECT_NEAR(grown, base * 1.5, 2) << base << " -> " << grown;
        EXPECT_EQ(button->size(), QSize(TreeZoomControls::buttonWidth, TreeZoomControls::buttonHeight));
    }
}

// The panel casts a soft shadow, black at 0.15 blurred 4 and two points down: below it the
// shadow fades with every row to nothing within the panel's margin, never past 0.15, and
// less of it shows above the panel than below.
TEST(TreeZoomControls, ThePanelCastsASoftShadowTwoDown)
{
    QWidget host;
    host.resize(800, 600);
    TreeCanvasControl control;
    TreeZoomControls controls(control, &host);
    QImage shot(controls.size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    controls.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    const int m = TreeZoomControls::shadowMargin;
    const int x = shot.width() / 2;
    const int bottom = shot.height() - m; // the first row below the panel
    std::vector<int> below;
    for (int y = bottom; y < shot.height(); ++y)
        below.push_back(qAlpha(shot.pixel(x, y)));
    // Below the panel the image has only the margin, so this also asks for a margin of at least
    // six rows.
    ASSERT_GE(below.size(), 6u);
    // The darkest allowed value is 0.15 × 255, rounded to 38. The next check wants more than 12,
    // so that a missing shadow does not pass.
    EXPECT_LE(below.front(), int(std::lround(0.15 * 255)));
    EXPECT_GT(below.front(), int(0.05 * 255));
    // Softly: each row lighter than the one above it until the shadow is all but gone.
    qelt::test::expectFadesRowByRow(below);
    // Compares the second row above the panel with the second row below it. At equal distance the
    // upper one is lighter because the shadow is shifted down.
    EXPECT_LT(qAlpha(shot.pixel(x, m - 2)), qAlpha(shot.pixel(x, bottom + 1)));
}

TEST(TreeZoomControls, ButtonsActThroughTheControlAndDoNothingWithoutACanvas)
{
    Fixture f;
    QWidget host;
    host.resize(800, 600);
    TreeCanvasControl control;
    TreeZoomControls controls(control, &host);
    host.show();
    // QRect::right() is one less than the true edge, hence the + 1. Without the shadow margin the
    // panel ends 14 points from the host's right side.
    EXPECT_EQ(controls.geometry().right() + 1 - TreeZoomControls::shadowMargin, 800 - 14);
    for (int i = 0; i < 3; ++i)
        controls.button(i)->click(); // no canvas yet
    EXPECT_EQ(f.clock.pending(), 0);
    EXPECT_EQ(controls.button(0)->accessibleName(), TreeZoomControls::zoomInText);
    EXPECT_EQ(controls.button(1)->toolTip(), QStringLiteral("Отдалить (Ctrl+−)"));
    test::expectReadable(&controls);

    // The controls look at the control object when they are used, so a canvas set after they were
    // made is reached too.
    control.view = &f.canvas;
    f.canvas.driver().zoomTo(2.5, QPointF(1000, 1000), QPointF(400, 300));
    int settles = 0;
    f.canvas.driver().onSettle = [&] { ++settles; };
    controls.zoomIn(); // at the highest scale: an animation that stays at 2.5
    f.clock.advance(1);
    EXPECT_EQ(f.canvas.driver().zoom(), 2.5);
    // Although the zoom does not change, the animation still runs and reports one settle at its
    // end.
    EXPECT_EQ(settles, 1);

    controls.fit(); // 350 × 66 in 800 × 600 less 24: the width decides, centred
    f.clock.advance(1);
    // The width allows (800 - 48) / 350, about 2.15, and the height (600 - 48) / 66, about 8.4;
    // the smaller one is taken. The middle of the content is 1000 + 350 / 2 = 1175.
    EXPECT_DOUBLE_EQ(f.canvas.driver().zoom(), 752.0 / 350);
    EXPECT_NEAR(f.canvas.driver().contentPoint(QPointF(400, 300)).x(), 1175, 1e-9);

    // Without content bounds there is nothing to fit, so no animation may start. Zooming out still
    // works and multiplies the zoom by 2/3.
    f.canvas.content.reset();
    controls.fit();
    EXPECT_FALSE(f.canvas.driver().isAnimating());
    controls.zoomOut();
    f.clock.advance(1);
    EXPECT_NEAR(f.canvas.driver().zoom(), 752.0 / 350 * 2 / 3, 1e-9);
}

// The keys work wherever the focus is in the window that shows the tree (just opened, it is
// still on what opened it), and only for the tree shown.
TEST(TreeZoomControls, TheKeysZoomTheShownTreeFromAnywhereInItsWindow)
{
    Fixture f;
    Fixture hidden;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* outside = new QPushButton(QStringLiteral("Открыть фамильное древо"), &window);
    auto* host = new QWidget(&window);
    auto* other = new QWidget(&window);
    column->addWidget(outside);
    column->addWidget(host, 1);
    column->addWidget(other, 1);
    TreeCanvasControl control, otherControl;
    control.view = &f.canvas;
    otherControl.view = &hidden.canvas;
    // The controls are children of widgets in the window but live on the stack. Declared after the
    // window, they are destroyed first, so the window does not try to delete them.
    TreeZoomControls controls(control, host);
    TreeZoomControls otherControls(otherControl, other);
    window.resize(800, 700);
    window.show();
    // Both sets of controls are in one window and know the same keys; only hiding this one decides
    // which tree the keys reach.
    other->hide();
    window.activateWindow();
    // Shortcuts work only in the active window, so the keys must not be sent before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    outside->setFocus();
    f.canvas.driver().zoomTo(1, QPointF(1000, 1000), QPointF(400, 300));
    hidden.canvas.driver().zoomTo(1, QPointF(1000, 1000), QPointF(400, 300));
    // The key goes to a button outside the tree's host widget, which shows that the shortcut
    // belongs to the window and not to the canvas.
    QTest::keyClick(outside, Qt::Key_Equal, Qt::ControlModifier);
    f.clock.advance(1);
    EXPECT_GT(f.canvas.driver().zoom(), 1.0);
    EXPECT_EQ(hidden.canvas.driver().zoom(), 1.0);
    const double nearer = f.canvas.driver().zoom();
    QTest::keyClick(outside, Qt::Key_Minus, Qt::ControlModifier);
    f.clock.advance(1);
    EXPECT_LT(f.canvas.driver().zoom(), nearer);
}

} // namespace qelt
