#pragma once
// The settings' own top-level window: Ctrl+W closes it, as in the main window (whose
// command does not reach this one), and so does an Escape that nothing inside it took:
// a page that can go back or a menu that is open keeps the key.

#include <QtWidgets/QWidget>

namespace qelt {

class SettingsTopWindow final : public QWidget {
public:
    SettingsTopWindow();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace qelt
