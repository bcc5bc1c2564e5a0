#pragma once
// The largest file a chat sends, which the recorder and the rooms both hold to.

#include <QtCore/QtGlobal>

namespace qelt {

// 23 MiB, not 24 MB.
inline constexpr qint64 standardAttachmentLimitBytes = 24'117'248;

} // namespace qelt
