#pragma once
// Delivers one share job by itself, straight through the chats API, for an edition whose
// share program sends what the user shares: every target chat checked, each staged file
// uploaded once, every message sent to every chat under its client id, and the record
// written after every step under a lease that keeps the application's import away. A
// stop clears the lease (and a cancel pauses the job), so that the application or a
// later run delivers exactly what is left. Main thread; the record's file work runs on
// the sender's worker.
//
// Also the pieces that let such a program act for the account signed in to the
// application: a keychain store that never deletes the account's items, and who that
// account is.

#include "Secrets/SecureStore.h"
#include "Share/ShareJobStore.h"
#include "Share/ShareMediaPreparing.h"
#include "Share/ShareRules.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class ChatsAPI;
class LocalSettings;
class SerialQueue;
class TokenStore;
class UserDefaults;

class ShareSender {
public:
    // Seconds each renewal gives the job, from now.
    static constexpr qint64 lease = 300;
    static constexpr qint64 deliveryWeight = 65'536;
    // A single upload outlasting the lease renews it from its progress, at most so often.
    static constexpr qint64 renewDuringUploadSeconds = 60;
    // The share texts' own: one wording wherever a share meets nobody signed in.
    static constexpr const QString& signedOutText = ShareTexts::signedOut;
    static inline const QString networkText = QStringLiteral("Ошибка сети. Проверьте подключение.");

    enum class Outcome { sent, deferred, cancelled };

    // Without `currentUserId` jobs go whoever made them.
    ShareSender(ChatsAPI& api, ShareJobStore jobs, std::function<Date()> now,
                std::function<std::optional<QString>()> currentUserId = {});
    ~ShareSender();

    // `progress` gets fractions 0 to 1, on the main thread.
    QCoro::Task<Outcome> run(QString jobId, std::function<void(double)> progress,
                             std::shared_ptr<ShareCancellation> cancel = {});
    // Lets go of the job's lease; the rest of the record stays.
    QCoro::Task<void> release(QString jobId);
    const std::optional<QString>& failureMessage() const { return m_failureMessage; }

private:
    QCoro::Task<void> save(ShareJob job);

    ChatsAPI& m_api;
    ShareJobStore m_jobs;
    std::function<Date()> m_now;
    std::function<std::optional<QString>()> m_currentUserId;
    std::optional<QString> m_failureMessage;
    std::unique_ptr<SerialQueue> m_worker;
};

// A keychain store over another that reads and writes through and never deletes.
class KeepSessionStore final : public SecureStore {
public:
    explicit KeepSessionStore(SecureStore& base) : m_base(base) {}
    std::optional<QString> read(const QString& key) override { return m_base.read(key); }
    void write(const QString& key, const QString& value, KeychainAccessibility accessibility) override
    {
        m_base.write(key, value, accessibility);
    }
    void remove(const QString&) override {}
    std::optional<KeychainAccessibility> accessibility(const QString& key) override { return m_base.accessibility(key); }

private:
    SecureStore& m_base;
};

struct ShareSession {
    // The token store of the application's account, over a keychain that keeps its items.
    struct Tokens {
        std::unique_ptr<KeepSessionStore> keychain;
        std::unique_ptr<LocalSettings> settings;
        std::unique_ptr<TokenStore> store;
    };
    static Tokens tokens(SecureStore& keychain, UserDefaults& defaults);
    // The account whose session the store holds: none without a refresh token or a
    // readable profile.
    static std::optional<QString> signedInUserId(SecureStore& keychain);
    ShareSession() = delete;
};

} // namespace qelt
