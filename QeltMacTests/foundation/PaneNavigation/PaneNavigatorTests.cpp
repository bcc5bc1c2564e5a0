/*
 * Exercises the navigator's stack of entries by itself, then through a PaneStack widget that shows
 * the page of the top entry. An entry pairs a title and an id with a factory, and a page is a
 * disposable widget built from that factory. What should outlast a page therefore has to live in
 * the factory's closure. The last test follows the keyboard focus as one page replaces another.
 */
#include "PaneNavigation/PaneNavigator.h"
#include "PaneNavigation/PaneStack.h"
#include "ViewKit/ViewTheme.h"

#include <QtTest/QSignalSpy>
#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace qelt {

namespace {

PaneNavigator::PageFactory label(QString text)
{
    // The text is captured by value, so the factory can run again long after label() has returned,
    // giving a new widget at every call.
    return [text](PaneNavigator&) { return new QLabel(text); };
}

QString shownText(const PaneStack& stack)
{
    // The cast gives null both for no page and for a page that is not a QLabel; either reads as an
    // empty string.
    const auto* page = qobject_cast<const QLabel*>(stack.page());
    return page ? page->text() : QString();
}

} // namespace

TEST(PaneNavigator, TheRootPageStays)
{
    PaneNavigator nav(label("root"), QStringLiteral("Корень"));
    QSignalSpy changed(&nav, &PaneNavigator::stackChanged);
    // Popping with just the root left changes nothing, so no signal may go out either.
    nav.pop();
    EXPECT_EQ(changed.count(), 0);
    ASSERT_EQ(nav.stack().size(), 1u);
    EXPECT_EQ(nav.current().title, QStringLiteral("Корень"));
}

TEST(PaneNavigator, PushingTheSamePageTwiceNeedsTwoPops)
{
    PaneNavigator nav(label("root"), QStringLiteral("Корень"));
    const auto page = label("page");
    nav.push(page, QStringLiteral("Страница"));
    nav.push(page, QStringLiteral("Страница"));
    ASSERT_EQ(nav.stack().size(), 3u);
    // The two entries share a factory and a title, so the id is what tells them apart.
    EXPECT_NE(nav.stack()[1].id, nav.stack()[2].id);
    nav.pop();
    nav.pop();
    EXPECT_EQ(nav.current().title, QStringLiteral("Корень"));
}

// An empty stack would leave the pane nothing to show.
TEST(PaneNavigator, RefusesAnEmptyStack)
{
    PaneNavigator nav(label("root"), QStringLiteral("Корень"));
    nav.push(label("page"), QStringLiteral("Страница"));
    QSignalSpy changed(&nav, &PaneNavigator::stackChanged);
    // A refused stack is reported by the return value; the two entries already there stay and
    // listeners hear nothing.
    EXPECT_FALSE(nav.setStack({}));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(nav.stack().size(), 2u);

    // An accepted stack replaces both old entries, root included, in one change with one signal.
    EXPECT_TRUE(nav.setStack({PaneNavigator::Entry::make(QStringLiteral("Новый"), label("new"))}));
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(nav.stack().size(), 1u);
    EXPECT_EQ(nav.current().title, QStringLiteral("Новый"));
}

TEST(PaneStack, ShowsTheTopPageBuiltAfreshAndKeepsWhatTheEntryHolds)
{
    auto model = std::make_shared<int>(0);
    std::weak_ptr<int> watch = model;
    PaneNavigator nav(
        [model](PaneNavigator&) {
            // Counts the builds, so the label's number shows how often the factory has run.
            ++*model;
            return new QLabel(QStringLiteral("root %1").arg(*model));
        },
        QStringLiteral("Корень"));
    // Drops the test's own reference; from here the model lives through the closure held by the
    // navigator, which the weak pointer checks at the end.
    model.reset();
    PaneStack stack(nav);
    EXPECT_EQ(shownText(stack), QStringLiteral("root 1"));
    EXPECT_EQ(PaneNavigator::of(stack.page()), &nav);

    QPointer<QWidget> first = stack.page();
    nav.push(label("page"), QStringLiteral("Страница"));
    EXPECT_EQ(shownText(stack), QStringLiteral("page"));
    // The old page may be deleted at once or later, but until then it must not remain on screen.
    EXPECT_TRUE(first.isNull() || first->isHidden());
    // No event loop runs in this test, so a deferred deletion has to be delivered by hand before
    // the pointer can be expected to clear.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());

    nav.pop();
    // Built again, from the closure the entry kept.
    EXPECT_EQ(shownText(stack), QStringLiteral("root 2"));
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(PaneNavigator::of(nullptr), nullptr);
}

// A page that paints nothing itself still lies on the pane's background.
TEST(PaneStack, PaintsTheBackgroundBehindAPageWithoutAFrame)
{
    PaneNavigator nav([](PaneNavigator&) { return new QWidget; }, QStringLiteral("Корень"));
    PaneStack stack(nav);
    stack.resize(120, 80);
    // The grab renders the widget without showing it; the pixel tested is the centre of the 120 by
    // 80 pane.
    const QImage image = stack.grab().toImage();
    EXPECT_EQ(image.pixelColor(60, 40), ViewTheme::current().colors().background);
}

// A page that came in place of the one that held the keys has them on its first control;
// one that came while the keys were elsewhere leaves them there.
TEST(PaneStack, TheKeysOnThePageThatGoesGoToThePageThatComes)
{
    const auto page = [](QString text) -> PaneNavigator::PageFactory {
        return [text](PaneNavigator&) {
            auto* box = new QWidget;
            auto* column = new QVBoxLayout(box);
            column->addWidget(new QLabel(text));
            auto* field = new QLineEdit(box);
            // The name lets the checks below tell which page's field has the focus, even after the
            // page was rebuilt.
            field->setObjectName(text);
            column->addWidget(field);
            return box;
        };
    };
    PaneNavigator nav(page(QStringLiteral("root")), QStringLiteral("Корень"));
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* outside = new QLineEdit(&window);
    column->addWidget(outside);
    auto* stack = new PaneStack(nav, &window);
    column->addWidget(stack);
    window.show();
    window.activateWindow();
    // QApplication::focusWidget() is null while no window of the application is active, so the
    // focus checks depend on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    stack->page()->findChild<QLineEdit*>()->setFocus(Qt::TabFocusReason);
    nav.push(page(QStringLiteral("events")), QStringLiteral("Мероприятия"));
    // No events are processed between the push and this check, so the focus must have moved by the
    // time push returns.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("events"));
    nav.pop();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("root"));

    outside->setFocus(Qt::TabFocusReason);
    nav.push(page(QStringLiteral("polls")), QStringLiteral("Голосования"));
    EXPECT_EQ(QApplication::focusWidget(), outside);
}

} // namespace qelt
