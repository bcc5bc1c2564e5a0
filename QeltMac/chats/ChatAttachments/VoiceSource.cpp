#include "ChatAttachments/VoiceSource.h"

#include "Chats/Attachment.h"
#include "Chats/VoicePlayback.h"
#include "MediaCache/MediaAddress.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <sys/stat.h>

namespace qelt {

namespace {

bool isRegularFile(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<QUrl> localFile(const QString& path, const QStringList& roots)
{
    // No folder given (a peer's message, any played one): refused before touching the disk.
    if (roots.isEmpty())
        return std::nullopt;
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty() || !isRegularFile(real))
        return std::nullopt;
    for (const QString& root : roots) {
        const QString base = QFileInfo(root).canonicalFilePath();
        if (!base.isEmpty() && real.startsWith(base + QLatin1Char('/')))
            return QUrl::fromLocalFile(real);
    }
    return std::nullopt;
}

} // namespace

std::optional<VoiceSource> VoiceSource::make(const QString& urlString, std::optional<qint64> durationMs,
                                             std::optional<VoiceIdentity> identity, const QStringList& localRoots)
{
    const QString text = urlString.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    std::optional<QUrl> url;
    if (text.startsWith(Attachment::localFilePrefix)) {
        const QString path = text.mid(Attachment::localFilePrefix.size());
        if (path.isEmpty())
            return std::nullopt;
        url = localFile(path, localRoots);
    } else {
        url = MediaAddress::resolve(text);
        // An address the strict parse refused (spaces, say) is tried once percent-encoded as a
        // URL fragment's characters are: a "%" or "#" in it is then part of the name.
        if (!url)
            url = MediaAddress::resolve(QString::fromLatin1(QUrl::toPercentEncoding(text, "!$&'()*+,;=:@/?~-._")));
    }
    if (!url)
        return std::nullopt;
    VoiceSource source;
    source.key = identity ? playbackKey(*identity) : urlString;
    source.url = *url;
    source.knownDurationMs = durationMs;
    source.identity = std::move(identity);
    return source;
}

} // namespace qelt
