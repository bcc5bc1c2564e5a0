#pragma once
// The words of the appearance page.

#include <QtCore/QString>

namespace qelt {

struct AppearanceTexts {
    static inline const QString title = QStringLiteral("Оформление");
    static inline const QString sectionMode = QStringLiteral("Светлая или тёмная");
    static inline const QString sectionTextSize = QStringLiteral("Размер текста");
    static inline const QString sectionColor = QStringLiteral("Цвет");
    static inline const QString colorHint = QStringLiteral(
        "У каждой темы две половины: слева — светлая, справа — тёмная. Какая из них на экране, решает выбор выше.");
    static inline const QString darkFrom = QStringLiteral("Тёмная с");
    static inline const QString lightFrom = QStringLiteral("Светлая с");
    static inline const QString textSize = QStringLiteral("Размер");
    static inline const QString retry = QStringLiteral("Повторить");
    static inline const QString notSaved = QStringLiteral("Тема применена, но не сохранилась — проверьте интернет");

    // "Тёмная с 21:00 до 07:00": the start of the dark period, then of the light one.
    static QString scheduleHint(int darkFromHour, int darkFromMinute, int lightFromHour, int lightFromMinute);
    // Any appearance whose `from` and `to` carry `hour` and `minute`: the dark
    // period runs from `from` to `to`.
    template<typename Appearance>
    static QString scheduleHint(const Appearance& appearance)
    {
        return scheduleHint(int(appearance.from.hour), int(appearance.from.minute), int(appearance.to.hour),
                            int(appearance.to.minute));
    }

    // "Тема «Осень»", with ", по умолчанию" behind it for the default theme.
    static QString tileLabel(const QString& title, bool isDefault);
};

} // namespace qelt
