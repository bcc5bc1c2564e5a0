#pragma once
// Where a chat's text export is written: a folder of this user's own (0700) in the
// application's cache, never a shared temporary folder, which another user could have
// planted a link in. Only the newest export is kept there.

#include <QtCore/QString>

#include <optional>

namespace qelt {

struct ChatExportFile {
    // $XDG_CACHE_HOME/qelt/chat_export.
    static QString folder();

    // Makes the folder private, deletes the exports written there before (regular files
    // only; links are never followed) and writes the text as UTF-8 under that name,
    // atomically. None when the folder is a symbolic link, is not this user's, or the
    // file cannot be written; the name must be one plain file name. Blocking: call it
    // on a worker.
    static std::optional<QString> write(const QString& folder, const QString& fileName, const QString& text);

    // Copies the prepared file over the destination in one step: an old file there is
    // replaced only once the copy is whole. Blocking: run it on a worker.
    static bool saveCopy(const QString& source, const QString& destination);
};

} // namespace qelt
