#pragma once
// Receives the one answer of a stories exchange and accepts it only under strict
// checks: the expected address, an accepted status, a private no-store answer
// that varies by authorization, no partial content and no age, a sound length
// within the limit; JSON answers carry the JSON media type, media answers carry
// nosniff and no cache validators, and a HEAD probe names a media type, its
// length and byte ranges and carries no body. No redirect is followed and no
// credentials are offered. The first outcome wins; a failure also stops the transfer.

#include "Stories/StoryMediaTransport114.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>

#include <exception>
#include <mutex>
#include <optional>

class QNetworkReply;

namespace qelt {

class StoryMediaReceiver114 final : public QObject {
    Q_OBJECT

public:
    struct Options {
        QUrl expectedURL;
        // Asked in every callback; a no ends the exchange with CancellationError.
        StoryMediaTransport114::Admission admission;
        qint64 maximumBytes = 524288;
        QList<int> statuses{200};
        bool json = true;
        // A probe without a body.
        bool head = false;
    };

    explicit StoryMediaReceiver114(Options options);

    // Watches the reply (which stays owned by the caller) until the outcome is settled.
    void receive(QNetworkReply* reply);
    // Fails the waiting request with CancellationError; safe from any thread.
    void cancelPending();
    // An authentication challenge arrived: answered without credentials (main thread).
    void challenged();
    // Settles with this failure unless an outcome came first (main thread).
    void fail(std::exception_ptr error);

    bool isFinished() const;
    // The accepted body, or the failure rethrown; only once finished.
    QByteArray result() const;

    // The admission, called under the receiver's lock.
    bool admitsLocked() const { return !m_options.admission || m_options.admission(); }
    std::mutex& lock() const { return m_lock; }
    bool isFinishedLocked() const { return m_finished; }

Q_SIGNALS:
    // Emitted once, on a later turn of the event loop than the settling callback.
    void settled();

private:
    void onMetaData();
    void onReadyRead();
    void onFinished();
    bool admitted();
    // Failures stop the transfer; the first outcome wins.
    void settle(std::exception_ptr error, std::optional<QByteArray> body = std::nullopt);
    [[nodiscard]] std::exception_ptr checkHeaders() const;

    Options m_options;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_body;
    std::optional<qint64> m_contentLength;
    bool m_headersChecked = false;

    mutable std::mutex m_lock;
    bool m_finished = false;
    std::exception_ptr m_error;
    QByteArray m_result;
};

} // namespace qelt
