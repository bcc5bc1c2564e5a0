#pragma once
// The bar under the chat header while an in-chat search is open: the field, the
// status (counter, spinner, hint or failure), the older and newer buttons and
// "Готово". Ctrl+G and Ctrl+Shift+G step through the hits anywhere in the pane; Esc in
// the field and "Готово" close the search.

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QShortcut;

namespace qelt {

class ChatSearchModel;
class IconButton;
class SearchField;

class ChatSearchBar : public QWidget {
    Q_OBJECT
public:
    static inline const QString doneText = QStringLiteral("Готово");
    static inline const QString failedText = QStringLiteral("Поиск не получился");
    static inline const QString nothingFoundText = QStringLiteral("Ничего не нашли");
    static inline const QString tooShortText = QStringLiteral("Нужно не меньше двух букв");

    // `shortcutHost` takes the stepping keys (the pane), so that they work wherever the
    // focus is inside it.
    ChatSearchBar(ChatSearchModel* search, std::function<void()> close, QWidget* shortcutHost,
                  QWidget* parent = nullptr);
    ~ChatSearchBar() override;

    ChatSearchModel* search() const { return m_search; }
    SearchField* field() const { return m_field; }
    QLabel* status() const { return m_status; }
    // Where the status and the spinner show.
    QWidget* statusSlot() const { return m_statusSlot; }
    // Whether the spinner of a running search shows.
    bool spinning() const;
    IconButton* olderButton() const { return m_older; }
    IconButton* newerButton() const { return m_newer; }
    QPushButton* doneButton() const { return m_done; }
    QShortcut* olderShortcut() const { return m_olderKey; }
    QShortcut* newerShortcut() const { return m_newerKey; }

    // The tooltips name the keys as this desktop writes them.
    static QString olderHelp();
    static QString newerHelp();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void restyle();
    void focusField();

    QPointer<ChatSearchModel> m_search;
    std::function<void()> m_close;
    SearchField* m_field = nullptr;
    QWidget* m_statusSlot = nullptr;
    QLabel* m_status = nullptr;
    QWidget* m_spinner = nullptr;
    IconButton* m_older = nullptr;
    IconButton* m_newer = nullptr;
    QPushButton* m_done = nullptr;
    QShortcut* m_olderKey = nullptr;
    QShortcut* m_newerKey = nullptr;
};

} // namespace qelt
