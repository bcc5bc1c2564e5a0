#pragma once
// The settings window: one top-level window, made when it is first asked for and
// brought forward on later asks; closing it releases it. It shows the settings
// pages, or the pending page while they are not built, under the main window's
// theme, with no minimum size.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

namespace qelt {

class SettingsWindowHost final : public QObject {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Параметры");
    using ContentFactory = std::function<QWidget*(QWidget* parent)>;

    explicit SettingsWindowHost(ContentFactory content = {}, QObject* parent = nullptr);
    ~SettingsWindowHost() override;

    // Shows the window, made once while it is open.
    void show();
    QWidget* window() const { return m_window; }

private:
    ContentFactory m_content;
    QPointer<QWidget> m_window;
};

} // namespace qelt
