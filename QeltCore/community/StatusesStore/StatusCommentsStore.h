#pragma once
// The comment thread of one status while it is on screen: the remembered comments at
// once, the current list, sending, deleting and reporting, on the classic contract or,
// for a story, on the stories contract under the sign-in the thread was opened in.
// Tells the statuses store the status's comment count. Main thread only; work that
// resumes after the store is gone writes nothing.

#include "Account/CurrentUserSource.h"
#include "Presentation/CommentSendResult.h"
#include "Reports/ReportKinds.h"
#include "Statuses/StatusesAPI.h"
#include "Stories/StoriesAPI114.h"

#include <QtCore/QObject>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace qelt {

using StatusCommentSendResult = CommentSendResult;

class StatusCommentsStore final : public QObject {
    Q_OBJECT
public:
    using CountChanged = std::function<void(const QString& statusId, qint64 count)>;

    // The stories client and the captured session go together (a story's thread);
    // without them the classic contract serves it, unless the status is protected.
    StatusCommentsStore(const StatusItem& status, StatusesAPI api, StoriesAPI114* stories114,
                        std::optional<APIRequestSession> captured114, CurrentUserSource& session,
                        CountChanged onCountChanged, QObject* parent = nullptr);

    const QString& statusId() const { return m_statusId; }
    const std::vector<StatusComment>& items() const { return m_items; }
    bool isLoading() const { return m_isLoading; }
    bool isSending() const { return m_isSending; }
    bool usesProtectedReports114() const { return m_protected114 && m_stories114; }
    std::optional<QString> currentUserID114() const;

    // None on success, else the text to show.
    QCoro::Task<std::optional<QString>> load();
    QCoro::Task<void> refresh();
    QCoro::Task<StatusCommentSendResult> send(QString text);
    QCoro::Task<std::optional<QString>> remove(StatusComment comment);
    bool canDelete(const StatusComment& comment) const;
    QCoro::Task<std::optional<QString>> report114(StatusComment comment, ReportReason reason,
                                                  std::optional<QString> detail);

Q_SIGNALS:
    void changed();

private:
    bool usesStories() const { return m_stories114 && m_captured114; }
    // Throws CancellationError unless the thread's sign-in is still the signed-in one.
    void checkStorySession() const;
    QCoro::Task<std::vector<StatusComment>> fetch();
    qint64 reportedCount() const;
    void reportCount();

    QString m_statusId;
    std::vector<StatusComment> m_items;
    bool m_isLoading = true;
    bool m_isSending = false;
    StatusesAPI m_api;
    std::optional<StoriesAPI114> m_stories114;
    std::optional<APIRequestSession> m_captured114;
    bool m_protected114;
    CurrentUserSource& m_session;
    CountChanged m_onCountChanged;
    bool m_loadedOK = false;
    qint64 m_knownCount;
    bool m_showingSaved = false;
};

} // namespace qelt
