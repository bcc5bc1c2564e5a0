#pragma once
// The create-poll form's model: the question, at least two answer fields, the two flags and
// an optional deadline, with the form's rules, its one validation message, the deadline's
// text, picker range and composition from a day and a time, and the body it sends.

#include "Values/Date.h"
#include "Values/JSONValue.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <optional>
#include <utility>

namespace qelt {

struct PollDraft {
    static constexpr qint64 defaultDeadlineHour = 20;

    QString question;
    QList<QString> options{QString(), QString()};
    bool votesPublic = false;
    bool allowCustom = false;
    std::optional<Date> closesAt;

    static PollDraft make(std::optional<QString> initialQuestion);

    // "Вариант 1" for index 0.
    static QString optionHint(qsizetype index);
    bool canRemoveOption() const { return options.size() > 2; }
    void addOption() { options.append(QString()); }
    // Nothing below two fields or outside the list; answers whether a field went.
    bool removeOption(qsizetype index);
    // Trimmed, blank ones dropped, in form order; equal answers both kept.
    QList<QString> filledOptions() const;
    // "Нужен вопрос и минимум 2 варианта" unless the trimmed question and two answers are there.
    std::optional<QString> error() const;
    // "Без срока", else "5 марта, 20:00".
    QString deadlineText(const QTimeZone& timeZone) const;
    // From now to 365 days of 86,400 seconds later.
    static std::pair<Date, Date> deadlineRange(Date now);
    // The deadline, else three days after now.
    Date initialDeadlineDay(Date now) const;
    // hour (20 when absent):minute (0):00 on the local day of `day`; out-of-range values carry
    // over; `day` unchanged beyond the representable range.
    static Date deadline(Date day, std::optional<qint64> hour, std::optional<qint64> minute,
                         const QTimeZone& timeZone);
    // Not validated: the form asks error() first.
    JSONValue makeBody(const std::optional<QString>& familyId) const;

    friend bool operator==(const PollDraft&, const PollDraft&) = default;
};

} // namespace qelt
