// The outbox folder beside the chat database: files copied in for sending, removed
// only from the very folder the store made, and the addresses of own pending messages
// moved along to it when the app came back in a new container.

#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/ChatOutboxFolder.h"
#include "ChatStore/ChatStore.h"
#include "ChatStore/StoredMessageRow.h"

#include "ChatStoreTestSupport.h"
#include "Harness/TestTask.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

using Status = ChatMessage::Status;

ChatMessage message(const QString& id, const QString& chatId, double time, const QString& sender, Status status)
{
    return textMessage(id, chatId, time, sender, status);
}

} // namespace

// --- outbox files ---

namespace {

// Runs against a store on disk in a temporary folder, because the rules tested here depend on real
// files, links and folders.
class OutboxFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Paths are compared as text below, so symbolic links in the temporary path are resolved
        // first.
        root = QDir(dir.path()).canonicalPath();
        store = runTask(ChatStore::open(root + QStringLiteral("/qelt")));
        // The folder is asked of the store, so the tests need not spell out its name. They do
        // count on its parent being root/qelt, as the "/../" paths lead there.
        outbox = store->outbox().directory();
    }

    // Makes the parent folders as well, which lets the tests place files in subfolders, in a
    // folder beside the outbox, or in an outbox path that was just renamed away.
    QString makeFile(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        // EXPECT and not ASSERT, since a fatal assertion can't be used in a function that returns
        // a value.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The file is closed when f goes out of scope at the return, so the caller gets a path
        // whose bytes are already written.
        f.write("bytes");
        return path;
    }

    // Declared before the store and so destroyed after it: the store is gone before the temporary
    // folder is removed.
    QTemporaryDir dir;
    QString root, outbox;
    std::unique_ptr<ChatStore> store;
};

} // namespace

TEST_F(OutboxFilesTest, AStashedFileIsAPrivateCopyNamedByTimeAndSanitisedName)
{
    struct Case {
        const char* name;
        QString source;
        // When set, this name is used for the copy in place of the one in the source path.
        std::optional<QString> given;
        QString suffix;
    };
    // Each suffix starts with the underscore that ends the stamp. "фото" has four letters, each
    // turned into an underscore, so its suffix has five before ".jpg".
    const std::vector<Case> cases = {
        {"plain", QStringLiteral("/src/photo.jpg"), std::nullopt, QStringLiteral("_photo.jpg")},
        {"a space", QStringLiteral("/src/my photo.jpg"), std::nullopt, QStringLiteral("_my_photo.jpg")},
        {"Cyrillic letters", QStringLiteral("/src/a.png"), QStringLiteral("фото.jpg"), QStringLiteral("_____.jpg")},
        {"an emoji", QStringLiteral("/src/b.png"), QStringLiteral("😀x.gif"), QStringLiteral("__x.gif")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = makeFile(root + c.source);
        const QString stashed = runTask(store->outbox().stashOutboxFile(source, c.given));
        EXPECT_TRUE(stashed.startsWith(outbox + u'/')) << stashed.toStdString();
        EXPECT_TRUE(stashed.endsWith(c.suffix)) << stashed.toStdString();
        // Skips the outbox path and its slash, then takes the text up to the first underscore.
        // Underscores that come from the cleaned name lie further right and do not disturb this.
        const QString stamp = stashed.mid(outbox.size() + 1).section(u'_', 0, 0);
        EXPECT_GE(stamp.size(), 16);
        // The source must survive, as stashing copies the file and does not move it.
        EXPECT_TRUE(QFile::exists(source));
        // Read and write for the owner alone.
        EXPECT_EQ(modeOf(stashed), 0600);
    }
    // A source that can't be found is no error: the path comes back as it was given.
    EXPECT_EQ(runTask(store->outbox().stashOutboxFile(root + QStringLiteral("/missing.jpg"))), root + QStringLiteral("/missing.jpg"));
}

TEST_F(OutboxFilesTest, OnlyAFileDirectlyInTheOutboxIsTakenAsAlreadyStashed)
{
    // Stashing a path that is already in the outbox gives the same path, so a repeated call makes
    // no second copy. The count of one file below shows it.
    const QString inside = makeFile(outbox + QStringLiteral("/already.jpg"));
    EXPECT_EQ(runTask(store->outbox().stashOutboxFile(inside)), inside);
    EXPECT_EQ(QDir(outbox).entryList(QDir::Files).size(), 1);

    // These begin with the outbox's path as text but are not directly in it: copied.
    const QStringList lookalikes = {
        makeFile(outbox + QStringLiteral("_x/f.jpg")),
        makeFile(outbox + QStringLiteral("/sub/f.jpg")),
        outbox + QStringLiteral("/../") + QFileInfo(makeFile(root + QStringLiteral("/qelt/up.jpg"))).fileName(),
    };
    // The third path names root/qelt/up.jpg by way of "outbox/../", so its text begins with the
    // outbox path though the file lies one level above. A plain prefix test would take each of
    // these for stashed and leave them uncopied.
    for (const QString& path : lookalikes) {
        SCOPED_TRACE(path.toStdString());
        const QString stashed = runTask(store->outbox().stashOutboxFile(path));
        EXPECT_NE(stashed, path);
        EXPECT_EQ(QFileInfo(stashed).path(), outbox);
    }
}

TEST_F(OutboxFilesTest, DroppingRemovesOnlyARegularFileDirectlyInTheOutbox)
{
    // Two of the refused paths lead to this file, one through ".." and one through the link, so
    // its survival shows that neither was followed.
    const QString kept = makeFile(root + QStringLiteral("/qelt/outside.jpg"));
    makeFile(outbox + QStringLiteral("/sub/inner.jpg"));
    QDir().mkpath(outbox + QStringLiteral("/folder"));
    QFile::link(kept, outbox + QStringLiteral("/link.jpg"));
    // These fail on different grounds: a relative path, dot components, a file one level too deep,
    // a link, a folder, an empty file name, and a sibling folder whose name merely begins like the
    // outbox.
    const QStringList refused = {
        QStringLiteral("relative/outside.jpg"),
        outbox + QStringLiteral("/../outside.jpg"),
        outbox + QStringLiteral("/./link.jpg"),
        outbox + QStringLiteral("/sub/inner.jpg"),
        outbox + QStringLiteral("/link.jpg"),
        outbox + QStringLiteral("/folder"),
        outbox + QStringLiteral("/"),
        outbox + QStringLiteral("_x/outside.jpg"),
    };
    for (const QString& path : refused) {
        SCOPED_TRACE(path.toStdString());
        // A refusal is quiet. An exception would come out of runTask and fail the test, so the
        // proof is what still lies on disk after the loop.
        runTask(store->outbox().dropOutboxFile(path));
    }
    EXPECT_TRUE(QFile::exists(kept));
    EXPECT_TRUE(QFile::exists(outbox + QStringLiteral("/sub/inner.jpg")));
    EXPECT_TRUE(QFileInfo(outbox + QStringLiteral("/link.jpg")).isSymLink());
    EXPECT_TRUE(QFileInfo(outbox + QStringLiteral("/folder")).isDir());

    // The counterpart to the refusals: without it, a drop that did nothing at all would pass the
    // checks above.
    const QString stashed = makeFile(outbox + QStringLiteral("/1_a.jpg"));
    runTask(store->outbox().dropOutboxFile(stashed));
    EXPECT_FALSE(QFile::exists(stashed));

    // A folder put in place of the outbox (the old one kept aside, so its inode is
    // not reused) is not the one the store holds.
    ASSERT_TRUE(QDir().rename(outbox, root + QStringLiteral("/aside")));
    // makeFile creates the folder anew, so the path equals the outbox path while the directory
    // behind it is another one. The drop must go by the directory's identity, not by its path.
    const QString foreign = makeFile(outbox + QStringLiteral("/2_b.jpg"));
    runTask(store->outbox().dropOutboxFile(foreign));
    EXPECT_TRUE(QFile::exists(foreign));
}

// --- rebasing the outbox addresses of own pending messages ---

namespace {

// Both ids have the 8-4-4-4-12 form and differ in the first group alone. Its letters also give the
// lower-case check something to change.
const QString currentContainer = QStringLiteral("AAAAAAAA-1111-2222-3333-444444444444");
const QString oldContainer = QStringLiteral("BBBBBBBB-1111-2222-3333-444444444444");

// Builds the outbox path inside an application container. Current and old paths both come from
// here, so they differ in nothing but the container id.
QString containerPath(const QString& root, const QString& container)
{
    return root + QStringLiteral("/Containers/Data/Application/") + container
        + QStringLiteral("/Library/Application Support/qelt/chat_outbox");
}

// The database is in memory but the outbox is a real folder, as rebasing looks at what exists on
// disk.
class OutboxRebaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = QDir(dir.path()).canonicalPath();
        outbox = containerPath(root, currentContainer);
        store = runTask(ChatStore::openInMemory(outbox));
        // Makes "me" the account's owner, which is what turns messages sent by "me" into own ones.
        ASSERT_TRUE(runTask(store->prepareAccount(QStringLiteral("me"))));
        // An empty file will do, because rebasing asks for a regular file of that name and not for
        // its content. No folder is made here: opening the file relies on the store having created
        // the outbox.
        QFile file(outbox + QStringLiteral("/photo.jpg"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // Stores a message with one attachment and returns the address as loading gives it back. The
    // id is the same on each call, so a later call replaces the row. An empty string means that
    // not exactly one message with one attachment came back.
    QString loadedURL(const QString& url, const QString& sender = QStringLiteral("me"), Status status = Status::sending)
    {
        ChatMessage m = message(QStringLiteral("local_1"), QStringLiteral("c"), 1, sender, status);
        Attachment a;
        a.url = url;
        m.attachments = {a};
        runTask(store->queue().write([m](Database& db) { StoredMessageRow::writeMessageRow(db, m, m.chatId); }));
        const auto loaded = runTask(store->messageRows().loadMessages(QStringLiteral("c"), 10));
        return loaded.size() == 1 && loaded[0].attachments.size() == 1 ? loaded[0].attachments[0].url : QString();
    }

    QTemporaryDir dir;
    QString root, outbox;
    std::unique_ptr<ChatStore> store;
};

} // namespace

TEST_F(OutboxRebaseTest, AnOwnPendingFileOfAGoneContainerMovesToTheCurrentOutbox)
{
    // The old container is never created in this test, and photo.jpg exists in the current outbox.
    // The second check lowers the whole address and then restores the root and the fixed folder
    // names, which leaves the container id alone in lower case.
    const QString stale = QStringLiteral("file://") + containerPath(root, oldContainer) + QStringLiteral("/photo.jpg");
    EXPECT_EQ(loadedURL(stale), QStringLiteral("file://") + outbox + QStringLiteral("/photo.jpg"));
    // Lower-case container ids read as the same kind of id.
    EXPECT_EQ(loadedURL(stale.toLower().replace(root.toLower(), root).replace(QStringLiteral("containers/data/application"),
                                                                               QStringLiteral("Containers/Data/Application"))
                            .replace(QStringLiteral("/library/application support/"),
                                     QStringLiteral("/Library/Application Support/"))),
              QStringLiteral("file://") + outbox + QStringLiteral("/photo.jpg"));
}

TEST_F(OutboxRebaseTest, AnyFailingCheckLeavesTheAddressAsItWas)
{
    const QString oldFolder = containerPath(root, oldContainer);
    const QString stale = QStringLiteral("file://") + oldFolder + QStringLiteral("/photo.jpg");
    // The defaults are the values that allow a move, so a case names just the part that should
    // prevent it.
    struct Case {
        const char* name;
        QString url;
        QString sender = QStringLiteral("me");
        Status status = Status::sending;
    };
    // In the current outbox under the name the escaped address reads as.
    QFile hash(outbox + QStringLiteral("/photo#.jpg"));
    ASSERT_TRUE(hash.open(QIODevice::WriteOnly));
    hash.close();
    // Both percent cases would find a file if decoded: "photo%2ejpg" reads as photo.jpg and
    // "photo%23.jpg" as photo#.jpg. They are kept because of the percent sign, not for want of a
    // file.
    const std::vector<Case> cases = {
        {"another sender", stale, QStringLiteral("someone")},
        {"a sent message", stale, QStringLiteral("me"), Status::sent},
        {"the same container", QStringLiteral("file://") + outbox + QStringLiteral("/photo.jpg")},
        {"a file missing from the current outbox", QStringLiteral("file://") + oldFolder + QStringLiteral("/other.jpg")},
        {"a percent sign", QStringLiteral("file://") + oldFolder + QStringLiteral("/photo%2ejpg")},
        {"an escaped number sign", QStringLiteral("file://") + oldFolder + QStringLiteral("/photo%23.jpg")},
        {"a dot component", QStringLiteral("file://") + containerPath(root, oldContainer).replace(
                                QStringLiteral("/qelt/"), QStringLiteral("/./")) + QStringLiteral("/photo.jpg")},
        {"not a container id", QStringLiteral("file://") + containerPath(root, QStringLiteral("not-a-uuid"))
                                   + QStringLiteral("/photo.jpg")},
        {"a server address", QStringLiteral("https://example.invalid/photo.jpg")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(loadedURL(c.url, c.sender, c.status), c.url);
    }
}

TEST_F(OutboxRebaseTest, AnOldContainerThatStillExistsOrAReplacedOutboxKeepsTheAddress)
{
    const QString oldFolder = containerPath(root, oldContainer);
    const QString stale = QStringLiteral("file://") + oldFolder + QStringLiteral("/photo.jpg");
    // The bare container folder, with no outbox inside, is enough to keep the address.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Containers/Data/Application/") + oldContainer));
    EXPECT_EQ(loadedURL(stale), stale);
    ASSERT_TRUE(QDir(root + QStringLiteral("/Containers/Data/Application/") + oldContainer).removeRecursively());
    // With the folder gone the same address moves, so the checks that follow fail to move it for
    // their own reasons.
    ASSERT_EQ(loadedURL(stale), QStringLiteral("file://") + outbox + QStringLiteral("/photo.jpg"));

    // A folder put in place of the outbox is not the one the store opened.
    // (The old one is kept aside, so that the new folder cannot reuse its inode.)
    ASSERT_TRUE(QDir().rename(outbox, root + QStringLiteral("/aside")));
    // Path and file name are again what a move needs. What differs is the directory itself.
    ASSERT_TRUE(QDir().mkpath(outbox));
    QFile file(outbox + QStringLiteral("/photo.jpg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(loadedURL(stale), stale);

    // A symbolic link in the outbox is not a regular file.
    ASSERT_TRUE(QFile::remove(outbox + QStringLiteral("/photo.jpg")));
    runTask(store->clear()); // takes the identity of the folder now in place
    // Names the owner again after the wipe. Otherwise the address could stay simply because the
    // message was no longer an own one.
    ASSERT_TRUE(runTask(store->prepareAccount(QStringLiteral("me"))));
    QFile target(root + QStringLiteral("/target.jpg"));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.close();
    // The target is a regular file, so a check that followed the link would be satisfied and move
    // the address.
    ASSERT_TRUE(QFile::link(target.fileName(), outbox + QStringLiteral("/photo.jpg")));
    EXPECT_EQ(loadedURL(stale), stale);
}
