#pragma once
// Date patterns rendered with Russian month and weekday names in their
// grammatical forms. No platform formatter or locale data is involved: the
// names and rules are all here, and the zone is always the caller's.

#include "Dates/CalendarMonth.h"
#include "Dates/DartDateTime.h"
#include "Values/Date.h"

#include <QtCore/QChar>
#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtCore/QTimeZone>

#include <array>
#include <variant>
#include <vector>

namespace qelt {

struct RuDateFormat {
    // Index 0 is January.
    static constexpr std::array<QStringView, 12> months{
        u"января", u"февраля", u"марта", u"апреля", u"мая", u"июня",
        u"июля", u"августа", u"сентября", u"октября", u"ноября", u"декабря"};
    static constexpr std::array<QStringView, 12> standaloneMonths{
        u"январь", u"февраль", u"март", u"апрель", u"май", u"июнь",
        u"июль", u"август", u"сентябрь", u"октябрь", u"ноябрь", u"декабрь"};
    static constexpr std::array<QStringView, 12> shortMonths{
        u"янв.", u"февр.", u"мар.", u"апр.", u"мая", u"июн.",
        u"июл.", u"авг.", u"сент.", u"окт.", u"нояб.", u"дек."};
    static constexpr std::array<QStringView, 12> standaloneShortMonths{
        u"янв.", u"февр.", u"март", u"апр.", u"май", u"июнь",
        u"июль", u"авг.", u"сент.", u"окт.", u"нояб.", u"дек."};
    // Index 0 is Sunday.
    static constexpr std::array<QStringView, 7> weekdays{
        u"воскресенье", u"понедельник", u"вторник", u"среда", u"четверг", u"пятница", u"суббота"};
    static constexpr std::array<QStringView, 7> shortWeekdays{
        u"вс", u"пн", u"вт", u"ср", u"чт", u"пт", u"сб"};

    struct Literal {
        QString text;
        friend bool operator==(const Literal&, const Literal&) = default;
    };
    struct Field {
        QChar letter;
        qsizetype count = 1;
        friend bool operator==(const Field&, const Field&) = default;
    };
    using Token = std::variant<Literal, Field>;

    // The pattern (or a named skeleton) with the local fields of the point in time.
    static QString format(Date date, QStringView pattern, const QTimeZone& timeZone);
    // The pattern with the day's date at midnight.
    static QString format(const CalendarMonth::Day& day, QStringView pattern);

    // weekday: 1 is Monday, 7 is Sunday.
    static QString render(QStringView pattern, const DartDateTime::Fields& fields, int weekday);
    // The pattern cut into literals and fields, left to right.
    static std::vector<Token> tokens(QStringView pattern);
};

} // namespace qelt
