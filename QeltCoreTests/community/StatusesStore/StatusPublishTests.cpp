/*
 * Drives StatusesStore through whole publishes of videos and photos against the test server, on
 * the classic road first and, after useStories(), on the stories road. ScriptedMedia stands in for
 * the media work: a test sets its duration, pass sizes and previews, publishes, then reads back
 * which files were compressed. The publishVideo and publishPhoto helpers feed scripted answers to
 * the caption and audience questions and run the task to its end. The ask counters, the notices
 * and the server's request log then show how far the publish got. useStories() replaces the store
 * and empties that log, so it has to come before the publish under test.
 */
#include "StatusesStore/StatusesFixture.h"

#include "Statuses/StatusTexts.h"
#include "StatusesStore/StoryDevicePhoneBook114.h"
#include "Stories/StoryContactSource114.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTimer>

using namespace qelt;
using namespace qelt::test;

namespace qelt {
// Sits in namespace qelt because googletest finds PrintTo by argument-dependent lookup, in the
// namespace of the printed type.
void PrintTo(const StatusPublishResult& result, std::ostream* out)
{
    // Picked by the variant's index, so the words must keep the order of the alternatives in
    // result.value; a new alternative needs its word at the same position.
    static const char* names[] = {"published", "rejected", "failed", "cancelled", "busy"};
    *out << names[result.value.index()] << " " << result.message().value_or(QString()).toStdString();
}
} // namespace qelt

namespace {

using Result = StatusPublishResult;
using Audience = StoryContract114::Audience;

// Expected when a contacts story meets a phone book that answers denied.
const QString noAccess = QStringLiteral("Не удалось выложить: Нет доступа к контактам устройства. Выберите их в "
                                        "«Контакты этого компьютера» или выложите статус для всех.");
// Expected when another device is the account's contact source and this computer may not take its
// place.
const QString sourceRefused = QStringLiteral("Не удалось выложить: Не удалось обновить список контактов.");

// The two roads have separate limits; the size cases below sit on a limit or a few bytes past it,
// so they follow if a constant changes.
constexpr qint64 classicLimit = StatusRules::maxUploadBytes;
constexpr qint64 storyLimit = StatusesStore::storyFileBytes;

// A media port whose answers the test scripts: the duration, the size of each
// compression pass's file (none makes the pass throw), and whether previews come.
class ScriptedMedia final : public StatusMediaProcessing {
public:
    // The folder receives the scripted outputs as well as the staged inputs, so a test can look
    // there for leftovers.
    explicit ScriptedMedia(QString folder) : m_folder(std::move(folder)) {}

    // In milliseconds; none stands for a video whose length can't be read. The classic road
    // publishes such a video, the stories road refuses it.
    std::optional<qint64> duration = 12000;
    // Indexed by pass. A pass beyond the end throws just like an empty entry, so an empty list
    // means that no compression is expected to succeed.
    std::vector<std::optional<qint64>> passSizes;
    bool previews = true;

    QStringList compressed; // the input of each pass
    // Only counts the calls: the compressed files themselves stay in the folder.
    int removals = 0;
    QStringList made;

    QCoro::Task<std::optional<qint64>> videoDurationMs(QString) override { co_return duration; }
    QCoro::Task<QString> compressVideo(QString path, StatusVideoQuality) override
    {
        // The pass number is the count of inputs seen so far, and the input is noted before the
        // throw, so a failed pass counts too. With passSizes {classicLimit + 5, 1000} the first
        // call writes compressed-0.mp4 and the second compressed-1.mp4 of 1000 bytes.
        const int pass = int(compressed.size());
        compressed << path;
        if (pass >= int(passSizes.size()) || !passSizes[pass])
            throw std::runtime_error("pass failed");
        // The literal is split because \x18 would otherwise take the f of ftyp as another hex
        // digit. QByteArrayLiteral keeps the leading zero bytes, at which a plain char pointer
        // would end.
        co_return file(QStringLiteral("compressed-%1.mp4").arg(pass), *passSizes[pass], QByteArrayLiteral("\0\0\0\x18" "ftypmp42"));
    }
    // Always writes the same preview.jpg, which lets the tests check by name that a publish
    // removed its preview.
    QCoro::Task<std::optional<QString>> videoThumbnail(QString) override
    {
        if (!previews)
            co_return std::nullopt;
        co_return file(QStringLiteral("preview.jpg"), 0, "\xff\xd8\xff\xe0preview");
    }
    // Shares the video's answer, so the one previews switch governs both kinds.
    QCoro::Task<std::optional<QString>> photoThumbnail(QString path) override { return videoThumbnail(path); }
    QCoro::Task<void> removeCompressedVideos() override
    {
        ++removals;
        co_return;
    }

    // A file of exactly `size` bytes (sparse past its head), or just the head.
    QString file(const QString& name, qint64 size, const QByteArray& head)
    {
        // Truncating means a second file of the same name replaces the first, so a test can stage
        // anew for each case.
        const QString path = QDir(m_folder).filePath(name);
        QFile out(path);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(head);
        // Zero means the head alone, since resizing to 0 would empty the file. Any other size has
        // to be at least the head's length, or the head is cut.
        if (size > 0)
            out.resize(size);
        made << path;
        return path;
    }

private:
    QString m_folder;
};

// Adds scripted media, scripted answers and counters to the common fixture. The counters and
// notices run on through a test, so a check after several publishes sees their sum unless the test
// clears them.
class StatusPublishTest : public StatusesTest {
protected:
    void SetUp() override
    {
        // The base goes first: the store it provides is used two lines down.
        StatusesTest::SetUp();
        media = std::make_shared<ScriptedMedia>(folder.path());
        store->setMedia(media);
    }
    // The store on the stories contract, with a contact source whose phone book answers `access`.
    void useStories(bool withSource = false)
    {
        // Switches the test server to the stories contract with an empty list of stories, before a
        // store that will talk to it is built.
        const APIRequest request(HTTPMethod::Post, QStringLiteral("/__features/stories"), {},
                                 APIRequest::Body::json(JSONValue::fromData(
                                     QJsonDocument(QJsonObject{{"contract", true}, {"stories", QJsonArray()}}).toJson())),
                                 false);
        runTask(client->transport().send(request));
        // The store was handed bare pointers to the stories API and the source, so it goes before
        // either of them is replaced. This matters when a test calls useStories() more than once.
        store.reset();
        storiesAPI = std::make_unique<StoriesAPI114>(*client);
        // The lambda reads the access member at each call, so a test can change the permission
        // between two publishes without building the source again. Without a source the store gets
        // a null pointer, the case in which a contacts story is refused outright.
        source = withSource ? std::make_unique<StoryContactSource114>(
                                  *storiesAPI, [this] { return access; },
                                  [](APIRequestSession) -> QCoro::Task<StoryContactSource114::Snapshot> {
                                      co_return StoryContactSource114::Snapshot{{"u2"}, true};
                                  })
                            : nullptr;
        store = std::make_unique<StatusesStore>(StatusesAPI(*client), nullptr, user, storiesAPI.get(), source.get(),
                                                [this] { return now; });
        // The port was set on the store just dropped; the new one needs it again.
        store->setMedia(media);
        // Drops the requests made while setting up, so the counts start with the test's own
        // publishes.
        server->clearRequests();
    }
    QString staged(const QString& name, qint64 size, const QByteArray& head)
    {
        return media->file(name, size, head);
    }
    // The name is fixed, so staging a video again overwrites the last one; the same goes for
    // photos.
    QString stagedVideo(qint64 size = 4096) { return staged(QStringLiteral("video-1.mp4"), size, QByteArrayLiteral("\0\0\0\x18" "ftypmp42")); }
    QString stagedPhoto(qint64 size = 0) { return staged(QStringLiteral("photo-1.jpg"), size, "\xff\xd8\xff\xe0photo"); }

    // Builds a caption question that answers at once and counts how often it was asked. None plays
    // a user who dismissed the question, which ends the publish as cancelled.
    StatusesStore::CaptionQuestion answer(std::optional<QString> text)
    {
        // The coroutine reads text from the closure's captures, not from its own frame, so whoever
        // holds the question must keep it until the answer is in.
        return [this, text]() -> QCoro::Task<std::optional<QString>> {
            ++captionAsks;
            co_return std::optional<QString>(text);
        };
    }
    // Works like the caption's question: none is a dismissal, and the counter shows whether the
    // publish got this far.
    StatusesStore::AudienceQuestion audience(std::optional<Audience> value)
    {
        return [this, value]() -> QCoro::Task<std::optional<Audience>> {
            ++audienceAsks;
            co_return std::optional<Audience>(value);
        };
    }
    StatusesStore::PublishNotice noticeLog()
    {
        return [this](const QString& text) { notices << text; };
    }
    // Runs the whole publish and, whatever its result, checks that the store no longer counts as
    // publishing. A flag left set would turn the next publish into Busy.
    Result publishVideo(const QString& path, std::optional<QString> caption = QStringLiteral("Привет"),
                        std::optional<Audience> who = Audience::public_)
    {
        Result result = runTask(store->publishVideo(path, answer(caption), noticeLog(), audience(who)));
        EXPECT_FALSE(store->isPublishing());
        return result;
    }
    // Takes no notice callback, unlike the video's helper: notices announce compression, and a
    // photo isn't compressed.
    Result publishPhoto(const QString& path, std::optional<QString> caption = QStringLiteral("Привет"),
                        std::optional<Audience> who = Audience::public_)
    {
        Result result = runTask(store->publishPhoto(path, answer(caption), audience(who)));
        EXPECT_FALSE(store->isPublishing());
        return result;
    }
    // Counts each uploaded file, so a published video counts two: itself and its preview.
    qsizetype storyUploads() { return server->requests(QStringLiteral("/api/statuses/stories/upload")).size(); }
    // The bodies of the POSTs to a path.
    std::vector<QJsonObject> posted(const QString& path)
    {
        std::vector<QJsonObject> bodies;
        for (const QJsonValue& entry : server->requests(path)) {
            // Leaves out other methods, since a path that is posted to can also be read, and a
            // feed load must not pass for a publish.
            if (entry.toObject()["method"].toString() == "POST")
                bodies.push_back(QJsonDocument::fromJson(entry.toObject()["body"].toString().toUtf8()).object());
        }
        return bodies;
    }
    qsizetype storyCreates() { return qsizetype(posted(QStringLiteral("/api/statuses/stories")).size()); }

    // Shared with the store, so changes a test makes here reach the next publish.
    std::shared_ptr<ScriptedMedia> media;
    std::unique_ptr<StoryContactSource114> source;
    PhoneBookAccess access = PhoneBookAccess::granted;
    int captionAsks = 0;
    int audienceAsks = 0;
    QStringList notices;
};

// Walks the classic road's order of checks: the length first, then the size, then at most two
// compression passes, with a refusal only when the last file is still over the limit.
TEST_F(StatusPublishTest, AClassicVideoIsCheckedCompressedOnlyAsFarAsNeededAndCleanedUp)
{
    struct Case {
        const char* name;
        std::optional<qint64> duration;
        qint64 size;
        std::vector<std::optional<qint64>> passes;
        Result result;
        int compressions;
        // Set where the second pass must start from the first pass's file and not from the staged
        // video.
        bool secondPassOnFirstOutput;
    };
    const Result ok{StatusPublishResult::Published{StatusTexts::videoPublished}};
    // The limits are inclusive: 32000 ms and classicLimit bytes pass untouched, 32001 ms is
    // refused, and one byte more starts a pass. If both passes stay over, the refusal names the
    // last size, classicLimit + 9; if a pass throws, it names the staged file's own 35 MB.
    const std::vector<Case> cases = {
        {"32 s exactly", 32000, 4096, {}, ok, 0, false},
        {"one ms too long", 32001, 4096, {}, {StatusPublishResult::Rejected{StatusTexts::videoTooLong}}, 0, false},
        {"unknown length", std::nullopt, 4096, {}, ok, 0, false},
        {"at the limit", 1000, classicLimit, {}, ok, 0, false},
        {"first pass fits", 1000, classicLimit + 1, {classicLimit}, ok, 1, false},
        {"second pass needed", 1000, classicLimit + 1, {classicLimit + 5, 1000}, ok, 2, true},
        {"too big after both", 1000, classicLimit + 1, {classicLimit + 5, classicLimit + 9},
         {StatusPublishResult::Rejected{StatusTexts::videoTooBig(classicLimit + 9)}}, 2, true},
        {"a pass fails", 1000, 35 * 1024 * 1024, {std::nullopt},
         {StatusPublishResult::Rejected{StatusTexts::videoTooBig(35 * 1024 * 1024)}}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        media->duration = c.duration;
        media->passSizes = c.passes;
        // Also restarts the pass numbering, which is taken from this list's length; without it the
        // second case to compress would look up the wrong entry of passSizes.
        media->compressed.clear();
        notices.clear();
        const QString path = stagedVideo(c.size);
        EXPECT_EQ(publishVideo(path), c.result);
        EXPECT_EQ(media->compressed.size(), c.compressions);
        // Only these cases have a second entry to look at.
        if (c.secondPassOnFirstOutput) {
            EXPECT_TRUE(media->compressed[1].endsWith("compressed-0.mp4"));
        }
        // The user is told exactly when a pass was started, even one that then fails.
        EXPECT_EQ(notices.isEmpty(), c.compressions == 0);
    }
    // Fatal, because front() of an empty list is undefined.
    ASSERT_FALSE(store->items().empty());
    EXPECT_EQ(store->items().front().kind, "video");
    EXPECT_EQ(store->page(), 0);
}

// Follows one video into the created status, then checks how the classic road ends when the
// caption is dismissed, the photo is too heavy or the server fails.
TEST_F(StatusPublishTest, AClassicPublishSendsTheDraftAndCancelsByDeletingTheStagedFile)
{
    const QString video = stagedVideo();
    // An uneven length, so finding it in the created status shows that it came from the media port
    // and not from a default.
    media->duration = 12345;
    ASSERT_EQ(publishVideo(video, QStringLiteral("Море")), Result{StatusPublishResult::Published{"Ролик опубликован"}});
    EXPECT_EQ(posted(QStringLiteral("/api/statuses")).size(), 1u);
    ASSERT_EQ(store->items().size(), 1u);
    const StatusItem created = store->items().front();
    EXPECT_EQ(created.kind, "video");
    EXPECT_EQ(created.durationMs, 12345);
    EXPECT_EQ(created.caption, "Море");
    EXPECT_TRUE(created.thumbUrl.value_or("").contains("/uploads/statuses/"));
    // At least once, because the number of clean-ups isn't part of what is promised.
    EXPECT_GE(media->removals, 1);

    const QString photo = stagedPhoto();
    // Dismissing the caption deletes the staged file, whereas the stories road keeps it.
    EXPECT_EQ(publishPhoto(photo, std::nullopt), Result{StatusPublishResult::Cancelled{}});
    EXPECT_FALSE(QFile::exists(photo));
    // Still zero after a finished publish as well: the classic road doesn't ask for an audience.
    EXPECT_EQ(audienceAsks, 0);

    // The photo has its own, lower limit here: a file of the stories' full size is refused and
    // named as 30.0 МБ against 10 МБ.
    EXPECT_EQ(publishPhoto(stagedPhoto(storyLimit)),
              Result{StatusPublishResult::Rejected{"Фото тяжелее 10 МБ (30.0 МБ)"}});

    // A server error comes out as Failed, not Rejected. Only the start of the text is compared, as
    // the rest depends on the error.
    switchClassic(QJsonObject{{"uploadStatus", 500}});
    const Result failed = publishPhoto(stagedPhoto());
    ASSERT_TRUE(std::holds_alternative<StatusPublishResult::Failed>(failed.value));
    EXPECT_TRUE(failed.message()->startsWith("Не удалось выложить: "));
}

// Each case breaks one condition and leaves the others good, so its result names the check that
// stopped it.
TEST_F(StatusPublishTest, AStoryRefusesWhatItCannotPublishBeforeUploadingAnything)
{
    useStories();
    struct Case {
        const char* name;
        bool video;
        std::optional<qint64> duration;
        bool previews;
        std::optional<QString> caption;
        std::optional<Audience> who;
        Result result;
    };
    // An unknown length, fine on the classic road, is a refusal here. The photo cases carry a
    // duration of 0 only to fill the field. The contacts case relies on useStories() having been
    // called without a source.
    const std::vector<Case> cases = {
        {"unknown length", true, std::nullopt, true, "a", Audience::public_,
         {StatusPublishResult::Rejected{"Не удалось определить длительность ролика."}}},
        {"too long", true, 32001, true, "a", Audience::public_,
         {StatusPublishResult::Rejected{StatusTexts::videoTooLong}}},
        {"caption dismissed", true, 1000, true, std::nullopt, Audience::public_, {StatusPublishResult::Cancelled{}}},
        {"audience dismissed", false, 0, true, "a", std::nullopt, {StatusPublishResult::Cancelled{}}},
        {"contacts without a source", false, 0, true, "a", Audience::contacts,
         {StatusPublishResult::Rejected{"Публикация для контактов пока недоступна: требуется полный свежий список "
                                        "контактов автора."}}},
        {"photo without a preview", false, 0, false, "a", Audience::public_,
         {StatusPublishResult::Rejected{"Не удалось подготовить превью фотографии."}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        media->duration = c.duration;
        media->previews = c.previews;
        const QString path = c.video ? stagedVideo() : stagedPhoto();
        EXPECT_EQ(c.video ? publishVideo(path, c.caption, c.who) : publishPhoto(path, c.caption, c.who), c.result);
        EXPECT_TRUE(QFile::exists(path)); // the stories road keeps the staged file
    }
    // The log isn't cleared between cases, so one check after the loop covers them all.
    EXPECT_EQ(storyUploads(), 0);
    EXPECT_EQ(storyCreates(), 0);
}

// The whole way of a public story: both questions asked once, two uploads, one creation, and the
// new story at the front of the list.
TEST_F(StatusPublishTest, AStoryIsStagedCreatedAndShownFirstAndItsPreviewRemoved)
{
    useStories();
    media->duration = 8000;
    const Result result = publishVideo(stagedVideo(), QStringLiteral("Мы на даче"));
    ASSERT_EQ(result, Result{StatusPublishResult::Published{"Ролик опубликован"}});
    EXPECT_EQ(captionAsks, 1);
    EXPECT_EQ(audienceAsks, 1);
    EXPECT_EQ(storyUploads(), 2); // the video and its preview
    EXPECT_EQ(storyCreates(), 1);
    ASSERT_FALSE(store->items().empty());
    EXPECT_EQ(store->items().front().storyAudience114, "public");
    EXPECT_EQ(store->items().front().durationMs, 8000);
    EXPECT_EQ(store->items().front().caption, "Мы на даче");
    EXPECT_TRUE(store->items().front().protectedMedia114);
    EXPECT_TRUE(store->items().front().mine);
    // The store itself must have deleted it: ScriptedMedia writes the preview but does not remove
    // it.
    EXPECT_FALSE(QFile::exists(QDir(folder.path()).filePath("preview.jpg")));
    EXPECT_GE(media->removals, 1);
}

TEST_F(StatusPublishTest, AStoryTooLargeAfterCompressionIsRefusedWithItsSizeAndAnOversizedReadFails)
{
    useStories();
    media->duration = 8000;
    // Both passes stay over the limit, so the refusal speaks of storyLimit + 20, which still
    // rounds to 30.0 МБ.
    media->passSizes = {storyLimit + 10, storyLimit + 20};
    EXPECT_EQ(publishVideo(stagedVideo(storyLimit + 1)),
              Result{StatusPublishResult::Rejected{"Ролик слишком большой (30.0 МБ из 30 МБ). Снимите покороче."}});
    EXPECT_EQ(media->compressed.size(), 2);
    // One notice for the two passes together.
    EXPECT_EQ(notices, QStringList{StatusTexts::compressing});
    EXPECT_EQ(storyUploads(), 0);

    // A photo is not compressed: one byte past the limit fails the bounded read.
    EXPECT_EQ(publishPhoto(stagedPhoto(storyLimit + 1)),
              Result{StatusPublishResult::Failed{"Не удалось выложить: Ошибка сети. Проверьте подключение."}});
    EXPECT_EQ(storyUploads(), 0);
    // The preview has to go after a failed publish too, not only after a successful one.
    EXPECT_FALSE(QFile::exists(QDir(folder.path()).filePath("preview.jpg")));
}

// Everything happens inside the caption question, the moment when a publish waits for the user and
// the account can change under it.
TEST_F(StatusPublishTest, AStoryOutlivedByItsSignInEndsCancelledAndASecondPublishIsBusy)
{
    useStories();
    bool signedOut = false;
    auto caption = [&]() -> QCoro::Task<std::optional<QString>> {
        // The inner publish must be turned away before it asks anything: its answer() would raise
        // captionAsks, which is still 0 at the end. The checks here are EXPECT because ASSERT
        // contains a plain return, which a coroutine can't have.
        EXPECT_EQ(runTask(store->publishPhoto(stagedPhoto(), answer("x"), audience(Audience::public_))),
                  Result{StatusPublishResult::Busy{}});
        // Resetting the store and signing in again makes the waiting publish belong to an ended
        // sign-in, though the user is the same u1.
        store->reset();
        signIn(QStringLiteral("u1"));
        signedOut = true;
        co_return QStringLiteral("после выхода");
    };
    const Result result = runTask(store->publishPhoto(stagedPhoto(), caption, audience(Audience::public_)));
    // Shows that the question ran to its end, so the cancellation came from the check after it and
    // not from an earlier stop.
    EXPECT_TRUE(signedOut);
    EXPECT_EQ(result, Result{StatusPublishResult::Cancelled{}});
    EXPECT_FALSE(store->isPublishing());
    EXPECT_EQ(audienceAsks, 0);
    EXPECT_EQ(storyUploads(), 0);

    // With nobody signed in the publish ends before its first question.
    signOutEverywhere();
    EXPECT_EQ(publishPhoto(stagedPhoto()), Result{StatusPublishResult::Cancelled{}});
    EXPECT_EQ(captionAsks, 0);
}

TEST_F(StatusPublishTest, AStoryWhoseSessionIsReplacedForTheSameUserEndsCancelledAfterTheCaption)
{
    // The same account signing in again keeps the user and the store's generation; only
    // the request session moves on, and the publish stops at its next check.
    useStories();
    // With no preview to be had, a publish that missed the session check would end Rejected
    // instead of Cancelled, so the two can't be confused.
    media->previews = false;
    auto caption = [&]() -> QCoro::Task<std::optional<QString>> {
        ++captionAsks;
        signIn(QStringLiteral("u1"));
        co_return QStringLiteral("после нового входа");
    };
    const Result result = runTask(store->publishPhoto(stagedPhoto(), caption, audience(Audience::public_)));
    EXPECT_EQ(result, Result{StatusPublishResult::Cancelled{}});
    EXPECT_EQ(captionAsks, 1);
    EXPECT_EQ(audienceAsks, 0);
    EXPECT_EQ(storyUploads(), 0);
    EXPECT_FALSE(store->isPublishing());
}

// Goes from a first contacts story, through one published while the public feed is shown, to one
// refused for lack of permission.
TEST_F(StatusPublishTest, AContactsStoryRefreshesTheSourceAndWordsItsRefusals)
{
    useStories(true);
    runTask(storiesAPI->selectContactSource(QStringLiteral("0"), session())); // this device writes the snapshot
    const Result shown = publishPhoto(stagedPhoto(), QStringLiteral("для своих"), Audience::contacts);
    ASSERT_EQ(shown, Result{StatusPublishResult::Published{"Фото опубликовано"}});
    EXPECT_FALSE(server->requests(QStringLiteral("/api/statuses/stories/contacts")).isEmpty());
    ASSERT_EQ(store->items().size(), 1u);

    // Created, but not put into the public feed it does not belong to.
    runTask(store->selectPublicFeed114(true));
    // Taken after the switch to the public feed, whose length must not change through the publish.
    const size_t before = store->items().size();
    EXPECT_EQ(publishPhoto(stagedPhoto(), QStringLiteral("ещё"), Audience::contacts),
              Result{StatusPublishResult::Published{"Фото опубликовано"}});
    EXPECT_EQ(store->items().size(), before);
    // Both stories reached the server, though the second was not added to the list on screen.
    EXPECT_EQ(storyCreates(), 2);

    // Takes effect at the next publish, through the source's lambda. The count of creations below
    // stays at 2, so the refusal came before anything was created.
    access = PhoneBookAccess::denied;
    EXPECT_EQ(publishPhoto(stagedPhoto(), QStringLiteral("ещё"), Audience::contacts),
              Result{StatusPublishResult::Failed{noAccess}});
    EXPECT_EQ(storyCreates(), 2);
}

} // namespace

namespace {

// Once the creation request is out, the client can't know whether it took effect. The result is
// therefore Failed with a hint to refresh, where a sign-in that changes earlier ends as Cancelled.
TEST_F(StatusPublishTest, AStoryWhoseSignInEndsWhileItIsCreatedSaysItMayHaveBeenPublished)
{
    useStories();
    // Forced for POST only. The answer must still be outstanding when the watch below signs in,
    // otherwise the publish would finish normally.
    server->force(QStringLiteral("/api/statuses/stories"),
                  TestServer::Answer(201, R"({"item":{}})", {}, 600, QStringLiteral("POST")));
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Waits until the server has logged the creation, so the session changes neither before
        // the request nor after its answer.
        if (storyCreates() > 0) {
            // Stopped first, so the sign-in happens once.
            watch.stop();
            signIn(QStringLiteral("u1"));
        }
    });
    watch.start();
    EXPECT_EQ(publishPhoto(stagedPhoto()),
              Result{StatusPublishResult::Failed{"Публикация могла пройти — обновите ленту."}});
    EXPECT_EQ(storyCreates(), 1);
    // An outcome in doubt adds nothing to the list; the story would show up with the next load.
    EXPECT_TRUE(store->items().empty());
}

} // namespace

namespace {

// A computer that is not the account's contact source: while no device is, it becomes it and
// the story goes out (the next one only refreshes the snapshot); while the phone is, the story
// fails and the phone stays the source, nothing uploaded over its list.
TEST_F(StatusPublishTest, AContactsStoryBecomesTheSourceOnlyWhileNoDeviceIs)
{
    // Each round calls useStories() anew, which gives it a fresh store, source and request log.
    for (const bool phoneIsSource : {false, true}) {
        SCOPED_TRACE(phoneIsSource ? "the phone is the source" : "no source yet");
        useStories(true);
        if (phoneIsSource) {
            // Puts a contact list for u1 on the server that this computer did not upload, which
            // makes another device the source.
            const APIRequest seed(
                HTTPMethod::Post, QStringLiteral("/__features/stories"), {},
                APIRequest::Body::json(JSONValue::fromData(
                    QJsonDocument(QJsonObject{{"contacts", QJsonObject{{"u1", QJsonArray{"u2"}}}}}).toJson())),
                false);
            runTask(client->transport().send(seed));
            server->clearRequests();
        }
        const Result shown = publishPhoto(stagedPhoto(), QStringLiteral("для своих"), Audience::contacts);
        // Read after the publish, so it shows who is the source once the story went out or failed.
        const StoryContract114::ContactSource record = runTask(storiesAPI->contactSource(session()));
        if (phoneIsSource) {
            EXPECT_EQ(shown, Result{StatusPublishResult::Failed{sourceRefused}});
            // Counts POSTs, so merely reading the source record doesn't pass for choosing this
            // computer.
            EXPECT_TRUE(posted(QStringLiteral("/api/statuses/stories/contacts/source")).empty());
            EXPECT_TRUE(server->requests(QStringLiteral("/api/statuses/stories/contacts")).isEmpty());
            EXPECT_EQ(storyUploads(), 0);
            EXPECT_EQ(storyCreates(), 0);
            EXPECT_FALSE(record.isCurrentSource);
            EXPECT_TRUE(record.selected);
            // The rest of the body holds only for a story that went out.
            continue;
        }
        ASSERT_EQ(shown, Result{StatusPublishResult::Published{"Фото опубликовано"}});
        EXPECT_EQ(posted(QStringLiteral("/api/statuses/stories/contacts/source")).size(), 1u);
        EXPECT_FALSE(server->requests(QStringLiteral("/api/statuses/stories/contacts")).isEmpty());
        EXPECT_EQ(storyCreates(), 1);
        EXPECT_TRUE(record.isCurrentSource);
        EXPECT_EQ(publishPhoto(stagedPhoto(), QStringLiteral("ещё"), Audience::contacts),
                  Result{StatusPublishResult::Published{"Фото опубликовано"}});
        // Still the one from the first story: the log runs on, so a second choice would make it 2.
        EXPECT_EQ(posted(QStringLiteral("/api/statuses/stories/contacts/source")).size(), 1u);
    }
}

// Without the phone book's permission nothing is chosen nor sent, and the user is told why.
TEST_F(StatusPublishTest, AContactsStoryWithoutThePhoneBooksPermissionChoosesNothing)
{
    useStories(true);
    // Denied before the first publish, so the refusal is met while no source has been chosen yet.
    access = PhoneBookAccess::denied;
    EXPECT_EQ(publishPhoto(stagedPhoto(), QStringLiteral("для своих"), Audience::contacts),
              Result{StatusPublishResult::Failed{noAccess}});
    EXPECT_TRUE(posted(QStringLiteral("/api/statuses/stories/contacts/source")).empty());
    EXPECT_TRUE(server->requests(QStringLiteral("/api/statuses/stories/contacts")).isEmpty());
    EXPECT_EQ(storyCreates(), 0);
}

} // namespace

namespace {

// Plays a computer without contacts: not connected, and access denied when asked.
class NoPhoneBook final : public PhoneBook {
public:
    bool isConnected() const override { return false; }
    QCoro::Task<PhoneBookAccess> requestAccess() override { co_return PhoneBookAccess::denied; }
    // Gives a number nevertheless, so code that skipped the checks above would have something to
    // match and would leave a request in the log.
    QCoro::Task<QStringList> phoneNumbers() override { co_return QStringList{QStringLiteral("+79990000000")}; }
};

// The phone is the account's source and uploaded its contacts; this computer has no phone
// book. Nothing is chosen nor uploaded over the phone's list.
TEST_F(StatusPublishTest, AContactsStoryFromAComputerWithoutAPhoneBookLeavesThePhonesContacts)
{
    useStories(false);
    // The phone's snapshot, which names u2: the phone is the source, not this computer.
    const APIRequest seed(HTTPMethod::Post, QStringLiteral("/__features/stories"), {},
                          APIRequest::Body::json(JSONValue::fromData(
                              QJsonDocument(QJsonObject{{"contacts", QJsonObject{{"u1", QJsonArray{"u2"}}}}}).toJson())),
                          false);
    runTask(client->transport().send(seed));
    // Builds the source through makeStoryContacts114 rather than with the fixture's lambdas, so
    // the phone book's own answers decide.
    StoryContacts114 contacts = makeStoryContacts114(*client, *storiesAPI, std::make_shared<NoPhoneBook>());
    store = std::make_unique<StatusesStore>(StatusesAPI(*client), nullptr, user, storiesAPI.get(), contacts.source.get(),
                                            [this] { return now; });
    store->setMedia(media);
    // Removes the seeding from the log, leaving only what the publish sends.
    server->clearRequests();
    EXPECT_EQ(publishPhoto(stagedPhoto(), QStringLiteral("для своих"), Audience::contacts),
              Result{StatusPublishResult::Failed{sourceRefused}});
    EXPECT_TRUE(server->requests(QStringLiteral("/api/statuses/stories/contacts/match")).isEmpty());
    EXPECT_TRUE(server->requests(QStringLiteral("/api/statuses/stories/contacts")).isEmpty());
    const StoryContract114::ContactSource record = runTask(storiesAPI->contactSource(session()));
    // The revision and the source are as the phone left them: nothing was written over its list.
    EXPECT_EQ(record.revision, QStringLiteral("1"));
    EXPECT_FALSE(record.isCurrentSource);
    EXPECT_TRUE(record.available);
    EXPECT_EQ(storyCreates(), 0);
    // The store points to the source owned by contacts, a local that dies when this body ends,
    // while the store belongs to the fixture. It has to go first.
    store.reset();
}

} // namespace
