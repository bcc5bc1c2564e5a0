#pragma once
// Text wrapped at a width into a few lines for painting, cut with an ellipsis when it
// does not fit them: at the end of the last line, or in the middle of the whole text
// (a file's name keeps its beginning and its extension).

#include <QtCore/QStringList>
#include <QtGui/QFont>

namespace qelt {

struct WrappedLines {
    // Each line trimmed of the spaces where it was broken.
    QStringList lines;
    // Some of the text is not shown.
    bool cut = false;

    // At most `maxLines` lines (0: as many as it takes) at `width`, broken between words,
    // else anywhere. `Qt::ElideRight` ends the last line with an ellipsis when more would
    // follow; `Qt::ElideMiddle` shortens the text in its middle until it fits the lines.
    static WrappedLines of(const QString& text, const QFont& font, double width, int maxLines,
                           Qt::TextElideMode elide = Qt::ElideRight);
};

} // namespace qelt
