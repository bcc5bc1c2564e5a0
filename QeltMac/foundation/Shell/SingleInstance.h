#pragma once
// One running program per user. The first launch holds a lock for its whole life and
// listens on a local socket in a private folder; a later launch finds the lock taken,
// hands its arguments (the URLs it was opened with) to the first one and exits.
// The lock goes with its process, kill -9 included, so a crashed first launch never
// keeps a later one from starting.

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtNetwork/QLocalServer>

#include <chrono>
#include <memory>

namespace qelt {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role { primary, handedOver, failed };

    // Bytes a hand-over may carry; more is refused.
    static constexpr qint64 maxMessageBytes = 64 * 1024;

    // The folder defaults to `defaultFolder()`.
    explicit SingleInstance(QString folder = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR/qelt when the runtime folder is ours and private, else the
    // caches folder's "run"; empty when neither can be made private.
    static QString defaultFolder();
    QString socketPath() const;

    // Becomes the first instance, or hands the arguments over. Blocks for at most the
    // time-out, once, at start-up and before any window exists.
    Role start(const QStringList& arguments, std::chrono::milliseconds timeout = std::chrono::seconds(3));

Q_SIGNALS:
    // A later launch handed over its arguments: the program shows its main window.
    void activated(const QStringList& arguments);

private:
    bool handOver(const QStringList& arguments, std::chrono::milliseconds timeout) const;
    void onConnection();

    QString m_folder;
    int m_lockFd = -1;
    std::unique_ptr<QLocalServer> m_server;
};

// The arguments that are URLs of the program's own "vamo" scheme or https links.
QStringList linkArguments(const QStringList& arguments);

} // namespace qelt
