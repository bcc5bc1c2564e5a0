#pragma once
// The details of a contact card sent in a chat: its name, every phone (selectable, to
// copy) and "Открыть VCF для импорта…", which hands the file to the desktop's contacts
// application; the contact is added only after the user confirms there.

#include "Chats/ContactCard110.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace qelt {

class ContactCardSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;
    static inline const QString doneText = QStringLiteral("Готово");
    static inline const QString importText = QStringLiteral("Открыть VCF для импорта…");
    static inline const QString noteText =
        QStringLiteral("Контакт будет добавлен только после вашего подтверждения в приложении контактов.");

    // None: the card could not be read; the heading says "Контакт" and no phone shows.
    ContactCardSheet(std::optional<ContactCard110> card, std::function<void()> open, QWidget* parent = nullptr);

    QLabel* heading() const { return m_heading; }
    const QList<QLabel*>& phoneLabels() const { return m_phones; }
    QPushButton* doneButton() const { return m_done; }
    QPushButton* importButton() const { return m_import; }

private:
    std::function<void()> m_open;
    QLabel* m_heading = nullptr;
    QList<QLabel*> m_phones;
    QPushButton* m_done = nullptr;
    QPushButton* m_import = nullptr;
};

} // namespace qelt
