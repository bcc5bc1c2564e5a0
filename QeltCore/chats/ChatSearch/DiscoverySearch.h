#pragma once
// The channels and people that one typed text finds, each list fetched side by side
// after a short pause. Channels come through a port of the channel subsystem, which
// also words their failures; with none the channel list stays idle. Main thread only.

#include "Api/AccountLifetime.h"
#include "Api/CancelToken.h"
#include "Api/TaskContext.h"
#include "ChatSearch/UserSearchResult.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace qelt {

class APIClient;

struct FoundChannel {
    QString id;
    QString name;
    QString slug;
    QString preview; // the last post's text, or "Канал · @slug"
    bool pinned = false;
    bool muted = false;
    std::optional<QString> avatarUrl;
    bool subscribed = false;
    friend bool operator==(const FoundChannel&, const FoundChannel&) = default;
};

// One kind of the discovery's results; named apart from the stores' FetchState, with
// which it shares the namespace.
template<typename T>
struct DiscoveryFetch {
    enum class Phase { idle, loading, loaded, failed };
    Phase phase = Phase::idle;
    std::vector<T> items;
    QString error; // what the user reads while failed
    bool isLoaded() const { return phase == Phase::loaded; }
    friend bool operator==(const DiscoveryFetch&, const DiscoveryFetch&) = default;
};

class DiscoverySearch final : public QObject {
    Q_OBJECT
public:
    using ChannelFetch = std::function<QCoro::Task<std::vector<FoundChannel>>(QString query, TaskContext ctx)>;
    using FailureText = std::function<QString(const std::exception_ptr& failure)>;
    static constexpr int debounceMs = 350;
    static constexpr int maxQueryLength = 100;

    // Without a channel fetch no channels are looked for; without their own wording a
    // channel failure reads like a people one.
    explicit DiscoverySearch(APIClient& api, ChannelFetch channels = {}, FailureText channelFailure = {},
                             QObject* parent = nullptr);
    ~DiscoverySearch() override;

    // Trimmed, one leading "@" dropped, trimmed again, cut to 100 characters.
    static QString normalised(const QString& text);
    // A failed people search: the request's own text, else the network text.
    static QString failureText(const std::exception_ptr& failure);

    const QString& query() const { return m_query; }
    const DiscoveryFetch<FoundChannel>& channelResults() const { return m_channels; }
    const DiscoveryFetch<UserSearchResult>& userResults() const { return m_users; }
    // The channel of that id among the loaded results, if any.
    const FoundChannel* foundChannel(const QString& channelId) const;

    void search(const QString& text);
    void resetSearch();
    // A membership the user's channels now have (a row action, its answer, a live event):
    // a channel already found shows it; one left stays found, unsubscribed, neither
    // pinned nor muted.
    void applyMembership(const QString& channelId, std::optional<bool> pinned, std::optional<bool> muted,
                         bool subscribed);
    QTimer& debounce() { return m_debounce; }
    // The signed-in account's scope: a search answers only while it lives. Until it is
    // handed one (a tool, a test) the search works under AccountLifetime::unended().
    void followAccount(AccountLifetime account) { m_account = std::move(account); }

Q_SIGNALS:
    void changed();

private:
    void start();
    QCoro::Task<void> fetchUsers(quint64 run, QString query, CancelToken cancel);
    QCoro::Task<void> fetchChannels(quint64 run, QString query, CancelToken cancel);

    APIClient& m_api;
    ChannelFetch m_channelFetch;
    FailureText m_channelFailure;
    QTimer m_debounce;
    QString m_query;
    DiscoveryFetch<FoundChannel> m_channels;
    DiscoveryFetch<UserSearchResult> m_users;
    quint64 m_run = 0;
    CancelToken m_cancel;
    AccountLifetime m_account = AccountLifetime::unended();
};

} // namespace qelt
