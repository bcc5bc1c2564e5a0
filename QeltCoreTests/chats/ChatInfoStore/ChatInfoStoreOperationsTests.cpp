// What the user starts from a chat's info screen, over a fake transport that can sign out
// between a request and its answer, a real chat list store and a chat database.

#include "ChatInfoStoreSourcesFixture.h"
#include "ChatStore/ChatRows.h"

#include "ChatInfo/ChatExportFile.h"
#include "ChatInfoStore/AddMembersStore.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtTest/QTest>

using namespace qelt;
using namespace qelt::test;

namespace qelt {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// outcome's class. A failed comparison then shows the kind as a number and the text, not raw
// bytes.
void PrintTo(const ChatInfoStore::LeaveOutcome& outcome, std::ostream* os)
{
    *os << "{" << int(outcome.kind) << ", \"" << outcome.text.toStdString() << "\"}";
}
} // namespace qelt

namespace {

// Gives the tests a user with the id u1, a photo file and a group that user owns, on top of the
// shared sources.
class ChatInfoStoreOperations : public ChatInfoStoreSources {
protected:
    void SetUp() override
    {
        // GoogleTest calls only the overriding SetUp, so the base one runs only because it is
        // called here.
        ChatInfoStoreSources::SetUp();
        me = User {};
        me->id = u"u1"_qs;
        me->firstName = u"Вера"_qs;
        me->lastName = u"Петрова"_qs;
        photo = folder.filePath(u"photo.jpg"_qs);
        // The 64 bytes are no picture; the uploads here need only a file that can be read. The
        // file is closed when SetUp ends, which also writes out what is buffered.
        QFile file(photo);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(64, 'x'));
    }
    // A group the user owns, in the list.
    std::unique_ptr<ChatInfoStore> ownedGroup()
    {
        publishList({{{"id", "c1"}, {"type", "group"}, {"title", "Семья"}, {"avatarUrl", "/old.png"}}});
        auto store = std::make_unique<ChatInfoStore>(group(), deps());
        // The upload is allowed by the user's role in the group, and this load brings the role.
        // Its request is then wiped from the record, so the tests compare just the requests they
        // cause.
        runTask(store->loadMembers());
        paths.clear();
        return store;
    }
    QString photo;
};

} // namespace

TEST_F(ChatInfoStoreOperations, AGroupPhotoUploadShowsItsProgressAndInstallsTheNewPhoto)
{
    auto store = ownedGroup();
    answers[u"/chats/c1/avatar"_qs] = R"({"id": "c1", "avatarUrl": "/new.png"})";
    // Starts as -1 and not empty, so an empty reading below proves that the handler ran and read
    // the store.
    std::optional<double> afterNothingSent = -1.0;
    std::optional<double> afterTooMuch;
    APIRequest::Progress late;
    onSend = [&](const APIRequest& request) {
        if (request.path != u"/chats/c1/avatar"_qs || !request.onProgress)
            return;
        // The server's list once it has the photo, for the list's reload after it.
        chatsBody = listBody({{{"id", "c1"}, {"type", "group"}, {"title", "Семья"}, {"avatarUrl", "/new.png"}}});
        EXPECT_TRUE(store->avatarUploading());
        // With a total of 0 there is no fraction to show, so progress has to read as none rather
        // than 0 / 0.
        request.onProgress(0, 0);
        QCoreApplication::processEvents();
        afterNothingSent = store->avatarProgress();
        // 300 of 100 would be 3.0; the store caps it at 1.0.
        request.onProgress(300, 100);
        QCoreApplication::processEvents();
        afterTooMuch = store->avatarProgress();
        // Copied because the request is only borrowed for this call. The copy lets the test report
        // progress after the upload is over.
        late = request.onProgress;
    };
    EXPECT_EQ(runTask(store->uploadGroupAvatar(photo)), ChatInfoStore::avatarUpdatedText);
    EXPECT_EQ(afterNothingSent, std::nullopt);
    EXPECT_EQ(afterTooMuch, 1.0);
    EXPECT_FALSE(store->avatarUploading());
    // The reload the new photo starts, to its end: the photo stays.
    runTask(list->refresh());
    EXPECT_EQ(store->avatarURL(), u"/new.png"_qs);
    // A report that comes after the upload ended changes nothing.
    ASSERT_TRUE(late);
    late(50, 100);
    QCoreApplication::processEvents();
    EXPECT_EQ(store->avatarProgress(), std::nullopt);
}

TEST_F(ChatInfoStoreOperations, AnUploadIsRefusedWithoutTheRightOrAUser)
{
    auto store = ownedGroup();
    // Having no user at all is the first refusal. The user then comes back as a plain member, and
    // the reloaded role refuses the second upload before any request.
    me.reset();
    EXPECT_EQ(runTask(store->uploadGroupAvatar(photo)), std::nullopt);
    me = User {};
    me->id = u"u1"_qs;
    body = R"({"myRole": "member", "members": []})";
    runTask(store->loadMembers());
    paths.clear();
    EXPECT_EQ(runTask(store->uploadGroupAvatar(photo)), std::nullopt);
    EXPECT_TRUE(paths.isEmpty());
    EXPECT_FALSE(store->avatarUploading());
}

TEST_F(ChatInfoStoreOperations, AnUploadThatEndsAfterASignOutOrAnotherUserInstallsNothing)
{
    for (const bool otherUser : {false, true}) {
        SCOPED_TRACE(otherUser ? "another user" : "signed out");
        auto store = ownedGroup();
        answers[u"/chats/c1/avatar"_qs] = R"({"id": "c1", "avatarUrl": "/new.png"})";
        // The change comes between the request and its answer, so the answer is good but belongs
        // to a sign-in or user that is no longer current. Neither the store nor the list may take
        // the new photo from it.
        onSend = [&](const APIRequest& request) {
            if (request.path != u"/chats/c1/avatar"_qs)
                return;
            if (otherUser)
                me->id = u"u7"_qs;
            else
                signOut();
        };
        EXPECT_EQ(runTask(store->uploadGroupAvatar(photo)), std::nullopt);
        EXPECT_FALSE(store->avatarUploading());
        EXPECT_EQ(store->avatarProgress(), std::nullopt);
        EXPECT_NE(store->avatarURL(), u"/new.png"_qs);
        const auto update = list->avatarUpdates().constFind(u"c1"_qs);
        EXPECT_TRUE(update == list->avatarUpdates().cend() || update->avatarURL != u"/new.png"_qs);
        // The hook refers to variables of this pass and would dangle in the next one, where
        // ownedGroup sends requests before a new hook is set.
        onSend = nullptr;
        me->id = u"u1"_qs;
        signIn();
    }
}

TEST_F(ChatInfoStoreOperations, ARefusedUploadAsksForTheRoleAgainBeforeSayingWhy)
{
    auto store = ownedGroup();
    status = 403;
    body = R"({"message": "Только администратор"})";
    const auto text = runTask(store->uploadGroupAvatar(photo));
    EXPECT_EQ(text, u"Ошибка: Только администратор"_qs);
    // A 403 may mean that the user's role has changed, so the members are asked for again after
    // the refused upload and before the text is returned. The 500 below says nothing about the
    // role and brings no second request.
    EXPECT_EQ(paths, (QStringList {u"/chats/c1/avatar"_qs, u"/chats/c1/members"_qs}));
    EXPECT_FALSE(store->avatarUploading());

    status = 500;
    paths.clear();
    runTask(store->uploadGroupAvatar(photo));
    EXPECT_EQ(paths, QStringList {u"/chats/c1/avatar"_qs});
}

TEST_F(ChatInfoStoreOperations, MuteAndPinSendOnlyWhatChanges)
{
    // No row for this chat has been published, so there is no mute state to change and nothing is
    // sent.
    ChatInfoStore outside(group(), deps());
    EXPECT_EQ(runTask(outside.setMuted(true)), std::nullopt);
    EXPECT_TRUE(paths.isEmpty());

    publishList({{{"id", "c1"}, {"type", "group"}, {"title", "Семья"}, {"muted", true}}});
    ChatInfoStore store(group(), deps());
    answers[u"/chats/c1/mute"_qs] = "{}";
    answers[u"/chats/c1/pin"_qs] = "{}";
    // The server's list once it has the change, for the list's reload after it.
    onSend = [&](const APIRequest& request) {
        if (request.path == u"/chats/c1/mute"_qs)
            chatsBody = listBody({{{"id", "c1"}, {"type", "group"}, {"title", "Семья"}, {"muted", false}}});
    };
    // The row already says muted, so asking for muted again sends nothing; only the opposite value
    // does.
    EXPECT_EQ(runTask(store.setMuted(true)), std::nullopt);
    EXPECT_TRUE(paths.isEmpty());
    EXPECT_EQ(runTask(store.setMuted(false)), std::nullopt);
    // The reload the change starts, to its end: the row still reads unmuted after it.
    runTask(list->refresh());
    EXPECT_EQ(paths.count(u"/chats/c1/mute"_qs), 1);
    EXPECT_FALSE(store.muted());
    onSend = nullptr;

    // Five chats already pinned: the sixth is refused.
    QList<QVariantMap> rows;
    for (int i = 0; i < 5; ++i)
        rows.push_back({{"id", QStringLiteral("p%1").arg(i)}, {"type", "group"}, {"pinnedAt", "2024-01-01T00:00:00.000Z"}});
    rows.push_back({{"id", "c1"}, {"type", "group"}, {"title", "Семья"}});
    publishList(rows);
    // The server keeps the count and refuses the sixth.
    paths.clear();
    status = 400;
    body = R"({"message": "limit"})";
    // The request goes out even with five pins in the list, so the limit is the server's to judge.
    // The user sees the store's own sentence instead of the server's message, and the chat reads
    // unpinned.
    EXPECT_EQ(runTask(store.setPinned(true)), u"Можно закрепить не более 5 чатов"_qs);
    EXPECT_EQ(paths, QStringList {u"/chats/c1/pin"_qs});
    EXPECT_FALSE(store.pinned());
}

TEST_F(ChatInfoStoreOperations, TheFavouriteMarkIsSetOnThisDevice)
{
    publishList({{{"id", "c1"}, {"type", "group"}, {"title", "Семья"}}});
    ChatInfoStore store(group(), deps());
    runTask(store.setFavorite(true));
    EXPECT_TRUE(store.favorite());
    EXPECT_TRUE(paths.isEmpty());
    runTask(store.setFavorite(false));
    EXPECT_FALSE(store.favorite());
}

TEST_F(ChatInfoStoreOperations, ADirectChatWithAMemberOpensOnlyForTheSignInThatAsked)
{
    ChatInfoStore store(group(), deps());
    ChatMember anna;
    anna.id = u"u2"_qs;
    anna.name = u"Анна"_qs;
    anna.avatarUrl = u"/a.png"_qs;
    answers[u"/chats/direct"_qs] = R"({"id": "d7"})";

    // With no session given, the chat is made under the current sign-in. A session that is given
    // has to match the client's, as the next step shows.
    const auto opened = runTask(store.openDirect(anna, std::nullopt));
    const auto* route = std::get_if<ChatActionResult::Opened>(&opened.value);
    ASSERT_TRUE(route);
    // The id comes from the answer; the title and the peer come from the member who was picked.
    EXPECT_EQ(route->route.chatId, u"d7"_qs);
    EXPECT_EQ(route->route.title, u"Анна"_qs);
    EXPECT_EQ(route->route.peerId, u"u2"_qs);
    EXPECT_EQ(route->route.type, u"direct"_qs);
    EXPECT_TRUE(route->route.avatarURL);

    // Another session: refused before anything is sent.
    APIRequestSession other = client->requestSession();
    other.authenticationRevision += 1;
    paths.clear();
    EXPECT_EQ(runTask(store.openDirect(anna, other)), ChatActionResult::failed(ChatsErrorText::network));
    EXPECT_TRUE(paths.isEmpty());

    // An answer without an id.
    answers[u"/chats/direct"_qs] = R"({"id": ""})";
    // The answer is well formed, but an empty id names no chat to open, so it counts as a failure.
    const auto noId = runTask(store.openDirect(anna, std::nullopt));
    EXPECT_TRUE(std::holds_alternative<ChatActionResult::Failed>(noId.value));

    // Signed out while the chat was made: nothing opens.
    answers[u"/chats/direct"_qs] = R"({"id": "d7"})";
    onRequest = [this] { signOut(); };
    EXPECT_EQ(runTask(store.openDirect(anna, std::nullopt)), ChatActionResult::failed(ChatsErrorText::network));
}

TEST_F(ChatInfoStoreOperations, AMemberChatAskedOfThePortOpensOrTellsAlsoWhenTheStoreHasGone)
{
    ChatMember anna;
    anna.id = u"u2"_qs;
    anna.name = u"Анна"_qs;
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        bool signsOut;
        QStringList opened;
        QStringList told;
    };
    const Case cases[] = {
        {"opened", 200, R"({"id": "d7"})", false, {u"d7"_qs}, {}},
        {"refused", 403, R"({"message": "Нельзя"})", false, {}, {u"Ошибка: Нельзя"_qs}},
        {"signed out meanwhile", 200, R"({"id": "d7"})", true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        signIn();
        status = c.status;
        body = c.body;
        answers[u"/chats/direct"_qs] = c.body;
        QStringList opened, told;
        ChatInfoDependencies d = deps();
        d.openChat = [&](const ChatRoute& route) { opened << route.chatId; };
        d.tell = [&](const QString& text) { told << text; };
        auto store = std::make_unique<ChatInfoStore>(group(), std::move(d));
        // The column closes while the request is out, and its store goes.
        onRequest = [&] {
            // The store is destroyed with its request still out, so the rest of the operation can
            // use only what it holds itself: the callbacks, not members of the store.
            store->close();
            store.reset();
            if (c.signsOut)
                signOut();
        };
        store->openDirectChat(anna);
        // Silence has no event to wait for, so the signed-out case gives a wrong callback 200 ms
        // to show up. The other cases stop at the first callback, or fail after five seconds.
        if (c.opened.isEmpty() && c.told.isEmpty())
            QTest::qWait(200);
        else
            ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty() || !told.isEmpty(); }, 5000));
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(paths.count(u"/chats/direct"_qs), 1);
        onRequest = nullptr;
        paths.clear();
    }
    status = 200;
}

TEST_F(ChatInfoStoreOperations, TheContactGoesOnlyToChatsThatTakeIt)
{
    // Seven chats go in and c2, c3 and c5 are left, in the list's order. Out fall d1, whose
    // contact is being shared, ro as read-only, sec for its system key and sys for its system
    // peer. The missing title of c3 does not rule it out.
    publishList({{{"id", "c2"}, {"type", "group"}, {"title", "Соседи"}},
                 {{"id", "d1"}, {"type", "direct"}, {"title", "Анна"}, {"peerId", "u2"}},
                 {{"id", "ro"}, {"type", "group"}, {"title", "Новости"}, {"readOnly", true}},
                 {{"id", "sec"}, {"type", "group"}, {"title", "Раздел"}, {"systemKey", "news"}},
                 {{"id", "sys"}, {"type", "direct"}, {"title", "VAMO"}, {"peerId", "vamo-system"}},
                 {{"id", "c3"}, {"type", "group"}},
                 {{"id", "c5"}, {"type", "group"}, {"title", "Работа"}}});
    ChatInfoStore store(ChatRoute::make(u"d1"_qs, u"Анна"_qs, u"u2"_qs, u"direct"_qs), deps());
    QStringList targets;
    for (const ChatSummary& chat : store.shareTargets())
        targets << chat.id;
    EXPECT_EQ(targets, (QStringList {u"c2"_qs, u"c3"_qs, u"c5"_qs}));

    // The database knows the chat as read-only although the list does not.
    ChatSummary stored = store.shareTargets().front();
    // Only the database copy of c2 turns read-only; the list still offers it. The share has to
    // look in the database before sending, so the user gets the no-access text and no message goes
    // out.
    stored.readOnly = true;
    runTask(db->chatRows().saveChats({stored}));
    paths.clear();
    EXPECT_EQ(runTask(store.shareContact(store.shareTargets().front())), ChatInfoStore::noAccessText);
    EXPECT_FALSE(paths.contains(u"/chats/c2/messages"_qs));

    answers[u"/chats/c2/messages"_qs] = R"({"id": "m1", "chatId": "c2", "senderId": "u1", "createdAt": "2024-01-01T00:00:00.000Z"})";
    answers[u"/chats/c3/messages"_qs] = answers[u"/chats/c2/messages"_qs];
    answers[u"/chats/c5/messages"_qs] = answers[u"/chats/c2/messages"_qs];
    // Target 1 is c3, which has no title, so the text falls back to a general word for a chat;
    // target 2 is c5 and is named.
    EXPECT_EQ(runTask(store.shareContact(store.shareTargets()[1])), u"Контакт отправлен: чат"_qs);
    EXPECT_EQ(runTask(store.shareContact(store.shareTargets()[2])), u"Контакт отправлен: Работа"_qs);

    status = 500;
    body = R"({"message": "сбой"})";
    EXPECT_EQ(runTask(store.shareContact(store.shareTargets().back())), u"Ошибка: сбой"_qs);
}

TEST_F(ChatInfoStoreOperations, TheExportKeepsOnlyTheNewestFileAndRunsOnce)
{
    storeMessageFrom(u"u1"_qs, u"c1"_qs);
    ChatInfoStore store(group(), deps());
    runTask(store.reloadMessages({}));
    const QString dir = folder.filePath(u"export"_qs);
    // The export starts when it is called, so exporting is on before the task is awaited. A second
    // call during that time returns no file.
    auto first = store.exportFile(dir);
    EXPECT_TRUE(store.exporting());
    EXPECT_EQ(runTask(store.exportFile(dir)), std::nullopt);
    const std::optional<QString> file = runTask(std::move(first));
    ASSERT_TRUE(file);
    EXPECT_FALSE(store.exporting());
    QFile written(*file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(written.readAll()).contains(u"Семья"_qs));
    written.close();

    // A later export: the earlier export is gone; the user's own file is not.
    QFile::rename(*file, dir + u"/VAMO — Семья — 2020-01-01.txt"_qs);
    QFile own(dir + u"/notes.txt"_qs);
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.close();
    // The renamed export carries an older date, so the new one does not simply overwrite it: the
    // old file has to be found by its name and removed, while notes.txt does not match and stays.
    const auto second = runTask(store.exportFile(dir));
    ASSERT_TRUE(second);
    QStringList left = QDir(dir).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, (QStringList {QFileInfo(*second).fileName(), u"notes.txt"_qs}));
}

TEST_F(ChatInfoStoreOperations, TheAddSheetNeverOffersMembersOrTheUser)
{
    ChatInfoStore unknown(group(), deps());
    std::vector<UserSearchResult> found;
    // Here u1 is the user, u2 a member of the group and u5 neither.
    for (const char* id : {"u1", "u2", "u5"}) {
        UserSearchResult person;
        person.id = QString::fromLatin1(id);
        found.push_back(person);
    }
    ChatInfoDependencies d = deps();
    // Answers the same three people whatever is asked. It holds found by reference, so found is
    // declared ahead of the store that calls it.
    d.searchUsers = [&found](QString) -> QCoro::Task<std::vector<UserSearchResult>> {
        co_return std::vector<UserSearchResult>(found); // a copy: GCC moves out of a named capture
    };
    ChatInfoStore store(group(), d);
    // Made before the members are known, this sheet can leave out only the user.
    auto beforeMembers = store.makeAddMembers();
    runTask(store.loadMembers());
    auto afterMembers = store.makeAddMembers();
    // Both are asked after the members arrived, yet the first still offers u2: the people to leave
    // out are fixed when the sheet is made, not when it searches.
    beforeMembers->queryChanged(QString(), true);
    afterMembers->queryChanged(QString(), true);
    QCoreApplication::processEvents();
    const auto ids = [](const AddMembersPort& s) {
        QStringList out;
        for (const UserSearchResult& p : s.results())
            out << p.id;
        return out;
    };
    EXPECT_EQ(ids(*beforeMembers), (QStringList {u"u2"_qs, u"u5"_qs}));
    ASSERT_EQ(ids(*afterMembers), QStringList {u"u5"_qs});

    // Confirming adds the picked people to this chat.
    answers[u"/chats/c1/members"_qs] = "{}";
    afterMembers->toggle(afterMembers->results().front());
    paths.clear();
    std::optional<int> added;
    // Connected before add() so that the signal cannot be missed. The count starts empty, so the
    // wait can tell no signal yet from a count of 0.
    QObject::connect(afterMembers.get(), &AddMembersPort::added, [&](int count) { added = count; });
    afterMembers->add();
    ASSERT_TRUE(QTest::qWaitFor([&] { return added.has_value(); }, 5000));
    EXPECT_EQ(added, 1);
    EXPECT_EQ(paths, QStringList {u"/chats/c1/members"_qs});
}

TEST_F(ChatInfoStoreOperations, LeavingAGroupSaysWhyItFailedAndNothingOnceTheSignInEnded)
{
    using Outcome = ChatInfoStore::LeaveOutcome;
    publishList({{{"id", "c1"}, {"type", "group"}, {"title", "Семья"}}});
    const QString leave = u"/chats/c1/leave"_qs;
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        Outcome outcome;
    };
    // The two 409 answers differ only by code, and the code picks the sentence. A 200 is not
    // enough either: with left false the chat counts as not left.
    const Case cases[] = {
        {"left", 200, R"({"ok": true, "left": true, "chatId": "c1"})", {Outcome::left, {}}},
        {"owner", 409, R"({"code": "group_owner_transfer_required"})",
         {Outcome::failed, u"Перед выходом передайте права владельца группы."_qs}},
        {"last admin", 409, R"({"code": "group_last_admin_required"})",
         {Outcome::failed, u"В группе должен остаться администратор."_qs}},
        {"unconfirmed", 200, R"({"ok": true, "left": false, "chatId": "c1"})",
         {Outcome::failed, u"Сервер не подтвердил выход из группы."_qs}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        status = c.status;
        body = c.body;
        answers[leave] = c.body;
        ChatInfoStore store(group(), deps());
        paths.clear();
        EXPECT_EQ(runTask(store.leaveGroup()), c.outcome);
        // Only the leave requests are counted, because a successful leave may be followed by a
        // reload of the list.
        EXPECT_EQ(paths.count(leave), 1);
    }
    status = 200;

    // A chat that may not be left sends nothing.
    for (const ChatRoute& route : {ChatRoute::make(u"d1"_qs, u"Анна"_qs, u"u2"_qs, u"direct"_qs),
                                   ChatRoute::make(u"f1"_qs, u"Род"_qs, std::nullopt, u"family"_qs, std::nullopt,
                                                   std::nullopt, u"fam1"_qs)}) {
        ChatInfoStore store(route, deps());
        paths.clear();
        // Overtaken is the outcome with nothing to tell the user; the direct and the family chat
        // get it without a request.
        EXPECT_EQ(runTask(store.leaveGroup()).kind, Outcome::overtaken);
        EXPECT_TRUE(paths.isEmpty());
    }

    // Signed out between the request and its answer: neither a text nor a list reload.
    answers[leave] = R"({"ok": true, "left": true, "chatId": "c1"})";
    ChatInfoStore store(group(), deps());
    onRequest = [this] { signOut(); };
    paths.clear();
    // The server did confirm the leave, but the empty outcome tells the user nothing, and the
    // record holds the leave alone, so no reload followed.
    EXPECT_EQ(runTask(store.leaveGroup()), Outcome{});
    EXPECT_EQ(paths, QStringList{leave});
    // And a failure that comes after the sign-out is not shown either.
    signIn();
    // The hook that signs out is still set, which is why signing in again comes first: this
    // request goes out, and the refusal reaches a session that has ended.
    ChatInfoStore refused(group(), deps());
    status = 409;
    body = R"({"code": "group_owner_transfer_required"})";
    EXPECT_EQ(runTask(refused.leaveGroup()), Outcome{});
}

TEST_F(ChatInfoStoreOperations, ALeaveRunsToItsEndWhenTheStoreGoesMeanwhile)
{
    publishList({{{"id", "c1"}, {"type", "group"}, {"title", "Семья"}}});
    answers[u"/chats/c1/leave"_qs] = R"({"ok": true, "left": true, "chatId": "c1"})";
    auto store = std::make_unique<ChatInfoStore>(group(), deps());
    // The panel closes while the request is out, and its store goes.
    onRequest = [&] {
        store->close();
        store.reset();
    };
    // The store may be gone once this returns, so the task is kept in its own variable and the
    // store is not touched again.
    auto leaving = store->leaveGroup();
    EXPECT_EQ(runTask(std::move(leaving)).kind, ChatInfoStore::LeaveOutcome::left);
}

TEST_F(ChatInfoStoreOperations, ALeaveAskedOfThePortTellsThePaneAndTheWindowAlsoWhenTheStoreHasGone)
{
    publishList({{{"id", "c1"}, {"type", "group"}, {"title", "Семья"}}});
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        QStringList left;
        QStringList told;
    };
    const Case cases[] = {
        {"left", 200, R"({"ok": true, "left": true, "chatId": "c1"})", {u"c1"_qs}, {}},
        {"refused", 409, R"({"code": "group_last_admin_required"})", {},
         {u"В группе должен остаться администратор."_qs}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        status = c.status;
        body = c.body;
        answers[u"/chats/c1/leave"_qs] = c.body;
        QStringList left, told;
        ChatInfoDependencies d = deps();
        d.left = [&](const QString& chatId) { left << chatId; };
        d.tell = [&](const QString& text) { told << text; };
        auto store = std::make_unique<ChatInfoStore>(group(), std::move(d));
        bool leavingWhileOut = false;
        // The column closes while the request is out, and its store goes; one leave at a time.
        onRequest = [&] {
            leavingWhileOut = store->leaving();
            // This second leave meets one that is still running and is dropped, which the count of
            // one request below confirms.
            store->leave();
            store->close();
            store.reset();
        };
        store->leave();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !left.isEmpty() || !told.isEmpty(); }, 5000));
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(told, c.told);
        EXPECT_TRUE(leavingWhileOut);
        EXPECT_EQ(paths.count(u"/chats/c1/leave"_qs), 1);
        onRequest = nullptr;
        paths.clear();
    }
    status = 200;
}

TEST_F(ChatInfoStoreOperations, AnUploadAskedOfThePortInstallsThePhotoAndTellsThePaneWhenTheStoreWentMeanwhile)
{
    QStringList told;
    publishList({{{"id", "c1"}, {"type", "group"}, {"title", "Семья"}, {"avatarUrl", "/old.png"}}});
    ChatInfoDependencies d = deps();
    d.tell = [&](const QString& text) { told << text; };
    auto store = std::make_unique<ChatInfoStore>(group(), std::move(d));
    // Without the role from this load the upload would be refused before it is sent, and the hook
    // below would not run.
    runTask(store->loadMembers());
    answers[u"/chats/c1/avatar"_qs] = R"({"id": "c1", "avatarUrl": "/new.png"})";
    onSend = [&](const APIRequest& request) {
        if (request.path != u"/chats/c1/avatar"_qs)
            return;
        store->close();
        store.reset();
    };
    store->changeGroupAvatar(photo);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }, 5000));
    EXPECT_EQ(told, QStringList{ChatInfoStore::avatarUpdatedText});
    // With the store gone, the list is where the new photo can still be seen. The entry must exist
    // before it is read, hence the ASSERT.
    const auto update = list->avatarUpdates().constFind(u"c1"_qs);
    ASSERT_NE(update, list->avatarUpdates().cend());
    EXPECT_EQ(update->avatarURL, u"/new.png"_qs);
}
