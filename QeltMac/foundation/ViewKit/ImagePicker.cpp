/*
 * Keeps the picker's busy flag and signals only when its value changes.
 */
#include "ViewKit/ImagePicker.h"

namespace qelt {

ImagePicker::~ImagePicker() = default;

void ImagePicker::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT isBusyChanged();
}

} // namespace qelt
