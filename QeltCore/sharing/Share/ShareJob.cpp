/*
 * Builds share jobs, works out what is left to do in them and converts them to and from the JSON
 * record. make() fixes a client id for each chat and message pair at creation; from then on a
 * delivery is known by that id, and remaining() is simply the pairs whose id is not in sent.
 * Uploads are tracked separately, by file name. encoded() and decode() must agree on keys and on
 * which values may be absent, since the record is how two programs share a job's progress.
 */
#include "Share/ShareJob.h"

#include "Chats/StoredForm.h"

#include <QtCore/QRandomGenerator>
#include <QtCore/QUuid>

namespace qelt {

QString rawValue(ShareKind kind)
{
    // ShareKind::file leaves the switch and shares the final return, so a value outside the
    // enumeration would also be written as "file".
    switch (kind) {
    case ShareKind::image:
        return QStringLiteral("image");
    case ShareKind::video:
        return QStringLiteral("video");
    case ShareKind::file:
        break;
    }
    return QStringLiteral("file");
}

std::optional<ShareKind> shareKindFromRawValue(QStringView raw)
{
    // The match is exact: "Image" gives none, and decode() then refuses the whole record. These
    // strings must stay equal to those of rawValue(), or stored jobs become unreadable.
    if (raw == u"image")
        return ShareKind::image;
    if (raw == u"video")
        return ShareKind::video;
    if (raw == u"file")
        return ShareKind::file;
    return std::nullopt;
}

ShareKind shareKindOf(const std::optional<QString>& mime)
{
    if (!mime)
        return ShareKind::file;
    // Lower-casing makes "IMAGE/PNG" an image. The slash is part of the test, so a bare "image" is
    // a file.
    const QString m = mime->toLower();
    if (m.startsWith(QLatin1String("image/")))
        return ShareKind::image;
    if (m.startsWith(QLatin1String("video/")))
        return ShareKind::video;
    return ShareKind::file;
}

ShareJob ShareJob::make(QString id, Date createdAt, QString userId, QStringList chatIds, std::vector<Message> messages)
{
    ShareJob job;
    job.id = std::move(id);
    job.createdAt = createdAt;
    job.userId = std::move(userId);
    // The ids are made before chatIds and messages are moved into the job; after the moves the
    // arguments could no longer be relied on for the names and the count.
    job.clientIds = generatedClientIds(createdAt, chatIds, qsizetype(messages.size()));
    job.chatIds = std::move(chatIds);
    job.messages = std::move(messages);
    return job;
}

QString ShareJob::newId()
{
    // Only hex digits and hyphens, so the id can serve as the name of the job's folder.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

std::map<QString, QStringList> ShareJob::generatedClientIds(Date createdAt, const QStringList& chatIds, qsizetype count)
{
    std::map<QString, QStringList> out;
    const qint64 base = createdAt.microsecondsSinceEpoch;
    // Runs on across chats and does not restart for each one, which keeps the numeric parts
    // distinct within a job. With createdAt at 1000 µs, chats A and B and two messages, A gets
    // 1001 and 1002, B gets 1003 and 1004.
    qint64 k = 0;
    for (const QString& chat : chatIds) {
        QStringList ids;
        for (qsizetype i = 0; i < count; ++i) {
            ++k;
            ids << QStringLiteral("local_") + QString::number(base + k) + u'_'
                    + QString::number(QRandomGenerator::global()->generate());
        }
        // Assignment replaces an earlier list for the same chat: for chats A, B, A and two
        // messages, A ends up with the ids numbered 5 and 6.
        out[chat] = ids;
    }
    return out;
}

// Goes chat by chat in the order of chatIds and, within a chat, in message order; importPending
// derives message times from this order. With chats A and B, two messages, and A's first id in
// sent, the result is A/1, B/0, B/1.
std::vector<ShareJob::Delivery> ShareJob::remaining() const
{
    std::vector<Delivery> out;
    for (const QString& chat : chatIds) {
        const auto found = clientIds.find(chat);
        // A chat without a list of ids has nothing to deliver under, so it adds nothing.
        if (found == clientIds.end())
            continue;
        const QStringList& ids = found->second;
        // Stops at the shorter of the two lists, so a record whose counts differ cannot yield an
        // index outside messages.
        for (qsizetype i = 0; i < ids.size() && i < qsizetype(messages.size()); ++i)
            if (!sent.contains(ids[i]))
                out.push_back({chat, int(i), ids[i]});
    }
    return out;
}

std::vector<ShareJob::File> ShareJob::filesToUpload() const
{
    std::vector<File> out;
    QSet<QString> seen;
    for (const Message& m : messages)
        for (const File& f : m.files) {
            // A file used by several messages is listed once, at its first use; it is marked as
            // seen even when its upload is already recorded.
            if (seen.contains(f.file))
                continue;
            seen.insert(f.file);
            if (uploads.find(f.file) == uploads.end())
                out.push_back(f);
        }
    return out;
}

namespace {

JSONValue texts(const QStringList& list)
{
    JSONArray out;
    out.reserve(list.size());
    for (const QString& t : list)
        out.push_back(JSONValue(t));
    return JSONValue(std::move(out));
}

JSONValue fileJSON(const ShareJob::File& f)
{
    // The keys are set in alphabetical order, as in encoded(), in keeping with the record's sorted
    // form; put a new key in its alphabetical place.
    StoredWriter w;
    w.setInteger(QStringLiteral("durationMs"), f.durationMs);
    w.set(QStringLiteral("file"), JSONValue(f.file));
    w.set(QStringLiteral("kind"), JSONValue(rawValue(f.kind)));
    w.setText(QStringLiteral("mime"), f.mime);
    w.setText(QStringLiteral("name"), f.name);
    w.setInteger(QStringLiteral("size"), f.size);
    return std::move(w).value();
}

QStringList requiredTexts(const JSONValue& value, const QStringList& path)
{
    // The loop below dereferences array, so it relies on mismatch() throwing and not returning.
    const JSONArray* array = value.array();
    if (!array)
        StoredReader::mismatch(path, "array", value);
    QStringList out;
    for (qsizetype i = 0; i < qsizetype(array->size()); ++i)
        out << StoredReader::textValue((*array)[i], StoredReader::elementPath(path, i));
    return out;
}

} // namespace

QByteArray ShareJob::encoded() const
{
    JSONArray messageList;
    for (const Message& m : messages) {
        JSONArray fileList;
        for (const File& f : m.files)
            fileList.push_back(fileJSON(f));
        StoredWriter w;
        w.set(QStringLiteral("files"), JSONValue(std::move(fileList)));
        w.setText(QStringLiteral("text"), m.text);
        messageList.push_back(std::move(w).value());
    }
    // clientIds and uploads are std::map, so walking them already gives their members in key
    // order.
    std::vector<JSONObject::Member> ids;
    for (const auto& [chat, list] : clientIds)
        ids.emplace_back(chat, texts(list));
    std::vector<JSONObject::Member> uploaded;
    for (const auto& [file, attachment] : uploads)
        uploaded.emplace_back(file, attachment.stored());
    // A QSet has no stable order of iteration; without the sort, the same job could encode to
    // different bytes from one run to the next.
    QStringList sentList(sent.begin(), sent.end());
    sentList.sort();

    StoredWriter w;
    w.set(QStringLiteral("chatIds"), texts(chatIds));
    w.set(QStringLiteral("clientIds"), JSONValue(JSONObject(std::move(ids))));
    w.set(QStringLiteral("createdAt"), StoredDate::json(createdAt));
    w.set(QStringLiteral("id"), JSONValue(id));
    w.setDate(QStringLiteral("leaseUntil"), leaseUntil);
    w.set(QStringLiteral("messages"), JSONValue(std::move(messageList)));
    // Written only when set, so a job that never had the flag stays distinct from one where it is
    // false.
    if (paused)
        w.set(QStringLiteral("paused"), JSONValue(*paused));
    w.set(QStringLiteral("sent"), texts(sentList));
    w.set(QStringLiteral("uploads"), JSONValue(JSONObject(std::move(uploaded))));
    w.set(QStringLiteral("userId"), JSONValue(userId));
    return std::move(w).value().encoded();
}

std::optional<ShareJob> ShareJob::decode(const QByteArray& bytes)
{
    // The readers report a missing key or a wrong type by throwing Error, which ends as none
    // below. The job is filled in a local variable, so a caller never sees one that is half read.
    try {
        const JSONValue root = JSONValue::fromData(bytes);
        const StoredReader r(root, {});
        ShareJob job;
        job.chatIds = requiredTexts(r.required(QStringLiteral("chatIds")), r.path(QStringLiteral("chatIds")));
        // The chat is appended to the path so that an error raised inside the list points at the
        // exact entry.
        for (const auto& [chat, list] : r.requiredObject(QStringLiteral("clientIds")))
            job.clientIds[chat] = requiredTexts(list, r.path(QStringLiteral("clientIds")) << chat);
        job.createdAt = r.requiredDate(QStringLiteral("createdAt"));
        job.id = r.requiredText(QStringLiteral("id"));
        job.leaseUntil = r.date(QStringLiteral("leaseUntil"));
        const JSONArray& messageList = r.requiredArray(QStringLiteral("messages"));
        for (qsizetype i = 0; i < qsizetype(messageList.size()); ++i) {
            const StoredReader m(messageList[i], StoredReader::elementPath(r.path(QStringLiteral("messages")), i));
            Message message;
            const JSONArray& fileList = m.requiredArray(QStringLiteral("files"));
            for (qsizetype j = 0; j < qsizetype(fileList.size()); ++j) {
                const StoredReader f(fileList[j], StoredReader::elementPath(m.path(QStringLiteral("files")), j));
                File file;
                file.durationMs = f.integer(QStringLiteral("durationMs"));
                file.file = f.requiredText(QStringLiteral("file"));
                const std::optional<ShareKind> kind = shareKindFromRawValue(f.requiredText(QStringLiteral("kind")));
                // One unknown kind rejects the whole job; leaving out only that file would deliver
                // an incomplete share.
                if (!kind)
                    return std::nullopt;
                file.kind = *kind;
                file.mime = f.text(QStringLiteral("mime"));
                file.name = f.text(QStringLiteral("name"));
                file.size = f.integer(QStringLiteral("size"));
                message.files.push_back(std::move(file));
            }
            message.text = m.text(QStringLiteral("text"));
            job.messages.push_back(std::move(message));
        }
        job.paused = r.flag(QStringLiteral("paused"));
        // Order is lost and repeated ids collapse, which is harmless because sent is only asked
        // whether it contains an id.
        for (const QString& s : requiredTexts(r.required(QStringLiteral("sent")), r.path(QStringLiteral("sent"))))
            job.sent.insert(s);
        for (const auto& [file, attachment] : r.requiredObject(QStringLiteral("uploads")))
            job.uploads[file] = Attachment::fromStored(attachment, r.path(QStringLiteral("uploads")) << file);
        job.userId = r.requiredText(QStringLiteral("userId"));
        return job;
    } catch (const Error&) {
        return std::nullopt;
    }
}

} // namespace qelt
