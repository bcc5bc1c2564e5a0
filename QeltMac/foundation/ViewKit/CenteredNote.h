#pragma once
// A short note in the middle of an empty page: an optional symbol over a secondary text,
// centred, wrapping, read as one static text.

#include <QtWidgets/QWidget>

#include <optional>

class QLabel;

namespace qelt {

class CenteredNote final : public QWidget {
    Q_OBJECT
public:
    CenteredNote(const QString& text, const std::optional<QString>& symbol = std::nullopt, QWidget* parent = nullptr);
    QString text() const;
    void setText(const QString& text);
    // The side of the symbol's square over the text.
    static double symbolSide();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> m_symbol;
    QLabel* m_label;
};

} // namespace qelt
