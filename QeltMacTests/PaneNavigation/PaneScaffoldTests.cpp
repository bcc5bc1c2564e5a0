/*
 * Shows a PaneStack over a navigator and checks how a page's header and its Escape key follow the
 * depth of the stack. Pages come from a factory that builds its scaffold one event loop turn late,
 * so the tests wait for a scaffold before they look at it.
 */
#include "PaneNavigation/PaneNavigator.h"
#include "PaneNavigation/PaneScaffold.h"
#include "PaneNavigation/PaneStack.h"

#include "ViewKit/IconButton.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

namespace qelt {

namespace {

// A page that frames itself in a scaffold with its navigator, as pages do.
PaneNavigator::PageFactory page(QString title, std::optional<QString> subtitle = std::nullopt)
{
    // The strings are captured by value because the navigator calls the factory after page() has
    // returned.
    return [title, subtitle] {
        auto* holder = new QWidget;
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        // The navigator is found once the holder is in the stack; build on the next turn.
        QMetaObject::invokeMethod(holder, [holder, layout, title, subtitle] {
            // The holder is the context of this queued call, so the call is dropped if the holder
            // is destroyed first.
            auto* field = new QLineEdit;
            layout->addWidget(new PaneScaffold(PaneNavigator::of(holder), title, subtitle, nullptr, field));
            field->setFocus();
        }, Qt::QueuedConnection);
        return holder;
    };
}

PaneScaffold* scaffold(const PaneStack& stack)
{
    // Null also in the turn between a page's creation and its queued build.
    return stack.page() ? stack.page()->findChild<PaneScaffold*>() : nullptr;
}

} // namespace

TEST(PaneScaffold, HeaderFollowsTheStackAndEscapeGoesBackThenCloses)
{
    int closed = 0;
    PaneNavigator nav(page(QStringLiteral("Корень"), QString()), QStringLiteral("Корень"), [&] { ++closed; });
    PaneStack stack(nav);
    stack.resize(600, 400);
    stack.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stack));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scaffold(stack) != nullptr; }));
    EXPECT_FALSE(scaffold(stack)->backButton());
    EXPECT_EQ(scaffold(stack)->titleBlock()->layout()->contentsMargins().left(), 6);
    EXPECT_FALSE(scaffold(stack)->subtitleLabel()); // an empty subtitle shows no line
    ASSERT_TRUE(scaffold(stack)->closeButton());
    EXPECT_EQ(scaffold(stack)->closeButton()->toolTip(), QStringLiteral("Закрыть (Esc)"));

    nav.push(page(QStringLiteral("Страница"), QStringLiteral("подпись")), QStringLiteral("Страница"));
    // The root page has a scaffold too, so only the back button proves that the pushed page is the
    // one shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scaffold(stack) && scaffold(stack)->backButton(); }));
    EXPECT_EQ(scaffold(stack)->backButton()->toolTip(), QStringLiteral("Назад (Esc)"));
    EXPECT_EQ(scaffold(stack)->titleBlock()->layout()->contentsMargins().left(), 0);
    // The Esc hint moves to the back button, since Escape now goes back instead of closing.
    EXPECT_EQ(scaffold(stack)->closeButton()->toolTip(), QStringLiteral("Закрыть"));
    EXPECT_TRUE(scaffold(stack)->subtitleLabel());

    stack.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&stack));
    // The key goes to the focused line edit, not to the scaffold, so this also covers its way up
    // from the field.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(nav.stack().size(), 1u);
    EXPECT_EQ(closed, 0);
    // The root page must be back before the second Escape, or the key would reach the wrong page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scaffold(stack) && !scaffold(stack)->backButton(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(closed, 1);
}

TEST(PaneScaffold, WithoutANavigatorThereAreNoButtons)
{
    PaneScaffold alone(nullptr, QStringLiteral("Страница"), std::nullopt, nullptr, new QLabel);
    EXPECT_FALSE(alone.backButton());
    EXPECT_FALSE(alone.closeButton());
    EXPECT_EQ(alone.escape(), PaneScaffold::Escape::none);
    EXPECT_EQ(alone.titleBlock()->layout()->contentsMargins().left(), 6);
}

} // namespace qelt
