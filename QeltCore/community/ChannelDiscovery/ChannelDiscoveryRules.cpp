#include "ChannelDiscovery/ChannelDiscoveryRules.h"

#include "ChatListSync/ChatFilter.h"

namespace qelt::ChannelDiscoveryRules {

QString needle(const QString& query)
{
    // Composed first, so that "е" + U+0308 is the "ё" the fold turns into "е".
    return ChatListFilter::normalised(query.normalized(QString::NormalizationForm_C));
}

bool takes(const VamoChannel& channel, const QString& needle)
{
    if (needle.isEmpty())
        return true;
    for (const QString& text : {channel.name, channel.slug, channel.preview()})
        if (ChannelDiscoveryRules::needle(text).contains(needle))
            return true;
    return false;
}

std::vector<VamoChannel> listed(const std::vector<VamoChannel>& mine, const QString& query)
{
    const QString wanted = needle(query);
    std::vector<VamoChannel> out;
    QSet<QString> seen;
    for (const VamoChannel& channel : mine) {
        if (seen.contains(channel.id))
            continue;
        seen.insert(channel.id);
        if (takes(channel, wanted))
            out.push_back(channel);
    }
    return out;
}

std::vector<VamoChannel> remoteChannels(const std::vector<VamoChannel>& catalog, const QSet<QString>& listed)
{
    std::vector<VamoChannel> out;
    QSet<QString> seen = listed;
    for (const VamoChannel& channel : catalog) {
        if (seen.contains(channel.id))
            continue;
        seen.insert(channel.id);
        out.push_back(channel);
    }
    return out;
}

} // namespace qelt::ChannelDiscoveryRules
