/*
 * Renders date patterns from built-in Russian name tables. Both format() overloads work out the
 * civil fields and the weekday and pass them to render(), which first swaps a pattern that names a
 * skeleton for its full form. tokens() then cuts the result into literals and runs of one letter,
 * and renderField() turns each run into text, the run's length choosing between number, short name
 * and full name. The only shared state is the skeleton table, built on first use and constant
 * afterwards.
 */
#include "Dates/RuDateFormat.h"

#include <QtCore/QHash>
#include <QtCore/QTextBoundaryFinder>

namespace qelt {

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 usPerDay = 86'400'000'000;
constexpr QStringView patternLetters = u"GyMkSEahKHcLQdDmsvzZ";

const QHash<QString, QString>& skeletons()
{
    // Built once, on the first call; C++ makes that initialisation thread-safe.
    static const QHash<QString, QString> map = [] {
        // A narrow no-break space, a quoted letter and a full stop. With it "yMMMd" for 5 January
        // 2024 gives "5 янв. 2024 г.", and the year does not part from its suffix at a line break.
        const QString yearSuffix = u"\u202F'г'."_s;
        return QHash<QString, QString>{
            {u"d"_s, u"d"_s},
            {u"E"_s, u"EEE"_s},
            {u"EEEE"_s, u"EEEE"_s},
            {u"LLL"_s, u"LLL"_s},
            {u"LLLL"_s, u"LLLL"_s},
            {u"M"_s, u"M"_s},
            {u"Md"_s, u"dd.MM"_s},
            {u"MEd"_s, u"EEE, dd.MM"_s},
            {u"MMM"_s, u"LLL"_s},
            {u"MMMd"_s, u"d MMM"_s},
            {u"MMMEd"_s, u"ccc, d MMM"_s},
            {u"MMMM"_s, u"LLLL"_s},
            {u"MMMMd"_s, u"d MMMM"_s},
            {u"MMMMEEEEd"_s, u"cccc, d MMMM"_s},
            {u"y"_s, u"y"_s},
            {u"m"_s, u"m"_s},
            {u"s"_s, u"s"_s},
            {u"yM"_s, u"MM.y"_s},
            {u"yMd"_s, u"dd.MM.y"_s},
            {u"yMEd"_s, u"ccc, dd.MM.y"_s + yearSuffix},
            {u"yMMM"_s, u"LLL y"_s + yearSuffix},
            {u"yMMMd"_s, u"d MMM y"_s + yearSuffix},
            {u"yMMMEd"_s, u"EEE, d MMM y"_s + yearSuffix},
            {u"yMMMM"_s, u"LLLL y"_s + yearSuffix},
            {u"yMMMMd"_s, u"d MMMM y"_s + yearSuffix},
            {u"yMMMMEEEEd"_s, u"EEEE, d MMMM y"_s + yearSuffix},
            {u"H"_s, u"H"_s},
            {u"Hm"_s, u"HH:mm"_s},
            {u"Hms"_s, u"HH:mm:ss"_s},
            {u"j"_s, u"H"_s},
            {u"jm"_s, u"HH:mm"_s},
            {u"jms"_s, u"HH:mm:ss"_s},
            {u"ms"_s, u"mm:ss"_s},
        };
    }();
    return map;
}

bool isPatternLetter(QStringView grapheme)
{
    // A letter carrying a combining mark is a longer grapheme, so it counts as literal text and
    // not as a field.
    return grapheme.size() == 1 && patternLetters.contains(grapheme[0]);
}

bool isQuote(QStringView grapheme)
{
    return grapheme.size() == 1 && grapheme[0] == u'\'';
}

// The pieces are views into text, so the text must outlive them.
std::vector<QStringView> graphemes(QStringView text)
{
    std::vector<QStringView> out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype start = 0;
    while (true) {
        const qsizetype end = finder.toNextBoundary();
        // The finder returns -1 once it has passed the last boundary.
        if (end < 0)
            break;
        if (end > start)
            out.push_back(text.sliced(start, end - start));
        start = end;
    }
    if (start < text.size())
        out.push_back(text.sliced(start));
    return out;
}

QString padded(qint64 value, qsizetype count)
{
    // The count is a minimum width: 5 with count 2 gives "05", while 12 with count 1 stays "12".
    return QString::number(value).rightJustified(count, u'0');
}

qint64 magnitude(qint64 v)
{
    return v < 0 ? -v : v;
}

// Names are looked up defensively: render() is public and takes any fields.
template<std::size_t N>
QString monthName(const std::array<QStringView, N>& table, qint64 month)
{
    // A month outside the table is written as a number instead of indexing past the end.
    if (month < 1 || month > qint64(N))
        return QString::number(month);
    return table[std::size_t(month - 1)].toString();
}

QString weekdayName(const std::array<QStringView, 7>& table, int weekday)
{
    // The table starts at Sunday, so weekday 7 wraps to index 0 while 1 to 6 index directly. The
    // second modulo brings negative values into range too: -1 gives index 6.
    return table[std::size_t(((weekday % 7) + 7) % 7)].toString();
}

QString firstLetterUpper(qint64 month)
{
    const QString name = monthName(RuDateFormat::standaloneMonths, month);
    return name.left(1).toUpper();
}

QString renderField(QChar letter, qsizetype count, const DartDateTime::Fields& f, int weekday)
{
    switch (letter.unicode()) {
    case u'd':
        return padded(f.day, count);
    case u'M':
    case u'L': {
        // The two letters differ in grammar: M gives the form used beside a day ("5 января"), L
        // the form that stands alone ("январь").
        const bool standalone = letter == u'L';
        if (count == 3)
            return monthName(standalone ? RuDateFormat::standaloneShortMonths : RuDateFormat::shortMonths,
                             f.month);
        if (count == 4)
            return monthName(standalone ? RuDateFormat::standaloneMonths : RuDateFormat::months, f.month);
        if (count == 5)
            return firstLetterUpper(f.month);
        return padded(f.month, count);
    }
    case u'y':
        // Two letters keep only the last two digits, so 2005 gives "05"; other counts show the
        // whole year, padded to the count.
        if (count == 2)
            return padded(magnitude(f.year) % 100, 2);
        return padded(magnitude(f.year), count);
    case u'E':
        return weekdayName(count <= 3 ? RuDateFormat::shortWeekdays : RuDateFormat::weekdays, weekday);
    case u'c':
        if (count == 3)
            return weekdayName(RuDateFormat::shortWeekdays, weekday);
        if (count == 4)
            return weekdayName(RuDateFormat::weekdays, weekday);
        return QString::number(f.day);
    case u'H':
        return padded(f.hour, count);
    case u'm':
        return padded(f.minute, count);
    case u's':
        return padded(f.second, count);
    default:
        // Pattern letters without a case above come out as they were written, so "QQQ" stays
        // "QQQ".
        return QString(count, letter);
    }
}

} // namespace

// Each pass of the loop consumes at least one grapheme and adds one token, so the loop ends for
// any pattern.
std::vector<RuDateFormat::Token> RuDateFormat::tokens(QStringView pattern)
{
    const std::vector<QStringView> g = graphemes(pattern);
    const std::size_t n = g.size();
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < n) {
        if (isQuote(g[i])) {
            QString text;
            std::size_t j = i + 1;
            bool closed = false;
            while (j < n) {
                if (isQuote(g[j])) {
                    // Inside quotes a doubled quote is one quote character and does not close the
                    // text: 'o''clock' gives o'clock. This must be tested before closing.
                    if (j + 1 < n && isQuote(g[j + 1])) {
                        text += u'\'';
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                text += g[j];
                ++j;
            }
            if (closed) {
                // An empty pair of quotes stands for one quote character.
                out.push_back(Literal{j == i + 1 ? QStringLiteral("'") : text});
                i = j + 1;
            } else {
                // Never closed: the quote stands for itself and the rest is pattern text.
                out.push_back(Literal{QStringLiteral("'")});
                i += 1;
            }
        } else if (isPatternLetter(g[i])) {
            const QChar letter = g[i][0];
            std::size_t j = i + 1;
            // Only a run of the same letter forms a field: "ddMM" becomes d with count 2, then M
            // with count 2.
            while (j < n && g[j].size() == 1 && g[j][0] == letter)
                ++j;
            out.push_back(Field{letter, qsizetype(j - i)});
            i = j;
        } else {
            QString text;
            std::size_t j = i;
            while (j < n && !isQuote(g[j]) && !isPatternLetter(g[j])) {
                text += g[j];
                ++j;
            }
            out.push_back(Literal{text});
            i = j;
        }
    }
    return out;
}

QString RuDateFormat::render(QStringView pattern, const DartDateTime::Fields& fields, int weekday)
{
    const auto& map = skeletons();
    // Only a pattern that equals a skeleton name as a whole is replaced. "Hm" becomes "HH:mm" and
    // gives "09:07"; read as plain letters it would give "97".
    const auto skeleton = map.constFind(pattern.toString());
    const QString resolved = skeleton != map.cend() ? *skeleton : pattern.toString();

    QString out;
    for (const Token& token : tokens(resolved)) {
        if (const auto* literal = std::get_if<Literal>(&token))
            out += literal->text;
        else if (const auto* field = std::get_if<Field>(&token))
            out += renderField(field->letter, field->count, fields, weekday);
    }
    return out;
}

QString RuDateFormat::format(Date date, QStringView pattern, const QTimeZone& timeZone)
{
    const qint64 wall = DartDateTime::wallMicroseconds(DartDateTime::microseconds(date), timeZone);
    qint64 dayNumber = wall / usPerDay;
    // Rounds down for times before 1970, which the weekday below relies on.
    if (wall % usPerDay < 0)
        --dayNumber;
    // Day 0, 1 January 1970, was a Thursday: (0 + 3) % 7 + 1 is 4. Day -1 gives 3, Wednesday.
    const int weekday = int(((dayNumber + 3) % 7 + 7) % 7) + 1;
    return render(pattern, DartDateTime::civilFields(wall), weekday);
}

QString RuDateFormat::format(const CalendarMonth::Day& day, QStringView pattern)
{
    // The time fields are all zero, so a pattern with hours shows midnight.
    const DartDateTime::Fields fields{day.year, day.month, day.day, 0, 0, 0, 0, 0};
    return render(pattern, fields, day.weekday());
}

} // namespace qelt
