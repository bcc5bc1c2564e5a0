#pragma once
// The showcase: an offline stand-in for the server that answers every request to
// 127.0.0.1 port 9 (the discard port) with "server unavailable", the request record
// it reads, and a sample signed-in profile. Nothing switches it on by itself; a
// build that wants it hands ShowcaseNetworkManager to the clients.

#include "Account/CurrentUserSource.h"
#include "Account/User.h"
#include "Values/JSONValue.h"

#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <optional>

class QIODevice;

namespace qelt {

struct DemoRequest {
    QString method = QStringLiteral("GET");
    // The address's path without a leading "/api".
    QString path;
    // The last value of each name; "" for an item without value.
    QMap<QString, QString> query;
    std::optional<JSONValue> body;
    QMap<QString, QString> params;

    static DemoRequest fromRequest(const QByteArray& method, const QUrl& url, QIODevice* body);
};

struct DemoAnswer {
    int status = 503;
    JSONValue json;
};
DemoAnswer demoAnswer(const DemoRequest& request);

namespace Showcase {
bool intercepts(const QUrl& url);
} // namespace Showcase

// Answers intercepted requests itself, a short moment later, as a server would.
class ShowcaseNetworkManager : public QNetworkAccessManager {
    Q_OBJECT
public:
    static constexpr int answerDelayMs = 150;
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override;
};

// The sample profile the showcase is signed in with. Main thread only.
class DemoSession : public QObject, public CurrentUserSource {
    Q_OBJECT
public:
    explicit DemoSession(QObject* parent = nullptr);
    // The one the showcase shows, made at its first use and kept for the program's life.
    static DemoSession& shared();
    static User sampleUser();

    std::optional<User> user() const override { return m_user; }
    void setUser(const User& user) override;

Q_SIGNALS:
    void userChanged();

private:
    std::optional<User> m_user;
};

} // namespace qelt
