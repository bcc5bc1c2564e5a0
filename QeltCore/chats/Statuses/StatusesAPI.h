#pragma once
// The REST client of the classic statuses contract over the one APIClient: the feed
// with its remembered first page, one author's statuses, creating, liking, viewing and
// deleting, the comments (remembered), and the device's set of viewed statuses per
// sign-in. Every id reaches a path as one escaped segment.

#include "Api/APIClient.h"
#include "Statuses/StatusItem.h"

#include <QtCore/QSet>
#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

namespace qelt {

// A status to create; the publishing flow fills it after the upload.
struct StatusDraft {
    QString kind;
    QString videoUrl;
    std::optional<QString> thumbUrl;
    std::optional<QString> caption;
    std::optional<qint64> durationMs;
    std::optional<qint64> width;
    std::optional<qint64> height;

    // The caption trimmed and left out when blank; unset fields are absent, never null.
    JSONValue jsonValue() const;
    friend bool operator==(const StatusDraft&, const StatusDraft&) = default;
};

class StatusesAPI {
public:
    static inline const QString viewedKey = QStringLiteral("statuses-viewed-075");

    struct Like {
        bool liked = false;
        qint64 likes = 0;
        friend bool operator==(const Like&, const Like&) = default;
    };

    explicit StatusesAPI(APIClient& api) : m_api(&api) {}
    APIClient& api() const { return *m_api; }

    // The first page (no cursor) is remembered per limit; later pages are not.
    QCoro::Task<std::vector<StatusItem>> feed(std::optional<QString> cursor, int limit, TaskContext ctx = {}) const;
    std::optional<std::vector<StatusItem>> savedFeed(int limit) const;
    // Refused with CancellationError when the expected session is no longer current.
    QCoro::Task<std::vector<StatusItem>> byAuthor(QString authorId, std::optional<APIRequestSession> expectedSession,
                                                  TaskContext ctx = {}) const;
    QCoro::Task<StatusItem> create(StatusDraft draft, TaskContext ctx = {}) const;
    // The server toggles; the answer says where it ended.
    QCoro::Task<Like> toggleLike(QString id, TaskContext ctx = {}) const;
    // Never fails: the count is the server's business.
    QCoro::Task<void> view(QString id, TaskContext ctx = {}) const;
    QCoro::Task<void> remove(QString id, TaskContext ctx = {}) const;
    QCoro::Task<std::vector<StatusComment>> comments(QString id, TaskContext ctx = {}) const;
    std::optional<std::vector<StatusComment>> savedComments(const QString& id) const;
    // The text goes as it is; the caller trims.
    QCoro::Task<StatusComment> addComment(QString id, QString text, TaskContext ctx = {}) const;
    QCoro::Task<void> removeComment(QString commentId, TaskContext ctx = {}) const;
    struct Upload {
        QString url;
        std::optional<QString> thumbUrl;
        friend bool operator==(const Upload&, const Upload&) = default;
    };
    // The media of a new status ("status.mp4", "thumb.jpg", "photo.jpg"), through the
    // runtime client's route while one is attached; the body file goes however it ends.
    QCoro::Task<Upload> uploadMedia(QString path, std::optional<QString> fileName, TaskContext ctx = {}) const;
    QCoro::Task<QString> uploadFile(QString path, std::optional<QString> fileName, TaskContext ctx = {}) const;

    // The viewed statuses of the cache's current scope: texts of the stored array.
    QSet<QString> viewed075() const;
    // Written sorted, only while the scope is still the signed-in one.
    void saveViewed075(const QSet<QString>& ids, const JSONDiskCache::Scope& scope) const;
    JSONDiskCache::Scope ownership075() const;

    static QString statusPath(const QString& id);
    static QString commentsPath(const QString& id);

private:
    QCoro::Task<JSONValue> sendFor(APIRequest request, std::optional<APIRequestSession> expectedSession,
                                   TaskContext ctx) const;

    APIClient* m_api;
};

} // namespace qelt
