// The chat-info column of an open chat over the application's real container, signed
// in to the fake server: the header's info action opens it, and its show-in-chat takes
// the user to the message in the room.

#include "ChatInfo/ChatInfoContactCard.h"
#include "ChatInfo/ChatInfoFamilyCard.h"
#include "ChatInfo/ChatInfoMembersCard.h"
#include "ChatInfo/ChatInfoSettingsCard.h"
#include "ChatInfo/ChatInfoRules.h"
#include "ChatInfo/ChatInfoSide.h"
#include "ChatInfo/InfoRows.h"
#include "ChatInfo/InfoRowLabels.h"
#include "ChatInfo/MemberListView.h"
#include "ViewKit/SearchField.h"
#include "ChatInfo/MediaFavorites.h"
#include "ChatPane/ChatHeader.h"
#include "ChatFeed/FeedContactCards.h"
#include "ChatFeed/MessageAttachments.h"
#include "ChatVisuals/MacWallpaper.h"
#include "ComposerBar/ComposerBar.h"
#include "ViewKit/MediaToast.h"
#include "ChatPane/ChatPanels.h"
#include "ChatSearch/NewChatSheet.h"
#include "ChatSearch/NewChatStore.h"
#include "FamilySettingsView/FamilySettingsView.h"
#include "TreeForms/TreeChoiceChip.h"
#include "TreeStores/FamilySettingsModel.h"
#include "ViewKit/Toast.h"
#include "ViewKit/RowAvatarDecorations.h"
#include "ChatListPane/ChatListPane.h"

#include "../../foundation/ViewKit/FakeAvatarDecorations.h"

#include "ChatPaneServerFixture.h"
#include "Eventually.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// The pane's info column, opened through its panels; none without a pane, column or panel.
ChatInfoSide* openedColumn(ChatPane* pane)
{
    auto* side = pane ? pane->findChild<ChatInfoSide*>() : nullptr;
    if (!side)
        return nullptr;
    pane->panels()->setInfoOpen(true);
    return side->panel() ? side : nullptr;
}

// Pictures that never come; what was asked is kept.
class AskedPictures final : public FeedPictureSource {
public:
    std::optional<QUrl> address(const Attachment& attachment) const override { return QUrl(attachment.url); }
    void load(const QUrl& url, QObject*, std::function<void(const QImage&)>) override { asked << url; }
    QList<QUrl> asked;
};

// Every vCard file holds Ольга's card once `ready`.
class OlgasCards final : public FeedContactCards {
public:
    std::optional<ContactCard110> card(const Attachment&) override
    {
        return ready ? std::optional<ContactCard110>(ContactCard110{QStringLiteral("Ольга"), {}}) : std::nullopt;
    }
    bool ready = false;
};

} // namespace

TEST(ChatInfoSideWiring, TheHeadersInfoActionOpensTheColumnWhoseMediaPageShowsAMessageInTheChat)
{
    ChatWithBob chat;
    SignedInApp& app = chat.app;
    app.view->resize(1100, 700);
    ASSERT_TRUE(chat.open());
    ChatPane* pane = chat.pane;
    QPointer<ChatRoomModel>& room = chat.room;

    ChatInfoSide* side = pane->findChild<ChatInfoSide*>();
    ASSERT_NE(side, nullptr);
    EXPECT_FALSE(side->isOpen());
    Q_EMIT pane->header()->infoToggleRequested();
    ASSERT_TRUE(side->isOpen());
    // The pane's last column, once slid in: the conversation, header included, makes room for it.
    ASSERT_TRUE(eventually([&] { return !side->sliding(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(side->width(), ChatInfoSide::columnWidth + 1);
    EXPECT_EQ(side->geometry().right(), pane->width() - 1);
    EXPECT_EQ(pane->conversation()->width(), pane->width() - side->width());
    EXPECT_EQ(pane->header()->width(), pane->conversation()->width());

    // The store holds the open chat's messages.
    const auto stored = [&]() -> std::optional<ChatMessage> {
        for (const ChatMessage& m : side->info() ? side->info()->messages() : std::vector<ChatMessage>{})
            if (m.text == QStringLiteral("До встречи"))
                return m;
        return std::nullopt;
    };
    ASSERT_TRUE(eventually([&] { return stored().has_value(); }));
    side->panel()->setPage(ChatInfoPanel::Page::mediaOf(false));
    ASSERT_TRUE(side->panel()->mediaPanel());
    side->panel()->mediaPanel()->showMessageInChat(*stored());
    ASSERT_TRUE(eventually([&] { return room && room->highlightId() == stored()->id && room->highlightOn(); }));

    Q_EMIT pane->header()->infoToggleRequested();
    EXPECT_FALSE(side->isOpen());

    ASSERT_TRUE(app.closeChat());
}

TEST(ChatInfoSideWiring, AnOpenChatTakesTheContainersWallpaperMentionMakerLinksToastAndMediaContext)
{
    ChatWithBob chat;
    SignedInApp& app = chat.app;
    app.view->resize(1100, 700);
    ASSERT_TRUE(chat.open());
    ChatPane* pane = chat.pane;
    // The chat wallpaper over the container's settings lies under the feed.
    EXPECT_TRUE(qobject_cast<MacWallpaper*>(pane->background()->wallpaper()));
    // The composer's mentions are made by the container's maker.
    EXPECT_TRUE(pane->composer()->mentions()->sourceMaker());
    // A link clicked in the feed goes to the root's routing.
    QList<QUrl> opened;
    app.services->featureLinks().openURL = [&](const QUrl& url) { opened << url; };
    Q_EMIT pane->feed()->linkActivated(QUrl(QStringLiteral("vamo://channel/c1")));
    app.services->featureLinks().openURL = {};
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("vamo://channel/c1"))});
    // What an attachment view inside the feed cannot do shows as the chat's toast.
    MediaToast::of(pane->feed())(ChatGallery::Texts::saveFailed);
    EXPECT_EQ(pane->toast()->message(), std::optional<QString>(ChatGallery::Texts::saveFailed));

    // The info column's media page opens the viewer through the container's hook and
    // follows its starred notice.
    ChatInfoSide* side = openedColumn(pane);
    ASSERT_NE(side, nullptr);
    side->panel()->setPage(ChatInfoPanel::Page::mediaOf(true));
    ASSERT_TRUE(side->panel()->mediaPanel());
    EXPECT_EQ(side->panel()->mediaPanel()->media(), &app.services->chatMedia());
    int viewed = 0;
    app.services->chatMedia().openMediaViewer = [&](const std::vector<ChatGalleryItem>&, qsizetype) { ++viewed; };
    ChatMessage message;
    message.id = QStringLiteral("m-photo");
    Attachment photo;
    photo.kind = QStringLiteral("image");
    photo.url = QStringLiteral("/uploads/p.jpg");
    side->panel()->mediaPanel()->openMedia(ChatGalleryItem{message, photo});
    EXPECT_EQ(viewed, 1);
    app.services->chatMedia().openMediaViewer = {};

    ASSERT_TRUE(app.closeChat());
}

TEST(ChatInfoSideWiring, AnOpenChatPaintsWithTheContainersPicturesAndContactCards)
{
    // Made first: they outlive the container and its panes, as the root's do.
    AskedPictures pictures;
    OlgasCards cards;
    ChatWithBob chat;
    SignedInApp& app = chat.app;
    app.services->feedSources() = {&pictures, &cards};
    ASSERT_TRUE(chat.open());
    ChatPane* pane = chat.pane;
    EXPECT_EQ(pane->feed()->pictures(), &pictures);
    // The info column's media pictures load through the same source.
    const QUrl thumb(QStringLiteral("https://example.org/uploads/t.jpg"));
    app.services->chatMedia().pictures.load(thumb, pane, [](const QImage&) {});
    EXPECT_TRUE(pictures.asked.contains(thumb));
    // And choose between the full picture and its preview as the feed's source does.
    Attachment photo;
    photo.kind = QStringLiteral("image");
    photo.url = QStringLiteral("https://example.org/uploads/full.jpg");
    photo.thumbUrl = QStringLiteral("/uploads/full-thumb.jpg");
    EXPECT_EQ(app.services->chatMedia().pictures.address(photo), std::optional<QUrl>(QUrl(photo.url)));

    // A vCard file from Bob shows as a contact tile, and as Ольга once the cards tell.
    const QJsonObject sent = chat.server->control(
        "POST", QStringLiteral("/__test/listpane/message"),
        {{"chatId", "lp-peer"},
         {"senderId", "u2"},
         {"text", "Визитка"},
         {"attachments", QJsonArray{QJsonObject{{"kind", "file"}, {"url", "/uploads/olga.vcf"}, {"name", "olga.vcf"}}}}});
    const QString id = sent[QStringLiteral("id")].toString();
    ASSERT_FALSE(id.isEmpty());
    const auto tile = [&]() -> std::optional<AttachmentTile> {
        const MessageRowLayout* row = pane->feed()->rowLayout(id);
        if (!row || row->attachments().tiles().empty())
            return std::nullopt;
        return row->attachments().tiles().front();
    };
    ASSERT_TRUE(eventually([&] { return tile().has_value(); }));
    EXPECT_EQ(tile()->kind, AttachmentTile::Kind::contact);
    EXPECT_EQ(tile()->title, AttachmentRules::contactTitle);
    cards.ready = true;
    Q_EMIT cards.changed();
    ASSERT_TRUE(eventually([&] { return tile() && tile()->title == QStringLiteral("Ольга"); }));

    ASSERT_TRUE(app.closeChat());
}

// The avatars of the list and of the open chat wear the source handed to their window, as
// the root hands the people's presence to the main window, and nobody else's.
TEST(ChatInfoSideWiring, TheListAndTheOpenChatWearTheDecorationsHandedToTheirWindow)
{
    test::FakeAvatarDecorations people;
    people.states.insert(QStringLiteral("u2"), {true, AvatarStoryState115::unseen});
    test::FakeAvatarDecorations elsewhere;
    QWidget otherWindow;
    AvatarDecorationSource::handTo(otherWindow, &elsewhere);
    ChatWithBob chat;
    SignedInApp& app = chat.app;
    AvatarDecorationSource::handTo(*app.view, &people);
    ASSERT_TRUE(chat.open());
    auto* list = app.view->findChild<ChatListPane*>();
    ASSERT_NE(list, nullptr);
    auto* rows = list->listView()->findChild<RowAvatarDecorations*>();
    ASSERT_NE(rows, nullptr);
    ASSERT_TRUE(eventually([&] { return rows->visiblePeople().contains(QStringLiteral("u2")); }));
    const AvatarDecorationLook bob = rows->look(QStringLiteral("u2"));
    EXPECT_TRUE(bob.glow);
    EXPECT_EQ(bob.ring, AvatarStoryState115::unseen);
    ASSERT_TRUE(eventually([&] { return !people.tracked.empty() && people.tracked.back().contains(QStringLiteral("u2")); }));
    EXPECT_TRUE(elsewhere.tracked.empty());
    // The chat's own feed paints on the same window's source.
    EXPECT_EQ(AvatarDecorationSource::of(chat.pane->feed()->viewport()), &people);

    // Taken back, the window's avatars are bare.
    AvatarDecorationSource::handTo(*app.view, nullptr);
    ASSERT_TRUE(eventually([&] { return rows->look(QStringLiteral("u2")).isBare(); }));
    ASSERT_TRUE(app.closeChat());
}

TEST(ChatInfoSideWiring, APersonsPanelShowsTheirCardAndTheGroupsSharedWithThemWhichOpen)
{
    ChatWithBob chat;
    // Boris's card holds a phone and an about line.
    chat.server->control("PUT", QStringLiteral("/api/__profile/users/u2"),
                         QJsonObject{{"phone", "+79161234567"}, {"bio", "Люблю походы и рыбалку"}});
    SignedInApp& app = chat.app;
    app.view->resize(1100, 700);
    ASSERT_TRUE(chat.open());
    ChatPane* pane = chat.pane;
    ChatInfoSide* side = openedColumn(pane);
    ASSERT_TRUE(side);
    ChatInfoPanel* panel = side->panel();
    ASSERT_FALSE(panel->contactCard()->isHidden());

    // The card arrives: the login row, then the fields in their order, the phone grouped.
    const auto values = [&] {
        QStringList shown;
        for (QLabel* label : panel->contactCard()->findChildren<QLabel*>(QStringLiteral("infoFieldValue")))
            if (!label->isHidden())
                shown << label->text();
        return shown;
    };
    ASSERT_TRUE(eventually([&] { return values().size() == 3; })) << values().join(u'|').toStdString();
    EXPECT_EQ(values()[0], QStringLiteral("@boris"));
    EXPECT_EQ(values()[1], ChatInfoRules::readablePhone(QStringLiteral("+79161234567")));
    EXPECT_EQ(values()[2], QStringLiteral("Люблю походы и рыбалку"));
    // The phone shows under the name too.
    ASSERT_TRUE(eventually([&] { return panel->header()->lines().size() >= 1; }));
    EXPECT_EQ(panel->header()->lines().front()->text(), values()[1]);

    // The groups shared with Boris, each opening its chat.
    ASSERT_TRUE(eventually([&] { return side->info() && side->info()->common().has_value(); }));
    const std::vector<CommonGroup> groups = *side->info()->common();
    ASSERT_FALSE(groups.empty());
    // The first row starts a new chat with him, then one row per group.
    ASSERT_TRUE(eventually([&] { return panel->commonCard()->rows().size() == qsizetype(groups.size()) + 1; }));
    EXPECT_EQ(panel->commonCard()->rows().front()->accessibleName(), ChatInfoCommonCard::createGroupTitle);
    EXPECT_EQ(panel->commonCard()->header()->text(), ChatInfoRules::commonHeader(groups));

    QTest::mouseClick(panel->commonCard()->rows().front(), Qt::LeftButton);
    NewChatSheet* sheet = nullptr;
    ASSERT_TRUE(eventually([&] { return (sheet = app.view->window()->findChild<NewChatSheet*>()) != nullptr; }));
    ASSERT_EQ(sheet->store().selected().size(), 1u);
    EXPECT_EQ(sheet->store().selected().front().id, QStringLiteral("u2"));
    EXPECT_FALSE(sheet->store().isGroup());
    QPointer<NewChatSheet> shown(sheet);
    sheet->reject();
    // Closed by the panel, and freed a turn later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown; }, 15000));

    QTest::mouseClick(panel->commonCard()->rows()[1], Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return app.state.openChat() && app.state.openChat()->chatId == groups.front().id; }));
}

namespace {

// Alice, Boris and ten more people, all in one group that Alice owns.
std::unique_ptr<TestServer> bigGroupServer()
{
    QJsonArray users{QJsonObject{{"id", "u1"}, {"login", "alice"}, {"password", "alice-password"}, {"name", "Алиса"}},
                     QJsonObject{{"id", "u2"}, {"login", "boris"}, {"password", "boris-password"}, {"name", "Борис"}}};
    QJsonArray members{"u1", "u2"};
    for (int i = 3; i <= 12; ++i) {
        const QString id = QStringLiteral("u%1").arg(i);
        users.append(QJsonObject{{"id", id}, {"login", QStringLiteral("user%1").arg(i)}, {"password", "x"},
                                 {"name", QStringLiteral("Гость %1").arg(i)}});
        members.append(id);
    }
    const QJsonObject seed{{"users", users}, {"appVersion", QJsonObject{{"version", "1.0.0"}, {"minVersion", "1.0.0"}}}};
    auto server = TestServer::withSeed(QJsonDocument(seed).toJson());
    server->control("POST", QStringLiteral("/api/__chats/chat"),
                    QJsonObject{{"id", "g-big"}, {"type", "group"}, {"title", "Большая семья"}, {"members", members},
                                {"owner", "u1"}});
    return server;
}

} // namespace

TEST(ChatInfoSideWiring, AGroupsMembersAreCutAtTenSearchedExpandedAndOpenAPrivateChat)
{
    TempHome home;
    std::unique_ptr<TestServer> server = bigGroupServer();
    SignedInApp app(server->baseURL().toString().chopped(4), home.path());
    app.view->resize(1100, 700);
    ASSERT_TRUE(app.signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    ChatPane* pane = app.openChat(
        ChatRoute::make(QStringLiteral("g-big"), QStringLiteral("Большая семья"), std::nullopt, QStringLiteral("group")));
    ChatInfoSide* side = openedColumn(pane);
    ASSERT_TRUE(side);
    ChatInfoPanel* panel = side->panel();
    ASSERT_FALSE(panel->membersCard()->isHidden());

    const auto rows = [&] { return panel->membersCard()->list()->members()->rowCount(); };
    ASSERT_TRUE(eventually([&] { return rows() == 10; })) << rows();
    EXPECT_EQ(panel->membersCard()->header()->text(), ChatInfoRules::membersHeader(12));
    EXPECT_FALSE(panel->membersCard()->search()->isHidden());
    ASSERT_FALSE(panel->membersCard()->expandRow()->isHidden());
    EXPECT_TRUE(panel->membersCard()->expandRow()->findChild<QLabel*>()->text().contains(QStringLiteral("(12)")));
    // The user's own row is "Вы", marked as the owner.
    const MemberListModel& model = *panel->membersCard()->list()->members();
    const auto own = std::find_if(model.members().begin(), model.members().end(),
                                  [](const ChatMember& m) { return m.id == QStringLiteral("u1"); });
    ASSERT_NE(own, model.members().end());
    EXPECT_EQ(MemberListView::rowOf(*own, model.isOwn(int(own - model.members().begin()))).title,
              MemberListView::ownTitle);
    EXPECT_TRUE(own->isChatAdmin());

    // A search shows what matches, uncut; one that matches nobody says so.
    panel->membersCard()->search()->setText(QStringLiteral("борис"));
    EXPECT_EQ(rows(), 1);
    EXPECT_TRUE(panel->membersCard()->expandRow()->isHidden());
    panel->membersCard()->search()->setText(QStringLiteral("никого"));
    EXPECT_EQ(rows(), 0);
    EXPECT_FALSE(panel->membersCard()->nobodyLabel()->isHidden());
    panel->membersCard()->search()->setText(QString());
    EXPECT_EQ(rows(), 10);
    EXPECT_TRUE(panel->membersCard()->nobodyLabel()->isHidden());
    // Expanded, the list stays whole.
    QTest::mouseClick(panel->membersCard()->expandRow(), Qt::LeftButton);
    EXPECT_EQ(rows(), 12);
    EXPECT_TRUE(panel->membersCard()->expandRow()->isHidden());

    // Boris's row opens the member dialog, whose write button opens the chat with him.
    const auto boris = std::find_if(model.members().begin(), model.members().end(),
                                    [](const ChatMember& m) { return m.id == QStringLiteral("u2"); });
    ASSERT_NE(boris, model.members().end());
    panel->membersCard()->list()->scrollTo(model.index(int(boris - model.members().begin())));
    const QRect at = panel->membersCard()->list()->visualRect(model.index(int(boris - model.members().begin())));
    QTest::mouseClick(panel->membersCard()->list()->viewport(), Qt::LeftButton, {}, at.center());
    ASSERT_TRUE(eventually([&] { return panel->membersCard()->memberDialog() != nullptr; }));
    EXPECT_EQ(panel->membersCard()->memberDialog()->text(), QStringLiteral("Борис"));
    QAbstractButton* write = nullptr;
    for (QAbstractButton* b : panel->membersCard()->memberDialog()->buttons())
        if (b->text() == QStringLiteral("Написать Борис"))
            write = b;
    ASSERT_TRUE(write);
    write->click();
    ASSERT_TRUE(eventually([&] {
        return app.state.openChat() && app.state.openChat()->peerId == QStringLiteral("u2");
    }));
}

TEST(ChatInfoSideWiring, TheChatSettingsSwitchesShowWhatTheListHoldsAndARefusedMuteSaysSo)
{
    ChatWithBob chat;
    SignedInApp& app = chat.app;
    app.view->resize(1100, 700);
    ASSERT_TRUE(chat.open());
    ChatPane* pane = chat.pane;
    ChatInfoSide* side = openedColumn(pane);
    ASSERT_TRUE(side);
    ChatInfoPanel* panel = side->panel();
    // The chat is in the list: its settings show, notifications on, not pinned.
    ASSERT_TRUE(eventually([&] { return !panel->settingsCard()->isHidden(); }));
    QAbstractButton* notifications = panel->settingsCard()->notificationsRow()->toggle();
    QAbstractButton* pin = panel->settingsCard()->pinRow()->toggle();
    EXPECT_TRUE(notifications->isChecked());
    EXPECT_FALSE(pin->isChecked());

    // Pinned through the list: the switch follows the list's row once it changed.
    QTest::mouseClick(pin, Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return side->info()->pinned() && pin->isChecked(); }));

    // A refused mute: the failure is the pane's toast, and the switch shows the chat as it is.
    chat.server->control("POST", QStringLiteral("/api/__chats/refuse"),
                         QJsonObject{{"path", "/api/chats/lp-peer/mute"}, {"status", 500},
                                     {"body", QJsonObject{{"message", "Сервер недоступен"}}}});
    QTest::mouseClick(notifications, Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return pane->panels()->toast().has_value(); }));
    EXPECT_FALSE(side->info()->muted());
    EXPECT_TRUE(notifications->isChecked());
    EXPECT_EQ(panel->settingsCard()->notificationsRow()->icon()->systemImage(), QStringLiteral("bell"));
}

// A family chat's info column offers the family's tree settings; a chip chosen there is
// saved once in the user's settings, and a refused save puts the chip back.
TEST(ChatInfoSideWiring, AFamilyChatsSettingsRowOpensItsTreeSettingsWhichSaveOnceAndUndoARefusal)
{
    TempHome home;
    auto server = TestServer::withSeed(TestServer::twoUsersSeed());
    server->control("POST", QStringLiteral("/api/__chats/chat"),
                    QJsonObject{{"id", "fam1"}, {"type", "family"}, {"title", "Петровы"}, {"familyId", "petrovy"},
                                {"members", QJsonArray{"u1", "u2"}},
                                {"messages", QJsonArray{QJsonObject{{"senderId", "u2"}, {"text", "Привет, родня"}}}}});
    SignedInApp app(server->baseURL().toString().chopped(4), home.path());
    app.view->resize(1100, 700);
    ASSERT_TRUE(app.signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    ChatPane* pane = app.openChat(ChatRoute::make(QStringLiteral("fam1"), QStringLiteral("Петровы"), std::nullopt,
                                                  QStringLiteral("family"), std::nullopt, std::nullopt,
                                                  QStringLiteral("petrovy")));
    ChatInfoSide* side = openedColumn(pane);
    ASSERT_TRUE(side);
    ChatInfoFamilyCard* card = side->panel()->familyCard();
    ASSERT_TRUE(eventually([&] { return !card->isHidden() && !card->rows().isEmpty(); }));

    card->openScreen(ChatInfoFamilyCard::Screen::settings);
    ASSERT_TRUE(card->sheet());
    FamilySettingsView* page = card->sheet()->findChild<FamilySettingsView*>();
    ASSERT_TRUE(page);
    const auto patches = [&] {
        int n = 0;
        for (const QJsonValue& r : server->requests(QStringLiteral("/api/users/me/settings")))
            n += r.toObject()["method"].toString() == QStringLiteral("PATCH");
        return n;
    };
    const int before = patches();
    page->chips()[2]->click(); // "2 колена"
    ASSERT_TRUE(eventually([&] { return !page->port().isBusy() && patches() == before + 1; }));
    EXPECT_TRUE(page->chips()[2]->isSelected());
    EXPECT_EQ(page->port().prefs().visibilityKolen, 2);

    server->control("PUT", QStringLiteral("/api/__profile/settings-switches"), QJsonObject{{"failNext", 500}});
    page->chips()[4]->click(); // "4 колена"
    ASSERT_TRUE(eventually([&] { return !page->port().isBusy() && patches() == before + 2; }));
    EXPECT_TRUE(eventually([&] { return page->toast()->message().has_value(); }));
    EXPECT_TRUE(page->chips()[2]->isSelected());
    EXPECT_FALSE(page->chips()[4]->isSelected());
    card->closeScreen();
    ASSERT_TRUE(app.closeChat());
}
