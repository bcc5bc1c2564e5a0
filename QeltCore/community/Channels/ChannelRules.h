#pragma once
// The fixed rules of channels: a post's limits, the channel address, the checks
// before creating a channel and publishing a post and the text of a failed channel
// request; the actions a channel row offers in the chat list are ChannelSwipeRules.h.

#include "Api/CancelToken.h"
#include "Feed/VamoChannel.h"
#include "Values/EnumCases.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <vector>

namespace qelt {

struct ChannelRules {
    static constexpr int mediaLimit = 10;
    static constexpr qint64 videoBytesLimit = 26'214'400;
    static constexpr int nameLimit = 100;
    static constexpr int descriptionLimit = 1000;
    static constexpr int postLimit = 5000;

    static bool validAddress(const QString& text);
    static bool canCreate(const QString& name, const QString& slug, const QString& description);
    static bool validPost(const QString& text, int mediaCount);
    // A bot's name: not blank once trimmed, at most 100 characters.
    static bool validBotName(const QString& name);
    // The user's text for a failed channel request.
    static QString error(const std::exception_ptr& failure);
    // Characters as the user sees them.
    static int graphemes(const QString& text);

    ChannelRules() = delete;
};

// The weather channel shows only its forecast, never posts.
struct ChannelWeatherRules {
    static inline const QString channelID = QStringLiteral("cmur58c2o00019jz3byyebdvp");
    static inline const QString slug = QStringLiteral("vladikavkaz_weather");
    static bool widgetOnly(const QString& id, const std::optional<QString>& slug)
    {
        return id == channelID || (slug && *slug == ChannelWeatherRules::slug);
    }
    ChannelWeatherRules() = delete;
};

// The timed refresh of a weather screen: each refresh comes one interval after the last
// one ended, so two never overlap.
struct WeatherScreenRefresh {
    static constexpr quint64 intervalNanoseconds = 900000000000;
    using Sleep = std::function<QCoro::Task<void>(quint64 nanoseconds)>;
    using Refresh = std::function<QCoro::Task<void>()>;
    // Sleeps an interval, then refreshes, and again, until `cancel` is cancelled (seen
    // before the first sleep, after each sleep and after each refresh, which is let
    // finish). A sleep that throws ends the loop quietly; not enabled, nothing runs.
    static QCoro::Task<void> run(bool enabled, Sleep sleep, Refresh refresh, CancelToken cancel);
    WeatherScreenRefresh() = delete;
};

} // namespace qelt
