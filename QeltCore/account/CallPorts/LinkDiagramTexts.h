#pragma once
// The fixed captions of the link-quality diagram; the sentences that depend on the
// call come from the report itself.

#include <QtCore/QString>

namespace qelt {

struct LinkDiagramTexts {
    static inline const QString title = QStringLiteral("Как идёт связь");
    static inline const QString voiceTitle = QStringLiteral("Голос — то, что вы слышите");
    static inline const QString noVoice = QStringLiteral("Собеседник ещё не подключился — голоса нет");
    static inline const QString narrowChannel =
        QStringLiteral("Канал узкий — голос сжимаем сильнее обычного, он тише и глуше");
    static inline const QString signalTitle = QStringLiteral("Вызов — дозвон и согласование");
    static inline const QString signalFine = QStringLiteral(
        "Этот путь нужен, чтобы дозвониться и договориться. Если он пропал, а голос идёт — разговор не прервётся.");
    static inline const QString you = QStringLiteral("Вы");
    static inline const QString relayServer = QStringLiteral("Промежуточный сервер");
    static inline const QString ourServer = QStringLiteral("Наш сервер");
    static inline const QString restored = QStringLiteral("Связь восстановлена");
};

} // namespace qelt
