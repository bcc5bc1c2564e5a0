#pragma once
// A title over a rounded card of rows, the settings' way of grouping them.

#include <QtWidgets/QWidget>

class QLabel;
class QLayout;
class QVBoxLayout;

namespace qelt {

// The card behind a group's rows: the card colour, outlined 1 in the divider's, r10.
class SettingsCard final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class SettingsGroup final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsGroup(const QString& title, QWidget* parent = nullptr);

    void addRow(QWidget* row);
    void addRow(QLayout* row);
    QLabel* titleLabel() const { return m_title; }
    QWidget* card() const { return m_card; }

private:
    void restyle();

    QLabel* m_title;
    QWidget* m_card;
    QVBoxLayout* m_rows;
};

} // namespace qelt
