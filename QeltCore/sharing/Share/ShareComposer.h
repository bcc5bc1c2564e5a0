#pragma once
// The model of a share screen that sends by itself instead of handing the share to the
// application: who is signed in, the chats one may share to (the snapshot first, then one
// refresh), the chosen chats, the caption and the staged items; a send prepares each
// item, writes one share job and runs it through the share sender, reporting progress,
// partial results, a pause and failures in the user's words. Main thread; file work on
// its own worker. The desktop share program hands its jobs to the application instead,
// so no screen here drives it.

#include "ChatSearch/ShareRanking.h"
#include "Chats/MyChatActivity.h"
#include "Chats/ChatSummary.h"
#include "Share/ShareJobStore.h"
#include "Share/ShareMediaPreparing.h"
#include "Share/ShareSender.h"
#include "Share/ShareSnapshot.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace qelt {

class SerialQueue;

class ShareComposer final : public QObject {
    Q_OBJECT
public:
    struct SignedIn {
        QString userId;
        friend bool operator==(const SignedIn&, const SignedIn&) = default;
    };
    struct Checking {
        friend bool operator==(const Checking&, const Checking&) = default;
    };
    struct SignedOut {
        friend bool operator==(const SignedOut&, const SignedOut&) = default;
    };
    using Access = std::variant<SignedIn, Checking, SignedOut>;

    static inline const QString remainingLaterText =
        QStringLiteral(" Оставшиеся сообщения появятся в VAMO, когда вы откроете приложение.");
    static inline const QString stoppedText =
        QStringLiteral("Отправка остановлена. Повтор продолжит оставшиеся сообщения.");

    // What runs one share job: the share sender, or a stand-in.
    struct Sending {
        std::function<QCoro::Task<ShareSender::Outcome>(QString jobId, std::function<void(double)> progress,
                                                        std::shared_ptr<ShareCancellation> cancel)>
            run;
        std::function<std::optional<QString>()> failureMessage;
        // The sender outlives the composer.
        static Sending of(ShareSender& sender);
    };

    struct Dependencies {
        std::function<std::optional<QString>()> userId;
        std::function<std::optional<ShareSnapshot>()> snapshot;
        std::function<QCoro::Task<std::vector<ChatSummary>>()> fetchChats;
        ShareJobStore jobs{QString()};
        Sending sender;
        ShareMediaPreparing* media = nullptr; // outlives the composer
        std::function<void(std::vector<ChatSummary>)> donate;
        std::function<Date()> now;
        std::function<std::optional<QString>(const QString& userId)> localName;
    };

    explicit ShareComposer(Dependencies deps, QObject* parent = nullptr);
    ~ShareComposer() override;

    void start(std::optional<QString> preselect);
    void beginCopying(QString staging, std::optional<QString> text);
    void setIncoming(std::vector<ShareIncoming> items, std::vector<std::pair<std::optional<QString>, qint64>> tooBig,
                     int failed);
    void toggle(const QString& chatId);
    bool isSelected(const QString& chatId) const { return m_selected.contains(chatId); }
    QString displayTitle(const ChatSummary& chat) const;
    // The names may have changed (the host's contact names arrived): observers ask again.
    void refreshDisplayNames() { Q_EMIT changed(); }
    ShareSections sections() const;
    QStringList selectedNames() const;
    bool canSend() const;
    void send();
    void cancelSend();
    void showError(QString message, bool closing);
    void dismissError();
    void close();
    void cleanup();

    const Access& access() const { return m_access; }
    const std::vector<ChatSummary>& chats() const { return m_chats; }
    const QHash<QString, MyChatActivity>& activity() const { return m_activity; }
    const QString& query() const { return m_query; }
    void setQuery(QString query);
    const QStringList& selected() const { return m_selected; }
    const QString& caption() const { return m_caption; }
    void setCaption(QString caption);
    const std::vector<ShareIncoming>& items() const { return m_items; }
    const std::optional<QString>& sharedText() const { return m_sharedText; }
    bool copying() const { return m_copying; }
    const QStringList& problems() const { return m_problems; }
    const std::optional<ShareProgress>& progress() const { return m_progress; }
    const std::optional<QString>& error() const { return m_error; }
    void setError(std::optional<QString> error);
    bool finished() const { return m_finished; }
    bool hasPausedBatch() const { return m_pausedJobId.has_value(); }
    bool isSending() const { return m_sendCancel != nullptr; }

Q_SIGNALS:
    // Any published value changed, or the names shown may have.
    void changed();
    // A send task ended, in whatever way.
    void sendEnded();

private:
    struct Snapshot {
        QString userId;
        std::vector<ShareIncoming> items;
        QStringList chatIds;
        QString caption;
        std::optional<QString> sharedText;
    };
    QCoro::Task<void> refresh(QString userId);
    QCoro::Task<void> sendTask(Snapshot what, std::shared_ptr<ShareCancellation> cancel);
    QCoro::Task<void> runJob(QString jobId, QStringList chatIds, double start, std::shared_ptr<ShareCancellation> cancel);
    QCoro::Task<void> discard(std::vector<ShareJob::File> prepared);
    void setProgress(std::optional<ShareProgress> progress);
    void deny(const std::vector<ChatSummary>& chats);
    void finish();

    Dependencies m_deps;
    std::unique_ptr<SerialQueue> m_worker;
    Access m_access = Checking{};
    std::vector<ChatSummary> m_chats;
    QHash<QString, MyChatActivity> m_activity;
    QString m_query;
    QStringList m_selected;
    QString m_caption;
    std::vector<ShareIncoming> m_items;
    std::optional<QString> m_sharedText;
    bool m_copying = false;
    QStringList m_problems;
    std::optional<ShareProgress> m_progress;
    std::optional<QString> m_error;
    bool m_finished = false;
    std::optional<QString> m_staging;
    std::shared_ptr<ShareCancellation> m_sendCancel;
    bool m_closeAfterError = false;
    std::optional<QString> m_pausedJobId;
    // Counts the sending runs: a report posted by an earlier run is not this one's progress.
    quint64 m_run = 0;
    QSet<QString> m_denied;
};

} // namespace qelt
