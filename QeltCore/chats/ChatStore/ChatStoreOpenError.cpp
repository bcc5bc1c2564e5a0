/*
 * Turns a failed open into two texts: a Russian sentence for the user chosen by kind alone, and an
 * English line with path and detail.
 */
#include "ChatStore/ChatStoreOpenError.h"

namespace qelt {

QString ChatStoreOpenError::userMessage() const
{
    switch (m_kind) {
    case Kind::folderUnavailable:
        return QStringLiteral("Не удалось открыть папку с сообщениями. Проверьте права доступа к папке данных.");
    case Kind::damagedFile:
        return QStringLiteral("Файл с сообщениями повреждён. Он оставлен как есть, сообщения загрузятся с сервера.");
    case Kind::newerSchema:
        return QStringLiteral("Сообщения сохранены более новой версией приложения. Обновите приложение, чтобы открыть их.");
    case Kind::openFailed:
        return QStringLiteral("Не удалось открыть файл с сообщениями. Проверьте права доступа и свободное место на диске.");
    case Kind::migrationFailed:
        return QStringLiteral("Не удалось обновить файл с сообщениями. Проверьте свободное место на диске.");
    }
    // Reached only if m_kind holds no listed value; without a default label the compiler can warn
    // about an unhandled kind.
    return {};
}

QString ChatStoreOpenError::description() const
{
    // Indexed by the enum's integer value, so the order must match Kind: newerSchema is 2 and
    // picks names[2].
    static const char* const names[] = {"folderUnavailable", "damagedFile", "newerSchema", "openFailed",
                                        "migrationFailed"};
    return QStringLiteral("%1 at %2: %3").arg(QString::fromLatin1(names[int(m_kind)]), m_path, m_detail);
}

} // namespace qelt
