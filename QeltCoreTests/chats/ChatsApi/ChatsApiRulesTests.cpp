/*
 * Checks how the chats API turns input into a decision or a value: upload bodies on disk, server
 * JSON read into members, groups and presence, the rules for changing a photo or leaving, and
 * upload progress. Those tests call static functions or small objects with literal input. The
 * ChatsFrameTest cases use a signed-in device with an in-memory store, and check that a write
 * check, a file clean-up or a media publish is refused once the session or the store's generation
 * has moved on. runTask drives the coroutines to their end, and one test holds the store's queue
 * so that a sign-out falls in the middle.
 */
#include "ChatsFixture.h"
#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/ChatPendingRows.h"
#include "ChatStore/ChatRows.h"

#include "Api/AppConfig.h"
#include "Chats/SystemAccount066.h"
#include "ChatsApi/ChatInfoValues.h"
#include "ChatsApi/ChatMembersAPI.h"
#include "ChatsApi/ChatMembershipAPI093.h"
#include "ChatsApi/GroupAvatarRules.h"
#include "ChatsApi/MultipartFile.h"
#include "ChatsApi/PeerPresence.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <cmath>
#include <future>
#include <thread>

using namespace qelt;
using namespace qelt::test;

namespace {

JSONValue parsed(const char* text)
{
    return JSONValue::fromData(QByteArray(text));
}

// A file that cannot be opened reads as empty bytes, so a missing body shows up as a failed
// comparison in the test rather than as an error here.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The base class supplies the private home whose cache folder receives the bodies. Source files go
// to dir, apart from it, so a listing of the body folder counts bodies alone.
class MultipartFileTest : public TempHomeTest {
protected:
    // The file is closed, and so flushed, when it goes out of scope at the return; a test can read
    // it by path straight away. WriteOnly truncates, so a name used twice holds the later bytes.
    QString source(const QByteArray& bytes, const QString& name = QStringLiteral("a.bin"))
    {
        const QString path = QDir(dir.path()).filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }
    QTemporaryDir dir;
};

} // namespace

// MARK: - Multipart body

TEST_F(MultipartFileTest, BodyHoldsOnePartBetweenHeadAndTail)
{
    // One byte past a chunk: a copy that stopped after its first round would lose the last 'z' and
    // fail the comparison below.
    const QByteArray bytes(MultipartFile::chunkBytes + 1, 'z');
    const MultipartFile body = MultipartFile::make(QStringLiteral("file"), source(bytes), QStringLiteral("Фото \"1\".JPG"), std::nullopt);
    const QString boundary = body.contentType.mid(QStringLiteral("multipart/form-data; boundary=").size());
    EXPECT_TRUE(body.contentType.startsWith(QStringLiteral("multipart/form-data; boundary=qelt-")));
    // The 41 characters are the 5 of "qelt-" and 36 more; the next check wants no lower-case
    // letter among those 36.
    EXPECT_EQ(boundary.size(), 41);
    EXPECT_EQ(boundary.mid(5), boundary.mid(5).toUpper());
    // The quotes in the given name become underscores, since a bare quote would end the filename
    // parameter early. The other letters go out as UTF-8, and the upper-case JPG still yields
    // image/jpeg.
    const QByteArray expected = "--" + boundary.toUtf8() + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\""
        + QStringLiteral("Фото _1_.JPG").toUtf8() + "\"\r\nContent-Type: image/jpeg\r\n\r\n" + bytes + "\r\n--"
        + boundary.toUtf8() + "--\r\n";
    EXPECT_EQ(readAll(body.bodyFile), expected);
    // The length covers head, file bytes and tail together, not just the source file.
    EXPECT_EQ(body.length, expected.size());

    // A private folder of the user's cache, never the shared temporary folder.
    const QFileInfo folder(QFileInfo(body.bodyFile).absolutePath());
    EXPECT_EQ(folder.absoluteFilePath(), QDir(home.cacheHome()).filePath(QStringLiteral("qelt/upload-tmp")));
    EXPECT_EQ(folder.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther), 0);
    EXPECT_EQ(QFileInfo(body.bodyFile).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    EXPECT_TRUE(QFileInfo(body.bodyFile).fileName().startsWith(QStringLiteral("upload-")));
    // The object outlives its file: after discard() bodyFile still holds the path, which now leads
    // to nothing.
    body.discard();
    EXPECT_FALSE(QFileInfo::exists(body.bodyFile));
}

TEST_F(MultipartFileTest, TypesNamesAndEmptyFiles)
{
    const MultipartFile empty = MultipartFile::make(QStringLiteral("file"), source({}, QStringLiteral("notes")), std::nullopt, std::nullopt);
    // A name without an extension gets the generic type. An empty file still makes a complete
    // part: the blank line that ends the headers is followed at once by the line break before the
    // closing boundary.
    EXPECT_TRUE(readAll(empty.bodyFile).contains("filename=\"notes\"\r\nContent-Type: application/octet-stream\r\n\r\n\r\n--"));
    // A type given by the caller wins over the one the .png extension would give.
    const MultipartFile forced = MultipartFile::make(QStringLiteral("file"), source("x", QStringLiteral("a.png")), std::nullopt,
                                                     QStringLiteral("video/mp4"));
    EXPECT_TRUE(readAll(forced.bodyFile).contains("Content-Type: video/mp4\r\n"));
    // Two bodies share neither a file nor a boundary, so one can be discarded without touching the
    // other.
    EXPECT_NE(empty.bodyFile, forced.bodyFile);
    EXPECT_NE(empty.contentType, forced.contentType);
    empty.discard();
    forced.discard();

    // Extensions match in either case, as jpg and JPEG show. One that is not known gets the
    // generic type even when a close relative is: heic is mapped, heif is not.
    const std::vector<std::pair<QString, QString>> types{
        {"jpg", "image/jpeg"}, {"JPEG", "image/jpeg"}, {"png", "image/png"}, {"heic", "image/heic"},
        {"mov", "video/quicktime"}, {"m4a", "audio/mp4"}, {"vcf", "text/vcard"}, {"docx",
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document"}, {"heif", "application/octet-stream"},
        {"wav", "application/octet-stream"}, {"", "application/octet-stream"}};
    for (const auto& [ext, mime] : types)
        EXPECT_EQ(MultipartFile::mimeType(ext), mime) << ext.toStdString();

    // One underscore for each quote, tab, DEL, CR or LF, so the CR LF pair gives two. A line break
    // left in the name would end the header line in the middle of it.
    EXPECT_EQ(MultipartFile::safeName(QStringLiteral("a\"b\r\nc\td\x7f.txt")), QStringLiteral("a_b__c_d_.txt"));
    EXPECT_THROW(MultipartFile::make(QStringLiteral("file"), QDir(dir.path()).filePath(QStringLiteral("missing")), std::nullopt,
                                     std::nullopt),
                 MultipartFileError);
    // Both bodies were discarded above, so a file found here would have been left by the call that
    // threw.
    EXPECT_TRUE(QDir(QFileInfo(empty.bodyFile).absolutePath()).entryList(QDir::Files).isEmpty());
}

TEST_F(MultipartFileTest, TheBytesReadAreCheckedAgainstTheLimitWhateverTheFileWasWhenLookedAt)
{
    // Over a chunk, so that the limit is met in the middle of the copy.
    const qint64 size = MultipartFile::chunkBytes + 10;
    const QString path = source(QByteArray(size, 'p'), QStringLiteral("a.png"));
    // The limit is inclusive and counts the source's bytes alone: the finished body is longer than
    // size because of its head and tail, and still passes.
    const MultipartFile exact = MultipartFile::make(QStringLiteral("file"), path, std::nullopt, std::nullopt, size);
    EXPECT_TRUE(readAll(exact.bodyFile).contains(QByteArray(size, 'p')));
    exact.discard();

    // A try block instead of EXPECT_THROW, because the caught error has to be asked for tooLarge()
    // as well.
    try {
        MultipartFile::make(QStringLiteral("file"), path, std::nullopt, std::nullopt, size - 1);
        ADD_FAILURE() << "a body past the limit was made";
    } catch (const MultipartFileError& error) {
        EXPECT_TRUE(error.tooLarge());
    }
    try {
        // A missing file throws the same type as an oversized one, so tooLarge() is what tells a
        // caller which of the two happened.
        MultipartFile::make(QStringLiteral("file"), QDir(dir.path()).filePath(QStringLiteral("missing.png")),
                            std::nullopt, std::nullopt, size);
        ADD_FAILURE() << "a missing file was read";
    } catch (const MultipartFileError& error) {
        EXPECT_FALSE(error.tooLarge());
    }
    // Nothing of the refused body is left.
    EXPECT_TRUE(QDir(MultipartFile::bodyFolder()).entryList(QDir::Files).isEmpty());
}

// MARK: - Upload answer

TEST(ChatsAPIUploadedTest, MergesTheServersAnswerIntoTheLocalAttachment)
{
    // The local values differ from those in the answer below, so each check shows which side won.
    Attachment local;
    local.kind = QStringLiteral("audio");
    local.url = QStringLiteral("file:///x/voice.m4a");
    local.durationMs = 4200;
    local.waveform = std::vector<double>{0.1, 0.5};
    local.width = 10;
    local.height = 20;

    // The text "12" is read as the number 12. The local 4200 ms beats the server's 4100, and 1200
    // by 0 is no usable size, so 10 by 20 stays as a pair instead of mixing into 1200 by 20. A
    // thumbUrl of blanks counts as none.
    Attachment out = ChatUploadsAPI::uploaded(local, parsed(R"({"url": "/u/1", "name": "v.m4a", "size": "12", "mime": "audio/mp4",
        "durationMs": 4100, "width": 1200, "height": 0, "thumbUrl": "   "})"));
    EXPECT_EQ(out.url, QStringLiteral("/u/1"));
    EXPECT_EQ(out.size, 12);
    EXPECT_EQ(out.durationMs, 4200);
    EXPECT_EQ(out.waveform, local.waveform);
    EXPECT_EQ(out.width, 10);
    EXPECT_EQ(out.height, 20);
    EXPECT_EQ(out.thumbUrl, std::nullopt);
    EXPECT_EQ(out.listenedBy, std::nullopt);

    // Without a local duration the server's is taken if it is positive: 0 gives none, 5 gives 5.
    // Now that both sides are above zero, 300 by 200 replaces the local size. The thumbUrl keeps
    // its leading space, since blanks matter only when there is nothing else.
    local.durationMs.reset();
    out = ChatUploadsAPI::uploaded(local, parsed(R"({"url": "/u/1", "durationMs": 0, "width": 300, "height": 200, "thumbUrl": " /t"})"));
    EXPECT_EQ(out.durationMs, std::nullopt);
    EXPECT_EQ(out.width, 300);
    EXPECT_EQ(out.thumbUrl, QStringLiteral(" /t"));
    EXPECT_EQ(ChatUploadsAPI::uploaded(local, parsed(R"({"durationMs": 5})")).durationMs, 5);

    // An answer with no fields keeps the local kind but not the local file address: the url comes
    // out empty, so a path on this device is not taken for an uploaded one.
    const Attachment none = ChatUploadsAPI::uploaded(local, JSONValue());
    EXPECT_EQ(none.kind, QStringLiteral("audio"));
    EXPECT_EQ(none.url, QString());
}

// MARK: - Presence, values and leave rules

TEST(ChatPresenceTest, ParsesAndWritesPresence)
{
    // No value and a value that is not an object both give no presence, as opposed to a presence
    // that says offline.
    EXPECT_EQ(ChatPresence::parse(std::nullopt), std::nullopt);
    EXPECT_EQ(ChatPresence::parse(parsed("[1]")), std::nullopt);
    // The number 1 is read as true, a gender outside the known ones is dropped without failing the
    // rest, and a null blockedByMe stays unset instead of becoming false.
    const auto p = ChatPresence::parse(parsed(R"({"online": true, "hidden": 1, "lastSeenAt": "2026-01-02T03:04:05Z",
                                                 "gender": "other", "blockedByMe": null})"));
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->online);
    EXPECT_TRUE(p->hidden);
    EXPECT_TRUE(p->lastSeenAt);
    EXPECT_EQ(p->gender, std::nullopt);
    EXPECT_EQ(p->blockedByMe, std::nullopt);
    // An unset blockedByMe leaves its key out, so that reading the JSON back gives unset again.
    // The time has to survive the same round trip.
    const JSONValue json = ChatPresence::json(*p);
    EXPECT_EQ(json.find(u"blockedByMe"), nullptr);
    EXPECT_EQ(ChatPresence::parse(json)->lastSeenAt, p->lastSeenAt);
    EXPECT_TRUE(json[u"gender"].isNull());
}

TEST(ChatInfoValuesTest, ReadsGroupsMembersAndAvatarUpdates)
{
    // A group without a usable id is refused as a whole; other gaps are filled, as the next case
    // shows.
    EXPECT_EQ(CommonGroup::fromJSON(parsed("{}")), std::nullopt);
    EXPECT_EQ(CommonGroup::fromJSON(parsed(R"({"id": ""})")), std::nullopt);
    // Loose types are accepted: the number 7 becomes the id "7" and the text "3" the count 3. A
    // missing type falls back to "group" and a blank title to a fixed word.
    const auto group = CommonGroup::fromJSON(parsed(R"({"id": 7, "title": "  ", "membersCount": "3"})"));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->id, QStringLiteral("7"));
    EXPECT_EQ(group->type, QStringLiteral("group"));
    EXPECT_EQ(group->title, QStringLiteral("Группа"));
    EXPECT_EQ(group->membersCount, 3);

    // An empty role counts as not given. The member without an id is dropped while its neighbour
    // is kept, and a null answer gives an empty list, not an error.
    const ChatMembers members = ChatMembers::fromJSON(parsed(R"({"myRole": "", "members": [{"id": "u1", "name": "А"}, {"name": "x"}]})"));
    EXPECT_EQ(members.myRole, std::nullopt);
    ASSERT_EQ(members.members.size(), 1u);
    EXPECT_EQ(ChatMembers::fromJSON(parsed("null")).members.size(), 0u);

    // An explicit null is an update that removes the picture. A missing key, an empty string or an
    // array is no update at all; reading one of these as null would wipe a photo the server still
    // has.
    EXPECT_EQ(ChatAvatarUpdate::fromJSON(parsed(R"({"chatId": "c", "avatarUrl": null})")), (ChatAvatarUpdate{"c", std::nullopt}));
    EXPECT_EQ(ChatAvatarUpdate::fromJSON(parsed(R"({"chatId": "c", "avatarUrl": ""})")), std::nullopt);
    EXPECT_EQ(ChatAvatarUpdate::fromJSON(parsed(R"({"chatId": "c"})")), std::nullopt);
    EXPECT_EQ(ChatAvatarUpdate::fromJSON(parsed(R"({"chatId": 42, "avatarUrl": "/a.png"})")),
              (ChatAvatarUpdate{"42", QStringLiteral("/a.png")}));
    EXPECT_EQ(ChatAvatarUpdate::fromJSON(parsed(R"({"chatId": "", "avatarUrl": null})")), std::nullopt);
    EXPECT_EQ(ChatAvatarUpdate::fromJSON(parsed(R"({"chatId": "c", "avatarUrl": ["x"]})")), std::nullopt);
    EXPECT_EQ(ChatAvatarUpdate::fromJSON(ChatAvatarUpdate::json("c", QStringLiteral("/a"))), (ChatAvatarUpdate{"c", QStringLiteral("/a")}));
}

TEST(ChatInfoValuesTest, NamesMembersByTheFirstUsableSource)
{
    // The name comes from the first source that is not blank: the trimmed name, then the first,
    // middle and last name joined in that order, then the login, then a fixed word. A missing or
    // empty role reads as "member".
    const struct {
        const char* json;
        QString name;
        QString role;
    } cases[] = {
        {R"({"id": "u1", "name": "  Анна \n", "role": "admin"})", QStringLiteral("Анна"), QStringLiteral("admin")},
        {R"({"id": "u1", "name": " \n ", "firstName": "Иван", "lastName": "Петров", "middleName": "Ильич"})",
         QStringLiteral("Иван Ильич Петров"), QStringLiteral("member")},
        {R"({"id": "u1", "name": " \n ", "firstName": "", "login": "ivan", "role": ""})", QStringLiteral("ivan"),
         QStringLiteral("member")},
        {R"({"id": "u1", "login": ""})", QStringLiteral("Участник"), QStringLiteral("member")},
    };
    for (const auto& c : cases) {
        const auto member = ChatMember::fromJSON(parsed(c.json));
        ASSERT_TRUE(member) << c.json;
        EXPECT_EQ(member->name, c.name) << c.json;
        EXPECT_EQ(member->role, c.role) << c.json;
    }

    // Empty strings in the optional fields read as unset, so a caller can test for presence
    // without checking for emptiness too.
    const auto bare = ChatMember::fromJSON(parsed(R"({"id": 5, "firstName": "", "lastName": "", "login": "", "avatarUrl": ""})"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->firstName, std::nullopt);
    EXPECT_EQ(bare->lastName, std::nullopt);
    EXPECT_EQ(bare->login, std::nullopt);
    EXPECT_EQ(bare->avatarURL(), std::nullopt);

    ChatMember member;
    member.id = QStringLiteral("u1");
    // The role is compared exactly: "Admin" with a capital gives no rights.
    for (const auto& [role, admin] : {std::pair{"owner", true}, {"admin", true}, {"Admin", false}, {"member", false}}) {
        member.role = QString::fromUtf8(role);
        EXPECT_EQ(member.isChatAdmin(), admin) << role;
    }
    // A path on the server gets the API's base address in front; a full address is handed back
    // unchanged.
    member.avatarUrl = QStringLiteral("/uploads/a.png");
    EXPECT_EQ(member.avatarURL(), AppConfig::apiBaseURL() + QStringLiteral("/uploads/a.png"));
    member.avatarUrl = QStringLiteral("https://cdn.example/a.png");
    EXPECT_EQ(member.avatarURL(), QStringLiteral("https://cdn.example/a.png"));

    // Entries that are no object or have an empty id are skipped, and the others keep their order:
    // a, 7, "", b gives a, b. An object where the array belongs gives no members.
    const ChatMembers listed = ChatMembers::fromJSON(parsed(R"({"members": [{"id": "a"}, 7, {"id": ""}, {"id": "b"}]})"));
    ASSERT_EQ(listed.members.size(), 2u);
    EXPECT_EQ(listed.members[0].id, QStringLiteral("a"));
    EXPECT_EQ(listed.members[1].id, QStringLiteral("b"));
    EXPECT_TRUE(ChatMembers::fromJSON(parsed(R"({"myRole": "owner", "members": {"id": "a"}})")).members.empty());
}

TEST(ChatInfoValuesTest, CommonGroupsAreUsableAndOpenAsGroups)
{
    // The negative count of -3 is raised to 0, which is also what a missing count gives. The type
    // "private" is kept as sent.
    const auto group = CommonGroup::fromJSON(
        parsed(R"({"id": "g1", "type": "private", "title": "  Дача\n", "membersCount": -3, "familyId": "f", "avatarUrl": "/g.png"})"));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->title, QStringLiteral("Дача"));
    EXPECT_EQ(group->membersCount, 0);
    EXPECT_EQ(CommonGroup::fromJSON(parsed(R"({"id": "g1"})"))->membersCount, 0);

    // The route carries no peer, even for type "private". That matters for the photo rule:
    // GroupAvatarRules::canChange refuses a route with a peer, owner or not.
    const ChatRoute route = group->route();
    EXPECT_EQ(route.chatId, QStringLiteral("g1"));
    EXPECT_EQ(route.title, QStringLiteral("Дача"));
    EXPECT_EQ(route.type, QStringLiteral("private"));
    EXPECT_EQ(route.avatarURL, QStringLiteral("/g.png"));
    EXPECT_EQ(route.familyId, QStringLiteral("f"));
    EXPECT_EQ(route.peerId, std::nullopt);
    EXPECT_FALSE(route.readOnly);
}

// A build before the cache's lists of uncounted entries kept a chat's avatar entry beside the
// limit by its file name alone: such a file, written plainly, still stays out of the count.
TEST_F(MultipartFileTest, OnlyAChatsOwnAvatarEntryIsKeptBesideTheLimit)
{
    struct Case {
        const char* key;
        bool besideLimit;
    };
    // Of these keys, the exempt ones have exactly one segment between /chats/ and /avatar,
    // non-ASCII letters included. A second segment, a query, a missing id, a longer last word or
    // another prefix makes the entry count towards the limit.
    const Case cases[] = {
        {"/chats/c42/avatar", true},
        {"/chats/чат_1-а/avatar", true},
        {"/chats/a/b/avatar", false},
        {"/chats/c42/avatar?size=64", false},
        {"/chats/avatar", false},
        {"/chats/c42/avatars", false},
        {"/groups/c42/avatar", false},
    };
    const std::optional<QString> user = QStringLiteral("u1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        // Path and entry names are built with the cache's own fileName, so the test follows its
        // encoding instead of repeating it.
        const QString folder = root.path() + QLatin1Char('/') + JSONDiskCache::fileName(*user);
        const auto entry = [&](const QString& key) {
            return folder + QLatin1Char('/') + JSONDiskCache::fileName(key) + QStringLiteral(".json");
        };
        // The limit is 2 entries, and the predicate picks the files that do not count towards it.
        JSONDiskCache cache(root.path(), 2, &ChatMembersAPI::isEarlierAvatarFile);
        cache.setUser(user);
        const QString key = QString::fromUtf8(c.key);
        cache.write(key, JSONValue(1), cache.scope());
        cache.drain();
        // The first entry is already on disk after drain(); the pause gives it a clearly older
        // time than /a and /b. It is then the one to go when the limit is passed, where equal
        // times could let another go instead.
        std::this_thread::sleep_for(std::chrono::milliseconds(12));
        cache.write(QStringLiteral("/a"), JSONValue(2), cache.scope());
        cache.write(QStringLiteral("/b"), JSONValue(3), cache.scope());
        cache.drain();
        // Three entries against a limit of 2: a counted key is dropped and leaves /a and /b, an
        // exempt one stays and makes three. Hidden and system files are listed too, so a stray
        // helper file would break the count.
        EXPECT_EQ(QFileInfo::exists(entry(key)), c.besideLimit);
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(),
                  c.besideLimit ? 3 : 2);
    }
}

TEST(GroupAvatarRulesTest, OnlyAnOwnerOrAdminOfAPlainGroupChangesThePhoto)
{
    const auto route = [](QString type) { return ChatRoute::make(u"c1"_qs, u"Чат"_qs, std::nullopt, type); };
    // Each of these three differs from the plain group by a single field. As they are tried with
    // the owner's role, that field alone explains the refusal.
    ChatRoute withPeer = route(u"group"_qs);
    withPeer.peerId = u"u2"_qs;
    ChatRoute section = route(u"group"_qs);
    section.systemKey = u"news"_qs;
    ChatRoute family = route(u"group"_qs);
    family.familyId = u"f1"_qs;
    struct Case {
        const char* name;
        ChatRoute route;
        std::optional<QString> role;
        bool can;
    };
    // Two things have to hold: a type of "group" or "private" without peer, section or family, and
    // a role of owner or admin. A role not known yet counts as no right.
    const std::vector<Case> cases{
        {"group owner", route(u"group"_qs), u"owner"_qs, true},
        {"private admin", route(u"private"_qs), u"admin"_qs, true},
        {"group member", route(u"group"_qs), u"member"_qs, false},
        {"role unknown", route(u"group"_qs), std::nullopt, false},
        {"family chat", route(u"family"_qs), u"owner"_qs, false},
        {"direct", route(u"direct"_qs), u"owner"_qs, false},
        {"a peer", withPeer, u"owner"_qs, false},
        {"a section", section, u"owner"_qs, false},
        {"a family's group", family, u"owner"_qs, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GroupAvatarRules::canChange(c.route, c.role), c.can);
    }
}

TEST(ChatLeaveRulesTest, EligibilityAndFailureTexts)
{
    ChatRoute group;
    group.type = QStringLiteral("group");
    EXPECT_TRUE(ChatLeaveRules093::eligible(group));
    // Each variant changes one field of the eligible group, so a refusal points at that field.
    ChatRoute family = group;
    family.familyId = QStringLiteral("f1");
    ChatRoute readOnly = group;
    readOnly.readOnly = true;
    ChatRoute direct = group;
    direct.type = QStringLiteral("direct");
    for (const ChatRoute& route : {family, readOnly, direct})
        EXPECT_FALSE(ChatLeaveRules093::eligible(route));

    const auto text = [](APIError error) { return ChatLeaveRules093::message(std::make_exception_ptr(error)); };
    // A known failure name is recognised in either "code" or "message" and turned into its own
    // text.
    EXPECT_EQ(text(APIError::http(409, parsed(R"({"code": "group_last_admin_required"})"))),
              QStringLiteral("В группе должен остаться администратор."));
    EXPECT_EQ(text(APIError::http(409, parsed(R"({"message": "group_owner_transfer_required"})"))),
              QStringLiteral("Перед выходом передайте права владельца группы."));
    // A message that is no known failure name is shown to the user as the server wrote it.
    EXPECT_EQ(text(APIError::http(403, parsed(R"({"message": "Нельзя"})"))), QStringLiteral("Нельзя"));
    // A cancellation and an unrelated exception both end in the network text. A ValidationError
    // shows its fixed user text; the "empty chat id" it was made with does not reach the user.
    EXPECT_EQ(ChatLeaveRules093::message(std::make_exception_ptr(CancellationError())),
              QStringLiteral("Ошибка сети. Проверьте подключение."));
    EXPECT_EQ(ChatLeaveRules093::message(std::make_exception_ptr(ValidationError("empty chat id"))),
              ValidationError::userText);
    EXPECT_EQ(ChatLeaveRules093::message(std::make_exception_ptr(std::runtime_error("x"))),
              QStringLiteral("Ошибка сети. Проверьте подключение."));
}

// MARK: - Frame against a store

class ChatsFrameTest : public ChatsTest {};

// Keeps samples in order of arrival and ignores the other two arguments. The vector has no lock,
// so it relies on record() running on the thread that reads samples.
struct Recorder final : RuntimeSampleRecorder071 {
    std::vector<RuntimeSample071> samples;
    void record(const RuntimeSample071& s, const std::optional<QString>&, std::optional<quint64>) override
    {
        samples.push_back(s);
    }
};

TEST_F(ChatsFrameTest, WriteCheckLooksAtTheStoreTheRememberedListAndThePolicies)
{
    const auto store = openStore(QStringLiteral("u1"));
    ChatSummary readOnly;
    readOnly.id = QStringLiteral("ro");
    readOnly.readOnly = true;
    runTask(store->chatRows().saveChats({readOnly}));
    EXPECT_THROW(runTask(alice->chats.frame.checkChatPolicy(QStringLiteral("ro"), store.get())), APIError);
    // Without a store nothing knows that "ro" is read-only, because saving the list did not pass
    // it to the remembered policies. An unknown chat is let through as well: the check refuses on
    // knowledge, not on the lack of it.
    EXPECT_NO_THROW(runTask(alice->chats.frame.checkChatPolicy(QStringLiteral("ro"), nullptr)));
    EXPECT_NO_THROW(runTask(alice->chats.frame.checkChatPolicy(QStringLiteral("ro"))));
    EXPECT_NO_THROW(runTask(alice->chats.frame.checkChatPolicy(QStringLiteral("unknown"), store.get())));

    ChatSummary systemPeer;
    systemPeer.id = QStringLiteral("d1");
    systemPeer.type = QStringLiteral("direct");
    systemPeer.peerId = SystemAccount066::peerID;
    ChatSummary writable = systemPeer;
    writable.peerId = QStringLiteral("u2");
    // Both summaries have the id d1, and the later one in the list wins. Its readOnly flag was not
    // set here; the system account as peer is enough for a refusal.
    alice->chats.frame.rememberChatPolicies({writable, systemPeer});
    EXPECT_THROW(runTask(alice->chats.frame.checkChatPolicy(QStringLiteral("d1"))), APIError);
    // A later summary that allows writes replaces the refusing one.
    alice->chats.frame.rememberChatPolicies({writable});
    EXPECT_NO_THROW(runTask(alice->chats.frame.checkChatPolicy(QStringLiteral("d1"))));
    // Puts the refusal back, so that the pass after the new sign-in can come only from the
    // policies having been forgotten.
    alice->chats.frame.rememberChatPolicies({systemPeer});

    // After a user change the policies of the old scope are forgotten.
    signOut(*alice);
    signIn(*alice, QStringLiteral("u1"));
    EXPECT_NO_THROW(runTask(alice->chats.frame.checkChatPolicy(QStringLiteral("d1"))));
}

TEST_F(ChatsFrameTest, TheStoredListOfAnEndedSignInDecidesNothing)
{
    const auto store = openStore(QStringLiteral("u1"));
    ChatSummary readOnly;
    readOnly.id = QStringLiteral("ro");
    readOnly.readOnly = true;
    runTask(store->chatRows().saveChats({readOnly}));
    // The session changes while the stored list is read.
    std::promise<void> release;
    // A shared_future can be copied along with the lambda that captures it, which a plain future
    // cannot.
    std::shared_future<void> released = release.get_future().share();
    // Occupies the store's queue, so the read made by the check has to wait behind it. QCoro tasks
    // start when they are called, hence the check is already under way when the sign-out comes.
    auto holding = store->queue().access([released](Database&) { released.wait(); });
    auto checking = alice->chats.frame.checkChatPolicy(QStringLiteral("free"), store.get());
    signOut(*alice);
    // Has to come before holding is awaited: the queue's block waits for this value, and runTask
    // would not return without it.
    release.set_value();
    runTask(std::move(holding));
    // The chat "free" is not in the stored list and would pass in a live session. The outcome is a
    // cancellation, neither a permission nor a refusal, as the list belonged to a sign-in that has
    // ended.
    EXPECT_THROW(runTask(std::move(checking)), CancellationError);
}

TEST_F(ChatsFrameTest, ForgettingUploadsOnlyForTheCurrentScope)
{
    // Taken before the sign-out. The same user signs in again, yet this scope stays outdated: it
    // stands for one sign-in, not for a user.
    const JSONDiskCache::Scope before = alice->chats.frame.sessionScope();
    signOut(*alice);
    signIn(*alice, QStringLiteral("u1"));
    // The refused call leaves the generation at 0, and so did the new sign-in; the accepted call
    // below raises it to 1.
    EXPECT_FALSE(alice->chats.frame.forgetUploads(before));
    EXPECT_EQ(alice->chats.frame.sessionGeneration(), 0u);
    EXPECT_TRUE(alice->chats.frame.forgetUploads(alice->chats.frame.sessionScope()));
    EXPECT_EQ(alice->chats.frame.sessionGeneration(), 1u);
}

TEST_F(ChatsFrameTest, SyncSamplesAreClamped)
{
    auto runtime = std::make_shared<Recorder>();
    // Recorded before a recorder is attached, so it is lost, not kept for later: the two samples
    // awaited below are those sent after attach().
    alice->chats.frame.recordSync071(-5, RuntimeSample071::Outcome::ok, QStringLiteral("u1"), 1);
    alice->client.runtimeHooks071().attach(runtime);
    alice->chats.frame.recordSync071(-5, RuntimeSample071::Outcome::ok, QStringLiteral("u1"), 1);
    alice->chats.frame.recordSync071(900000, RuntimeSample071::Outcome::network, QStringLiteral("u1"), 1);
    ASSERT_TRUE(waitUntil([&] { return runtime->samples.size() == 2; }));
    // Durations are held between 0 and 600000 ms: -5 becomes 0 and 900000 becomes 600000.
    EXPECT_EQ(runtime->samples[0].durationMs, 0);
    EXPECT_EQ(runtime->samples[1].durationMs, 600000);
    EXPECT_EQ(runtime->samples[1].kind, RuntimeSample071::Kind::sync);

    // A sample on its way to a client let go of meanwhile keeps it alive no longer: its
    // owner's services may be gone.
    alice->chats.frame.recordSync071(5, RuntimeSample071::Outcome::ok, QStringLiteral("u1"), 1);
    const std::weak_ptr<Recorder> gone = runtime;
    // Drops the test's reference while a sample is still on its way. That the recorder expires at
    // once shows that neither the hook nor the sample owns it.
    runtime.reset();
    EXPECT_TRUE(gone.expired());
    // Lets the waiting sample arrive now that the recorder is gone; it has to be dropped quietly.
    QCoreApplication::processEvents();
}

namespace {

// A message that has not reached the server: its id is the local one, which serverCopy later moves
// to clientId.
ChatMessage queuedMessage(const QString& id, std::vector<Attachment> attachments)
{
    ChatMessage message;
    message.id = id;
    message.chatId = QStringLiteral("c1");
    message.senderId = QStringLiteral("u1");
    message.status = ChatMessage::Status::failed;
    message.attachments = std::move(attachments);
    return message;
}

Attachment withURL(const QString& url)
{
    Attachment a;
    a.kind = QStringLiteral("image");
    a.url = url;
    return a;
}

// The server's copy of a queued message, as the database records it.
ChatMessage serverCopy(const ChatMessage& queued, const QString& id)
{
    ChatMessage sent = queued;
    sent.id = id;
    // The local id travels on in clientId, which keeps the tie to the queued message once the
    // server's id has replaced it.
    sent.clientId = queued.id;
    sent.status = ChatMessage::Status::sent;
    return sent;
}

} // namespace

TEST_F(ChatsFrameTest, AcceptedFilesAreRemovedOnlyOnceTheServerCopyIsStored)
{
    const auto store = openStore(QStringLiteral("u1"));
    const QString inOutbox = writeFile(outbox, QStringLiteral("p.jpg"), "p");
    QTemporaryDir other;
    const QString elsewhere = writeFile(other.path(), QStringLiteral("q.jpg"), "q");
    // One file in the outbox, one local file outside it and one attachment already on the server:
    // the first is the one that may be deleted.
    const ChatMessage message = queuedMessage(QStringLiteral("local_1"),
                                              {withURL(Attachment::localFilePrefix + inOutbox),
                                               withURL(Attachment::localFilePrefix + elsewhere),
                                               withURL(QStringLiteral("/uploads/x.jpg"))});
    runTask(store->messageRows().upsert(message));

    runTask(alice->chats.messages.cleanAcceptedFiles(message, store.get()));
    EXPECT_TRUE(QFileInfo::exists(inOutbox)); // no server copy yet

    ASSERT_TRUE(runTask(store->pendingRows().reconcile(serverCopy(message, QStringLiteral("m1")), message.id)));
    const APIRequestSession session = alice->client.requestSession();
    const qint64 generation = runTask(store->sessionGeneration());
    // The server copy is stored by now, so the generation that does not match is the sole reason
    // to keep the file.
    runTask(alice->chats.messages.cleanAcceptedFiles(message, store.get(), session, generation + 7));
    EXPECT_TRUE(QFileInfo::exists(inOutbox)); // another generation

    runTask(alice->chats.messages.cleanAcceptedFiles(message, store.get()));
    EXPECT_FALSE(QFileInfo::exists(inOutbox));
    // Even for an accepted message a local file outside the upload folders is left alone, as it
    // may be the user's own.
    EXPECT_TRUE(QFileInfo::exists(elsewhere));
}

TEST_F(ChatsFrameTest, SentMediaIsPublishedOnlyWhileTheSendIsStillAdmitted)
{
    const auto store = openStore(QStringLiteral("u1"));
    const Attachment remote = withURL(QStringLiteral("/uploads/r.jpg"));
    const ChatMessage queued = queuedMessage(
        QStringLiteral("local_2"), {withURL(QStringLiteral("file:///o/1.jpg")), remote, withURL(QStringLiteral("file:///o/2.jpg"))});
    runTask(store->messageRows().upsert(queued));
    // The lists are matched by position. The first attachment went from a local file to a server
    // address and is offered; the second was remote from the start, and the third is still local
    // after the upload.
    const std::vector<Attachment> uploadedList{withURL(QStringLiteral("/uploads/1.jpg")), remote,
                                               withURL(QStringLiteral("file:///still/local.jpg"))};

    std::vector<QString> offered;
    // Copied out of the handler, because the admission is asked again later, after the store and
    // the session have changed.
    std::optional<SentMediaAdmission084> kept;
    alice->chats.frame.setScopedSentMediaHandler084([&](const QString& path, const Attachment&, const SentMediaAdmission084& admission) {
        offered.push_back(path);
        kept = admission;
    });
    const APIRequestSession session = alice->client.requestSession();
    const qint64 generation = runTask(store->sessionGeneration());
    alice->chats.uploads.offerSentMedia(queued, uploadedList, session, generation, store.get());
    EXPECT_EQ(offered, std::vector<QString>({QStringLiteral("/o/1.jpg")}));
    ASSERT_TRUE(kept);

    int published = 0;
    // Receivers on the main thread await; media threads may wait.
    const auto publishHere = [&] { return runTask(kept->publishPreparedAwaited([&] { ++published; })); };
    const auto publishOnAThread = [&] {
        bool answer = false;
        std::thread media([&] { answer = kept->publishPrepared([&] { ++published; }); });
        // join() blocks this thread without running its events, so publishPrepared has to find its
        // answer without help from here; otherwise the test would hang.
        media.join();
        return answer;
    };
    EXPECT_FALSE(publishHere()); // no server copy recorded
    EXPECT_FALSE(publishOnAThread());
    ASSERT_TRUE(runTask(store->pendingRows().reconcile(serverCopy(queued, QStringLiteral("m2")), queued.id)));
    EXPECT_TRUE(publishHere());
    EXPECT_TRUE(publishOnAThread());
    ASSERT_TRUE(runTask(store->clear())); // a wipe: a new generation
    ASSERT_TRUE(runTask(store->prepareAccount(QStringLiteral("u1"))));
    // The server copy is recorded again after the wipe, which leaves the old generation as the
    // only ground for the refusals below.
    ASSERT_TRUE(runTask(store->pendingRows().reconcile(serverCopy(queued, QStringLiteral("m2")), queued.id)));
    EXPECT_FALSE(publishHere());
    EXPECT_FALSE(publishOnAThread());
    // Two of the six calls were admitted. A refused call does not run the callable, it just
    // answers false.
    EXPECT_EQ(published, 2);

    // Signed out: refused for the same generation too.
    const auto fresh = openStore(QStringLiteral("u1"));
    ASSERT_TRUE(runTask(fresh->pendingRows().reconcile(serverCopy(queued, QStringLiteral("m3")), queued.id)));
    const SentMediaAdmission084 again =
        alice->chats.uploads.makeAdmission(queued, session, runTask(fresh->sessionGeneration()), fresh.get());
    EXPECT_TRUE(runTask(again.publishPreparedAwaited([&] { ++published; })));
    signOut(*alice);
    EXPECT_FALSE(runTask(again.publishPreparedAwaited([&] { ++published; })));
    // Starts as true, so the check below fails unless the thread really wrote a refusal.
    bool onThread = true;
    std::thread media([&] { onThread = again.publishPrepared([&] { ++published; }); });
    media.join();
    EXPECT_FALSE(onThread);
    EXPECT_EQ(published, 3);
}

// MARK: - Upload progress

TEST(UploadProgressTest, PublishesWholePercentChangesAndTheEnd)
{
    UploadProgress hub;
    std::vector<UploadProgress::Change> changes;
    QObject::connect(&hub, &UploadProgress::changed, [&](const UploadProgress::Change& c) { changes.push_back(c); });
    hub.set(QStringLiteral("k"), 0.101);
    hub.set(QStringLiteral("k"), 0.109); // same whole percent
    hub.set(QStringLiteral("k"), 1.7);   // clamped
    hub.clear(QStringLiteral("k"));
    hub.clear(QStringLiteral("k"));      // not held any more
    // 0.101 and 0.109 are both 10 whole percent, so the second is not announced. A change carries
    // the fraction as given, not the rounded percent. The end is announced once, as no value.
    const std::vector<UploadProgress::Change> expected{
        {QStringLiteral("k"), 0.101}, {QStringLiteral("k"), 1.0}, {QStringLiteral("k"), std::nullopt}};
    EXPECT_EQ(changes, expected);
    EXPECT_EQ(hub.fraction(QStringLiteral("k")), std::nullopt);
}

TEST(UploadProgressTest, FractionsOfBytesAndOfSeveralItems)
{
    // Without a positive total there is no fraction to tell, which differs from 0. Otherwise the
    // result is held between 0 and 1.
    EXPECT_EQ(UploadProgress::fraction(5, 0), std::nullopt);
    EXPECT_EQ(UploadProgress::fraction(5, -1), std::nullopt);
    EXPECT_EQ(UploadProgress::fraction(15, 10), 1.0);
    EXPECT_EQ(UploadProgress::fraction(-3, 10), 0.0);
    EXPECT_EQ(UploadProgress::fraction(1, 4), 0.25);
    // The item's own fraction is clamped, added to the items done and divided by the count: (2 +
    // 0.5) / 4 = 0.625, and -1 counts as 0, giving (1 + 0) / 2 = 0.5. Past the end, 5.5 / 4 is cut
    // to 1. With a count of zero or less the fraction comes back untouched, even 1.7.
    const struct {
        qint64 index, count;
        double fraction, combined;
    } cases[] = {
        {2, 4, 0.5, 0.625}, {0, 0, 1.7, 1.7}, {0, -2, -0.5, -0.5}, {3, 4, 7, 1.0}, {1, 2, -1, 0.5}, {5, 4, 0.5, 1.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(UploadProgress::combined(c.index, c.count, c.fraction), c.combined)
            << c.index << " of " << c.count << " at " << c.fraction;
}

TEST(UploadProgressTest, ReportsBytesSentOfATotal)
{
    UploadProgress hub;
    std::vector<UploadProgress::Change> changes;
    QObject::connect(&hub, &UploadProgress::changed, [&](const UploadProgress::Change& c) { changes.push_back(c); });
    hub.report(QStringLiteral("k"), 5, 0);  // no total yet: nothing
    hub.report(QStringLiteral("k"), 1, 4);
    hub.report(QStringLiteral("k"), 15, 10); // more than the total counts as all of it
    const std::vector<UploadProgress::Change> expected{{QStringLiteral("k"), 0.25}, {QStringLiteral("k"), 1.0}};
    EXPECT_EQ(changes, expected);
    // Reaching the total does not end the entry: it stays at 1.0 until clear() is called.
    EXPECT_EQ(hub.fraction(QStringLiteral("k")), 1.0);
}

TEST(UploadProgressTest, AFractionThatIsNotANumberCountsAsNothingDone)
{
    UploadProgress hub;
    std::vector<UploadProgress::Change> changes;
    QObject::connect(&hub, &UploadProgress::changed, [&](const UploadProgress::Change& c) { changes.push_back(c); });
    // NaN has to be caught before the percent is worked out: it passes no range comparison, and
    // converting it to an integer is undefined.
    hub.set(QStringLiteral("k"), std::nan(""));
    hub.set(QStringLiteral("k"), 0.004); // the same whole percent as nothing done
    const std::vector<UploadProgress::Change> expected{{QStringLiteral("k"), 0.0}};
    EXPECT_EQ(changes, expected);
    // The value held is the last one announced; the 0.004 that caused no change did not replace
    // it.
    EXPECT_EQ(hub.fraction(QStringLiteral("k")), 0.0);
}
