#pragma once
// The client of the versioned stories contract over the shared API client. Every
// operation names the sign-in it belongs to (the expected session) and, for a
// write, the caller's admission; before sending, after the answer and after
// reading it, the session must still be current with a user of the identifier
// form and the admission must still say yes, or the operation ends with
// CancellationError, also when the server has already carried out a write.
// Answers are read strictly; nothing partial reaches the caller.

#include "Account/User.h"
#include "Api/APIClient.h"
#include "Reports/ReportKinds.h"
#include "Stories/StoryContract114.h"
#include "Stories/StoryMatch114.h"
#include "Stories/StoryMediaTransport114.h"
#include "Stories/StoryRead114.h"
#include "Stories/StoryWriteOperation114.h"

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

namespace qelt {

class StoriesAPI114 {
public:
    using Admission = StoryMediaTransport114::Admission;

    explicit StoriesAPI114(APIClient& api) : api(&api), configuration(StoryMediaTransport114::ephemeral()) {}

    APIClient* api;
    // A fresh network manager for every call.
    StoryMediaTransport114::Configuration configuration;

    // MARK: Records of the answers

    struct LikeResult {
        bool liked = false;
        qint64 likes = 0;

        // Throws StoryReadError114 invalidContract.
        static LikeResult read(const JSONValue& json);
        friend bool operator==(const LikeResult&, const LikeResult&) = default;
    };

    struct Comment {
        QString id;
        QString storyID;
        QString authorID;
        QString text;
        Date createdAt;
        User author;

        // One comment of the story `storyID`; throws StoryReadError114 invalidContract.
        static Comment read(const JSONValue& json, const QString& storyID);
        friend bool operator==(const Comment&, const Comment&) = default;
    };

    struct ReportResult {
        QString id;
        ReportTargetType targetType = ReportTargetType::status;
        QString targetID;
        ReportReason reason = ReportReason::other;
        QString status; // always "open"
        bool hidden = true;
        Date createdAt;

        // The answer to the report of that target; any of the reasons is taken.
        static ReportResult read(const JSONValue& json, ReportTargetType targetType, const QString& targetID);
        friend bool operator==(const ReportResult&, const ReportResult&) = default;
    };

    // A media file staged under one sign-in through one client: create takes it only
    // under that very session and client.
    struct PrivateAsset {
        StoryContract114::StagedAsset metadata;
        APIRequestSession session;
        APIClient* client = nullptr;
    };

    // YYYY-MM-DDTHH:MM:SS.mmmZ that writes back unchanged; throws invalidContract.
    static Date strictDate(const JSONValue& value);
    // Null is none, a text is that text; a missing key or another case throws invalidContract.
    static std::optional<QString> optionalText(QStringView key, const JSONValue& container);

    // MARK: Sessions and the guard

    // The session the context is bound to, else the client's current one.
    APIRequestSession requestSession(const TaskContext& ctx = {}) const;
    bool isCurrent(const APIRequestSession& session) const;
    // Not cancelled, current, a user of the identifier form, and the admission (when given) says yes.
    bool isAdmitted(const APIRequestSession& session, const Admission& admission, const TaskContext& ctx = {}) const;

    // MARK: Writes

    // The guarded write of one operation: the server's JSON.
    QCoro::Task<JSONValue> perform(StoryWriteOperation114 operation, APIRequestSession expectedSession,
                                   Admission admission = {}, TaskContext ctx = {}) const;
    // A write whose answer must be exactly {"ok": true}.
    QCoro::Task<void> performExpectingOK(StoryWriteOperation114 operation, APIRequestSession expectedSession,
                                         Admission admission = {}, TaskContext ctx = {}) const;

    QCoro::Task<LikeResult> toggleLike(QString storyID, APIRequestSession expectedSession, Admission admission = {},
                                       TaskContext ctx = {}) const;
    QCoro::Task<void> view(QString storyID, APIRequestSession expectedSession, Admission admission = {},
                           TaskContext ctx = {}) const;
    QCoro::Task<void> remove(QString storyID, APIRequestSession expectedSession, Admission admission = {},
                             TaskContext ctx = {}) const;
    // At most 200, no identifier twice, in the server's order.
    QCoro::Task<std::vector<Comment>> comments(QString storyID, APIRequestSession expectedSession,
                                               Admission admission = {}, TaskContext ctx = {}) const;
    // The new comment, which must be the session user's.
    QCoro::Task<Comment> addComment(QString storyID, QString text, APIRequestSession expectedSession,
                                    Admission admission = {}, TaskContext ctx = {}) const;
    QCoro::Task<void> deleteComment(QString commentID, APIRequestSession expectedSession, Admission admission = {},
                                    TaskContext ctx = {}) const;
    QCoro::Task<ReportResult> reportStory(QString storyID, ReportReason reason, std::optional<QString> comment,
                                          APIRequestSession expectedSession, Admission admission = {},
                                          TaskContext ctx = {}) const;
    QCoro::Task<ReportResult> reportComment(QString commentID, ReportReason reason, std::optional<QString> comment,
                                            APIRequestSession expectedSession, Admission admission = {},
                                            TaskContext ctx = {}) const;
    // 1 to StoryContract114::maxUploadBytes bytes; the receipt must name this kind and size.
    QCoro::Task<PrivateAsset> upload(QByteArray data, StoryContract114::Kind kind, APIRequestSession expectedSession,
                                     Admission admission = {}, TaskContext ctx = {}) const;
    // The created story, which must match what was asked for.
    QCoro::Task<StoryRead114::Item> create(PrivateAsset media, std::optional<PrivateAsset> thumbnail, QString caption,
                                           std::optional<qint64> durationMs, StoryContract114::Audience audience,
                                           APIRequestSession expectedSession, Admission admission = {},
                                           TaskContext ctx = {}) const;

    // MARK: Reads

    // The guarded read of one of the read paths.
    QCoro::Task<JSONValue> readJSON(QString path, QMap<QString, QString> query, APIRequestSession expectedSession,
                                    TaskContext ctx = {}) const;
    // One page (limit 1 to 30) of the feed or of one author, checked against the request.
    QCoro::Task<StoryRead114::Page> readPage(std::optional<StoryRead114::Scope> scope,
                                             std::optional<QString> authorID,
                                             std::optional<StoryRead114::Cursor> cursor, qint64 limit,
                                             APIRequestSession expectedSession, TaskContext ctx = {}) const;
    // Without a session: the context's, else the client's current one.
    QCoro::Task<StoryRead114::Page> feed(StoryRead114::Scope scope, std::optional<StoryRead114::Cursor> cursor,
                                         qint64 limit, std::optional<APIRequestSession> expectedSession = std::nullopt,
                                         TaskContext ctx = {}) const;
    // All of one author's current stories, at most 100, over as many pages as needed.
    QCoro::Task<std::vector<StoryRead114::Item>> byAuthor(QString authorID,
                                                          std::optional<APIRequestSession> expectedSession = std::nullopt,
                                                          TaskContext ctx = {}) const;
    QCoro::Task<StoryRead114::Capabilities> capabilities(std::optional<APIRequestSession> expectedSession = std::nullopt,
                                                         TaskContext ctx = {}) const;

    // MARK: Contact calls

    // The author's contact source as the server keeps it (keys it does not know are ignored).
    QCoro::Task<StoryContract114::ContactSource>
    contactSource(std::optional<APIRequestSession> expectedSession = std::nullopt, TaskContext ctx = {}) const;
    // Which users the phone numbers belong to; the receipt must account for every number.
    QCoro::Task<StoryMatch114::Receipt> matchContacts(QStringList phones, APIRequestSession expectedSession,
                                                      Admission admission = {}, TaskContext ctx = {}) const;
    // Uploads a snapshot (never one naming the session user); the answer is the record it implies.
    QCoro::Task<StoryContract114::ContactSource> putContacts(StoryContract114::ContactsSnapshotRequest request,
                                                             APIRequestSession expectedSession,
                                                             Admission admission = {}, TaskContext ctx = {}) const;
    // Makes this device the contact source.
    QCoro::Task<StoryContract114::ContactSource> selectContactSource(QString baseRevision,
                                                                     APIRequestSession expectedSession,
                                                                     Admission admission = {}, TaskContext ctx = {}) const;
    // The record a put or select answered, exactly as the sent body implies: the
    // revision one past the base, this device the selected, current, writing source,
    // availability as sent with a strict validity end exactly when available.
    // Throws StoryReadError114 invalidContract.
    static StoryContract114::ContactSource acceptSource(const JSONValue& answer, const JSONValue& request);

private:
    // Throws CancellationError unless isAdmitted.
    void guard(const APIRequestSession& session, const Admission& admission, const TaskContext& ctx) const;
};

} // namespace qelt
