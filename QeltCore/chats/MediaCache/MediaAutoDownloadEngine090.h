#pragma once
// Automatic download of incoming media: which photos and voice messages of new
// messages are fetched without the user asking, within a byte budget and a count of
// offers per window, at most two at a time, only from the service's own upload
// addresses and only with the bearer of the signed-in account, and how a finished file
// is published. The cache, the transfer and the preparation are ports the application
// gives. Main thread.

#include "Api/APIRequestSession.h"
#include "Api/CancelToken.h"
#include "Chats/ChatMessage.h"
#include "Media/MediaAutoDownload090.h"
#include "Support/SharedTask.h"
#include "Values/Date.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QCoro/QCoroTask>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qelt {

class APIClient;
class MediaAutoDownloadSettings090;

enum class MediaAutoDownloadFailure090 { cancelled, invalidResponse, unauthorized, forbidden, tooLarge, transport };

// Only a transport failure is worth a second try.
inline bool retryable(MediaAutoDownloadFailure090 failure)
{
    return failure == MediaAutoDownloadFailure090::transport;
}

// What one capped transfer gave: the partial file (now the caller's) and its bytes, or
// the failure and the bytes received before it (its partial file already gone).
struct MediaAutoDownloadTransfer090 {
    std::optional<QString> file;
    MediaAutoDownloadFailure090 failure = MediaAutoDownloadFailure090::cancelled;
    qint64 bytes = 0;

    static MediaAutoDownloadTransfer090 downloaded(QString file, qint64 bytes) { return {std::move(file), {}, bytes}; }
    static MediaAutoDownloadTransfer090 failed(MediaAutoDownloadFailure090 failure, qint64 bytes)
    {
        return {std::nullopt, failure, bytes};
    }
    bool isDownloaded() const { return file.has_value(); }
};

// A downloaded file readied for its place: `publish` makes it visible (true when it
// did), `afterPublish` follows a successful one, `discard` drops what is left either way.
struct MediaAutoDownloadPrepared090 {
    std::function<bool()> publish;
    std::function<void()> afterPublish;
    std::function<void()> discard;
};

// The one request of a transfer: the address and its bearer, nothing cached reused.
struct MediaAutoDownloadRequest090 {
    // Silence allowed between two answers' bytes, and the whole transfer's length.
    static constexpr int timeoutMs = 20'000;
    static constexpr int resourceTimeoutMs = 60'000;
    QUrl url;
    QString bearer;
    int wholeTimeoutMs = resourceTimeoutMs;
};

// The signed-in account the downloads belong to: built only for a non-empty user id
// that is the session's own, while that session is current. Two are the same account
// when owner and session are equal.
struct MediaAutoDownloadAuthority090 {
    // The sign-in's checks (the API client's, in the program).
    struct Access {
        std::function<bool(const APIRequestSession&)> isCurrent;
        // May throw; an error reads as no token.
        std::function<QCoro::Task<std::optional<QString>>()> accessToken;
        // Runs the operation while the session's identity is held steady and still
        // current, and answers its result; false without running it otherwise.
        std::function<bool(const APIRequestSession&, const std::function<bool()>&)> whileHeld;
    };

    QString owner;
    APIRequestSession session;
    std::shared_ptr<const Access> access;

    static std::optional<MediaAutoDownloadAuthority090> make(const QString& owner, const APIRequestSession& session,
                                                             std::shared_ptr<const Access> access);
    // The API client's checks: its session test, its token broker, and its commit lease
    // with the disk cache's scope checked under it. The client must outlive them.
    static std::shared_ptr<const Access> accessOf(APIClient& api);

    bool isCurrent() const;
    // The bearer-authorised request for a trusted address; none for any other address
    // (the token is then not read), without a token, or once the session moved on.
    QCoro::Task<std::optional<MediaAutoDownloadRequest090>> request(QUrl url, QUrl origin) const;
    bool publishPrepared(const std::function<bool()>& publish) const;

    friend bool operator==(const MediaAutoDownloadAuthority090& a, const MediaAutoDownloadAuthority090& b)
    {
        return a.owner == b.owner && a.session == b.session;
    }
};

// The engine as the application drives it.
class MediaAutoDownloadControl090 {
public:
    virtual ~MediaAutoDownloadControl090() = default;
    virtual void updateContext(const MediaAutoDownloadContext090& context) = 0;
    virtual void setOwner(std::optional<MediaAutoDownloadAuthority090> owner) = 0;
    virtual void setExecutionAllowed(bool allowed) = 0;
    virtual void cancelPending() = 0;
    // A message deleted or edited: its jobs for addresses it no longer carries end
    // (deleted, it carries none); every other job goes on.
    virtual void dropMessage(const QString& messageId, const std::vector<Attachment>& remaining) = 0;
    virtual void enqueue(const std::vector<ChatMessage>& messages, const APIRequestSession& session) = 0;
};

// The engine's queue and budget.
struct MediaAutoDownloadLimits090 {
    int queue = 24;
    int offeredPerWindow = 96;
    qint64 bytesPerWindow = 41'943'040;
    double windowSeconds = 900;
    // 1...24, 1...96, 1 byte...100 MiB, 60...3600 s (NaN: 3600).
    MediaAutoDownloadLimits090 clamped() const;
};

class MediaAutoDownloadEngine090 final : public QObject, public MediaAutoDownloadControl090 {
    Q_OBJECT
public:
    using Kind = MediaAutoDownloadKind090;

    using Limits = MediaAutoDownloadLimits090;

    // Every port is awaited on the main thread; `transfer` ends with a cancelled failure
    // once its token is cancelled, `discard` removes the file if it is still there.
    struct Ports {
        std::function<QCoro::Task<bool>(QUrl url, Kind kind)> cached;
        std::function<QCoro::Task<MediaAutoDownloadTransfer090>(MediaAutoDownloadRequest090 request, qint64 cap,
                                                                CancelToken cancel)>
            transfer;
        std::function<QCoro::Task<std::optional<MediaAutoDownloadPrepared090>>(QUrl url, Kind kind, QString file)>
            prepare;
        std::function<void(QString file)> discard;
    };

    using Clock = std::function<Date()>;
    using Pause = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;

    static constexpr int maxRunning = 2;
    static constexpr int maxLooked = 64;
    static constexpr int maxTaken = 24;
    static constexpr int maxAttachments = 4;
    static constexpr std::chrono::milliseconds retryDelay{500};

    // The settings must outlive the engine. Without a clock the system time is read;
    // without a pause the retry waits on a timer.
    MediaAutoDownloadEngine090(MediaAutoDownloadSettings090& settings, QUrl origin, Ports ports, Limits limits = {},
                               Clock clock = {}, Pause pause = {}, QObject* parent = nullptr);
    ~MediaAutoDownloadEngine090() override;

    void setOwner(std::optional<MediaAutoDownloadAuthority090> owner) override;
    void updateContext(const MediaAutoDownloadContext090& context) override;
    void setExecutionAllowed(bool allowed) override;
    void cancelPending() override;
    void dropMessage(const QString& messageId, const std::vector<Attachment>& remaining) override;
    void revoke(const QString& chatId);
    void enqueue(const std::vector<ChatMessage>& messages, const APIRequestSession& session) override;
    // Done when no job runs, counting the jobs the running ones start.
    QCoro::Task<void> settle();

    const Limits& limits() const { return m_limits; }
    qint64 publishedCount() const { return m_published; }
    qint64 receivedBytes() const { return m_received; }
    int activeCount() const { return int(m_active.size()); }
    int queuedCount() const { return int(m_queue.size()); }
    qint64 availableBytes() const { return m_available; }

private:
    struct Job {
        QUrl url;
        Kind kind = Kind::photo;
        std::optional<qint64> declared;
        QString chat;
        QString message;
        MediaAutoDownloadAuthority090 authority;
        qint64 generation = 0;
        CancelToken cancel;
    };
    struct Running {
        CancelToken cancel;
        SharedTask done;
        QString message;
        QUrl url;
    };

    void invalidate();
    void rollWindow();
    void pump();
    bool isCurrent(const Job& job) const;
    std::optional<qint64> capFor(const Job& job) const;
    static QCoro::Task<void> run(QPointer<MediaAutoDownloadEngine090> self, Job job);

    MediaAutoDownloadSettings090& m_settings;
    QUrl m_origin;
    Ports m_ports;
    Limits m_limits;
    Clock m_clock;
    Pause m_pause;
    std::optional<MediaAutoDownloadAuthority090> m_authority;
    MediaAutoDownloadContext090 m_context = MediaAutoDownloadContext090::unavailable;
    bool m_executionAllowed = false;
    qint64 m_generation = 0;
    std::deque<Job> m_queue;
    QHash<quint64, Running> m_active;
    quint64 m_nextJob = 0;
    QSet<QString> m_seen;
    qint64 m_offered = 0;
    QSet<QString> m_revoked;
    quint64 m_window = 0;
    Date m_windowStart;
    qint64 m_available = 0;
    qint64 m_published = 0;
    qint64 m_received = 0;
};

} // namespace qelt
