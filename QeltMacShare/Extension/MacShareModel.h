#pragma once
// The state and logic of one share window: who is signed in (from the chat list the
// application leaves in the share folder), the chats offered, the search, the chosen
// chats and the caption, the staged items, and the send: each item prepared, the files
// and texts laid out as messages, one share job written and handed to the application.
// It never talks to the server. Main thread.

#include "ChatSearch/ShareRanking.h"
#include "Share/ShareJobStore.h"
#include "Share/ShareMediaPreparing.h"
#include "Share/ShareSnapshot.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace qelt {

class MacShareModel final : public QObject {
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
    enum class Closing { handedOff, cancelled };

    static inline const QString handedOffLabel = QStringLiteral("Передано в VAMO");
    static constexpr int closeDelayMs = 350;

    struct Dependencies {
        std::optional<ShareJobStore> jobs;
        ShareMediaPreparing* media = nullptr; // outlives the model
        std::function<void()> handOff;
        std::function<Date()> now;
    };

    explicit MacShareModel(Dependencies deps, QObject* parent = nullptr);
    ~MacShareModel() override;

    // Shows who is signed in and their chats from a snapshot read elsewhere (the
    // program reads it off the window's thread); none, or no share folder: signed out.
    void start(std::optional<ShareSnapshot> snapshot);
    // The staging folder for the incoming items, when someone is signed in.
    std::optional<QString> beginCopying();
    void setIncoming(std::vector<ShareIncoming> items, std::optional<QString> text,
                     std::vector<std::pair<std::optional<QString>, qint64>> tooBig, int failed,
                     QStringList unreadable = {});

    const Access& access() const { return m_access; }
    bool isSignedOut() const { return std::holds_alternative<SignedOut>(m_access); }
    const std::vector<ChatSummary>& chats() const { return m_chats; }
    const QHash<QString, MyChatActivity>& activity() const { return m_activity; }
    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    const QStringList& selected() const { return m_selected; }
    const QString& caption() const { return m_caption; }
    void setCaption(const QString& caption);
    const std::vector<ShareIncoming>& items() const { return m_items; }
    const std::optional<QString>& sharedText() const { return m_sharedText; }
    bool copying() const { return m_copying; }
    const QStringList& problems() const { return m_problems; }
    const std::optional<ShareProgress>& progress() const { return m_progress; }
    void setProgress(std::optional<ShareProgress> progress);
    const std::optional<QString>& error() const { return m_error; }
    void setError(std::optional<QString> error);
    const std::optional<Closing>& closing() const { return m_closing; }
    void setClosing(Closing closing);
    bool closeAfterError() const { return m_closeAfterError; }
    const std::optional<QString>& staging() const { return m_staging; }
    bool isSending() const { return m_sendCancel != nullptr; }

    // Worked out once for each change of the chats or the query.
    const ShareSections& sections() const;
    QStringList selectedTitles() const;
    QString title(const QString& chatId) const;
    static QString title(const ChatSummary& chat);
    bool canSend() const;
    void toggle(const QString& chatId);
    void send();
    // Cancels a send under way, if any.
    void cancelSend();
    void dropStaging();

    // The window's actions.
    void close();
    void cancelSending();
    void dismissError();

Q_SIGNALS:
    void accessChanged();
    void chatsChanged();
    void queryChanged();
    void selectedChanged();
    void captionChanged();
    void itemsChanged();
    void copyingChanged();
    void problemsChanged();
    void progressChanged();
    void errorChanged();
    void closingChanged();
    // The send ended, in whatever way.
    void sendEnded();

private:
    QCoro::Task<void> runSend(QString userId, std::vector<ShareIncoming> items, QStringList chatIds, QString caption,
                              std::optional<QString> sharedText, ShareJobStore jobs,
                              std::shared_ptr<ShareCancellation> cancel);
    void removePrepared(const std::vector<ShareJob::File>& prepared);

    Dependencies m_deps;
    Access m_access = Checking{};
    std::vector<ChatSummary> m_chats;
    QHash<QString, MyChatActivity> m_activity;
    mutable std::optional<ShareSections> m_sections;
    QString m_query;
    QStringList m_selected;
    QString m_caption;
    std::vector<ShareIncoming> m_items;
    std::optional<QString> m_sharedText;
    bool m_copying = false;
    QStringList m_problems;
    std::optional<ShareProgress> m_progress;
    std::optional<QString> m_error;
    std::optional<Closing> m_closing;
    std::optional<QString> m_staging;
    std::shared_ptr<ShareCancellation> m_sendCancel;
    bool m_closeAfterError = false;
};

} // namespace qelt
