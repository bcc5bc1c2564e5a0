#pragma once
// The caption of a new status as the publish sheet keeps it.

#include <QtCore/QString>

#include <optional>

namespace qelt {

// The caption as the publish sheet keeps it: at most `limit` UTF-16 units (what the
// server counts), cut back to the last whole character so that no emoji is split.
QString limitedStatusCaption(const QString& caption, int limit = 300);

} // namespace qelt
