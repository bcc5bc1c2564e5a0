#include "ChatsApi/GroupAvatarRules.h"

#include "Api/APIError.h"

#include <QtCore/QFileInfo>

namespace qelt {

namespace {

[[noreturn]] void refuse(qint64 status, const QString& message)
{
    throw APIError::http(status, JSONValue::object({{QStringLiteral("message"), message}}));
}

} // namespace

void GroupAvatarRules::validateFile(const QString& path)
{
    const QFileInfo info(path);
    const QString ext = info.suffix().toLower();
    if (ext != u"jpg" && ext != u"jpeg" && ext != u"png" && ext != u"webp" && ext != u"gif")
        refuse(400, QStringLiteral("Выберите фото JPG, PNG, WebP или GIF"));
    if (!info.isFile() || info.size() <= 0)
        refuse(400, QStringLiteral("Не удалось прочитать фото"));
    if (info.size() > maxBytes)
        refuseTooLarge();
}

void GroupAvatarRules::refuseTooLarge()
{
    refuse(413, QStringLiteral("Фото слишком большое. Максимум — 12 МБ"));
}

bool GroupAvatarRules::canChange(const ChatRoute& route, const std::optional<QString>& myRole)
{
    if (route.type != u"group" && route.type != u"private")
        return false;
    if (route.systemKey || route.familyId || route.peerId)
        return false;
    return myRole == u"owner" || myRole == u"admin";
}

} // namespace qelt
