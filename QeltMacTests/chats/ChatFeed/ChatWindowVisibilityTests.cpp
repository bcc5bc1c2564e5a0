// The probe that tells the feed whether its window is in front of the user.

#include "ChatFeed/ChatWindowVisibility121.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <memory>

namespace qelt {
namespace {

// Checks when a visibility probe placed in a widget reports true or false, and how a list of row
// frames is merged. Probe records the reports in order, and its active flag stands in for the
// application's state, so a test can fake another application in front. Reports arrive through the
// event loop: a test changes something, calls settle() and only then reads the list. Changing the
// flag triggers nothing by itself, so evaluate() follows it. Both lambdas capture this, so a Probe
// must stay where it was built.
struct Probe {
    explicit Probe(QWidget* window)
    {
        probe = new ChatWindowVisibility121([this](bool visible) { reports.push_back(visible); }, window);
        probe->setApplicationActive([this] { return active; });
    }
    void settle()
    {
        for (int i = 0; i < 4; ++i)
            QApplication::processEvents();
    }
    bool active = true;
    ChatWindowVisibility121* probe = nullptr;
    std::vector<bool> reports;
};

// Each call takes the activation from the window shown before, which the tests use to put an
// earlier window behind.
std::unique_ptr<QWidget> shownWindow()
{
    auto window = std::make_unique<QWidget>();
    window->resize(200, 200);
    window->show();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    return window;
}

TEST(ChatWindowVisibility, ReportsEachChangeOnceOnALaterTurn)
{
    auto window = shownWindow();
    Probe p(window.get());
    EXPECT_TRUE(p.reports.empty()) << "never during the evaluation";
    p.settle();
    EXPECT_EQ(p.reports, (std::vector<bool>{true}));

    // Another application in front, then back to the same window.
    p.active = false;
    p.probe->evaluate();
    p.settle();
    p.active = true;
    // Both calls come before settle(), so a duplicate would show up as a fourth entry.
    p.probe->evaluate();
    p.probe->evaluate(); // the same value again reports nothing
    p.settle();
    EXPECT_EQ(p.reports, (std::vector<bool>{true, false, true}));

    // Another window of the application takes the activation.
    auto other = shownWindow();
    p.settle();
    EXPECT_EQ(p.reports.back(), false);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    p.settle();
    EXPECT_EQ(p.reports.back(), true);

    // Minimised: not visible.
    window->setWindowState(Qt::WindowMinimized);
    p.settle();
    EXPECT_EQ(p.reports.back(), false);
}

TEST(ChatWindowVisibility, ADialogOfTheWindowKeepsItInFrontAndAnAncestorsMoveIsFollowed)
{
    auto window = shownWindow();
    auto holder = std::make_unique<QWidget>();
    Probe p(holder.get());
    p.settle();
    EXPECT_EQ(p.reports.back(), false) << "a hidden window of its own";
    // The probe's holder goes into the shown window: the probe follows without a move of its own.
    holder->setParent(window.get());
    holder->show();
    p.probe->evaluate();
    p.settle();
    EXPECT_EQ(p.reports.back(), true);

    QWidget dialog(window.get(), Qt::Dialog);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    p.settle();
    // The last report was already true before the dialog opened, so the state is also computed
    // afresh here.
    EXPECT_TRUE(p.probe->computeVisible());
    EXPECT_EQ(p.reports.back(), true);

    auto other = shownWindow();
    p.settle();
    EXPECT_EQ(p.reports.back(), false);
    holder.release(); // the window owns it now
}

// The flip to false is never delivered, because true replaces it before the event loop runs. The
// pending report still goes out, so the list holds true twice, not true, false, true.
TEST(ChatWindowVisibility, AFlipAndFlipBackGivesOneReportOfTheLatestValue)
{
    auto window = shownWindow();
    Probe p(window.get());
    p.settle();
    ASSERT_EQ(p.reports, (std::vector<bool>{true}));
    p.active = false;
    p.probe->evaluate();
    p.active = true;
    p.probe->evaluate();
    p.settle();
    EXPECT_EQ(p.reports, (std::vector<bool>{true, true}));
}

TEST(ChatWindowVisibility, AStoppedOrRemovedProbeReportsNothingPending)
{
    auto window = shownWindow();
    Probe p(window.get());
    // No settle() has run yet, so the first report is still pending when observation stops.
    p.probe->stopObserving();
    p.settle();
    EXPECT_TRUE(p.reports.empty());

    Probe q(window.get());
    delete q.probe;
    q.settle();
    EXPECT_TRUE(q.reports.empty());
}

TEST(ChatWindowVisibility, MovedToAnotherWindowItReportsAgainAndOutOfAnyWindowFalse)
{
    auto window = shownWindow();
    Probe p(window.get());
    p.settle();
    auto other = shownWindow();
    p.settle();
    ASSERT_EQ(p.reports.back(), false);
    // In the active window now: true again.
    p.probe->setParent(other.get());
    p.settle();
    EXPECT_EQ(p.reports.back(), true);
    // Comparing with this count proves that leaving the window gives exactly one more report.
    const size_t count = p.reports.size();
    p.probe->setParent(nullptr);
    p.settle();
    ASSERT_EQ(p.reports.size(), count + 1);
    EXPECT_EQ(p.reports.back(), false);
    // Without a parent, no widget deletes the probe, so the test must.
    delete p.probe;
}

TEST(ChatRowsViewport, MergingKeepsTheLaterFrameOfARow)
{
    ChatRowsViewport121 rows{{u"a"_qs, QRectF(0, 0, 10, 10)}, {u"b"_qs, QRectF(0, 10, 10, 10)}};
    // Row b is in both lists: its top moves from 10 to 20 and it keeps its place, while the new
    // row c goes to the end.
    mergeRows121(rows, {{u"b"_qs, QRectF(0, 20, 10, 10)}, {u"c"_qs, QRectF(0, 30, 10, 10)}});
    EXPECT_EQ(rows, (ChatRowsViewport121{{u"a"_qs, QRectF(0, 0, 10, 10)},
                                         {u"b"_qs, QRectF(0, 20, 10, 10)},
                                         {u"c"_qs, QRectF(0, 30, 10, 10)}}));
}

} // namespace
} // namespace qelt
