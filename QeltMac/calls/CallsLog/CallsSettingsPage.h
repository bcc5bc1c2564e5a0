#pragma once
// The calls page of the settings window: the weak-network mode, how a minimised call
// offers the way back, and the entry to the technical call records, which opens as a page
// of the page's navigator. It keeps no state: every row reads the device's settings store
// and writes it, and follows it when another window changes it. Main thread only.

#include "Settings/CallReturnStyle.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>

#include <functional>
#include <vector>

namespace qelt {

class HubLinkRow;
class HubToggleRow;
class LocalSettingsPort;
class PaneNavigator;

// A row of the return styles: the style's title and, while it is chosen, a check mark.
class ReturnStyleRow final : public QAbstractButton {
    Q_OBJECT
public:
    ReturnStyleRow(CallReturnStyle style, QWidget* parent = nullptr);
    CallReturnStyle style() const { return m_style; }
    QSize sizeHint() const override;
    // The chosen row's check mark.
    static QColor markColor(bool dark);
    // The check mark's side.
    static double markSide();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    const CallReturnStyle m_style;
};

class CallsSettingsPage final : public QWidget {
    Q_OBJECT
public:
    static inline const QString collapsedHeader = QStringLiteral("Свёрнутый звонок");
    // Makes the records' page for the navigator; none leaves the row inert.
    using PageMaker = std::function<QWidget*(QWidget* parent)>;

    // The store and the navigator outlive the page; without a navigator the records row
    // does nothing.
    CallsSettingsPage(LocalSettingsPort& settings, PaneNavigator* navigator, PageMaker diagnostics,
                      QWidget* parent = nullptr);

    HubToggleRow* weakNetRow() const { return m_weakNet; }
    const std::vector<ReturnStyleRow*>& styleRows() const { return m_styles; }
    HubLinkRow* diagnosticsRow() const { return m_diagnostics; }

private:
    void refresh();

    LocalSettingsPort& m_settings;
    HubToggleRow* m_weakNet = nullptr;
    std::vector<ReturnStyleRow*> m_styles;
    HubLinkRow* m_diagnostics = nullptr;
};

} // namespace qelt
