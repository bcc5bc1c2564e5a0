/*
 * Classifies a picked file through Qt's MIME database and shortens captions on grapheme
 * boundaries, as two independent functions.
 */
#include "Statuses/StatusFileKind.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtCore/QTextBoundaryFinder>

namespace qelt {

std::optional<StatusFileKind> statusFileKind(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix.isEmpty())
        return std::nullopt;
    // The extension alone decides, never the bytes: the sheet reads nothing to tell.
    static const QMimeDatabase types;
    const QMimeType type = types.mimeTypeForFile(QStringLiteral("x.") + suffix, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return std::nullopt;
    const QString name = type.name();
    if (name.startsWith(u"video/"))
        return StatusFileKind::video;
    if (name.startsWith(u"image/"))
        return StatusFileKind::photo;
    return std::nullopt;
}

QString limitedStatusCaption(const QString& caption, int limit)
{
    if (caption.size() <= limit)
        return caption;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, caption);
    graphemes.setPosition(limit);
    // With limit 4, "abc" plus a two-unit emoji puts the position inside the emoji, so it steps
    // back to 3 and "abc" remains.
    if (!graphemes.isAtBoundary())
        graphemes.toPreviousBoundary();
    // left() returns the whole string for a negative count, so a finder position of -1 must become
    // 0.
    const qsizetype end = std::max<qsizetype>(0, graphemes.position());
    return caption.left(end);
}

} // namespace qelt
