#pragma once
// One share job: what the share program hands to the application through the share
// folder. The application imports it as pending messages; a sender that delivers it
// itself records its uploads and deliveries in the same record ("job.json").

#include "Chats/Attachment.h"
#include "Values/Date.h"
#include "Values/JSONValue.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <map>
#include <optional>
#include <vector>

namespace qelt {

enum class ShareKind { image, video, file };
QString rawValue(ShareKind kind);
std::optional<ShareKind> shareKindFromRawValue(QStringView raw);
// "image/…" and "video/…" (any case) are media, everything else a file.
ShareKind shareKindOf(const std::optional<QString>& mime);

struct ShareJob {
    struct File {
        QString file; // one path component inside the staging and job folders
        std::optional<QString> name;
        ShareKind kind = ShareKind::file;
        std::optional<QString> mime;
        std::optional<qint64> size;
        std::optional<qint64> durationMs;
        friend bool operator==(const File&, const File&) = default;
    };
    struct Message {
        std::vector<File> files;
        std::optional<QString> text;
        friend bool operator==(const Message&, const Message&) = default;
    };
    struct Delivery {
        QString chatId;
        int index = 0;
        QString clientId;
        friend bool operator==(const Delivery&, const Delivery&) = default;
    };

    QString id;
    Date createdAt;
    QString userId;
    QStringList chatIds;
    std::vector<Message> messages;
    std::map<QString, QStringList> clientIds;
    QSet<QString> sent;
    std::map<QString, Attachment> uploads;
    std::optional<Date> leaseUntil;
    std::optional<bool> paused;

    // A new job; the client ids of every (chat, message) are made from createdAt.
    static ShareJob make(QString id, Date createdAt, QString userId, QStringList chatIds, std::vector<Message> messages);
    static QString newId();
    // "local_<createdAt in µs + k>_<random>", k counting 1, 2, … over the whole job; a
    // chat named twice keeps the list made at its last place.
    static std::map<QString, QStringList> generatedClientIds(Date createdAt, const QStringList& chatIds, qsizetype count);

    std::vector<Delivery> remaining() const;
    bool isComplete() const { return remaining().empty(); }
    bool isLeased(Date at) const { return leaseUntil && *leaseUntil > at; }
    bool isPaused() const { return paused.value_or(false); }
    std::vector<File> filesToUpload() const;

    // The record's JSON: keys sorted at every level, no spaces.
    QByteArray encoded() const;
    // None when a required key is missing, a value has the wrong type or a kind is unknown.
    static std::optional<ShareJob> decode(const QByteArray& bytes);

    friend bool operator==(const ShareJob&, const ShareJob&) = default;
};

} // namespace qelt
