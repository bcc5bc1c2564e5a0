/*
 * Holds the rules of the create-poll form, from editing the answer fields to the JSON body.
 * Validation and the body both go through filledOptions, so the answers counted by error are
 * exactly those sent. Dates are moments in microseconds, and the ranges add fixed numbers of
 * seconds to them.
 */
#include "Polls/PollDraft.h"

#include "Dates/DartDateTime.h"
#include "Dates/RuDateFormat.h"
#include "Events/EventDraft.h"
#include "Polls/PollsText.h"
#include "Values/Trimming.h"

namespace qelt {

namespace {
constexpr qint64 secondMicros = 1'000'000;
}

PollDraft PollDraft::make(std::optional<QString> initialQuestion)
{
    PollDraft draft;
    draft.question = initialQuestion.value_or(QString());
    return draft;
}

QString PollDraft::optionHint(qsizetype index) { return QStringLiteral("Вариант ") + QString::number(index + 1); }

// With three fields, removing index 2 succeeds; a second call then finds two fields left and
// returns false with the list unchanged.
bool PollDraft::removeOption(qsizetype index)
{
    if (!canRemoveOption() || index < 0 || index >= options.size())
        return false;
    options.removeAt(index);
    return true;
}

QList<QString> PollDraft::filledOptions() const
{
    QList<QString> filled;
    for (const QString& option : options) {
        QString text = trimmed(option);
        if (!text.isEmpty())
            filled.append(std::move(text));
    }
    return filled;
}

std::optional<QString> PollDraft::error() const
{
    // Equal answers count separately: the fields "Да", " " and "Да" give two filled answers and
    // pass.
    if (!trimmed(question).isEmpty() && filledOptions().size() >= 2)
        return std::nullopt;
    return PollsText::needQuestionAndOptions;
}

QString PollDraft::deadlineText(const QTimeZone& timeZone) const
{
    return closesAt ? RuDateFormat::format(*closesAt, u"d MMMM, HH:mm", timeZone) : PollsText::noDeadline;
}

std::pair<Date, Date> PollDraft::deadlineRange(Date now)
{
    // Elapsed time, not a calendar year: from 1 March 2027 the end falls on 29 February 2028.
    return {now, Date{now.microsecondsSinceEpoch + 31'536'000 * secondMicros}};
}

Date PollDraft::initialDeadlineDay(Date now) const
{
    // 259,200 seconds are 3 × 86,400.
    return closesAt ? *closesAt : Date{now.microsecondsSinceEpoch + 259'200 * secondMicros};
}

Date PollDraft::deadline(Date day, std::optional<qint64> hour, std::optional<qint64> minute,
                         const QTimeZone& timeZone)
{
    // Hour and minute default independently: 21 without a minute gives 21:00, and a minute of 30
    // without an hour gives 20:30.
    return EventDraft::combine(day, hour.value_or(defaultDeadlineHour), minute.value_or(0), timeZone);
}

JSONValue PollDraft::makeBody(const std::optional<QString>& familyId) const
{
    std::vector<JSONObject::Member> members;
    members.emplace_back(QStringLiteral("question"), JSONValue(trimmed(question)));
    JSONArray answers;
    for (const QString& option : filledOptions())
        answers.emplace_back(option);
    members.emplace_back(QStringLiteral("options"), JSONValue(std::move(answers)));
    members.emplace_back(QStringLiteral("votesPublic"), JSONValue(votesPublic));
    members.emplace_back(QStringLiteral("allowCustom"), JSONValue(allowCustom));
    // An absent deadline or family leaves its key out of the body instead of sending null. The
    // deadline is written with the UTC zone, not the zone the form displays it in.
    if (closesAt)
        members.emplace_back(QStringLiteral("closesAt"),
                             JSONValue(DartDateTime::fromDate(*closesAt, true).toIso8601String(QTimeZone::utc())));
    if (familyId)
        members.emplace_back(QStringLiteral("familyId"), JSONValue(*familyId));
    return JSONValue(JSONObject(std::move(members)));
}

} // namespace qelt
