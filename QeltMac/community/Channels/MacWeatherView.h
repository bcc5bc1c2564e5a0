#pragma once
// The forecast of a weather channel in place of its posts: city, temperature,
// description, wind, when the data were updated (and that they are old past three
// hours), the hours, the days, the model note and the provider's two links. A pure view
// over one value; numbers are written in the C format whatever the locale.

#include "Feed/ChannelWeather.h"

#include <QtCore/QUrl>
#include <QtWidgets/QScrollArea>

#include <functional>
#include <optional>

class QLabel;

namespace qelt {

namespace WeatherTexts {
inline const QString dash = QStringLiteral("—");
inline const QString staleNote = QStringLiteral("Данные устарели");
inline const QString modelForecast = QStringLiteral("Модельный прогноз");
inline const QString modelNote = QStringLiteral("Модельный прогноз, не показания станции");
inline constexpr double staleAfterSeconds = 10'800;
QString temperature(std::optional<double> degrees); // "%.0f°"
QString low(std::optional<double> degrees);         // "%.0f"
QString wind(std::optional<double> metresPerSecond); // "Ветер: %.1f м/с"
QString range(const ChannelWeather::Day& day);      // "-3…4°"
bool isStale(Date updatedAt, Date now);
// Only web addresses with a host are opened: the links come from the server, and the
// desktop hands any other scheme to whatever program claims it.
bool isOpenable(const QUrl& url);
} // namespace WeatherTexts

class MacWeatherView : public QScrollArea {
    Q_OBJECT
public:
    using OpenURL = std::function<void(const QUrl&)>;

    // The clock and the opener are the caller's (the open-address action of the window
    // and the system's clock unless given).
    explicit MacWeatherView(ChannelWeather weather, OpenURL open = {}, std::function<Date()> now = {},
                         QWidget* parent = nullptr);

    const ChannelWeather& weather() const { return m_weather; }
    bool showsStaleNote() const;
    // Looks at the data's age again: the owner calls it whenever it draws the forecast anew
    // (a refresh that brought the same data included), and showing the widget does too.
    void recheckAge();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QLabel* link(const QString& title, const QUrl& url, QWidget* parent);

    ChannelWeather m_weather;
    OpenURL m_open;
    std::function<Date()> m_now;
    QLabel* m_stale = nullptr;
};

} // namespace qelt
