/*
 * Builds a path by checking each piece before encoding it, so the separators come from join()
 * alone.
 */
#include "Api/APIPath.h"

#include "Support/Error.h"

#include <QtCore/QUrl>

namespace qelt::APIPath {

QString segment(QStringView text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text.toString()));
}

QString join(std::initializer_list<QStringView> segments)
{
    QString path;
    for (QStringView piece : segments) {
        // Percent-encoding leaves dots unchanged, so "." and ".." have to be stopped here.
        if (piece.isEmpty() || piece == u"." || piece == u"..")
            throw ValidationError(QStringLiteral("unusable path segment"));
        path += QLatin1Char('/');
        path += segment(piece);
    }
    return path;
}

} // namespace qelt::APIPath
