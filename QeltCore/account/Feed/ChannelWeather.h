#pragma once
// The forecast a weather channel carries. The channels' reader fills it from the
// channel's answer; `raw` is the filtered document it was read from, its stored form.

#include "Values/Date.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>
#include <vector>

namespace qelt {

struct ChannelWeather {
    struct Hour {
        Date time;
        std::optional<double> temperature;
        std::optional<double> wind;
        std::optional<double> precipitation;
        std::optional<QString> symbol;
        friend bool operator==(const Hour&, const Hour&) = default;
    };
    struct Day {
        QString date; // year-month-day, shown as held
        std::optional<double> low;
        std::optional<double> high;
        std::optional<QString> symbol;
        friend bool operator==(const Day&, const Day&) = default;
    };

    QString city;
    std::optional<double> temperature; // degrees
    std::optional<double> wind;        // metres per second
    std::optional<QString> description;
    Date updatedAt;
    std::vector<Hour> hourly;
    std::vector<Day> daily;
    QUrl sourceURL;
    QUrl licenseURL;
    QString channelId;
    std::optional<Date> modelUpdatedAt;
    std::optional<Date> currentTime;
    std::optional<QString> symbol;
    JSONValue raw;

    friend bool operator==(const ChannelWeather&, const ChannelWeather&) = default;
};

} // namespace qelt
