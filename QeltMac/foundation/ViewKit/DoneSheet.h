#pragma once
// A sheet over a window that shows one content with "Готово" above it, at the right:
// the statuses of a person opened from their ring, the events opened from the statuses.
// It owns its content, goes when it closes, and Esc closes it as "Готово" does.

#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtWidgets/QDialog>

class QPushButton;
class QVBoxLayout;

namespace qelt {

class DoneSheet final : public QDialog {
    Q_OBJECT
public:
    static inline const QString doneText = QStringLiteral("Готово");

    struct Look {
        QSize minimum;
        // Around "Готово".
        int barMargin = 10;
        // Between the bar and the content; below zero, the style's.
        int spacing = 0;
    };

    // `over` is any widget of the window it opens over.
    DoneSheet(const QString& title, Look look, QWidget* over);

    // Takes the content as its child, below the bar.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    QPushButton* doneButton() const { return m_done; }

private:
    QVBoxLayout* m_column;
    QPushButton* m_done;
    QWidget* m_content = nullptr;
};

} // namespace qelt
