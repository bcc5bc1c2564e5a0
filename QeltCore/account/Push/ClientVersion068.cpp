/*
 * make turns two optional texts into a version, or gives none as soon as one check fails.
 */
#include "Push/ClientVersion068.h"

#include <algorithm>

namespace qelt {

namespace {

bool asciiDigits(QStringView text)
{
    // all_of is true for an empty range, hence the separate emptiness test.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

std::optional<ClientVersion068> ClientVersion068::make(const std::optional<QString>& versionName,
                                                       const std::optional<QString>& versionCode)
{
    if (!versionName || !versionCode || versionName->isEmpty() || !asciiDigits(versionName->first(1)))
        return std::nullopt;
    // split keeps empty parts, so "1..2" and "1." fail here while "1.20.3" passes.
    for (const QStringView part : QStringView(*versionName).split(u'.'))
        if (!asciiDigits(part))
            return std::nullopt;
    if (!asciiDigits(*versionCode))
        return std::nullopt;
    bool ok = false;
    const qint64 code = versionCode->toLongLong(&ok);
    if (!ok || code < 1)
        return std::nullopt;
    return ClientVersion068{*versionName, code};
}

} // namespace qelt
