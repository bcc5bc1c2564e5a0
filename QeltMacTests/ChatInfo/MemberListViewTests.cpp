/*
 * Checks the member list in two steps: first the static mapping from a member to the texts of its
 * row, then a real view with three rows, where clicks and the Return key must report the chosen
 * member through memberChosen. The user's own row is listed, but a click on it reports nothing.
 */
#include "ChatInfo/MemberListView.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

namespace qelt {

namespace {

ChatMember member(const QString& id, const QString& name, std::optional<QString> login, QString role = u"member"_qs,
                  std::optional<QString> firstName = std::nullopt)
{
    ChatMember m;
    m.id = id;
    m.name = name;
    m.login = std::move(login);
    m.role = std::move(role);
    m.firstName = std::move(firstName);
    return m;
}

} // namespace

// rowOf gives the own row the title Вы and no userID. The badge needs the role owner or admin in
// lower case, so Admin gets none. Without a first name the avatar takes the row's title: Вы for
// the own row, Борис for u2.
TEST(MemberListView, EachRowShowsItsLoginAndRoleAndTheOwnRowIsOnlySeen)
{
    struct Case {
        ChatMember member;
        bool own;
        QString title;
        std::optional<QString> subtitle;
        std::optional<QString> badge;
        QString avatarFirstName;
    };
    const Case cases[] = {
        {member(u"u1"_qs, u"Алиса"_qs, u"alice"_qs, u"owner"_qs, u"Алиса"_qs), true, u"Вы"_qs, u"@alice"_qs,
         u"Админ"_qs, u"Алиса"_qs},
        {member(u"u1"_qs, u"Алиса"_qs, std::nullopt), true, u"Вы"_qs, std::nullopt, std::nullopt, u"Вы"_qs},
        {member(u"u2"_qs, u"Борис"_qs, u"boris"_qs, u"admin"_qs), false, u"Борис"_qs, u"@boris"_qs, u"Админ"_qs,
         u"Борис"_qs},
        {member(u"u3"_qs, u"Вера"_qs, std::nullopt, u"Admin"_qs), false, u"Вера"_qs, std::nullopt, std::nullopt,
         u"Вера"_qs},
    };
    for (const Case& c : cases) {
        const MemberListView::Row row = MemberListView::rowOf(c.member, c.own);
        EXPECT_EQ(row.title, c.title);
        EXPECT_EQ(row.subtitle, c.subtitle);
        EXPECT_EQ(row.badge, c.badge);
        EXPECT_EQ(row.avatarFirstName, c.avatarFirstName);
        EXPECT_EQ(row.userID.has_value(), !c.own);
    }

    MemberListView view;
    view.setMembers({member(u"u1"_qs, u"Алиса"_qs, u"alice"_qs), member(u"u2"_qs, u"Борис"_qs, u"boris"_qs),
                     member(u"u3"_qs, u"Вера"_qs, std::nullopt)},
                    u"u1"_qs, false);
    view.resize(330, view.sizeHint().height());
    view.show();
    QApplication::processEvents();
    // As tall as its rows: the page around it scrolls.
    EXPECT_EQ(view.height(), 3 * MemberListView::rowHeight);
    QSignalSpy chosen(&view, &MemberListView::memberChosen);
    // Clicks aim at the rows as laid out, so the view is sized and shown first.
    const auto centre = [&](int row) { return view.visualRect(view.model()->index(row, 0)).center(); };
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centre(0));
    // Row 0 is u1, the id given to setMembers as the own one.
    EXPECT_EQ(chosen.count(), 0);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centre(1));
    ASSERT_EQ(chosen.count(), 1);
    // takeFirst also empties the spy, so the next count starts from zero again.
    EXPECT_EQ(chosen.takeFirst().front().value<ChatMember>().id, u"u2"_qs);
    // Return on the current row chooses it too.
    view.setCurrentIndex(view.model()->index(2, 0));
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.takeFirst().front().value<ChatMember>().id, u"u3"_qs);
}

} // namespace qelt
