#pragma once
// The collapsible section "Контакты этого компьютера" above the people search: opening
// it asks for the phone book (the source question while none was chosen) and refreshes;
// it shows the wait, why nothing can be read, or the people of the service found for the
// book's numbers, named as the book names them. Open, it offers "Выбрать источник…" (the
// source question again) and, once a source is chosen, "Забыть источник".
// A click hands the person's id to the host. The list is painted: a book may match
// hundreds of people.

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

class QLabel;
class QListView;
class QPushButton;
class QToolButton;

namespace qelt {

class KitSpinner;
class MacContacts;
class PeopleRowDelegate;
class PeopleRowModel;

class MacContactsButton final : public QWidget {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Контакты этого компьютера");
    static inline const QString symbol = QStringLiteral("person.crop.rectangle.stack");
    static constexpr int iconSide = 18;
    static inline const QString noSourceText = QStringLiteral(
        "Источник контактов не выбран. Выберите файл vCard или адресную книгу CardDAV с телефонной книгой.");
    static inline const QString missingText = QStringLiteral("Файл контактов не найден");
    static inline const QString refusedText =
        QStringLiteral("Адресная книга CardDAV не приняла логин или пароль. Подключите её снова.");
    static inline const QString chooseText = QStringLiteral("Выбрать источник…");
    static inline const QString forgetText = QStringLiteral("Забыть источник");
    static inline const QString emptyText = QStringLiteral("Знакомых в VAMO пока не найдено");
    static constexpr int kVisibleRows = 8;

    MacContactsButton(MacContacts& contacts, std::function<void(const QString& userId)> select,
                      QWidget* parent = nullptr);
    ~MacContactsButton() override;

    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    QToolButton* header() const { return m_header; }
    KitSpinner* spinner() const { return m_spinner; }
    QLabel* caption() const { return m_caption; }
    QPushButton* chooseButton() const { return m_choose; }
    QPushButton* forgetButton() const { return m_forget; }
    QListView* list() const { return m_list; }
    PeopleRowModel* model() const { return m_model; }

private:
    void update();
    void restyle();
    void choose();
    void forget();

    QPointer<MacContacts> m_contacts;
    std::function<void(const QString&)> m_select;
    bool m_expanded = false;
    QToolButton* m_header = nullptr;
    QWidget* m_body = nullptr;
    KitSpinner* m_spinner = nullptr;
    QLabel* m_caption = nullptr;
    QPushButton* m_choose = nullptr;
    QPushButton* m_forget = nullptr;
    QListView* m_list = nullptr;
    PeopleRowModel* m_model = nullptr;
    PeopleRowDelegate* m_delegate = nullptr;
};

} // namespace qelt
