#pragma once
// The notes that mark a pending message as refused by the server or as having
// lost its local file, and how a note is derived from a failure and added to a
// message's failure note. Notes are kept in the message's failure note, apart
// from what the user wrote.

#include <QtCore/QString>

#include <array>
#include <exception>
#include <optional>

namespace qelt {

struct ChatMessage;

struct OutboxNotes {
    static inline const QString fileTooLarge =
        QStringLiteral("Файл слишком большой для отправки. Выберите, пожалуйста, файл поменьше.");
    static inline const QString noAccess = QStringLiteral("Отправить не удалось: нет доступа к этому чату.");
    static inline const QString notAccepted =
        QStringLiteral("Отправить не удалось — сообщение не приняли. Попробуйте отправить заново.");
    // The file vanished from this computer before the message left.
    static inline const QString lostFileText =
        QStringLiteral("Файл не дождался отправки — компьютер его удалил. Запишите или выберите, пожалуйста, ещё раз.");
    // The wording of earlier versions, still found in stored notes.
    static inline const QString previousLostFileText =
        QStringLiteral("Файл не дождался отправки — телефон его удалил. Запишите или выберите, пожалуйста, ещё раз.");
    static inline const QString separator = QStringLiteral("\n\n");

    // Every walk over refusal texts goes through this list, in this order.
    static const std::array<QString, 3>& refusalNotes();

    // The refusal note of a failed send; none when the failure is transient (anything
    // but an http status of 400-499 other than 401, 408 and 429).
    static std::optional<QString> serverRefused(const std::exception_ptr& error);
    static bool isRefused(const std::optional<QString>& note);
    // Whether the text ends with the lost-file note, in either wording.
    static bool endsWithLostFile(const QString& text);
    // Whether a pending message's failure note says its staged file is gone.
    static bool isLostFile(const std::optional<QString>& note) { return note && endsWithLostFile(*note); }
    // The note with the lost-file text added; none when it already ends with it.
    static std::optional<QString> lostFile(const std::optional<QString>& note);
    static QString withNote(const std::optional<QString>& note, const QString& text);
    // The text with a trailing refusal note (and the blank line before it) cut off;
    // a text that is only a refusal note gives none.
    static std::optional<QString> withoutRefusal(const std::optional<QString>& text);

    // The text a pending message is posted with. A refusal sentence at the end of the
    // text is cut off only when the message's own failure note carries that same
    // refusal, i.e. the note was appended by us; words of the user that happen to
    // end like a refusal are sent whole.
    static std::optional<QString> postedText(const ChatMessage& message);
};

} // namespace qelt
