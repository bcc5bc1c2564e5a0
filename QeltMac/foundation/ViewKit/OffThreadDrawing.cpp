#include "ViewKit/OffThreadDrawing.h"

namespace qelt {

QFont fontOfItsOwn(const QFont& font)
{
    // A size set to another value and back detaches the copy with no engine data: its own
    // private part, which the worker's thread fills with its own engines. The resolve mask
    // stays the original's, so that the copy resolves against a painter's font as it does.
    QFont own(font);
    const uint mask = font.resolveMask();
    if (font.pixelSize() > 0) {
        own.setPixelSize(font.pixelSize() + 1);
        own.setPixelSize(font.pixelSize());
    } else {
        own.setPointSizeF(font.pointSizeF() + 1);
        own.setPointSizeF(font.pointSizeF());
    }
    own.setResolveMask(mask);
    return own;
}

} // namespace qelt
