#pragma once
// Text helpers shared by the searches: characters as the user sees them.

#include <QtCore/QString>

namespace qelt::SearchText {

// The first `count` extended grapheme clusters of the text.
QString prefix(const QString& text, int count);
// The first grapheme cluster; empty for an empty text.
QString firstCharacter(const QString& text);
// Trimmed of white space and line breaks (Unicode Z, U+0009–U+000D, U+0085) at both ends.
QString trimmed(const QString& text);

} // namespace qelt::SearchText
