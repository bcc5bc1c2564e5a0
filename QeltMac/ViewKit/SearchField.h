#pragma once
// The application's one search box: magnifier, borderless field and a clear button
// that shows while there is text.

#include <QtWidgets/QWidget>

#include <functional>

class QLineEdit;
class QToolButton;

namespace qelt {

class SearchField : public QWidget {
    Q_OBJECT
public:
    // `onSubmit` runs on Return, with or without text; none: Return does nothing.
    SearchField(const QString& placeholder, std::function<void()> onSubmit = {}, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QLineEdit* lineEdit() const { return m_edit; }
    QToolButton* clearButton() const { return m_clear; }

    // Whether the clear button shows for a text: any text but the empty one.
    static bool showsClearButton(const QString& text) { return !text.isEmpty(); }

Q_SIGNALS:
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();

    QLineEdit* m_edit;
    QToolButton* m_clear;
    std::function<void()> m_onSubmit;
};

} // namespace qelt
