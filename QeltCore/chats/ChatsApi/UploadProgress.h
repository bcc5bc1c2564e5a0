#pragma once
// The process-wide hub of upload progress, keyed by upload: senders report
// fractions from any thread, views follow the changes on the main thread.

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <mutex>
#include <optional>

namespace qelt {

class UploadProgress : public QObject {
    Q_OBJECT

public:
    struct Change {
        QString key;
        std::optional<double> fraction; // absent: the upload is over
        friend bool operator==(const Change&, const Change&) = default;
    };

    explicit UploadProgress(QObject* parent = nullptr);

    // Clamped to 0...1; stored and published only when its whole percent differs
    // from the value already held for the key.
    void set(const QString& key, double fraction);
    // As set() with sent of total; nothing for a total below 1.
    void report(const QString& key, qint64 sent, qint64 total);
    // Removes the key; publishes only when it was held.
    void clear(const QString& key);
    std::optional<double> fraction(const QString& key) const;

    // Sent of total, clamped to 0...1; none for a total of 0 or less.
    static std::optional<double> fraction(qint64 sent, qint64 total);
    // The progress over `count` items sent one after another, `index` of them done and
    // the current one `fraction` of the way; with no items the fraction as it is.
    static double combined(qint64 index, qint64 count, double fraction);

Q_SIGNALS:
    // Always on the main thread.
    void changed(const qelt::UploadProgress::Change& change);

private:
    void publish(Change change);

    mutable std::mutex m_lock;
    QHash<QString, double> m_values;
};

} // namespace qelt
