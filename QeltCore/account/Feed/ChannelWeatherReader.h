#pragma once
// The strict reader of a weather channel's forecast document: an envelope that must
// hold (version 1, this channel, Moscow time, the MET Norway source, a city, an update
// time not in the future), then every value judged on its own, at most 240 hours and
// 30 days, attribution links only to the provider's and the licence's hosts.

#include "Feed/ChannelWeather.h"

#include <optional>

namespace qelt::ChannelWeatherReader {

std::optional<ChannelWeather> read(const JSONValue& json, const QString& channelId, Date now);

const QUrl& defaultSourceURL();
const QUrl& defaultLicenseURL();

// Seconds since the older of the update and model times; never negative.
double age(const ChannelWeather& weather, Date at);
bool stale(const ChannelWeather& weather, Date at);
// "N мин назад", or "H ч M мин назад" from an hour on.
QString ageText(const ChannelWeather& weather, Date at);
// The icon name for a forecast symbol code.
QString icon(const std::optional<QString>& symbol);
// The clock time in Moscow, "HH:mm", or "dd.MM HH:mm" with the date.
QString moscowTime(Date instant, bool includeDate);
// A day of the forecast as a short Russian weekday and date ("чт, 01.01"); "—" for a
// text that is no real day.
QString dayTitle(const QString& date);
// A number the Russian way with at most one decimal, then the suffix; "—" alone when
// there is none, or it is not finite or 100000 or more either way.
QString value(std::optional<double> number, const QString& suffix);

} // namespace qelt::ChannelWeatherReader
