#pragma once
// The whole content of a call window: the wallpaper under its tint, the full-window
// video of a one-to-one video call with a shade behind the header, the header over the
// stage area, and the layer that stands for the hidden controls. Moving the pointer
// brings the controls back, Escape closes the screen, and the two screen-share sheets
// hang on it. The other views' layers come from makers and are made once. Main thread.

#include "Appearance/RGBAColor.h"
#include "CallScreen/CallScreenModel.h"
#include "CallScreen/StageArea.h"

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

#include <functional>
#include <vector>


namespace qelt {

class CallScreenControls;

class CallScreenView final : public QWidget {
    Q_OBJECT
public:
    using Maker = std::function<QWidget*(CallScreenView& screen)>;
    struct Makers {
        // The chat wallpaper; none: the call colour.
        Maker background;
        // The tint over the wallpaper; none: no tint.
        std::function<RGBAColor()> scrim;
        // The main picture of a one-to-one video call.
        Maker directVideo;
        Maker header;
        // Stands for the hidden controls at the bottom of the window.
        Maker hiddenChromeBar;
        StageArea::Layers stage;
    };
    static constexpr double shadeHeight = 200;
    // The screen reader's action that does what Escape does: minimise the call when it may
    // go on without its window, else end it.
    static inline const QString escapeAction = QStringLiteral("Закрыть");
    static inline const QString escapeDescription = QStringLiteral("свернуть звонок или завершить его");

    // The controls outlive it.
    CallScreenView(CallScreenControls& controls, Makers makers, QWidget* parent = nullptr);
    ~CallScreenView() override;

    CallScreenControls& controls() const { return m_controls; }
    // The header hides only in a one-to-one video call whose controls are hidden.
    bool headerShown() const;

    QWidget* background() const { return m_background; }
    QWidget* directVideo() const { return m_directVideo; }
    QWidget* shade() const { return m_shade; }
    QWidget* header() const { return m_header; }
    StageArea* stage() const { return m_stage; }
    QWidget* hiddenLayer() const { return m_hiddenLayer; }
    QWidget* hiddenChromeBar() const { return m_hiddenBar; }
    QDialog* sharePrompt() const { return m_prompt; }
    QDialog* shareDenied() const { return m_denied; }

    void refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    void syncSheets();
    CallScreenControls& m_controls;
    const std::function<RGBAColor()> m_scrim;
    QWidget* m_background = nullptr;
    QWidget* m_tint = nullptr;
    QWidget* m_directVideo = nullptr;
    QWidget* m_shade = nullptr;
    QWidget* m_header = nullptr;
    StageArea* m_stage = nullptr;
    QWidget* m_hiddenLayer = nullptr;
    QWidget* m_hiddenBar = nullptr;
    QPointer<QDialog> m_prompt;
    QPointer<QDialog> m_denied;
};

} // namespace qelt
