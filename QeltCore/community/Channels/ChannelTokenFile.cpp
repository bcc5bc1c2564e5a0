#include "Channels/ChannelTokenFile.h"

#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

#include <unistd.h>

namespace qelt::ChannelTokenFile {

bool write(const QString& path, const QByteArray& token, const std::function<void(QFileDevice&)>& beforeCommit)
{
    const QFileInfo target(path);
    if (target.isSymLink()) {
        const QFileInfo pointed(target.symLinkTarget());
        if (pointed.exists() && pointed.ownerId() != uint(::getuid()))
            return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // On the temporary file, before anything is in it.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        return false;
    }
    if (file.write(token) != token.size()) {
        file.cancelWriting();
        return false;
    }
    if (beforeCommit)
        beforeCommit(file);
    return file.commit();
}

} // namespace qelt::ChannelTokenFile
