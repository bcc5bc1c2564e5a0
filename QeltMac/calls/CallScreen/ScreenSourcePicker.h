#pragma once
// What a screen share can show: the screens, then the windows, as the controller loaded
// them; a click shares that source through the controller. Its rows are made again only
// when the controller publishes another list. Main thread only.

#include "CallMedia/ScreenShareTarget.h"

#include <QtWidgets/QWidget>

#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace qelt {

class CallScreenControls;
class MenuRow;

class ScreenSourcePicker final : public QWidget {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Что показать собеседникам?");
    static inline const QString screensTitle = QStringLiteral("Экраны");
    static inline const QString windowsTitle = QStringLiteral("Окна");
    static constexpr int maxListHeight = 380;

    // The controls outlive it.
    explicit ScreenSourcePicker(CallScreenControls& controls, QWidget* parent = nullptr);

    // A row's text: the title, then " — " and the subtitle when there is one.
    static QString rowText(const ScreenSource& source);

    // The section headers and rows shown, in order.
    QList<QLabel*> headers() const;
    QList<MenuRow*> rows() const;
    QScrollArea* list() const { return m_scroll; }

    void refresh();

private:
    CallScreenControls& m_controls;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_column = nullptr;
    std::vector<ScreenSource> m_shown;
    bool m_built = false;
};

} // namespace qelt
