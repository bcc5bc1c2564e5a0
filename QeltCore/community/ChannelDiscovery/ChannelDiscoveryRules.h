#pragma once
// Which of the user's channels a search text takes, and which catalog channels are not
// listed yet. The needle is the chat list's: trimmed, lowercased, "ё" read as "е", so
// «Семён» and «Семен» find each other; a letter written with a combining mark matches
// the same letter precomposed. Pure functions, any thread.

#include "Feed/VamoChannel.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <vector>

namespace qelt::ChannelDiscoveryRules {

// The search needle of an already normalised query ("" takes every channel).
QString needle(const QString& query);
// Whether the channel's name, slug or preview contains the needle.
bool takes(const VamoChannel& channel, const QString& needle);
// The user's channels the query takes, in their order, each id once.
std::vector<VamoChannel> listed(const std::vector<VamoChannel>& mine, const QString& query);
// The catalog's channels not among `listed`, in order, each id once.
std::vector<VamoChannel> remoteChannels(const std::vector<VamoChannel>& catalog, const QSet<QString>& listed);

} // namespace qelt::ChannelDiscoveryRules
