#pragma once
// A whole page stack shown as a sheet over its window: at least the given size,
// ideally 120 wider and 100 taller, and as large as the user likes. Its navigator's
// close action dismisses it; Escape goes back a page before it closes the sheet.

#include <QtWidgets/QDialog>

#include <memory>

namespace qelt {

class PaneNavigator;
class PaneStack;

class PaneSheet final : public QDialog {
    Q_OBJECT
public:
    // `root` builds the first page; `title` names it.
    PaneSheet(const QString& title, double minWidth, double minHeight,
              std::function<QWidget*(PaneNavigator&)> root, QWidget* parent = nullptr);
    ~PaneSheet() override;

    PaneNavigator& navigator() const { return *m_navigator; }
    QSize sizeHint() const override { return m_ideal; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<PaneNavigator> m_navigator;
    PaneStack* m_stack = nullptr;
    QSize m_ideal;
};

} // namespace qelt
