/*
 * Uploads a small file through StatusesAPI and checks two things: how the server's answer is read,
 * and that the temporary multipart body is gone afterwards, on success and on failure. The body
 * files are counted in a folder under the test's own home, and each count is compared with the one
 * taken before the first upload.
 */
#include "StatusesStore/StatusesFixture.h"

#include "ChatsApi/MultipartFile.h"
#include "Harness/TempHome.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

using namespace qelt;
using namespace qelt::test;

namespace {

class StatusUploadTest : public StatusesTest {
protected:
    // A cache folder of its own: the upload bodies of tests running beside it are not counted.
    TempHome home;
    QString mediaFile()
    {
        const QString path = folder.filePath(QStringLiteral("status.mp4"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'v'));
        return path;
    }
    // Counts whatever lies in the body folder, so it is only meaningful as a difference from an
    // earlier count.
    static qsizetype bodyFiles()
    {
        return QDir(MultipartFile::bodyFolder()).entryList(QDir::Files).size();
    }
};

TEST_F(StatusUploadTest, AnUploadReadsItsAddressesAndLeavesNoBodyFile)
{
    struct Case {
        const char* name;
        TestServer::Answer answer;
        StatusesAPI::Upload upload;
    };
    const std::vector<Case> cases = {
        {"both", TestServer::Answer(200, R"({"url":"/uploads/s.mp4","thumbUrl":"/uploads/s.jpg"})"),
         {"/uploads/s.mp4", QString("/uploads/s.jpg")}},
        {"no preview", TestServer::Answer(200, R"({"url":"/uploads/s.mp4"})"), {"/uploads/s.mp4", std::nullopt}},
        {"neither", TestServer::Answer(200, R"({"thumbUrl":""})"), {"", std::nullopt}},
    };
    const QString path = mediaFile();
    const qsizetype before = bodyFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->force(QStringLiteral("/api/statuses/upload"), c.answer);
        EXPECT_EQ(runTask(StatusesAPI(*client).uploadMedia(path, QStringLiteral("status.mp4"))), c.upload);
        EXPECT_EQ(bodyFiles(), before);
    }
    // From here on the server fails uploads; the body file must go although the call ends by
    // throwing.
    switchClassic(QJsonObject{{"uploadStatus", 500}});
    EXPECT_THROW(runTask(StatusesAPI(*client).uploadFile(path, std::nullopt)), APIError);
    EXPECT_EQ(bodyFiles(), before);
}

} // namespace
