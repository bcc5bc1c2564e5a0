#pragma once
// The client side of the one running program: where its socket is, and handing a
// running program a list of arguments. The share program wakes the application with it.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <chrono>

namespace qelt::InstanceClient {

// $XDG_RUNTIME_DIR/qelt when the runtime folder is ours and private, else the caches
// folder's "run"; empty when neither can be made private.
QString defaultFolder();
QString socketPath(const QString& folder);
// A real folder (no link) of this user's that nobody else can enter.
bool isPrivateFolder(const QString& path);
// Hands the arguments to the program listening in the folder; true once it answered
// "ok". Blocks for at most the time-out.
bool handOver(const QString& folder, const QStringList& arguments, std::chrono::milliseconds timeout);

} // namespace qelt::InstanceClient
