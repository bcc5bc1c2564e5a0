#pragma once
// The forecast a weather channel carries, as far as its view shows it. The channels'
// reader fills it from the channel's answer.

#include "Values/Date.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>
#include <vector>

namespace qelt {

struct ChannelWeather {
    struct Hour {
        Date time;
        std::optional<double> temperature;
        friend bool operator==(const Hour&, const Hour&) = default;
    };
    struct Day {
        QString date; // year-month-day, shown as held
        std::optional<double> low;
        std::optional<double> high;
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

    friend bool operator==(const ChannelWeather&, const ChannelWeather&) = default;
};

} // namespace qelt
