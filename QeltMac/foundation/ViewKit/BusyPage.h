#pragma once
// A page that tells the user to wait: a spinner in the middle. The spinner, and the font it
// is measured in, are made when the page first shows, so a page made in case it is
// needed and never shown costs its window nothing.

#include <QtWidgets/QWidget>

namespace qelt {

class BusyPage final : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_built = false;
};

} // namespace qelt
