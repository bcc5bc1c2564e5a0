/*
 * Carries a local attachment to the server and turns the answer into one that a message can be
 * posted with. uploadAttachment fixes one session, lets isUploadable judge the path, awaits
 * FileUploadAPI and has uploaded merge the answer with what the local copy knew. Once a message's
 * files have server addresses, offerSentMedia pairs them with the queued ones and hands each pair
 * to a handler held in the shared frame, the scoped handler also getting an admission from
 * makeAdmission.
 */
#include "ChatsApi/ChatUploadsAPI.h"

#include "Chats/ChatRecordText.h"
#include "Chats/ContactCard110.h"
#include "ChatStore/ChatPendingRows.h"
#include "ChatStore/ChatStore.h"
#include "ChatsApi/FileUploadAPI.h"
#include "Support/Error.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace qelt {

namespace {

bool inRange(const std::optional<qint64>& value)
{
    return value && *value >= 1 && *value <= Attachment::maxDimension;
}

} // namespace

// MARK: - Upload sources

bool ChatUploadsAPI::isUploadable(const QString& path, const QStringList& folders)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    // Dot parts are refused in the text itself, before the file system is asked:
    // "/data/outbox/../other/a.jpg" fails here although it might resolve to a real file.
    for (const QString& part : path.split(QLatin1Char('/')))
        if (part == u"." || part == u"..")
            return false;
    // isFile follows links, so a link to a regular file would pass it; isSymLink has to be asked
    // as well.
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile())
        return false;
    // The parent is resolved and compared for equality, not as a prefix. With "/data/outbox"
    // allowed, "/data/outbox/a.jpg" matches but "/data/outbox/sub/a.jpg" does not, since its
    // parent is "/data/outbox/sub". A folder that does not exist resolves to an empty string and
    // matches nothing.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return false;
    for (const QString& allowed : folders) {
        const QString canonical = QFileInfo(allowed).canonicalFilePath();
        if (!canonical.isEmpty() && canonical == folder)
            return true;
    }
    return false;
}

// MARK: - Attachment upload

Attachment ChatUploadsAPI::uploaded(const Attachment& local, const JSONValue& response)
{
    const auto text = [&response](QStringView key) -> std::optional<QString> {
        const JSONValue* member = response.find(key);
        return member ? member->stringValue() : std::nullopt;
    };
    const auto integer = [&response](QStringView key) -> std::optional<qint64> {
        const JSONValue* member = response.find(key);
        return member ? member->intValue() : std::nullopt;
    };

    Attachment out;
    out.kind = local.kind;
    out.url = text(u"url").value_or(QString());
    out.name = text(u"name");
    out.size = integer(u"size");
    out.mime = text(u"mime");
    // A locally known duration wins; the server's is taken only when there is none and it is above
    // zero, so an answer of 0 leaves the field unset.
    if (local.durationMs)
        out.durationMs = local.durationMs;
    else if (const auto duration = integer(u"durationMs"); duration && *duration > 0)
        out.durationMs = duration;
    out.waveform = local.waveform;
    const auto width = integer(u"width");
    const auto height = integer(u"height");
    // The two sides are taken as a pair so that sizes from different sources do not mix: an answer
    // with width 800 and no height keeps both local values.
    if (inRange(width) && inRange(height)) {
        out.width = width;
        out.height = height;
    } else {
        out.width = local.width;
        out.height = local.height;
    }
    // Local sizes have not been checked yet, and here each side stands alone: a local 0 by 600
    // ends with no width and a height of 600.
    if (!inRange(out.width))
        out.width.reset();
    if (!inRange(out.height))
        out.height.reset();
    if (const auto thumb = text(u"thumbUrl"); thumb && !ChatRecordText::isBlank(*thumb))
        out.thumbUrl = thumb;
    if (const auto first = ContactCard110::fromName(local.contactName.value_or(QString()),
                                                    local.contactPhones.value_or(QStringList()))) {
        if (const auto card = ContactCard110::fromName(first->name, first->phones)) {
            out.contactName = card->name;
            out.contactPhones = card->phones;
        }
    }
    return out;
}

QCoro::Task<Attachment> ChatUploadsAPI::uploadAttachment(Attachment local, QString path, Progress progress,
                                                         TaskContext ctx)
{
    // The session is fixed once and bound into the upload, so that the checkpoint after the await
    // tests the same sign-in the request went out under.
    const APIRequestSession session = m_frame.resolve(ctx);
    m_frame.checkpoint(session, ctx);
    // A pending message names its files by address; only the app's own outbox and
    // staging folders may be read from, whatever a stored row says.
    if (!isUploadable(path, m_frame.m_uploadFolders))
        throw APIError::transport(URLErrorCode::noPermissionsToReadFile,
                                  QStringLiteral("the file is not in a folder that may be uploaded"));
    const JSONValue answer = co_await FileUploadAPI(m_frame.api())
                                 .upload(QStringLiteral("/chats/upload"), path, local.name, std::nullopt,
                                         std::move(progress), ctx.binding(session));
    m_frame.checkpoint(session, ctx);
    Attachment result = uploaded(local, answer);
    // Without a server address the upload did not happen as far as the message is
    // concerned: posting it would send a broken attachment, and the caller would
    // then remove the only local copy.
    if (result.url.isEmpty() || result.url.startsWith(Attachment::localFilePrefix))
        throw APIError::http(500, answer);
    co_return result;
}

QCoro::Task<Attachment> ChatUploadsAPI::uploadAttachment(QString path, QString kind, std::optional<QString> fileName,
                                                         std::optional<qint64> durationMs,
                                                         std::optional<std::vector<double>> waveform, TaskContext ctx)
{
    Attachment local;
    local.kind = std::move(kind);
    local.url = Attachment::localFileURL(path);
    local.name = std::move(fileName);
    local.durationMs = durationMs;
    local.waveform = std::move(waveform);
    co_return co_await uploadAttachment(std::move(local), std::move(path), {}, std::move(ctx));
}

// MARK: - Sent media

SentMediaAdmission084 ChatUploadsAPI::makeAdmission(const ChatMessage& queued, const APIRequestSession& session,
                                                    qint64 generation, ChatStore* store) const
{
    // The commit is captured while the admission is built, not when a handler gets round to
    // publishing. The closures copy the message but keep the store as a plain pointer, so it must
    // outlive their use; a null store answers false.
    const CapturedAuthCommit084 commit = m_frame.commitFor(session);
    SentMediaAdmission084 admission;
    admission.originalSession = session;
    admission.admit = [commit, queued, generation, store](const SentMediaAdmission084::Publish& publish) {
        return store && store->pendingRows().whenAcceptedBlocking084(queued, generation, commit, publish);
    };
    admission.admitAwaited = [commit, queued, generation, store](SentMediaAdmission084::Publish publish) -> QCoro::Task<bool> {
        if (!store)
            co_return false;
        auto admitting = store->pendingRows().whenAccepted084(queued, generation, commit, std::move(publish));
        co_return co_await std::move(admitting);
    };
    return admission;
}

void ChatUploadsAPI::offerSentMedia(const ChatMessage& queued, const std::vector<Attachment>& uploadedAttachments,
                                    const APIRequestSession& session, qint64 generation, ChatStore* store)
{
    if (!store || !m_frame.api().isCurrent(session))
        return;
    if (!m_frame.m_scopedSentMedia084 && !m_frame.m_sentMedia)
        return;
    const SentMediaAdmission084 admission = makeAdmission(queued, session, generation, store);
    // The lists are matched by index, so the uploaded attachments must keep the order of the
    // queued ones; with 3 queued and 2 uploaded only the first two pairs are looked at.
    const std::size_t count = std::min(queued.attachments.size(), uploadedAttachments.size());
    for (std::size_t i = 0; i < count; ++i) {
        const Attachment& local = queued.attachments[i];
        const Attachment& remote = uploadedAttachments[i];
        if (!local.url.startsWith(Attachment::localFilePrefix) || remote.url.startsWith(Attachment::localFilePrefix))
            continue;
        const QString path = *local.localPath();
        if (m_frame.m_scopedSentMedia084)
            m_frame.m_scopedSentMedia084(path, remote, admission);
        else
            m_frame.m_sentMedia(path, remote);
    }
}

} // namespace qelt
