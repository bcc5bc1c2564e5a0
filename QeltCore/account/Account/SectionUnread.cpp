#include "Account/SectionUnread.h"

#include <algorithm>

namespace qelt {

std::optional<SectionUnread> SectionUnread::fromJSON(const JSONValue& json)
{
    if (!json.object())
        return std::nullopt;
    const auto count = [&](QStringView key) { return std::max<qint64>(0, json[key].intValue().value_or(0)); };
    return SectionUnread{count(u"events"), count(u"announcements"), count(u"voting")};
}

} // namespace qelt
