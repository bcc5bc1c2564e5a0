#pragma once
// What a share screen hands its items over as and gets back: a staged item, the
// progress it shows, a refusal worded for the user, and the one operation through which
// a share model has an item prepared for sending.

#include "Chats/ShareRejected.h"
#include "Share/ShareJob.h"
#include "Support/Error.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace qelt {

// One shared file copied into the share's staging folder.
struct ShareIncoming {
    QString url; // the staged copy's path
    std::optional<QString> originalName;
    std::optional<QString> mime;
    ShareKind kind = ShareKind::file;
    std::optional<qint64> size;
    const QString& id() const { return url; }
    friend bool operator==(const ShareIncoming&, const ShareIncoming&) = default;
};

struct ShareProgress {
    double fraction = 0; // 0 to 1
    QString label;
    friend bool operator==(const ShareProgress&, const ShareProgress&) = default;
};

// The cancellation of one send: whoever works for it looks at it, or hears it.
class ShareCancellation final : public QObject {
    Q_OBJECT
public:
    bool isCancelled() const { return m_cancelled; }
    void cancel()
    {
        if (m_cancelled)
            return;
        m_cancelled = true;
        Q_EMIT cancelled();
    }

Q_SIGNALS:
    void cancelled();

private:
    bool m_cancelled = false;
};

class ShareMediaPreparing {
public:
    virtual ~ShareMediaPreparing() = default;
    // Makes the file to send inside the staging folder ("prep_…") and answers its entry.
    // Throws ShareRejected, CancellationError, or the file system's error. `progress`
    // gets fractions 0 to 1 on the main thread. Main thread; the heavy work runs elsewhere.
    virtual QCoro::Task<ShareJob::File> prepare(ShareIncoming item, QString staging,
                                                std::function<void(double)> progress,
                                                std::shared_ptr<ShareCancellation> cancel) = 0;
};

} // namespace qelt
