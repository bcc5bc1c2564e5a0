#pragma once
// The single place that chooses the Russian noun form agreeing with a count
// (1 голос, 3 голоса, 5 голосов). Pure functions; callable from any thread.

#include <QtCore/QHashFunctions>
#include <QtCore/QString>

namespace qelt {

struct RussianPlural {
    // The three forms of a word: after 1, 21, 31 ...; after 2 to 4, 22 to 24 ...;
    // after 0, 5 to 20, 25 to 30 ...
    struct Forms {
        QString one;
        QString few;
        QString many;

        friend bool operator==(const Forms&, const Forms&) = default;
    };

    static inline const Forms votes{QStringLiteral("голос"), QStringLiteral("голоса"),
                                    QStringLiteral("голосов")};
    static inline const Forms participants{QStringLiteral("участник"), QStringLiteral("участника"),
                                           QStringLiteral("участников")};
    static inline const Forms hours{QStringLiteral("час"), QStringLiteral("часа"),
                                    QStringLiteral("часов")};
    // Accusative, as after a preposition of duration (на 1 минуту).
    static inline const Forms minutes{QStringLiteral("минуту"), QStringLiteral("минуты"),
                                      QStringLiteral("минут")};
    static inline const Forms seconds{QStringLiteral("секунду"), QStringLiteral("секунды"),
                                      QStringLiteral("секунд")};

    // The form of `forms` that agrees with `n`. Negative counts use the remainders
    // raised to non-negative ones (-9 takes `one`, -1 takes `many`).
    static const QString& pick(qint64 n, const Forms& forms);

    static QString form(qint64 n, const Forms& forms);
    static QString form(qint64 n, const QString& one, const QString& few, const QString& many);
    // "5 голосов": the count in decimal, a space and the form.
    static QString count(qint64 n, const Forms& forms);
    // "21 новое сообщение", "3 новых сообщения", "11 новых сообщений".
    static QString newMessagesLabel(qint64 n);
};

inline size_t qHash(const RussianPlural::Forms& forms, size_t seed = 0) noexcept
{
    return qHashMulti(seed, forms.one, forms.few, forms.many);
}

} // namespace qelt
