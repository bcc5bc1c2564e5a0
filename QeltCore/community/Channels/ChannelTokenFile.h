#pragma once
// A bot's token written to the file the owner picked: the bytes alone, through a
// temporary file that is private (0600) from its first byte and then replaces the
// target, so the secret is never readable by others on the way. A target that is a
// symbolic link to another user's file is refused. Blocking: run it on a worker.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>

class QFileDevice;

namespace qelt::ChannelTokenFile {

// `beforeCommit` gets the written temporary file (possibly unnamed) before it replaces the target.
bool write(const QString& path, const QByteArray& token, const std::function<void(QFileDevice&)>& beforeCommit = {});

} // namespace qelt::ChannelTokenFile
