/*
 * Shortens a caption to a limit of UTF-16 units without cutting through a character.
 */
#include "Statuses/StatusFileKind.h"

#include <QtCore/QTextBoundaryFinder>

namespace qelt {

QString limitedStatusCaption(const QString& caption, int limit)
{
    if (caption.size() <= limit)
        return caption;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, caption);
    graphemes.setPosition(limit);
    // An emoji of two units starting at 299 straddles a limit of 300, so the result has 299 units.
    if (!graphemes.isAtBoundary())
        graphemes.toPreviousBoundary();
    const qsizetype end = std::max<qsizetype>(0, graphemes.position());
    return caption.left(end);
}

} // namespace qelt
