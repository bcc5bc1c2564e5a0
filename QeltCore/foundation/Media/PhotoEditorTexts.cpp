/*
 * Builds the editor's texts that depend on a count, a position, a name or a filter, and computes a
 * colour's brightness.
 */
#include "Media/PhotoEditorTexts.h"

namespace qelt {

double PhotoEditorPalette::luminance(quint32 argb)
{
    // Channels are weighted as stored, without linearising them. The weights add up to 1, so white
    // gives 1 and black 0.
    const double r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;
}

QString PhotoEditorTexts::sendCount(qint64 count)
{
    if (count < 1)
        return send;
    return QStringLiteral("Отправить, ") + QString::number(count) + QStringLiteral(" фото");
}

QString PhotoEditorTexts::thumb(qint64 index, qint64 total, bool current)
{
    // The index counts from 0, the text from 1.
    QString out = QStringLiteral("Фото ") + QString::number(index + 1) + QStringLiteral(" из ") + QString::number(total);
    if (current)
        out += QStringLiteral(", выбрано");
    return out;
}

QString PhotoEditorTexts::recipient(const QString& name)
{
    return QStringLiteral("Кому: ") + name;
}

QString PhotoEditorTexts::filter(PhotoFilter value, bool selected)
{
    QString out = QStringLiteral("Фильтр «") + title(value) + QStringLiteral("»");
    if (selected)
        out += QStringLiteral(", выбран");
    return out;
}

} // namespace qelt
