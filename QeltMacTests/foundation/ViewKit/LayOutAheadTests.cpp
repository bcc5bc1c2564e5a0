// A hidden window laid out ahead of its showing: every widget that shows with it has its
// size, and the showing lays nothing out again.

#include "ViewKit/LayOutAhead.h"

#include <QtGui/QBackingStore>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>

#include <memory>
#include <vector>

namespace qelt {

namespace {

// Writes down each size it is handed; on its first it builds a row of content for that
// width, as a view that builds for its width does.
class WidthView final : public QWidget {
public:
    explicit WidthView(QWidget* parent) : QWidget(parent) { new QHBoxLayout(this); }

    std::vector<QSize> sizes;
    QLabel* built = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        sizes.push_back(event->size());
        if (built)
            return;
        built = new QLabel(event->size().width() > 500 ? QStringLiteral("wide") : QStringLiteral("narrow"), this);
        layout()->addWidget(built);
    }
};

// A window of two columns: a fixed side and the width view, with a hidden panel.
struct Window {
    Window()
    {
        auto* row = new QHBoxLayout(&top);
        side = new QLabel(QStringLiteral("side"), &top);
        side->setFixedWidth(120);
        row->addWidget(side);
        auto* column = new QWidget(&top);
        auto* stack = new QVBoxLayout(column);
        view = new WidthView(column);
        stack->addWidget(view, 1);
        hidden = new WidthView(column);
        stack->addWidget(hidden);
        hidden->hide();
        row->addWidget(column, 1);
        top.resize(800, 500);
    }

    QWidget top;
    QLabel* side = nullptr;
    WidthView* view = nullptr;
    WidthView* hidden = nullptr;
};

} // namespace

TEST(LayOutAhead, GivesEveryShownWidgetItsShowingSizeOnceAndTheShowingChangesNothing)
{
    Window shown;
    shown.top.show();
    // The content the view built lays out on a later turn.
    QApplication::processEvents();
    ASSERT_TRUE(shown.view->built);

    Window ahead;
    layOutAhead(ahead.top);
    EXPECT_FALSE(ahead.top.isVisible());
    ASSERT_TRUE(ahead.view->built) << "the view built for its width before the showing";
    EXPECT_EQ(ahead.view->built->text(), QStringLiteral("wide"));
    EXPECT_EQ(ahead.view->sizes, shown.view->sizes);
    EXPECT_EQ(ahead.side->geometry(), shown.side->geometry());
    EXPECT_EQ(ahead.view->geometry(), shown.view->geometry());
    EXPECT_TRUE(ahead.hidden->sizes.empty()) << "a widget hidden on its own is not laid out";

    ahead.top.show();
    QApplication::processEvents();
    EXPECT_EQ(ahead.view->sizes.size(), 1u) << "the showing sends no second size";
    EXPECT_EQ(ahead.view->built->geometry(), shown.view->built->geometry());
    EXPECT_TRUE(ahead.hidden->sizes.empty());
}

namespace {

// Fills itself with one colour.
class Plain final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(10, 120, 200)); }
};

QImage* storeImage(QWidget& window)
{
    QPaintDevice* device = window.backingStore()->paintDevice();
    return device && device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
}

} // namespace

// The store is made at the window's size ahead of the showing and its pages faulted in with
// nothing written to them; the showing then paints into that store.
TEST(FaultInBackingStore, MakesAHiddenWindowsStoreAtItsSizeWithoutWritingItAndTheShowingPaintsIntoIt)
{
    Plain window;
    window.resize(320, 200);
    window.winId();
    faultInBackingStore(window).wait();
    ASSERT_EQ(window.backingStore()->size(), QSize(320, 200));
    QImage* image = storeImage(window);
    ASSERT_NE(image, nullptr);
    const uchar* pixels = image->constBits();
    image->fill(QColor(250, 0, 0));
    // Again at the same size: the store stays, and so do the pixels put there.
    faultInBackingStore(window).wait();
    EXPECT_EQ(storeImage(window)->constBits(), pixels);
    QImage red(image->size(), image->format());
    red.fill(QColor(250, 0, 0));
    EXPECT_TRUE(*storeImage(window) == red) << "no pixel written";

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    EXPECT_EQ(window.backingStore()->size(), QSize(320, 200));
    EXPECT_EQ(storeImage(window)->pixelColor(319, 199), QColor(10, 120, 200));
}

TEST(FaultInBackingStore, LeavesAShownWindowsStoreAsItIs)
{
    Plain window;
    window.resize(320, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    // Grown without a paint yet: the store keeps its size until the window's paint.
    window.resize(400, 300);
    faultInBackingStore(window).wait();
    EXPECT_EQ(window.backingStore()->size(), QSize(320, 200));
}

} // namespace qelt
