#pragma once
// A plain-text label wrapped onto at most a few lines, the last ending with «…» when more
// would follow. text() stays the whole text, which a screen reader hears.

#include <QtCore/QStringList>
#include <QtWidgets/QLabel>

namespace qelt {

class LineLimitedLabel final : public QLabel {
    Q_OBJECT
public:
    LineLimitedLabel(const QString& text, int maxLines, QWidget* parent = nullptr);

    // The lines it draws at its present width.
    QStringList shownLines() const;

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int m_maxLines;
};

} // namespace qelt
