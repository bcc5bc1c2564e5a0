/*
 * Gathers the photo editor's fixed Russian texts, its palette and the functions that build its
 * variable texts. Colours and brush widths are compile-time numbers, while their names stand in
 * separate arrays matched by position alone. The texts are inline, so all source files that
 * include them share one object for each.
 */
#pragma once
// Every text of the photo editor, and its drawing colours and brush widths.

#include "Media/PhotoFilter.h"

#include <QtCore/QString>

#include <array>

namespace qelt {

namespace PhotoEditorPalette {
// ARGB, named in PhotoEditorTexts::colorNames at the same positions.
inline constexpr std::array<quint32, 7> colors{0xFFFFFFFF, 0xFF000000, 0xFFE53935, 0xFFFFEB3B,
                                               0xFF43A047, 0xFF1E88E5, 0xFF8E24AA};
// View points, named in PhotoEditorTexts::brushNames.
inline constexpr std::array<double, 3> brushWidths{4, 8, 16};
// Relative luminance 0...1, alpha ignored; text stickers brighter than this get a black outline.
inline constexpr double darkOutlineAbove = 0.35;
// For the threshold above: the palette's red gives about 0.37 and is outlined, its violet about
// 0.27 and is not.
double luminance(quint32 argb);
} // namespace PhotoEditorPalette

namespace PhotoEditorTexts {
inline const QString close = QStringLiteral("Закрыть");
inline const QString save = QStringLiteral("Сохранить в галерею");
inline const QString saved = QStringLiteral("Фото сохранено в галерею");
inline const QString saveFailed = QStringLiteral("Не удалось сохранить фото");
// These two tell the state of the quality switch; the one after them names the switch itself.
inline const QString hdOn = QStringLiteral("Качество HD включено");
inline const QString hdOff = QStringLiteral("Обычное качество");
inline const QString hd = QStringLiteral("Качество HD");
inline const QString crop = QStringLiteral("Обрезать и повернуть");
inline const QString emoji = QStringLiteral("Добавить смайлик");
inline const QString text = QStringLiteral("Добавить текст");
inline const QString draw = QStringLiteral("Рисовать");
inline const QString undo = QStringLiteral("Отменить последнее");
inline const QString done = QStringLiteral("Готово");
inline const QString cancel = QStringLiteral("Отмена");
inline const QString reset = QStringLiteral("Сбросить");
inline const QString rotate = QStringLiteral("Повернуть");
inline const QString filterHint = QStringLiteral("Проведите вверх для выбора фильтра");
inline const QString filters = QStringLiteral("Фильтры");
inline const QString caption = QStringLiteral("Добавить подпись…");
inline const QString addMore = QStringLiteral("Добавить ещё фото");
// Also what sendCount returns for a count below one.
inline const QString send = QStringLiteral("Отправить");
inline const QString removePhoto = QStringLiteral("Убрать это фото");
inline const QString textPlaceholder = QStringLiteral("Напишите текст");
inline const QString deleteHint = QStringLiteral("Отпустите здесь, чтобы удалить");
// The question is about cancelling, so the "yes" answer drops the draft with its edits and
// captions, and the "no" answer goes on editing. Keep the wording of all four texts in step.
inline const QString discardTitle = QStringLiteral("Отменить отправку?");
inline const QString discardText = QStringLiteral("Правки и подписи не сохранятся.");
inline const QString discardYes = QStringLiteral("Отменить отправку");
inline const QString discardNo = QStringLiteral("Продолжить");
// For a photo that cannot be opened; photoFailed below is for one that cannot be prepared.
inline const QString photoBroken = QStringLiteral("Не удалось открыть фото");
// Same order as brushWidths: 4, 8, 16. The compiler does not notice a swapped order, and a missing
// name would become an empty text.
inline const std::array<QString, 3> brushNames{QStringLiteral("Тонкая линия"), QStringLiteral("Средняя линия"),
                                              QStringLiteral("Толстая линия")};
// Same order as the palette's colors, from white at 0 to violet at 6. A colour added, removed or
// moved there needs the same change here, in both the list and its size.
inline const std::array<QString, 7> colorNames{QStringLiteral("Белый"),   QStringLiteral("Чёрный"),
                                              QStringLiteral("Красный"), QStringLiteral("Жёлтый"),
                                              QStringLiteral("Зелёный"), QStringLiteral("Синий"),
                                              QStringLiteral("Фиолетовый")};
inline const QString photoFailed = QStringLiteral("Ошибка: не удалось подготовить фото");

// "Отправить" below one, else "Отправить, 3 фото".
QString sendCount(qint64 count);
// "Фото 2 из 5", with ", выбрано" for the current one.
QString thumb(qint64 index, qint64 total, bool current);
// Puts "Кому: " before the name, which is used as given, even when empty.
QString recipient(const QString& name);
// "Фильтр «Сепия»", with ", выбран" for the chosen one.
QString filter(PhotoFilter value, bool selected);
} // namespace PhotoEditorTexts

} // namespace qelt
