#pragma once
// The records of a family's polls: a poll with its options and, when the server reveals
// them, each option's voters; one poll's details with its votes. With the shares,
// percentages, totals and deadline texts the poll screens show.

#include "Values/Date.h"
#include "Values/JSONValue.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <optional>

namespace qelt {

struct PollVoter {
    QString userId;
    QString userName;
    static PollVoter fromJSON(const JSONValue& json);
    friend bool operator==(const PollVoter&, const PollVoter&) = default;
};

struct PollOption {
    QString id;
    QString text;
    qint64 count = 0;
    // Absent when the server does not reveal who voted.
    std::optional<QList<PollVoter>> voters;

    static std::optional<PollOption> fromJSON(const JSONValue& json);
    std::optional<QString> votersLine() const;
    friend bool operator==(const PollOption&, const PollOption&) = default;
};

struct Poll {
    QString id;
    QString question;
    bool votesPublic = false;
    bool allowCustom = false;
    std::optional<Date> closesAt;
    bool closed = false;
    qint64 total = 0;
    std::optional<QString> myOptionId;
    QList<PollOption> options;
    std::optional<Date> createdAt;

    static std::optional<Poll> fromJSON(const JSONValue& json);
    static QList<Poll> list(const JSONValue& json);

    bool voted() const { return myOptionId.has_value(); }
    bool showResults() const { return voted() || closed; }
    // Only the server's closing counts; the deadline passing does not.
    bool canVote() const { return !closed; }
    bool canAddCustom() const { return allowCustom && !closed; }
    bool isSelected(const PollOption& option) const { return myOptionId && *myOptionId == option.id; }
    double fraction(const PollOption& option) const;
    // Rounded half away from zero; above 100 % when the counts disagree with the total.
    QString percentText(const PollOption& option) const;
    QString totalText() const;
    std::optional<QString> deadlineText(const QTimeZone& timeZone) const;
    std::optional<QString> votersNote() const;
    friend bool operator==(const Poll&, const Poll&) = default;
};

struct PollVoteDetail {
    QString userName = QStringLiteral("Участник");
    QString optionText = QStringLiteral("—");
    std::optional<Date> createdAt;

    static PollVoteDetail fromJSON(const JSONValue& json);
    std::optional<QString> dateText(const QTimeZone& timeZone) const;
    friend bool operator==(const PollVoteDetail&, const PollVoteDetail&) = default;
};

struct PollDetails {
    QString id;
    QString question;
    std::optional<Date> createdAt;
    std::optional<Date> closesAt;
    qint64 total = 0;
    QList<PollVoteDetail> votes;

    static std::optional<PollDetails> fromJSON(const JSONValue& json);
    QString totalText() const;
    std::optional<QString> createdText(const QTimeZone& timeZone) const;
    std::optional<QString> deadlineText(const QTimeZone& timeZone) const;
    friend bool operator==(const PollDetails&, const PollDetails&) = default;
};

} // namespace qelt
