#pragma once
// The fixed captions of the link-quality diagram; the sentences that depend on the
// call come from the report itself.

#include <QtCore/QString>

namespace qelt {

namespace LinkDiagramTexts {
inline const QString title = QStringLiteral("Как идёт связь");
inline const QString voiceTitle = QStringLiteral("Голос — то, что вы слышите");
inline const QString noVoice = QStringLiteral("Собеседник ещё не подключился — голоса нет");
inline const QString narrowChannel =
    QStringLiteral("Канал узкий — голос сжимаем сильнее обычного, он тише и глуше");
inline const QString signalTitle = QStringLiteral("Вызов — дозвон и согласование");
inline const QString signalFine = QStringLiteral(
    "Этот путь нужен, чтобы дозвониться и договориться. Если он пропал, а голос идёт — разговор не прервётся.");
inline const QString you = QStringLiteral("Вы");
inline const QString relayServer = QStringLiteral("Промежуточный сервер");
inline const QString ourServer = QStringLiteral("Наш сервер");
inline const QString restored = QStringLiteral("Связь восстановлена");
} // namespace LinkDiagramTexts

} // namespace qelt
