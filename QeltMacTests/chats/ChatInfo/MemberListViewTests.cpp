/*
 * Members of a chat are put into a real list widget and judged by the pixels it paints, the signal
 * it sends when one is chosen and the state it reports to accessibility. Helpers build the members
 * and fill the view, and the tests find each row's place through the view's own model and
 * rectangles. Fakes stand in for online states and pictures, so a test decides when a photo
 * arrives. A view has to be filled, sized and shown, and its events processed, before its pixels
 * or row positions are read.
 */
#include "ChatInfo/MemberListView.h"

#include "../../calls/CallViews/RecordingImages.h"
#include "../../foundation/ViewKit/FakeAvatarDecorations.h"

#include <QtCore/QScopeGuard>

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtGui/QAccessible>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <gtest/gtest.h>

namespace qelt {

namespace {

// The login has no default, so each call says whether there is one; the default role is the plain
// one that earns no badge.
ChatMember member(const QString& id, const QString& name, std::optional<QString> login, QString role = u"member"_qs,
                  std::optional<QString> firstName = std::nullopt, std::optional<QString> avatarUrl = std::nullopt)
{
    ChatMember m;
    m.id = id;
    m.name = name;
    m.login = std::move(login);
    m.role = std::move(role);
    m.firstName = std::move(firstName);
    m.avatarUrl = std::move(avatarUrl);
    return m;
}

// Alice (the user), Boris and Vera, shown.
void showThreeMembers(MemberListView& view)
{
    // The id after the list names the user, which makes row 0 the own row wherever this helper is
    // used.
    view.setMembers({member(u"u1"_qs, u"Алиса"_qs, u"alice"_qs), member(u"u2"_qs, u"Борис"_qs, u"boris"_qs),
                     member(u"u3"_qs, u"Вера"_qs, std::nullopt)},
                    u"u1"_qs, false);
    // Taken after the members are set, because the hinted height grows with their number.
    view.resize(330, view.sizeHint().height());
    view.show();
    QApplication::processEvents();
}

// The point is worked out in logical pixels and then scaled, because the grabbed image holds
// device pixels. With a row starting at x = 0 and a ratio of 2, the sample is at x = (0 + 10 + 17)
// * 2 = 54.
QColor avatarCentre(MemberListView& view, int row)
{
    const QImage shot = view.viewport()->grab().toImage();
    const QRect rect = view.visualRect(view.model()->index(row, 0));
    // The circle of radius 17 starts 10 in from the row's left.
    return shot.pixelColor(QPoint(rect.left() + 10 + 17, rect.center().y()) * shot.devicePixelRatio());
}

} // namespace

TEST(MemberListView, AnotherMembersAvatarGlowsWhileOnlineAndTheOwnNever)
{
    test::FakeAvatarDecorations people;
    // The user is online here as well, so a missing glow on the own row cannot be put down to a
    // missing state. The third member gets no state and serves as the unlit baseline.
    people.states.insert(u"u1"_qs, {true, AvatarStoryState115::none});
    people.states.insert(u"u2"_qs, {true, AvatarStoryState115::none});
    MemberListView view;
    AvatarDecorationSource::handTo(view, &people);
    showThreeMembers(view);
    const QImage shot = view.viewport()->grab().toImage();
    // Two points left of the circle, inside the glow.
    const auto beside = [&](int row) {
        const QRectF circle = MemberListView::avatarCircle(QRectF(view.visualRect(view.model()->index(row, 0))));
        const QColor c = shot.pixelColor((QPointF(circle.left() - 2, circle.center().y()) * shot.devicePixelRatio()).toPoint());
        // Green less red is near zero on a grey background whatever its brightness, so only a
        // green tint raises it: (200, 230, 200) gives 30.
        return c.green() - c.red();
    };
    // Both checks are relative to the unlit row, which keeps them independent of the theme's
    // background: more than 20 above it counts as a glow, less than 8 away from it as none.
    EXPECT_GT(beside(1), beside(2) + 20);
    EXPECT_LT(std::abs(beside(0) - beside(2)), 8); // the own row, though its person is online
}

TEST(MemberListView, EachRowShowsItsLoginAndRoleAndTheOwnRowIsOnlySeen)
{
    // The inputs of one row and what it must show; an empty optional means that part of the row is
    // absent.
    struct Case {
        ChatMember member;
        bool own;
        QString title;
        std::optional<QString> subtitle;
        std::optional<QString> badge;
        QString avatarFirstName;
        // Titled through the phone book, which knows u1 and u2.
        bool phoneBook = false;
    };
    // It has a name for the user too, so a row that wrongly took its own title from here would
    // read "Я сама" and fail. An unknown id gets the fallback back.
    const ConversationPeople::NameLookup phoneBook = [](const QString& id, const QString& fallback) {
        return id == u"u1" ? u"Я сама"_qs : id == u"u2" ? u"Боря (брат)"_qs : fallback;
    };
    // Both "owner" and "admin" earn the badge, while "Admin" does not: the role is matched with
    // its case. A member's own first name wins over the phone book on the avatar, as the sixth
    // case shows.
    const Case cases[] = {
        {member(u"u1"_qs, u"Алиса"_qs, u"alice"_qs, u"owner"_qs, u"Алиса"_qs), true, u"Вы"_qs, u"@alice"_qs,
         u"Админ"_qs, u"Алиса"_qs},
        {member(u"u1"_qs, u"Алиса"_qs, std::nullopt), true, u"Вы"_qs, std::nullopt, std::nullopt, u"Вы"_qs},
        {member(u"u2"_qs, u"Борис"_qs, u"boris"_qs, u"admin"_qs), false, u"Борис"_qs, u"@boris"_qs, u"Админ"_qs,
         u"Борис"_qs},
        {member(u"u3"_qs, u"Вера"_qs, std::nullopt, u"Admin"_qs), false, u"Вера"_qs, std::nullopt, std::nullopt,
         u"Вера"_qs},
        // The phone book's name titles another member, and stands for a missing first name
        // on the avatar; the own row stays "Вы".
        {member(u"u2"_qs, u"Борис"_qs, u"boris"_qs, u"admin"_qs), false, u"Боря (брат)"_qs, u"@boris"_qs,
         u"Админ"_qs, u"Боря (брат)"_qs, true},
        {member(u"u2"_qs, u"Борис"_qs, std::nullopt, u"member"_qs, u"Борис"_qs), false, u"Боря (брат)"_qs,
         std::nullopt, std::nullopt, u"Борис"_qs, true},
        {member(u"u1"_qs, u"Алиса"_qs, std::nullopt), true, u"Вы"_qs, std::nullopt, std::nullopt, u"Вы"_qs, true},
        {member(u"u3"_qs, u"Вера"_qs, std::nullopt), false, u"Вера"_qs, std::nullopt, std::nullopt, u"Вера"_qs, true},
    };
    for (const Case& c : cases) {
        const MemberListView::Row row
            = MemberListView::rowOf(c.member, c.own, c.phoneBook ? phoneBook : ConversationPeople::NameLookup());
        EXPECT_EQ(row.title, c.title);
        EXPECT_EQ(row.subtitle, c.subtitle);
        EXPECT_EQ(row.badge, c.badge);
        EXPECT_EQ(row.avatarFirstName, c.avatarFirstName);
        // The own row carries no user id and every other row has one.
        EXPECT_EQ(row.userID.has_value(), !c.own);
    }

    MemberListView view;
    showThreeMembers(view);
    // As tall as its rows: the page around it scrolls.
    EXPECT_EQ(view.height(), 3 * MemberListView::rowHeight);
    // The mouse goes to the viewport, where an item view receives it, and the keys go to the view
    // itself. Taking each signal out of the spy brings the count back to zero, so the next check
    // sees only its own action.
    QSignalSpy chosen(&view, &MemberListView::memberChosen);
    const auto centre = [&](int row) { return view.visualRect(view.model()->index(row, 0)).center(); };
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centre(0));
    EXPECT_EQ(chosen.count(), 0);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centre(1));
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.takeFirst().front().value<ChatMember>().id, u"u2"_qs);
    // Return on the current row chooses it too.
    view.setCurrentIndex(view.model()->index(2, 0));
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.takeFirst().front().value<ChatMember>().id, u"u3"_qs);
}

// A plain list view says its current row is focused wherever the keys are; while a member's
// dialog holds them, the row must not claim them.
TEST(MemberListView, ARowReadsFocusedOnlyWhileTheKeysAreOnTheListAndAPressChoosesIt)
{
    QWidget window;
    auto* view = new MemberListView(&window);
    auto* elsewhere = new QLineEdit(&window);
    elsewhere->move(0, 400);
    showThreeMembers(*view);
    window.resize(340, 440);
    window.show();
    window.activateWindow();
    // A widget gets the keyboard focus only in an active window, so the focus checks below would
    // fail without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy chosen(view, &MemberListView::memberChosen);
    view->setFocus(Qt::TabFocusReason);
    view->setCurrentIndex(view->model()->index(1, 0));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->childCount(), 3);
    EXPECT_EQ(list->child(1)->text(QAccessible::Name), u"Борис"_qs);
    EXPECT_TRUE(list->child(1)->state().focused);

    elsewhere->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->hasFocus(); }, 2000));
    // The current index is still row 1; only the keys have moved to the line edit.
    EXPECT_FALSE(list->child(1)->state().focused);

    // The own row has no press; another's chooses its member.
    EXPECT_TRUE(list->child(0)->actionInterface() == nullptr
                || !list->child(0)->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // The press works while the line edit still holds the keys, so it does not depend on the list
    // having focus.
    list->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).value<ChatMember>().id, u"u3"_qs);
}

// In a page too short for all the members, the arrows bring the keyboard's row into sight
// and Space chooses it as Return does.
TEST(MemberListView, TheArrowsScrollThePageToTheKeyboardsRowAndSpaceChoosesIt)
{
    QScrollArea page;
    auto* view = new MemberListView;
    showThreeMembers(*view);
    // The scroll area takes ownership of the view, which is why it was made without a parent.
    page.setWidget(view);
    // Room for two of the three rows, so row 2 starts out of sight.
    page.resize(340, 2 * MemberListView::rowHeight);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    QSignalSpy chosen(view, &MemberListView::memberChosen);
    view->setFocus(Qt::TabFocusReason);
    view->setCurrentIndex(view->model()->index(1, 0));
    QTest::keyClick(view, Qt::Key_Down);
    ASSERT_EQ(view->currentIndex().row(), 2);
    const QRect row = view->visualRect(view->currentIndex());
    // The row's place in the visible part of the page: its top in the content less the scrolled
    // distance. For rows of height h, row 2 starts at 2h, and after scrolling by h it stands at h,
    // with its bottom at 2h. The 8 allowed below covers small differences such as the page's
    // frame.
    const int top = view->mapTo(page.widget(), row.topLeft()).y() - page.verticalScrollBar()->value();
    EXPECT_GE(top, 0);
    EXPECT_LE(top + row.height(), page.viewport()->height() + 8);
    QTest::keyClick(view, Qt::Key_Space);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).value<ChatMember>().id, u"u3"_qs);
}

TEST(MemberListView, ARowShowsTheMembersPhotoFromTheApplicationsAddressRuleOnceItArrives)
{
    test::RecordingImages images;
    // The application's rule: paths on its server, nothing from elsewhere.
    images.addressRule = [](const QString& text) -> std::optional<QString> {
        if (text.startsWith(u"/uploads/"))
            return u"https://qelt.example"_qs + text;
        return std::nullopt;
    };
    MemberListView view;
    // One path the rule accepts, one address it refuses and one member without a picture, so
    // exactly one request is expected.
    view.setMembers({member(u"u2"_qs, u"Борис"_qs, u"boris"_qs, u"member"_qs, std::nullopt, u"/uploads/b.jpg"_qs),
                     member(u"u3"_qs, u"Вера"_qs, std::nullopt, u"member"_qs, std::nullopt,
                            u"https://evil.example/v.jpg"_qs),
                     member(u"u4"_qs, u"Глеб"_qs, std::nullopt)},
                    u"u1"_qs, false);
    view.resize(330, view.sizeHint().height());
    view.show();
    QApplication::processEvents();
    // Kept from before the photo arrives, to show later that the circle really changed.
    const QColor initials = avatarCentre(view, 0);
    // Only the address the rule gave is asked for, once however often the rows paint.
    view.viewport()->repaint();
    EXPECT_EQ(images.urls, QList<QUrl>{QUrl(u"https://qelt.example/uploads/b.jpg"_qs)});
    ASSERT_TRUE(images.pending);

    QImage photo(64, 64, QImage::Format_ARGB32);
    photo.fill(QColor(10, 200, 40));
    // The test delivers the picture itself, so nothing before this point can have painted it.
    images.pending(photo);
    QApplication::processEvents();
    const QColor shown = avatarCentre(view, 0);
    EXPECT_NE(shown, initials);
    EXPECT_NEAR(shown.green(), 200, 8);
    EXPECT_NEAR(shown.red(), 10, 8);
    // The repaint with the photo must not ask for it a second time.
    EXPECT_EQ(images.urls.size(), 1);
}

} // namespace qelt
