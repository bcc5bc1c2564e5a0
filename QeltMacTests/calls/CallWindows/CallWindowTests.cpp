/*
 * Checks the windows and spoken notices around a call with real widgets, reading each result back
 * from the widget or from a counter. Panel, window and announcer report through callbacks that the
 * tests set, and those callbacks capture local variables by reference, so a test steers them by
 * changing a local. The toast functions and ViewTheme::current() work on state shared by the whole
 * process, so the tests that touch it hide their toast and put the text scale back. Time comes
 * from a Date the test holds, which lets the announcer's one-second rule be checked without
 * waiting.
 */
#include "CallWindows/CallAnnouncer.h"
#include "CallWindows/CallReturnState.h"
#include "CallWindows/CallWindow.h"
#include "CallWindows/ToastPanel.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMainWindow>

#include <gtest/gtest.h>

using namespace qelt;

TEST(CallWindow, TheCloseButtonOnlyAsksItsOwnerAndAWindowWithoutOneCanStillClose)
{
    // With onClose set, close() calls it once and leaves the window open, so the owner has to hide
    // it. With onClose empty, close() hides the window itself.
    CallWindow window;
    window.show();
    int asked = 0;
    window.onClose = [&] { ++asked; };
    window.close();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(window.isVisible()) << "the owner decides";

    window.onClose = nullptr;
    window.close();
    EXPECT_FALSE(window.isVisible()) << "a window nobody answers for could never be closed";
}

TEST(FloatingPanel, ShowsWithoutTakingTheKeyboardAndTellsEveryMove)
{
    FloatingPanel panel(FloatingPanel::statusLevel);
    int moves = 0;
    panel.onMoved = [&] { ++moves; };
    panel.show();
    QCoreApplication::processEvents();
    // The offscreen platform activates whatever it shows; the window system is told not to.
    ASSERT_TRUE(panel.windowHandle());
    // The flag is read from the QWindow because that is what the window system sees. It has to be
    // there after showing and gone after the first click, so the panel can take keys from then on.
    EXPECT_TRUE(panel.windowHandle()->flags() & Qt::WindowDoesNotAcceptFocus)
        << "a key typed in another window must not reach the panel";
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel.windowFlags() & Qt::WindowStaysOnTopHint);
    // The click goes to the window handle rather than to a widget, so it takes the route of a
    // click from the window system, which is where the panel gives up its refusal of focus.
    QTest::mouseClick(panel.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(panel.acceptsFocus()) << "Return and Escape work once the user clicked the panel";
    EXPECT_FALSE(panel.windowHandle()->flags() & Qt::WindowDoesNotAcceptFocus);

    // Counting starts again here so that a move reported while the panel was being shown or
    // clicked is left out. The two moves differ in axis, and each must be told once.
    moves = 0;
    panel.move(panel.pos() + QPoint(40, 0));
    panel.move(panel.pos() + QPoint(0, 25));
    EXPECT_EQ(moves, 2);
}

TEST(FloatingPanel, GoesToTheTopRightAndMovesWithItsDragArea)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect area = screen->availableGeometry();
    FloatingPanel panel(FloatingPanel::floatingLevel);
    auto* content = new QLabel(QStringLiteral("Звонок"));
    content->setFixedSize(220, 60);
    installContent(content, panel);
    EXPECT_EQ(panel.size(), QSize(220, 60)) << "the panel fits its content";
    panel.show();
    for (int offset : {0, 30}) {
        placeTopRight(panel, offset);
        // QRect::right() is the last column inside, one less than x plus width, hence the + 1. On
        // a screen area from 0 to 800 the panel ends at 784, so right() is 783. The offset pushes
        // the panel down and leaves its right edge alone.
        EXPECT_EQ(panel.frameGeometry().right() + 1, area.x() + area.width() - 16) << offset;
        EXPECT_EQ(panel.frameGeometry().top(), area.y() + 12 + offset) << offset;
    }

    auto* drag = new WindowDragArea(&panel);
    drag->setGeometry(0, 0, 220, 60);
    drag->show();
    int moves = 0;
    panel.onMoved = [&] { ++moves; };
    const QPoint before = panel.pos();
    QTest::mousePress(drag, Qt::LeftButton, {}, QPoint(10, 10));
    // The event is built by hand so that it carries the held left button while no button changes.
    // Its screen position is worked out before the panel moves: from the press at 10, 10 to 30, 25
    // is a shift of 20, 15.
    QMouseEvent drag1(QEvent::MouseMove, QPointF(30, 25), drag->mapToGlobal(QPointF(30, 25)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(drag, &drag1);
    // By now the panel has moved, so the same local point lies a further 20, 15 along on the
    // screen. The position and the count of one below show that letting go moves nothing more.
    QTest::mouseRelease(drag, Qt::LeftButton, {}, QPoint(30, 25));
    EXPECT_EQ(panel.pos(), before + QPoint(20, 15));
    EXPECT_EQ(moves, 1);
}

TEST(CallWindowRoot, StaysDarkAndFollowsTheTextScale)
{
    // A theme of the test's own, handed to the root, so the change of scale has to arrive through
    // that object and the shared theme stays as it was.
    ViewTheme theme(KitColors::fromPalette(Palette::lightDefault()), 1.0);
    auto* content = new QLabel(QStringLiteral("Текст"));
    CallWindowRoot root(content, theme);
    EXPECT_LT(root.palette().color(QPalette::Window).lightness(), 80) << "dark under a light theme";
    EXPECT_EQ(root.palette().color(QPalette::WindowText), QColor(Qt::white));
    // Taken as a copy, since the content's font is replaced when the scale changes.
    const QFont before = content->font();
    theme.setTextScale(1.4);
    EXPECT_GT(content->font().pointSizeF(), before.pointSizeF()) << "a new text scale reaches the content";
    EXPECT_LT(root.palette().color(QPalette::Window).lightness(), 80);
}

TEST(CallReturnState, TellsOnlyRealChangesAndHoldsItsTargetWeakly)
{
    CallReturnState state;
    int changes = 0;
    // Both signals raise one counter. Four sets with two distinct values must give 2: one for the
    // title and one for the start of the talk.
    QObject::connect(&state, &CallReturnState::titleChanged, [&] { ++changes; });
    QObject::connect(&state, &CallReturnState::talkStartedAtChanged, [&] { ++changes; });
    state.setTitle(QStringLiteral("Мама"));
    state.setTitle(QStringLiteral("Мама"));
    state.setTalkStartedAt(Date{5});
    state.setTalkStartedAt(Date{5});
    EXPECT_EQ(changes, 2);

    struct Presenter final : CallMenuTarget {
        void returnToCall() override {}
        void toggleMicrophone() override {}
        void toggleCamera() override {}
        void toggleScreenShare() override {}
        void endCall() override {}
    };
    auto presenter = std::make_unique<Presenter>();
    state.setTarget(presenter.get());
    EXPECT_EQ(state.target(), presenter.get());
    // The state was given a bare pointer and is not told that the presenter dies, yet target()
    // must turn null by itself. Otherwise a menu command would call into a destroyed object.
    presenter.reset();
    EXPECT_EQ(state.target(), nullptr) << "the menu finds no target once the presenter is gone";
}

TEST(ToastPanel, ANewToastReplacesTheOldAndRestartsTheSixSeconds)
{
    QWidget window;
    window.setGeometry(100, 100, 900, 640);
    window.show();
    showToastPanel(QStringLiteral("Снимок сохранён"), &window);
    // A QPointer, because the next toast may delete this one or just hide it. The check further
    // down accepts either.
    QPointer<FloatingPanel> first = currentToastPanel();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->testAttribute(Qt::WA_TransparentForMouseEvents)) << "clicks reach the window beneath";
    EXPECT_TRUE(first->windowFlags() & Qt::WindowTransparentForInput);

    // Two hundred letters without a space: they fit into 420 only if the line may break inside a
    // word.
    showToastPanel(QString(200, u'ы'), nullptr);
    FloatingPanel* second = currentToastPanel();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first.data());
    EXPECT_TRUE(!first || !first->isVisible()) << "toasts are never stacked";
    ASSERT_TRUE(toastPanelTimer());
    EXPECT_TRUE(toastPanelTimer()->isActive());
    EXPECT_EQ(toastPanelTimer()->interval(), toastPanelMs);
    const QLabel* label = second->findChild<QLabel*>();
    ASSERT_TRUE(label);
    EXPECT_LE(label->width(), 420) << "a long text wraps at 420";
    // One line's height plus 22 is the bound; a toast taller than that has its text on more than
    // one line.
    EXPECT_GT(second->height(), 2 * 11 + label->fontMetrics().height()) << "and the toast grows to fit";

    // The current toast outlives the test's own widgets, so it is taken down here and not left to
    // the next test.
    hideToastPanel();
    EXPECT_FALSE(currentToastPanel());
}

TEST(ToastPanel, TheMessageFollowsTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // Sets the scale first and then shows a fresh toast, so the size read is that of a toast made
    // at this scale. It is hidden again before the next call.
    const auto shownSize = [&](double scale) {
        theme.setTextScale(scale);
        showToastPanel(QStringLiteral("Снимок сохранён"), nullptr);
        const QLabel* label = currentToastPanel() ? currentToastPanel()->findChild<QLabel*>() : nullptr;
        // A QFont holds its size either in pixels or in points and reports -1 for the other. The
        // ratio below holds in either unit, and -1 for a missing label fails the check that the
        // usual size is above 0.
        const double size = !label ? -1.0 : label->font().pixelSize() > 0 ? label->font().pixelSize() : label->font().pointSizeF();
        hideToastPanel();
        return size;
    };
    const double usual = shownSize(1.0);
    ASSERT_GT(usual, 0);
    EXPECT_NEAR(shownSize(1.3) / usual, 1.3, 0.05);
    theme.setTextScale(before);
}

TEST(ToastPanel, IsPlacedOverItsWindowOrTheScreen)
{
    struct Row {
        const char* name;
        QRect reference;
        bool overWindow;
        QPoint origin;
        std::optional<double> clearance = std::nullopt;
    };
    const QSize size(200, 40);
    // The toast is centred: 100 + (900 - 200) / 2 = 450. Over a window it ends 150 above the
    // bottom edge, 740 - 150 - 40 = 550; on the screen 60 above, 800 - 60 - 40 = 700. An empty
    // rectangle goes through the same sum and gives -100, -100. Controls of 92 need 104 with their
    // gap of 12, less than 150, so the usual place stays.
    const Row rows[] = {
        {"over a window", QRect(100, 100, 900, 640), true, QPoint(450, 550)},
        {"on the screen", QRect(0, 0, 1280, 800), false, QPoint(540, 700)},
        {"nothing to place by", QRect(), false, QPoint(-100, -100)},
        // The call screen's controls take 196 at the bottom: the toast ends 12 above them.
        {"above tall call controls", QRect(100, 100, 900, 640), true, QPoint(450, 740 - 208 - 40), 196.0},
        {"low controls keep the usual place", QRect(100, 100, 900, 640), true, QPoint(450, 550), 92.0},
        {"the screen ignores a window's controls", QRect(0, 0, 1280, 800), false, QPoint(540, 700), 196.0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(toastPanelOrigin(row.reference, row.overWindow, size, row.clearance), row.origin) << row.name;
}

TEST(CallAnnouncer, TheSameTextWithinASecondIsSpokenOnce)
{
    Date now{1'000'000'000};
    QWidget window;
    // Both functions capture by reference, so raising now moves the announcer's clock. Date counts
    // microseconds.
    CallAnnouncer announcer([&] { return now; }, [&] { return &window; });
    EXPECT_TRUE(announcer.announce(QStringLiteral("Оля подключилась")));
    now.microsecondsSinceEpoch += 400'000;
    EXPECT_FALSE(announcer.announce(QStringLiteral("Оля подключилась")));
    EXPECT_TRUE(announcer.announce(QStringLiteral("Связь восстановлена"))) << "another text is spoken at once";
    // 400'000 and 600'000 make exactly one second since the text was spoken, so the limit itself
    // already lets it through. The refusal in between did not start the second anew.
    now.microsecondsSinceEpoch += 600'000;
    EXPECT_TRUE(announcer.announce(QStringLiteral("Оля подключилась"))) << "a second after it was spoken";
    EXPECT_EQ(announcer.spoken(), 3);
}

TEST(CallAnnouncer, WithNoWindowOpenANoticeIsDroppedAndLaterSpoken)
{
    Date now{1'000'000'000};
    QWidget window;
    QWidget* open = nullptr;
    CallAnnouncer announcer([&] { return now; }, [&] { return open; });
    EXPECT_FALSE(announcer.announce(QStringLiteral("Оля подключилась")));
    EXPECT_EQ(announcer.spoken(), 0);
    open = &window;
    // The clock has not moved since the dropped notice. Had the announcer remembered that text as
    // spoken, this call would be refused as a repeat.
    EXPECT_TRUE(announcer.announce(QStringLiteral("Оля подключилась"))) << "a dropped notice holds back no later one";
    EXPECT_EQ(announcer.spoken(), 1);
}

TEST(CallAnnouncer, ANoticeIsSaidOnlyWhileAWindowOfTheProgramIsShown)
{
    // No window function is passed here, so the announcer has to find a shown window of the
    // program by itself.
    CallAnnouncer announcer([] { return Date{1'000'000'000}; });
    EXPECT_FALSE(announcer.announce(QStringLiteral("Звонок завершён"))) << "no window is open";
    QMainWindow main;
    main.show();
    EXPECT_TRUE(announcer.announce(QStringLiteral("Звонок завершён")));
    main.hide();
    // The clock stands still, so a different text is used: a refusal can then come from the hidden
    // window and not from the rule against repeats.
    EXPECT_FALSE(announcer.announce(QStringLiteral("Связь восстановлена"))) << "a hidden window counts as none";
}
