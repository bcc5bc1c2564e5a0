// Copy, save-as and show in folder over a fake media port and a private folder.

#include "MediaViewer/MediaDownloads.h"

#include "Harness/TestTask.h"
#include "MediaCache/MediaAddress.h"
#include "MediaCache/MediaFiles.h"
#include "Settings/UserDefaults.h"

#include <gtest/gtest.h>

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QCoro/QCoroTimer>

#include <functional>

namespace qelt {

using test::runTask;

namespace {

// Answers every address with one file of the test's, after `delayMs`; `during` runs
// between the request and its answer.
class SlowMediaFiles final : public MediaFiles {
public:
    QString path;
    // When set, it is thrown in place of the file or the picture, after the delay and after
    // `during` has run.
    std::optional<MediaFileError> error;
    QImage picture;
    int delayMs = 0;
    std::function<void()> during;
    // Counts the calls of file() and image(), which lets a test tell a reused copy from a new
    // fetch.
    int asked = 0;

    std::optional<QUrl> address(const QString& text) const override
    {
        // Items can carry short paths such as /uploads/sea.jpg, which are resolved against this
        // fixed base.
        return MediaAddress::resolve(text, QUrl(QStringLiteral("https://qelt.example")), {});
    }
    QCoro::Task<QString> file(QUrl) override
    {
        ++asked;
        // The wait comes before the look at `error`, so `during` can still change the outcome of a
        // request already made.
        co_await wait();
        if (error)
            throw *error;
        co_return QString(path);
    }
    // Nothing is ever cached here, so a request cannot be answered without going through the
    // counted calls.
    QCoro::Task<std::optional<QString>> cachedFile(QUrl) override { co_return std::nullopt; }
    QCoro::Task<QImage> image(QUrl, int) override
    {
        ++asked;
        co_await wait();
        if (error)
            throw *error;
        co_return QImage(picture);
    }
    QCoro::Task<QImage> localImage(QString, int) override { co_return QImage(picture); }
    QCoro::Task<bool> store(QString, QUrl) override { co_return false; }
    void prefetch(QUrl) override {}

private:
    QCoro::Task<void> wait()
    {
        // The timer lives in the coroutine's frame and so survives the suspension. Even a delay of
        // 0 passes through the event loop, so no answer comes within the call itself.
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(delayMs);
        co_await qCoro(timer).waitForTimeout();
        if (during)
            during();
    }
};

// A file that cannot be opened gives a marker instead of empty bytes, so a missing file is not
// mistaken for an empty one.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

// The assertion returns only from this helper; the calling test goes on with its failure recorded.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The address doubles as the id, so another address makes another item. The message and its time
// stay the same, which gives all these photos the same suggested name when their extensions agree.
ViewerItem photo(const QString& url = QStringLiteral("/uploads/sea.jpg"))
{
    ViewerItem item;
    item.id = url;
    item.attachment.kind = QStringLiteral("image");
    item.attachment.url = url;
    ChatMessage message;
    message.id = QStringLiteral("m1");
    message.createdAt = Date::fromMilliseconds(1'709'649'000'000); // 2024-03-05 14:30 UTC
    item.message = message;
    return item;
}

// `downloads` is declared last and therefore destroyed first: it works on `files` and `defaults`,
// and its hooks write to the other members.
struct Downloads : ::testing::Test {
    QTemporaryDir root;
    SlowMediaFiles files;
    UserDefaults defaults{UserDefaults::inMemory};
    // What the faked save dialog answers; no value means that the user cancelled.
    std::optional<QString> chosen;
    // Counts dialogs, whereas files.asked counts fetches.
    int asked = 0;
    QStringList revealed;
    bool revealWorks = true;
    std::unique_ptr<MediaDownloads> downloads;

    Downloads()
    {
        files.path = root.filePath(QStringLiteral("cache-file"));
        writeFile(files.path, "picture bytes");
        MediaDownloads::Hooks hooks;
        // A coroutine lambda keeps its captures in the lambda object and not in the coroutine's
        // frame, so the stored hook has to outlive each of its calls.
        hooks.ask = [this](QPointer<QWidget>, QString) -> QCoro::Task<std::optional<QString>> {
            ++asked;
            co_return std::optional<QString>(chosen);
        };
        hooks.reveal = [this](QString file) -> QCoro::Task<bool> {
            revealed << file;
            co_return bool(revealWorks);
        };
        // The folder is not created here, so the first copy into it has to make it.
        hooks.downloadsFolder = root.filePath(QStringLiteral("Загрузки"));
        // A fixed UTC zone, because the time in a suggested name would otherwise depend on the
        // machine's own zone.
        downloads = std::make_unique<MediaDownloads>(files, &defaults, hooks, QTimeZone::utc());
    }
    QString downloadsFile(const QString& name) const { return root.filePath(QStringLiteral("Загрузки/") + name); }
};

} // namespace

TEST(MediaDownloadsNames, SuggestedNamesFollowTheKindTheNameAndTheMessage)
{
    ChatMessage message;
    message.createdAt = Date::fromMilliseconds(1'709'649'000'000);
    // A picture with a message is named after the message's time, even if it has a name; files and
    // audio keep theirs. Without name and message the result is "VAMO" with an extension, taken
    // from the address or else from the kind: /uploads/clip as a video gives VAMO.mp4, and
    // pic.webp?x=1 gives VAMO.webp without the query. An empty name counts as no name, but one of
    // blanks becomes "file".
    struct Row {
        const char* kind;
        const char* url;
        std::optional<QString> name;
        bool withMessage;
        const char* expected;
    } rows[] = {
        {"file", "/uploads/x.bin", QStringLiteral("отчёт.pdf"), true, "отчёт.pdf"},
        {"audio", "/uploads/x.m4a", QStringLiteral("../../.bashrc"), true, ".._.._.bashrc"},
        {"image", "/uploads/x.png", QStringLiteral("море.png"), true, "VAMO_2024-03-05_14-30.png"},
        {"image", "/uploads/x.png", QStringLiteral("море.png"), false, "море.png"},
        {"video", "/uploads/clip", std::nullopt, false, "VAMO.mp4"},
        {"image", "/uploads/pic", QStringLiteral(" "), false, "file"},
        {"image", "/uploads/pic", QStringLiteral(""), false, "VAMO.jpg"},
        {"file", "/uploads/x.bin", QStringLiteral("  "), true, "file"},
        {"image", "/uploads/pic.webp?x=1", std::nullopt, false, "VAMO.webp"},
    };
    for (const Row& row : rows) {
        Attachment attachment;
        attachment.kind = QString::fromLatin1(row.kind);
        attachment.url = QString::fromLatin1(row.url);
        attachment.name = row.name;
        const QString name = MediaDownloads::suggestedName(
            attachment, row.withMessage ? std::optional<ChatMessage>(message) : std::nullopt, QTimeZone::utc());
        // Holds for every row: the name must stay a single path component, whatever the sender put
        // into it.
        EXPECT_FALSE(name.contains(u'/')) << row.url;
        // For the name that tries to climb out of the folder the exact result is left open. It
        // only may not start with a dot, which rules out both ".." and a hidden file. The expected
        // texts are read as UTF-8 since some are Cyrillic.
        if (QString::fromUtf8(row.expected) != QStringLiteral(".._.._.bashrc"))
            EXPECT_EQ(name, QString::fromUtf8(row.expected)) << row.url;
        else
            EXPECT_FALSE(name.startsWith(u'.')) << name.toStdString();
    }
}

TEST(MediaDownloadsWrite, ALinkIsReplacedAndAFailureLeavesWhatWasThere)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source")), secret = dir.filePath(QStringLiteral("secret"));
    writeFile(source, "new");
    writeFile(secret, "keep");
    const QString link = dir.filePath(QStringLiteral("chosen.jpg"));
    ASSERT_TRUE(QFile::link(secret, link));
    QString written;
    // The answer is 0 or an errno value. The third argument asks to keep files that already have
    // the name, and the last one receives the path really written.
    EXPECT_EQ(MediaDownloads::writeCopy(source, link, false, &written), 0);
    EXPECT_EQ(written, link);
    // The link itself has become a plain file. Writing through it would have put "new" into the
    // file it pointed to.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contents(link), "new");
    EXPECT_EQ(contents(secret), "keep");

    // A source that cannot be read: the old file stays, no temporary is left.
    EXPECT_EQ(MediaDownloads::writeCopy(dir.filePath(QStringLiteral("gone")), secret, false, nullptr), ENOENT);
    EXPECT_EQ(contents(secret), "keep");
    // The three are source, secret and chosen.jpg. Hidden and system entries are listed too, so
    // that a temporary file with a leading dot would be counted.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 3);

    // Keeping others: a taken name, a dangling link included, moves on to " (n)".
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nowhere")), dir.filePath(QStringLiteral("a.jpg"))));
    // The first two names are now taken, one by a dangling link and one by a file, so the copy has
    // to land on "a (2).jpg". A plain exists() follows links and reports a dangling one as absent,
    // so the check for a free name cannot rest on it.
    writeFile(dir.filePath(QStringLiteral("a (1).jpg")), "other");
    EXPECT_EQ(MediaDownloads::writeCopy(source, dir.filePath(QStringLiteral("a.jpg")), true, &written), 0);
    EXPECT_EQ(written, dir.filePath(QStringLiteral("a (2).jpg")));
    EXPECT_EQ(contents(written), "new");
    EXPECT_EQ(contents(dir.filePath(QStringLiteral("a (1).jpg"))), "other");
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("a.jpg"))).isSymLink());
}

TEST_F(Downloads, SaveAsWritesTheChosenFileAndAnswersWhetherItFailed)
{
    chosen = root.filePath(QStringLiteral("мой снимок.jpg"));
    EXPECT_TRUE(runTask(downloads->saveAs(photo(), {})));
    EXPECT_EQ(contents(*chosen), "picture bytes");
    // The saved file must not be executable by its owner.
    EXPECT_EQ(QFileInfo(*chosen).permissions() & QFileDevice::ExeOwner, 0);

    // A cancelled dialog fetches nothing.
    const int fetched = files.asked;
    chosen.reset();
    // Cancelling answers true, since nothing failed. The dialog comes before the fetch, so a
    // cancel costs no download.
    EXPECT_TRUE(runTask(downloads->saveAs(photo(), {})));
    EXPECT_EQ(files.asked, fetched);

    // The parent folder is missing. Saving does not create a folder for a chosen path, and so it
    // answers false.
    chosen = root.filePath(QStringLiteral("нет такой папки/снимок.jpg"));
    EXPECT_FALSE(runTask(downloads->saveAs(photo(), {})));

    chosen = root.filePath(QStringLiteral("мой снимок.jpg"));
    files.error = MediaFileError(MediaFileError::Case::notFound, 404);
    EXPECT_FALSE(runTask(downloads->saveAs(photo(), {})));
    // The failed fetch must leave the file from the first save untouched.
    EXPECT_EQ(contents(*chosen), "picture bytes");
}

TEST_F(Downloads, ASignOutWhileTheFileIsFetchedWritesNothing)
{
    chosen = root.filePath(QStringLiteral("снимок.jpg"));
    files.delayMs = 30;
    std::unique_ptr<AccountLifetime::Owner> account;
    // Each action needs an account that is alive when it starts, and `during` ends the current
    // one, so a new one is made before the second action.
    const auto signIn = [&] {
        account = std::make_unique<AccountLifetime::Owner>();
        downloads->followAccount(account->lifetime());
    };
    // Runs after the request and before its answer, which puts the sign-out exactly in the middle
    // of the fetch.
    files.during = [&] { account->end(); };
    signIn();
    // Giving up because of a sign-out answers true: it is not shown as a failure, yet no file may
    // appear.
    EXPECT_TRUE(runTask(downloads->saveAs(photo(), {})));
    EXPECT_FALSE(QFileInfo::exists(*chosen));
    signIn();
    EXPECT_TRUE(runTask(downloads->showInFolder(photo())));
    EXPECT_FALSE(QFileInfo::exists(downloadsFile(QStringLiteral("VAMO_2024-03-05_14-30.jpg"))));
    EXPECT_TRUE(revealed.isEmpty());
    // Nor may the settings remember a copy for an account that is gone.
    EXPECT_FALSE(defaults.object(MediaDownloads::savedFilesKey).has_value());
}

TEST_F(Downloads, ShowInFolderCopiesIntoDownloadsOnceWhileTheCopyExists)
{
    // The name comes from the message's time, 14:30 UTC on 5 March 2024, not from "sea.jpg" in the
    // address.
    const QString first = downloadsFile(QStringLiteral("VAMO_2024-03-05_14-30.jpg"));
    EXPECT_TRUE(runTask(downloads->showInFolder(photo())));
    EXPECT_EQ(revealed, QStringList{first});
    EXPECT_EQ(contents(first), "picture bytes");
    EXPECT_EQ(files.asked, 1);

    EXPECT_TRUE(runTask(downloads->showInFolder(photo())));
    // The count is still 1: the copy made before is found again and only revealed a second time.
    EXPECT_EQ(files.asked, 1);
    EXPECT_EQ(revealed.size(), 2);
    EXPECT_EQ(revealed.last(), first);

    // The user deleted the copy and another file took its name.
    ASSERT_TRUE(QFile::remove(first));
    writeFile(first, "someone else's");
    // Another photo with the same message time wants the same name. That name now belongs to a
    // foreign file, so the copy gets " (1)" and the foreign bytes stay.
    EXPECT_TRUE(runTask(downloads->showInFolder(photo(QStringLiteral("/uploads/other.jpg")))));
    EXPECT_EQ(revealed.last(), downloadsFile(QStringLiteral("VAMO_2024-03-05_14-30 (1).jpg")));
    EXPECT_EQ(contents(first), "someone else's");

    // The user's own file not yet sent is shown where it lies.
    ViewerItem own = photo();
    // An item with a local file is revealed directly, without a fetch or a copy.
    own.localFile = files.path;
    EXPECT_TRUE(runTask(downloads->showInFolder(own)));
    EXPECT_EQ(revealed.last(), files.path);

    revealWorks = false;
    // The answer of the reveal hook becomes the answer of the action.
    EXPECT_FALSE(runTask(downloads->showInFolder(own)));
    files.error = MediaFileError(MediaFileError::Case::network);
    // Revealing works again, so the false below can only come from the fetch. The new address
    // makes sure that no earlier copy is reused.
    revealWorks = true;
    EXPECT_FALSE(runTask(downloads->showInFolder(photo(QStringLiteral("/uploads/third.jpg")))));
}

// A screen's action runs to its end on its own; its answer reaches only a screen still there.
TEST_F(Downloads, AStartedActionAnswersItsScreenOnlyWhileTheScreenLives)
{
    using Action = MediaDownloads::Action;
    // The delay holds the file back, leaving time to see that start() has returned and, later, to
    // remove the screen.
    files.delayMs = 30;
    std::vector<bool> answers;
    auto screen = std::make_unique<QObject>();
    downloads->start(Action::showInFolder, photo(), {}, screen.get(), [&](bool done) { answers.push_back(done); });
    EXPECT_TRUE(answers.empty()); // it returned before the file came
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.empty(); }, 10000));
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_EQ(revealed.size(), 1);

    files.error = MediaFileError(MediaFileError::Case::network);
    chosen = root.filePath(QStringLiteral("снимок.jpg"));
    downloads->start(Action::saveAs, photo(QStringLiteral("/uploads/other.jpg")), {}, screen.get(),
                     [&](bool done) { answers.push_back(done); });
    // A failure is an answer as well: the callback is called with false.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }, 10000));
    EXPECT_FALSE(answers.back());

    // The screen goes while the file is fetched: the action ends, nobody is answered.
    files.error.reset();
    downloads->start(Action::showInFolder, photo(QStringLiteral("/uploads/third.jpg")), {}, screen.get(),
                     [&](bool done) { answers.push_back(done); });
    // The request is still waiting out its 30 ms, so the screen goes in the middle of the fetch.
    // The second reveal then shows that the action itself went on to its end.
    screen.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return revealed.size() == 2; }, 10000));
    // Leaves room for a late answer; the count must stay at the two given while the screen lived.
    QTest::qWait(20);
    EXPECT_EQ(answers.size(), 2u);
}

TEST_F(Downloads, CopyPutsThePictureOnTheClipboard)
{
    // Width and height differ, so swapped sides would be noticed. A new QImage holds undefined
    // pixels until it is filled.
    files.picture = QImage(8, 6, QImage::Format_RGB32);
    files.picture.fill(Qt::green);
    EXPECT_TRUE(runTask(downloads->copy(photo())));
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(8, 6));
    EXPECT_EQ(QGuiApplication::clipboard()->image().pixelColor(0, 0), QColor(Qt::green));

    // A null picture without any error counts as a failure too.
    files.picture = QImage();
    EXPECT_FALSE(runTask(downloads->copy(photo())));
    files.error = MediaFileError(MediaFileError::Case::refusedAddress);
    EXPECT_FALSE(runTask(downloads->copy(photo())));
}

} // namespace qelt

namespace qelt {

// «Сохранить как…» answers the file chosen in its panel: the panel outlives the answer
// that resumes the question.
TEST(MediaDownloadsDialog, TheSaveAsPanelAnswersTheChosenFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("снимок.jpg"));
    auto asking = askSaveFilePath({}, QStringLiteral("Сохранить как…"), dir.filePath(QStringLiteral("photo.jpg")));
    QFileDialog* panel = nullptr;
    // The panel opens while the event loop runs, so the top-level widgets are searched between
    // short passes, for five seconds at most.
    for (QDeadlineTimer deadline(std::chrono::seconds(5)); !panel && !deadline.hasExpired();) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible())
                panel = dialog;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_TRUE(panel);
    // This is the object name of the name field in Qt's own file dialog. A native panel has no
    // such child, so the test depends on Qt's dialog being used.
    auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    name->setText(path);
    // Accepted from the running event loop, as a click is.
    QTimer::singleShot(0, panel, [panel] { QMetaObject::invokeMethod(panel, "accept"); });
    // The task was already started when the panel was asked for; here it is only moved in and
    // waited for.
    EXPECT_EQ(runTask(std::move(asking), std::chrono::seconds(3)), std::optional<QString>(path));
}

} // namespace qelt

namespace qelt {

// A panel asked for one type offers only that type, and a bare name typed in it gets the
// type's extension: a call snapshot is always saved as a PNG.
TEST(MediaDownloadsDialog, APanelOfOneTypeOffersOnlyItAndAddsItsExtension)
{
    QTemporaryDir dir;
    // The last argument limits the panel to one MIME type, and the filter and the extension
    // checked below both follow from it.
    auto asking = askSaveFilePath({}, QStringLiteral("Сохранить снимок"), dir.filePath(QStringLiteral("shot.png")),
                                  {QStringLiteral("image/png")});
    QFileDialog* panel = nullptr;
    for (QDeadlineTimer deadline(std::chrono::seconds(5)); !panel && !deadline.hasExpired();) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible())
                panel = dialog;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_TRUE(panel);
    // Exactly one filter, so there is no "all files" entry through which another type could be
    // picked.
    ASSERT_EQ(panel->nameFilters().size(), 1);
    EXPECT_TRUE(panel->nameFilters().constFirst().contains(u"*.png"_qs));
    auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    // The name is typed without an extension, so the ".png" in the answer can only have been added
    // by the panel: "снимок" becomes "снимок.png".
    name->setText(dir.filePath(QStringLiteral("снимок")));
    QTimer::singleShot(0, panel, [panel] { QMetaObject::invokeMethod(panel, "accept"); });
    EXPECT_EQ(runTask(std::move(asking), std::chrono::seconds(3)),
              std::optional<QString>(dir.filePath(QStringLiteral("снимок.png"))));
}

} // namespace qelt
