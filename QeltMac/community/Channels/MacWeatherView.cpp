/*
 * Lays out one weather forecast as a scrolling column over a painted gradient. The constructor
 * turns the stored forecast into labels once, using WeatherTexts for the wording and the file's
 * local helpers for numbers and times. After that the data stays fixed and only its age is judged
 * again, each time the view is shown, to show or hide the stale note. Links leave through the
 * m_open callback, and only for web addresses.
 */
#include "Channels/MacWeatherView.h"

#include "ViewKit/ViewTheme.h"

#include <QtCore/QLocale>
#include <QtCore/QTimeZone>
#include <QtGui/QDesktopServices>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <clocale>
#include <cstdio>

#include <locale.h>

namespace qelt {

namespace {

// The C format in the C locale: snprintf follows LC_NUMERIC, which Qt sets from the
// environment, and would write "3,3" under a Russian one. QString::number would round
// the halves (2.5) away from what the C format gives.
QString formatted(const char* format, double value)
{
    // Made on the first call and kept for the life of the program, so it is never freed.
    static const locale_t cNumbers = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    // uselocale() changes the calling thread alone, and the previous locale is put back right
    // after the one snprintf, so other number formatting keeps its own rules.
    const locale_t previous = uselocale(cNumbers);
    char buffer[64];
    // Halves go to the even neighbour: "%.0f" writes 2.5 as "2" and 3.5 as "4". Output too long
    // for the buffer is cut, not written past its end.
    std::snprintf(buffer, sizeof buffer, format, value);
    uselocale(previous);
    // The format can itself hold Cyrillic, as the wind's unit does, so the bytes are read as
    // UTF-8.
    return QString::fromUtf8(buffer);
}

// Converts the moment to the system's time zone but writes it the Russian way whatever the
// system's language, to match the fixed Russian texts around it. With timeOnly the date is left
// out, as the hourly strip needs.
QString localStamp(Date date, QLocale::FormatType type, bool timeOnly)
{
    const QDateTime local = date.toUTCDateTime().toTimeZone(QTimeZone::systemTimeZone());
    const QLocale russian(QLocale::Russian);
    return timeOnly ? russian.toString(local.time(), type) : russian.toString(local, type);
}

} // namespace

QString WeatherTexts::temperature(std::optional<double> degrees)
{
    return degrees ? formatted("%.0f", *degrees) + QStringLiteral("°") : dash;
}

// Leaves the degree sign off because range() puts it once, after the high: 3.4 and 8.6 become
// "3…9°".
QString WeatherTexts::low(std::optional<double> degrees)
{
    return degrees ? formatted("%.0f", *degrees) : dash;
}

QString WeatherTexts::wind(std::optional<double> metresPerSecond)
{
    // The unit is part of the number's format, so a missing wind shows the dash without a unit;
    // 3.26 gives "3.3 м/с".
    return QStringLiteral("Ветер: ") + (metresPerSecond ? formatted("%.1f м/с", *metresPerSecond) : dash);
}

QString WeatherTexts::range(const ChannelWeather::Day& day)
{
    return low(day.low) + QStringLiteral("…") + temperature(day.high);
}

bool WeatherTexts::isStale(Date updatedAt, Date now)
{
    // Microseconds to seconds: a difference of 90,000,000 is 90 s. An age of exactly
    // staleAfterSeconds is not stale yet.
    return double(now.microsecondsSinceEpoch - updatedAt.microsecondsSinceEpoch) / 1e6 > staleAfterSeconds;
}

bool WeatherTexts::isOpenable(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"https" || scheme == u"http") && !url.host().isEmpty();
}

// An empty open or now is replaced by the desktop's opener or the real clock, so m_open and m_now
// can be called later without a check. The forecast is copied into labels here; showing another
// one takes a new view.
MacWeatherView::MacWeatherView(ChannelWeather weather, OpenURL open, std::function<Date()> now, QWidget* parent)
    : QScrollArea(parent), m_weather(std::move(weather)),
      m_open(open ? std::move(open) : OpenURL([](const QUrl& url) { QDesktopServices::openUrl(url); })),
      m_now(now ? std::move(now) : std::function<Date()>([] { return Date::now(); }))
{
    const ViewTheme& theme = ViewTheme::current();
    const KitColors& colors = theme.colors();
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setAccessibleName(m_weather.city);
    viewport()->setAutoFillBackground(false);

    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(28, 28, 28, 28);
    stack->setSpacing(24);
    stack->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    stack->addWidget(kitLabel(m_weather.city, KitTextStyle::largeTitle, QFont::Bold, colors.text, content));
    QLabel* temperature = kitLabel(WeatherTexts::temperature(m_weather.temperature), theme.sizeFont(76, QFont::Light),
                                   colors.text, content);
    followTextSize(temperature, 76, QFont::Light);
    stack->addWidget(temperature);
    stack->addWidget(kitLabel(m_weather.description.value_or(WeatherTexts::modelForecast), KitTextStyle::body,
                              std::nullopt, colors.text, content));
    stack->addWidget(kitLabel(WeatherTexts::wind(m_weather.wind), KitTextStyle::body, std::nullopt, colors.text, content));
    stack->addWidget(kitLabel(QStringLiteral("Обновлено: ") + localStamp(m_weather.updatedAt, QLocale::ShortFormat, false),
                              KitTextStyle::caption, std::nullopt, colors.text, content));
    // Made whatever the age: the data may grow old while the same forecast stays on screen.
    m_stale = kitLabel(WeatherTexts::staleNote, KitTextStyle::body, std::nullopt, systemColor(SystemColor::orange),
                       content);
    // The orange has a variant for each theme.
    connect(&ViewTheme::current(), &ViewTheme::changed, m_stale,
            [label = m_stale] { setTextColor(label, systemColor(SystemColor::orange)); });
    stack->addWidget(m_stale);
    // Sets the note before the first show too, so showsStaleNote() already answers correctly on a
    // view that was never on screen.
    recheckAge();

    auto* hours = new QScrollArea(content);
    hours->setFrameShape(QFrame::NoFrame);
    hours->setWidgetResizable(true);
    hours->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    hours->setAccessibleName(QStringLiteral("Прогноз по часам"));
    hours->viewport()->setAutoFillBackground(false);
    auto* strip = new QWidget;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);
    for (const ChannelWeather::Hour& hour : m_weather.hourly) {
        auto* entry = new QVBoxLayout;
        entry->setAlignment(Qt::AlignHCenter);
        entry->addWidget(kitLabel(localStamp(hour.time, QLocale::ShortFormat, true), KitTextStyle::body, std::nullopt,
                                  colors.text, strip), 0, Qt::AlignHCenter);
        entry->addWidget(kitLabel(WeatherTexts::temperature(hour.temperature), KitTextStyle::body, std::nullopt,
                                  colors.text, strip), 0, Qt::AlignHCenter);
        row->addLayout(entry);
    }
    // Takes up the spare width, keeping a short row of hours at the left.
    row->addStretch(1);
    hours->setWidget(strip);
    stack->addWidget(hours);

    for (const ChannelWeather::Day& day : m_weather.daily) {
        auto* line = new QHBoxLayout;
        // The day's date is shown as the text it came as, without the time zone conversion the
        // hours go through.
        line->addWidget(kitLabel(day.date, KitTextStyle::body, std::nullopt, colors.text, content));
        line->addStretch(1);
        line->addWidget(kitLabel(WeatherTexts::range(day), KitTextStyle::body, std::nullopt, colors.text, content));
        stack->addLayout(line);
    }
    stack->addWidget(kitLabel(WeatherTexts::modelNote, KitTextStyle::caption, std::nullopt, colors.text, content));
    auto* links = new QHBoxLayout;
    links->addWidget(link(QStringLiteral("MET Norway"), m_weather.sourceURL, content));
    links->addWidget(link(QStringLiteral("CC BY 4.0"), m_weather.licenseURL, content));
    links->addStretch(1);
    stack->addLayout(links);
    setWidget(content);
}

// Makes a caption label that opens the address when clicked, or shows the bare title when
// isOpenable() refuses the address.
QLabel* MacWeatherView::link(const QString& title, const QUrl& url, QWidget* parent)
{
    const ViewTheme& theme = ViewTheme::current();
    auto* label = new QLabel(parent);
    followTextStyle(label, KitTextStyle::caption);
    label->setAccessibleName(title);
    if (!WeatherTexts::isOpenable(url)) {
        // Not a web address: the title alone, nothing to open.
        label->setTextFormat(Qt::PlainText);
        label->setText(title);
        return label;
    }
    label->setTextFormat(Qt::RichText);
    // With this off the label emits linkActivated instead of opening the address itself, which
    // leaves m_open as the one way out.
    label->setOpenExternalLinks(false);
    // Address and title are escaped since they land inside markup: "a=1&b=2" becomes
    // "a=1&amp;b=2". All three values go into a single arg() call on purpose; with chained calls a
    // "%20" in the encoded address could be taken for a placeholder.
    label->setText(QStringLiteral("<a href=\"%1\" style=\"color:%2\">%3</a>")
                       .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), theme.colors().primary.name(),
                            title.toHtmlEscaped()));
    // Opens the URL that was checked above, not the string handed back by the label.
    connect(label, &QLabel::linkActivated, this, [this, url](const QString&) { m_open(url); });
    return label;
}

bool MacWeatherView::showsStaleNote() const
{
    // isHidden() reads the note's own flag. isVisible() would be false for as long as the view
    // itself is not on screen.
    return !m_stale->isHidden();
}

void MacWeatherView::recheckAge()
{
    m_stale->setHidden(!WeatherTexts::isStale(m_weather.updatedAt, m_now()));
}

void MacWeatherView::showEvent(QShowEvent* event)
{
    // Judged before the base call, so a forecast that aged while hidden appears with its note
    // already in place.
    recheckAge();
    QScrollArea::showEvent(event);
}

void MacWeatherView::paintEvent(QPaintEvent* event)
{
    // A scroll area receives its viewport's paint events here, so the painter has to be opened on
    // the viewport and not on this widget.
    QPainter painter(viewport());
    // Runs over the viewport's height, not the content's, so the colours do not depend on how far
    // the column is scrolled.
    QLinearGradient gradient(0, 0, 0, viewport()->height());
    gradient.setColorAt(0, QColor::fromRgbF(0, 0.48, 1, 0.25));
    gradient.setColorAt(1, QColor::fromRgbF(0, 0.78, 0.9, 0.08));
    painter.fillRect(viewport()->rect(), gradient);
    QScrollArea::paintEvent(event);
}

} // namespace qelt
