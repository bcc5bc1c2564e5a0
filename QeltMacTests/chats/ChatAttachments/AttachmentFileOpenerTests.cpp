// Opening a received file from its copy in the Downloads folder, over a fake media port.

#include "ChatAttachments/AttachmentFileOpener.h"
#include "ChatInfo/ChatGallery.h"

#include "Harness/TestTask.h"
#include "MediaCache/MediaAddress.h"
#include "MediaCache/MediaFiles.h"
#include "MediaViewer/MediaDownloads.h"
#include "Settings/UserDefaults.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

namespace qelt {

using test::runTask;

namespace {

// Answers every address with one file of the test's.
class OneFileMediaFiles final : public MediaFiles {
public:
    QString path;
    std::optional<MediaFileError> error;
    int asked = 0;

    std::optional<QUrl> address(const QString& text) const override
    {
        return MediaAddress::resolve(text, QUrl(QStringLiteral("https://qelt.example")), {});
    }
    QCoro::Task<QString> file(QUrl) override
    {
        ++asked;
        if (error)
            throw *error;
        co_return QString(path);
    }
    QCoro::Task<std::optional<QString>> cachedFile(QUrl) override { co_return std::nullopt; }
    QCoro::Task<QImage> image(QUrl, int) override { co_return QImage(); }
    QCoro::Task<QImage> localImage(QString, int) override { co_return QImage(); }
    QCoro::Task<bool> store(QString, QUrl) override { co_return false; }
    void prefetch(QUrl) override {}
};

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

struct OpeningReceived : ::testing::Test {
    QTemporaryDir root;
    OneFileMediaFiles files;
    UserDefaults defaults{UserDefaults::inMemory};
    QStringList launched;
    QStringList toasts;
    std::unique_ptr<MediaDownloads> downloads;
    std::unique_ptr<AttachmentFileOpener> opener;
    ChatMessage message;
    Attachment report;

    OpeningReceived()
    {
        files.path = root.filePath(QStringLiteral("cache-file"));
        writeFile(files.path, "report bytes");
        MediaDownloads::Hooks hooks;
        hooks.downloadsFolder = downloadsFolder();
        downloads = std::make_unique<MediaDownloads>(files, &defaults, hooks, QTimeZone::utc());
        AttachmentFileOpener::Hooks openerHooks;
        openerHooks.confirm = [](QString) -> QCoro::Task<bool> { co_return true; };
        openerHooks.launch = [this](const QUrl& file) {
            launched << file.toLocalFile();
            return true;
        };
        opener = std::make_unique<AttachmentFileOpener>(files, openerHooks, root.filePath(QStringLiteral("private")));
        opener->setDownloads(downloads.get());
        message.id = QStringLiteral("m1");
        report.kind = QStringLiteral("file");
        report.url = QStringLiteral("/uploads/r.pdf");
        report.name = QStringLiteral("отчёт.pdf");
    }
    QString downloadsFolder() const { return root.filePath(QStringLiteral("Загрузки")); }
    QString inDownloads(const QString& name) const { return downloadsFolder() + QLatin1Char('/') + name; }
    bool open(const Attachment& attachment)
    {
        return runTask(opener->open(message, attachment, [this](QString text) { toasts << text; }));
    }
};

} // namespace

TEST_F(OpeningReceived, AFileOpensFromItsOneCopyInDownloadsWhileTheCopyIsThere)
{
    const QString copy = inDownloads(QStringLiteral("отчёт.pdf"));
    ASSERT_TRUE(open(report));
    EXPECT_EQ(launched, QStringList{copy});
    EXPECT_EQ(contents(copy), "report bytes");
    EXPECT_EQ(files.asked, 1);

    // Opened again: the same copy, nothing fetched or written anew.
    ASSERT_TRUE(open(report));
    EXPECT_EQ(launched.last(), copy);
    EXPECT_EQ(files.asked, 1);

    // "Show in folder" finds that very copy.
    MediaDownloads::Hooks hooks;
    QStringList revealed;
    hooks.downloadsFolder = downloadsFolder();
    hooks.reveal = [&revealed](QString file) -> QCoro::Task<bool> {
        revealed << file;
        co_return true;
    };
    MediaDownloads viewer(files, &defaults, hooks, QTimeZone::utc());
    ViewerItem item{QString(), message, report, std::nullopt};
    EXPECT_TRUE(runTask(viewer.showInFolder(item)));
    EXPECT_EQ(revealed, QStringList{copy});

    // The user deleted it: the next open copies it again.
    ASSERT_TRUE(QFile::remove(copy));
    ASSERT_TRUE(open(report));
    EXPECT_EQ(launched.last(), copy);
    EXPECT_EQ(files.asked, 2);

    // Another file of the same name takes the next free one; the first stays.
    Attachment other = report;
    other.url = QStringLiteral("/uploads/other.pdf");
    ASSERT_TRUE(open(other));
    EXPECT_EQ(launched.last(), inDownloads(QStringLiteral("отчёт (1).pdf")));
    EXPECT_EQ(contents(copy), "report bytes");
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("private"))));
}

TEST_F(OpeningReceived, AFileThatCannotBeFetchedIsNeitherCopiedNorOpened)
{
    files.error = MediaFileError(MediaFileError::Case::notFound, 404);
    EXPECT_FALSE(open(report));
    EXPECT_TRUE(launched.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(inDownloads(QStringLiteral("отчёт.pdf"))));
    EXPECT_EQ(toasts, QStringList{ChatGallery::Texts::shareFailed});
    EXPECT_FALSE(defaults.object(MediaDownloads::savedFilesKey).has_value());
}

} // namespace qelt
