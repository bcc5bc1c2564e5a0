#include "PaneNavigation/PaneNavigator.h"
#include "PaneNavigation/PaneStack.h"

#include <QtTest/QSignalSpy>
#include <QtCore/QCoreApplication>
#include <QtWidgets/QLabel>
#include <gtest/gtest.h>

#include <memory>

namespace qelt {

namespace {

PaneNavigator::PageFactory label(QString text)
{
    return [text](PaneNavigator&) { return new QLabel(text); };
}

QString shownText(const PaneStack& stack)
{
    const auto* page = qobject_cast<const QLabel*>(stack.page());
    return page ? page->text() : QString();
}

} // namespace

TEST(PaneNavigator, TheRootPageStays)
{
    PaneNavigator nav(label("root"), QStringLiteral("Корень"));
    QSignalSpy changed(&nav, &PaneNavigator::stackChanged);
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
    EXPECT_FALSE(nav.setStack({}));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(nav.stack().size(), 2u);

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
            ++*model;
            return new QLabel(QStringLiteral("root %1").arg(*model));
        },
        QStringLiteral("Корень"));
    model.reset();
    PaneStack stack(nav);
    EXPECT_EQ(shownText(stack), QStringLiteral("root 1"));
    EXPECT_EQ(PaneNavigator::of(stack.page()), &nav);

    QPointer<QWidget> first = stack.page();
    nav.push(label("page"), QStringLiteral("Страница"));
    EXPECT_EQ(shownText(stack), QStringLiteral("page"));
    EXPECT_TRUE(first.isNull() || first->isHidden());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());

    nav.pop();
    // Built again, from the closure the entry kept.
    EXPECT_EQ(shownText(stack), QStringLiteral("root 2"));
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(PaneNavigator::of(nullptr), nullptr);
}

} // namespace qelt
