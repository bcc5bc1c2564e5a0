// The export row and the block and report card at the end of the chat-info panel.

#include "ChatInfo/ChatSafetyRows.h"
#include "ChatInfo/ChatInfoShareCard.h"

#include "ChatInfo/ChatExportFile.h"

#include "ChatFeed/FixedChatRoom.h"
#include "ChatInfo/ChatInfoPanel.h"
#include "ChatInfo/InfoRowLabels.h"
#include "ChatInfo/InfoRows.h"
#include "ChatPane/ChatPanels.h"
#include "ChatPane/ChatSearchModel.h"
#include "ChatPane/ChatSafetyFlows.h"
#include "Harness/TempHome.h"
#include "MediaPanelFixture.h"
#include "ViewKit/KitSpinner.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <gtest/gtest.h>

namespace qelt {

using namespace qelt::test;

namespace {

// The flows, writing what they were asked into one log.
class Flows final : public QObject, public ChatSafetyFlows {
    Q_OBJECT
public:
    // Both answers come straight from the sets below, so a test controls the whole state through
    // set().
    bool isBlocked(const QString& id) const override { return blocked.contains(id); }
    bool isBusy(const QString& id) const override { return busy.contains(id); }
    void confirmBlock(const BlockedUser& user) override
    {
        // A missing picture is logged as "-", which keeps the number of fields in a line constant.
        log << u"confirm "_qs + user.id + u' ' + user.name + u' ' + user.avatarUrl.value_or(u"-"_qs);
    }
    void unblock(const QString& id, const QString& name) override { log << u"unblock "_qs + id + u' ' + name; }
    void report(const ReportTarget& t) override
    {
        // The type is written as its number, and a missing author id or name as "-".
        log << u"report "_qs + QString::number(int(t.type)) + u' ' + t.id + u' ' + t.authorId.value_or(u"-"_qs)
                + u' ' + t.authorName.value_or(u"-"_qs);
    }
    QMetaObject::Connection subscribeChanges(QObject* context, std::function<void()> handler) override
    {
        // The context is the receiver of the connection, so Qt drops the handler when that object
        // is destroyed, and rows that are gone are not called.
        return connect(this, &Flows::changed, context, std::move(handler));
    }
    // Replaces both sets, so leaving out the second argument also ends the busy state. The signal
    // comes last, because its handlers read the sets at once.
    void set(QSet<QString> nowBlocked, QSet<QString> nowBusy = {})
    {
        blocked = std::move(nowBlocked);
        busy = std::move(nowBusy);
        Q_EMIT changed();
    }
    QSet<QString> blocked;
    QSet<QString> busy;
    QStringList log;

Q_SIGNALS:
    // A signal declared in a source file needs the generated code included at the end of that same
    // file.
    void changed();
};

// Built in a lambda because the picture address is set after make(), while the route itself stays
// constant. The peer is u2, and the fixture's user is u1 unless a test says otherwise.
const ChatRoute direct = [] {
    ChatRoute r = ChatRoute::make(u"d1"_qs, u"Борис"_qs, u"u2"_qs, u"direct"_qs);
    r.avatarURL = u"/b.png"_qs;
    return r;
}();

class ChatSafetyRowsTest : public MediaPanelTest {
protected:
    // Exports are prepared in the caches folder, which makes way for each new one: the
    // tests that run beside this one must not share it.
    test::TempHome home;

    // Builds a store and shown rows for the route and hands out a reference that holds until the
    // next call, which replaces both. Passing no id for the user stands for a user not known yet.
    ChatSafetyRows& rowsOf(const ChatRoute& route, std::optional<QString> me = u"u1"_qs)
    {
        ChatInfoDependencies deps{db.get(), {}, QTimeZone::utc()};
        deps.me = [me]() -> std::optional<User> {
            if (!me)
                return std::nullopt;
            User user;
            user.id = *me;
            return user;
        };
        store = std::make_unique<ChatInfoStore>(route, std::move(deps));
        rows = std::make_unique<ChatSafetyRows>(store.get(), &panels, &flows);
        rows->resize(322, 400);
        rows->show();
        return *rows;
    }
    // The row's colour is read from the label's palette, so no pixels have to be compared.
    static QColor tintOf(InfoTintedRow* row) { return row->titleLabel()->palette().color(QPalette::WindowText); }

    // The rows point at the panels, the flows and the store. Members are destroyed in reverse
    // order, so the rows go first.
    ChatPanels panels;
    Flows flows;
    std::unique_ptr<ChatInfoStore> store;
    std::unique_ptr<ChatSafetyRows> rows;
};

} // namespace

TEST(ChatSafetyRowsRules, OnlyAPersonWhoIsNotTheUserHasTheBlockCard)
{
    // The card needs a contact with a peer id that is neither missing nor empty and differs from
    // the user's. While the user is unknown nothing can be equal to it, so the card is shown.
    struct Case {
        const char* what;
        InfoKind kind;
        std::optional<QString> peer;
        std::optional<QString> me;
        bool shown;
    } cases[] = {
        {"another person", InfoKind::contact, u"u2"_qs, u"u1"_qs, true},
        {"before the user is known", InfoKind::contact, u"u2"_qs, std::nullopt, true},
        {"the user's own chat", InfoKind::contact, u"u1"_qs, u"u1"_qs, false},
        {"a contact without a peer", InfoKind::contact, std::nullopt, u"u1"_qs, false},
        {"an empty peer", InfoKind::contact, QString(), u"u1"_qs, false},
        {"a group", InfoKind::group, std::nullopt, u"u1"_qs, false},
        {"a family", InfoKind::familyHub, std::nullopt, u"u1"_qs, false},
        {"a section", InfoKind::section, std::nullopt, u"u1"_qs, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatSafetyRows::showsBlockCard(c.kind, c.peer, c.me), c.shown) << c.what;
}

TEST_F(ChatSafetyRowsTest, TheBlockRowFollowsTheListAndItsBusySetWhileTheReportRowStaysUsable)
{
    ChatSafetyRows& r = rowsOf(direct);
    ASSERT_TRUE(r.blockCard()->isVisible());
    const KitColors& colors = ViewTheme::current().colors();
    EXPECT_TRUE(r.blockRow()->isVisible());
    EXPECT_FALSE(r.unblockRow()->isVisible());
    EXPECT_EQ(r.blockLabel()->titleLabel()->text(), u"Заблокировать"_qs);
    EXPECT_EQ(tintOf(r.blockLabel()), colors.danger);
    EXPECT_FALSE(r.blockCard()->footer()->isVisible());

    // The change signal reaches the rows within this call, so the checks follow without waiting.
    flows.set({u"u2"_qs});
    EXPECT_FALSE(r.blockRow()->isVisible());
    EXPECT_TRUE(r.unblockRow()->isVisible());
    EXPECT_EQ(r.unblockLabel()->titleLabel()->text(), u"Разблокировать"_qs);
    EXPECT_EQ(tintOf(r.unblockLabel()), colors.primary);
    EXPECT_EQ(r.blockCard()->footer()->text(),
              u"Он не сможет писать и звонить вам, его статусы и записи будут скрыты."_qs);
    EXPECT_TRUE(r.blockCard()->footer()->isVisible());

    // Blocked and busy at once: the unblock row stays in place and shows its spinner.
    flows.set({u"u2"_qs}, {u"u2"_qs});
    EXPECT_TRUE(r.unblockLabel()->spinner()->isVisible());
    QTest::mouseClick(r.unblockRow(), Qt::LeftButton);
    EXPECT_TRUE(flows.log.isEmpty()); // a busy row ignores clicks
    EXPECT_TRUE(r.reportRow()->isEnabled());
    QTest::mouseClick(r.reportRow(), Qt::LeftButton);
    // One line in the log covers both clicks: the busy row added nothing, and the report names the
    // person as both target and author.
    EXPECT_EQ(flows.log, QStringList{u"report 4 u2 u2 Борис"_qs});
}

TEST_F(ChatSafetyRowsTest, BlockingAsksFirstAndUnblockingGoesAtOnce)
{
    ChatSafetyRows& r = rowsOf(direct);
    QTest::mouseClick(r.blockRow(), Qt::LeftButton);
    // Plays the part of the confirmation. The click on the block row merely asks, and the unblock
    // row appears once the list has changed.
    flows.set({u"u2"_qs});
    QTest::mouseClick(r.unblockRow(), Qt::LeftButton);
    EXPECT_EQ(flows.log, (QStringList{u"confirm u2 Борис /b.png"_qs, u"unblock u2 Борис"_qs}));
}

TEST_F(ChatSafetyRowsTest, TheCardIsLeftOutForTheUsersOwnChatAndForAGroup)
{
    EXPECT_FALSE(rowsOf(ChatRoute::make(u"d0"_qs, u"Я"_qs, u"u1"_qs, u"direct"_qs)).blockCard()->isVisible());
    // A group has no peer, so there is nobody to block. This call replaces the rows of the one
    // before.
    EXPECT_FALSE(rowsOf(ChatRoute::make(u"g1"_qs, u"Дача"_qs, std::nullopt, u"group"_qs)).blockCard()->isVisible());
    // Now the group's rows: leaving the block card out does not take the export with it.
    EXPECT_TRUE(rows->exportCard()->isVisible());
}

TEST_F(ChatSafetyRowsTest, AnExportIsSavedOverTheChosenFileAndCancellingSaysNothing)
{
    ChatSafetyRows& r = rowsOf(direct);
    QTemporaryDir place;
    const QString chosen = place.filePath(u"old.txt"_qs);
    {
        // The inner scope closes the file, so that its text is on disk before the export replaces
        // it.
        QFile old(chosen);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old text");
    }
    QString proposed;
    r.setPickDestination([&](QWidget*, const QString& name) -> std::optional<QString> {
        proposed = name;
        // No path means that the user cancelled the choice.
        return std::nullopt;
    });
    r.exportChat();
    // The file is prepared in the background and the picker is asked afterwards, so the proposed
    // name is what shows that this stage is reached.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !proposed.isEmpty(); }, 5000));
    EXPECT_TRUE(proposed.startsWith(u"VAMO — Борис — "_qs)) << proposed.toStdString();
    EXPECT_TRUE(proposed.endsWith(u".txt"_qs));
    EXPECT_EQ(panels.toast(), std::nullopt);

    r.setPickDestination([&](QWidget*, const QString&) -> std::optional<QString> { return chosen; });
    r.exportChat();
    // The notice comes at the end of the save, so the file can be read once it is there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panels.toast().has_value(); }, 5000));
    EXPECT_EQ(panels.toast(), u"Переписка сохранена"_qs);
    QFile saved(chosen);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(saved.readAll());
    EXPECT_TRUE(text.contains(u"Борис"_qs)) << text.toStdString();
    // The old text must be gone altogether: the export replaces the file and is not added to it.
    EXPECT_FALSE(text.contains(u"old text"_qs));
}

TEST_F(ChatSafetyRowsTest, AFailedSaveSaysSoAndKeepsTheFileThatWasThere)
{
    ChatSafetyRows& r = rowsOf(direct);
    QTemporaryDir place;
    // A folder cannot be replaced by a file: the save fails and the folder stays.
    const QString folder = place.filePath(u"taken.txt"_qs);
    // The folder has something in it, so it cannot be removed as an empty one to make room either.
    ASSERT_TRUE(QDir().mkpath(folder + u"/inside"_qs));
    r.setPickDestination([&](QWidget*, const QString&) -> std::optional<QString> { return folder; });
    r.exportChat();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panels.toast().has_value(); }, 5000));
    EXPECT_EQ(panels.toast(), u"Не удалось сохранить файл"_qs);
    EXPECT_TRUE(QFileInfo(folder + u"/inside"_qs).isDir());

    // The copy never deletes what it would replace before it is whole.
    const QString kept = place.filePath(u"kept.txt"_qs);
    {
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("mine");
    }
    // The source does not exist, so the copy fails before there is anything to put in place, and
    // the file at the destination keeps its content.
    EXPECT_FALSE(ChatExportFile::saveCopy(place.filePath(u"missing.txt"_qs), kept));
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("mine"));
}

TEST_F(ChatSafetyRowsTest, ASecondExportWhileOneIsPreparedIsTurnedAwayWithoutANotice)
{
    ChatSafetyRows& r = rowsOf(direct);
    int asked = 0;
    r.setPickDestination([&](QWidget*, const QString&) -> std::optional<QString> {
        ++asked;
        return std::nullopt;
    });
    // No events run between this call and the next wait, so the checks in between see the first
    // export still being prepared.
    r.exportChat();
    EXPECT_TRUE(store->exporting());
    EXPECT_FALSE(r.exportRow()->isEnabled());
    EXPECT_EQ(r.exportLabel()->titleLabel()->text(), u"Готовим файл…"_qs);
    // Rejected at once: the second call neither queues another export nor explains itself.
    r.exportChat();
    EXPECT_EQ(panels.toast(), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked > 0; }, 5000));
    // Gives a second picker time to turn up, since the wait above ends with the first. Two exports
    // would make the count 2.
    QTest::qWait(50);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(panels.toast(), std::nullopt);
    // A cancelled choice also ends the export, and the row can be used again.
    EXPECT_TRUE(r.exportRow()->isEnabled());
}

TEST_F(ChatSafetyRowsTest, ThePanelEndsWithTheRowsAndItsBlockMarkFollowsTheList)
{
    store = std::make_unique<ChatInfoStore>(direct, ChatInfoDependencies{db.get(), {}, QTimeZone::utc()});
    FixedChatRoom room;
    ChatInfoPanel panel(store.get(), &panels, &room, [](const ChatGalleryItem&) {});
    // The panel has no such rows until the flows are handed over; setSafety creates them.
    EXPECT_EQ(panel.safetyRows(), nullptr);
    panel.setSafety(&flows);
    ASSERT_NE(panel.safetyRows(), nullptr);
    EXPECT_FALSE(panel.tiles()->peerBlocked());
    flows.set({u"u2"_qs});
    // The tiles listen to the same flows as the rows, so one change in the list reaches both.
    EXPECT_TRUE(panel.tiles()->peerBlocked());
}

// Sharing and export are one card: a person's chat shows both rows under a divider, a
// group's only the export row, without the divider.
TEST_F(ChatSafetyRowsTest, ShareAndExportStandInOneCard)
{
    struct Case {
        const char* name;
        ChatRoute route;
        bool share;
    };
    const Case cases[] = {{"a person", direct, true},
                          {"a group", ChatRoute::make(u"g1"_qs, u"Дача"_qs, std::nullopt, u"group"_qs), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The panel of the previous round was destroyed at the end of its scope, so nothing uses
        // the store that is replaced here.
        store = std::make_unique<ChatInfoStore>(c.route, ChatInfoDependencies{db.get(), {}, QTimeZone::utc()});
        FixedChatRoom room;
        ChatInfoPanel panel(store.get(), &panels, &room, [](const ChatGalleryItem&) {});
        panel.setSafety(&flows);
        // The export row depends on what the store's menu allows, so this condition is checked
        // before the layout is.
        ASSERT_TRUE(store->menu().exportChat);
        ChatInfoShareCard* card = panel.shareCard();
        // The row belongs to the safety rows but sits inside the share card, so the panel has
        // moved it there.
        ASSERT_TRUE(card->isAncestorOf(panel.safetyRows()->exportRow()));
        // The panel is not shown in this test, and isVisible() would be false for its children
        // whatever their state. isHidden() tells whether a widget itself was hidden.
        EXPECT_FALSE(card->isHidden());
        EXPECT_EQ(!card->row()->isHidden(), c.share);
        EXPECT_FALSE(panel.safetyRows()->exportRow()->isHidden());
        EXPECT_EQ(!card->exportDivider()->isHidden(), c.share);
        // Its row now stands in the share card, so the rows' own export card would be an empty
        // frame.
        EXPECT_TRUE(panel.safetyRows()->exportCard()->isHidden());
    }
}

} // namespace qelt

#include "ChatSafetyRowsTests.moc"
