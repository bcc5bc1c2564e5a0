#pragma once
// Shows the top page of a navigator, built afresh whenever the top changes, and
// makes the navigator reachable from the page's widgets (PaneNavigator::of). The
// background colour lies behind every page, also one without a frame of its own.

#include <QtCore/QPointer>
#include <QtCore/QUuid>
#include <QtWidgets/QWidget>

namespace qelt {

class PaneNavigator;

class PaneStack final : public QWidget {
    Q_OBJECT

public:
    explicit PaneStack(PaneNavigator& navigator, QWidget* parent = nullptr);

    QWidget* page() const { return m_page; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showTop();

    PaneNavigator& m_navigator;
    QPointer<QWidget> m_page;
    QUuid m_shown;
};

} // namespace qelt
