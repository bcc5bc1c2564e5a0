#include "Account/AppearanceTexts.h"

namespace qelt {

QString AppearanceTexts::scheduleHint(int darkFromHour, int darkFromMinute, int lightFromHour, int lightFromMinute)
{
    // Written as "%02d:%02d" writes it: at least two digits, a minus sign before them.
    const auto time = [](int hour, int minute) {
        return QString::asprintf("%02d:%02d", hour, minute);
    };
    return QStringLiteral("Тёмная с ") + time(darkFromHour, darkFromMinute) + QStringLiteral(" до ")
        + time(lightFromHour, lightFromMinute);
}

QString AppearanceTexts::tileLabel(const QString& title, bool isDefault)
{
    QString label = QStringLiteral("Тема «") + title + QStringLiteral("»");
    if (isDefault)
        label += QStringLiteral(", по умолчанию");
    return label;
}

} // namespace qelt
