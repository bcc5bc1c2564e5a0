#pragma once
// The kit's prompt for one text: a heading, a single-line field or a multi-line editor, an
// optional limit counted in user-perceived characters with its live counter, "Отмена" and
// the confirming button. The outcome goes to one callback (the trimmed text, or none for a
// cancel) and the presenter closes the sheet from there; a cancel (Escape, "Отмена", the
// window's close control) closes it in any case.

#include <QtWidgets/QDialog>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qelt {

class SectionTextSheet final : public QDialog {
    Q_OBJECT
public:
    using Done = std::function<void(std::optional<QString>)>;

    SectionTextSheet(const QString& title, const QString& placeholder, const QString& actionTitle, bool multiline,
                     std::optional<int> maxLength, Done onDone, QWidget* parent = nullptr);

    // User-perceived characters (a family emoji counts one).
    static int characterCount(const QString& text);
    // The first `limit` of them.
    static QString firstCharacters(const QString& text, int limit);

    QString text() const;
    QLineEdit* field() const { return m_field; }
    QPlainTextEdit* editor() const { return m_editor; }
    QLabel* counter() const { return m_counter; }
    QPushButton* actionButton() const { return m_action; }

public Q_SLOTS:
    void confirm();
    // Escape, "Отмена" and the window's close control: the callback hears no value, and the sheet goes.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void textChanged();
    void tell(std::optional<QString> text);

    std::optional<int> m_maxLength;
    Done m_onDone;
    QLineEdit* m_field = nullptr;
    QPlainTextEdit* m_editor = nullptr;
    QLabel* m_placeholder = nullptr;
    QLabel* m_counter = nullptr;
    QPushButton* m_action = nullptr;
    bool m_telling = false;
};

} // namespace qelt
