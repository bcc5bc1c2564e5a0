#pragma once
// The application's own question before any phone-book number leaves the computer:
// where to take the phone book from. "Файл vCard…" picks the file, "Не сейчас" declines.

#include "Contacts/MacPhoneBook.h"

#include <QCoro/QCoroTask>
#include <QtWidgets/QDialog>

#include <optional>

class QPushButton;

namespace qelt {

class ContactSourceDialog final : public QDialog {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Источник контактов");
    static inline const QString text = QStringLiteral(
        "Выберите, откуда взять телефонную книгу — покажем, кто из ваших контактов уже пользуется VAMO. "
        "Номера используются только для поиска совпадений.");
    static inline const QString fileText = QStringLiteral("Файл vCard…");
    static inline const QString laterText = QStringLiteral("Не сейчас");
    static inline const QString fileFilter = QStringLiteral("Контакты vCard (*.vcf *.vcard);;Все файлы (*)");

    explicit ContactSourceDialog(QWidget* parent = nullptr);

    QPushButton* fileButton() const { return m_file; }
    QPushButton* laterButton() const { return m_later; }

    // Asks over the window: the chosen source, or none when the user declined.
    static QCoro::Task<std::optional<PhoneBookSource>> ask(QWidget* window);

private:
    QPushButton* m_file = nullptr;
    QPushButton* m_later = nullptr;
};

} // namespace qelt
