/*
 * Runs ShareIncomingLoader over real files in temporary folders and checks what it stages and what
 * it turns down. Arguments or dropped data first become ShareInputs; the loader then copies the
 * usable files into the staging folder and returns items, shared text, oversized files and
 * failures in one Loaded. Sources and staging are separate folders, so a test can count the copies
 * alone and see that the originals stay. Help and usage are checked on ShareInputs without a
 * loader.
 */
#include "Extension/ShareIncomingLoader.h"
#include "Share/ShareRules.h"

#include "Harness/TestTask.h"
#include "ShareTestParts.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QMimeData>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace qelt;
using namespace qelt::test;

namespace {

class ShareIncomingLoaderTest : public ::testing::Test {
protected:
    // Makes a source file of the given size that begins with head, the bytes a type can be told
    // from. The size must be no less than the head's length: "%PDF-1.4\n" has 9 bytes, and the
    // files that start with it get 10 or more.
    QString file(const QString& name, qint64 size, const QByteArray& head = "x")
    {
        const QString path = sources.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(head);
        // Sparse: the size without the bytes.
        EXPECT_EQ(::ftruncate(f.handle(), size), 0);
        return path;
    }
    ShareIncomingLoader::Loaded load(const QStringList& arguments, QIODevice* input = nullptr)
    {
        // The temporary loader lives to the end of the full expression, and runTask() has the
        // result by then, so the task does not outlive the loader it works for.
        return runTask(ShareIncomingLoader(staging.path()).load(ShareInputs::fromArguments(arguments, input)));
    }
    int stagedFiles() const { return int(QDir(staging.path()).entryList(QDir::Files).size()); }

    QTemporaryDir sources;
    QTemporaryDir staging;
};

// A staged name is in_, a UUID in upper-case hex and the extension, which group 1 captures for
// comparison.
const QRegularExpression freshName(QStringLiteral("^in_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.(\\w+)$"));

} // namespace

TEST_F(ShareIncomingLoaderTest, FilesAreCopiedUnderFreshNamesWithTheirNameTypeAndSize)
{
    const QByteArray pdf = "%PDF-1.4\n";
    // The bytes tell the type where the name has no extension: report gains .pdf from its head,
    // and blob, whose bytes say nothing, becomes .bin. IMG_1.jpg is taken for a JPEG by its name,
    // although its content is no picture.
    struct Case {
        const char* what;
        QString source;
        QString ext;
        QString name;
        std::optional<QString> mime;
        ShareKind kind;
    } cases[] = {
        {"a PDF without an extension", file(QStringLiteral("report"), 100, pdf), QStringLiteral("pdf"),
         QStringLiteral("report.pdf"), QStringLiteral("application/pdf"), ShareKind::file},
        {"nothing to tell the type", file(QStringLiteral("blob"), 100, QByteArray("\0\xde\xad\0\xbe\xef\0\0", 8)), QStringLiteral("bin"),
         QStringLiteral("blob.bin"), QStringLiteral("application/octet-stream"), ShareKind::file},
        {"a photo by its extension", file(QStringLiteral("IMG_1.jpg"), 100), QStringLiteral("jpg"), QStringLiteral("IMG_1.jpg"),
         QStringLiteral("image/jpeg"), ShareKind::image},
        {"a PDF of exactly the limit", file(QStringLiteral("big.pdf"), ShareLimits::maxFileBytes, pdf), QStringLiteral("pdf"),
         QStringLiteral("big.pdf"), QStringLiteral("application/pdf"), ShareKind::file},
        {"a video far above the limit", file(QStringLiteral("clip.mp4"), 100 * 1024 * 1024), QStringLiteral("mp4"),
         QStringLiteral("clip.mp4"), QStringLiteral("video/mp4"), ShareKind::video},
    };
    // The file limit is inclusive, so big.pdf passes at exactly maxFileBytes. It does not bind a
    // video here: clip.mp4 is staged at 100 * 1024 * 1024 bytes.
    for (const Case& c : cases) {
        const ShareIncomingLoader::Loaded out = load({c.source});
        ASSERT_EQ(out.items.size(), 1u) << c.what;
        const ShareIncoming& item = out.items[0];
        const auto match = freshName.match(QFileInfo(item.url).fileName());
        ASSERT_TRUE(match.hasMatch()) << c.what << " " << item.url.toStdString();
        EXPECT_EQ(match.captured(1), c.ext) << c.what;
        EXPECT_EQ(QFileInfo(item.url).path(), staging.path()) << c.what;
        EXPECT_EQ(item.originalName, c.name) << c.what;
        EXPECT_EQ(item.mime, c.mime) << c.what;
        EXPECT_EQ(item.kind, c.kind) << c.what;
        EXPECT_EQ(item.size, QFileInfo(c.source).size()) << c.what;
        EXPECT_EQ(QFileInfo(item.url).size(), QFileInfo(c.source).size()) << c.what;
        EXPECT_TRUE(QFile::exists(c.source)) << c.what << ": copied, not moved";
    }
}

TEST_F(ShareIncomingLoaderTest, WhatIsNoRegularFileOrTooBigIsNotCopied)
{
    const QString fifo = sources.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QDir(sources.path()).mkdir(QStringLiteral("folder"));
    const QString linkTarget = file(QStringLiteral("real.txt"), 5);
    const QString link = sources.filePath(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(linkTarget, link));
    const QString over = file(QStringLiteral("over.pdf"), ShareLimits::maxFileBytes + 1, "%PDF-1.4\n");

    // The pipe has no writer: a copy of it would never end.
    const ShareIncomingLoader::Loaded out =
        load({fifo, QStringLiteral("/dev/zero"), sources.filePath(QStringLiteral("folder")), sources.filePath(QStringLiteral("gone")),
              link, over});
    // The pipe, the device, the folder and the missing path make 4. The PDF one byte over the
    // limit is not among them, as it is reported apart with its size.
    EXPECT_EQ(out.failed, 4);
    ASSERT_EQ(out.items.size(), 1u);
    // A link is followed to its regular file, but the item keeps the link's own name, not
    // real.txt.
    EXPECT_EQ(out.items[0].originalName, QStringLiteral("link.txt"));
    ASSERT_EQ(out.tooBig.size(), 1u);
    EXPECT_EQ(out.tooBig[0], (ShareIncomingLoader::TooBig{QStringLiteral("over.pdf"), ShareLimits::maxFileBytes + 1}));
    EXPECT_EQ(stagedFiles(), 1);
}

// Each file not taken is named with why, before anything is sent: a missing one, a folder,
// an empty picture (which would fail only at the send) and one that cannot be read.
TEST_F(ShareIncomingLoaderTest, AFileNotTakenIsNamedWithWhy)
{
    QDir(sources.path()).mkdir(QStringLiteral("Документы"));
    const QString locked = file(QStringLiteral("locked.pdf"), 10, "%PDF-1.4\n");
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
    // Permission bits do not stop root from reading, so the locked file can prove nothing in such
    // a run.
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        // QFileInfo::fileName() is empty for a path that ends in a slash, so the folder given that
        // way needs its slash left out before it can be named.
        QString path;
        QString line;
    } cases[] = {
        {"a missing file", sources.filePath(QStringLiteral("нет.png")), QStringLiteral("«нет.png»: такого файла нет.")},
        {"a folder", sources.filePath(QStringLiteral("Документы")),
         QStringLiteral("«Документы» — это папка, а отправить можно только файлы.")},
        {"a folder given with its slash", sources.filePath(QStringLiteral("Документы/")),
         QStringLiteral("«Документы» — это папка, а отправить можно только файлы.")},
        {"an empty picture", file(QStringLiteral("empty.png"), 0, {}), QStringLiteral("«empty.png» — пустой файл, отправлять нечего.")},
        {"a file the user may not read", locked,
         root ? QString() : QStringLiteral("«locked.pdf»: прочитать не удалось.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.line.isEmpty())
            continue; // root reads every file
        const ShareIncomingLoader::Loaded out = load({c.path});
        EXPECT_TRUE(out.items.empty());
        // A named file still counts as failed; MacShareModel takes the named lines off this count
        // to find how many are left without one.
        EXPECT_EQ(out.failed, 1);
        EXPECT_EQ(out.unreadable, QStringList{c.line});
    }
    EXPECT_EQ(stagedFiles(), 0);
}

TEST_F(ShareIncomingLoaderTest, TextsAddressesAndTitlesMakeTheSharedText)
{
    struct Case {
        const char* what;
        QStringList arguments;
        std::optional<QString> text;
    } cases[] = {
        {"nothing", {}, std::nullopt},
        {"a title and an address", {QStringLiteral("--title"), QStringLiteral("Статья"), QStringLiteral("https://example.org/a")},
         QStringLiteral("Статья\nhttps://example.org/a")},
        {"the same text twice", {QStringLiteral("--text"), QStringLiteral("https://example.org/a"), QStringLiteral("https://example.org/a")},
         QStringLiteral("https://example.org/a")},
        {"blank text", {QStringLiteral("--text"), QStringLiteral(" \n ")}, std::nullopt},
        {"a title with a file", {QStringLiteral("--title"), QStringLiteral("Статья"), QStringLiteral("https://example.org/a"),
                                 file(QStringLiteral("p.jpg"), 10)},
         QStringLiteral("https://example.org/a")},
    };
    // The parts are joined by a line break, a repeated one is kept once and blank text counts as
    // none. With p.jpg in the share the title is dropped and the address alone remains.
    for (const Case& c : cases)
        EXPECT_EQ(load(c.arguments).text, c.text) << c.what;

    QBuffer input;
    input.setData(QByteArray("из стандартного ввода"));
    input.open(QIODevice::ReadOnly);
    // A lone - as the value of --text stands for the input device, so the text is read from the
    // buffer.
    EXPECT_EQ(load({QStringLiteral("--text"), QStringLiteral("-")}, &input).text, QStringLiteral("из стандартного ввода"));
}

TEST_F(ShareIncomingLoaderTest, ADroppedPictureIsStagedAsAJPEG)
{
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QMimeData data;
    data.setImageData(picture);
    const ShareIncomingLoader::Loaded out =
        runTask(ShareIncomingLoader(staging.path()).load(ShareInputs::fromMimeData(data)));
    ASSERT_EQ(out.items.size(), 1u);
    EXPECT_TRUE(out.items[0].url.endsWith(QStringLiteral(".jpg")));
    EXPECT_EQ(out.items[0].mime, QStringLiteral("image/jpeg"));
    EXPECT_EQ(out.items[0].kind, ShareKind::image);
    // A dropped picture has no source file to compare with, so the size is checked against the
    // staged copy. JPEG is lossy, which is why the dimensions are compared below rather than the
    // pixels.
    EXPECT_EQ(out.items[0].size, QFileInfo(out.items[0].url).size());
    EXPECT_EQ(QImage(out.items[0].url).size(), QSize(30, 20));

    // File URLs become inputs as well; just that step is checked here, nothing is loaded.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(file(QStringLiteral("d.pdf"), 10, "%PDF-1.4\n"))});
    EXPECT_EQ(ShareInputs::fromMimeData(files).items.size(), 1u);
}

// What follows --text or --title is its value, so --help there is text to share, while -h after
// a.png is a request.
TEST(ShareInputs, HelpIsAskedOnlyOutsideAValue)
{
    const struct {
        QStringList arguments;
        bool help;
    } cases[] = {
        {{QStringLiteral("--help")}, true},
        {{QStringLiteral("a.png"), QStringLiteral("-h")}, true},
        {{QStringLiteral("--text"), QStringLiteral("--help")}, false},
        {{QStringLiteral("--title"), QStringLiteral("-h"), QStringLiteral("a.png")}, false},
        {{QStringLiteral("a.png"), QStringLiteral("--text"), QStringLiteral("-")}, false},
        {{}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShareInputs::asksForHelp(c.arguments), c.help) << c.arguments.join(u' ').toStdString();
    EXPECT_TRUE(ShareInputs::usage().startsWith(QStringLiteral("Использование: QeltMacShare")));
}
