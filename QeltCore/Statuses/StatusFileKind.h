#pragma once
// What a file picked for a new status is, by its name's extension in any case: a video
// type gives a video, an image type a photo, anything else (or no extension) neither.

#include <QtCore/QString>

#include <optional>

namespace qelt {

enum class StatusFileKind { photo, video };

std::optional<StatusFileKind> statusFileKind(const QString& path);

// The caption as the publish sheet keeps it: at most `limit` UTF-16 units (what the
// server counts), cut back to the last whole character so that no emoji is split.
QString limitedStatusCaption(const QString& caption, int limit = 300);

} // namespace qelt
