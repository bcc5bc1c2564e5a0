#pragma once
// "Настройки · <фамилия>": for one family, how far the user is seen in its tree by
// default, the tree's background picture and how strongly it is lightened. Every choice
// is saved at once (the lightening when the slider is let go) through the family's
// settings port; a failed save shows a toast and the last saved values.

#include "ViewKit/ImagePicker.h"

#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QScrollArea;
class QBoxLayout;
class QSlider;

namespace qelt {

class FamilySettingsPort;
class KitSpinner;
class PaneNavigator;
class Toast;
class TreeBackgroundPreview;
class TreeChoiceChip;

class FamilySettingsView final : public QWidget {
    Q_OBJECT
public:
    using PortMaker = std::function<std::shared_ptr<FamilySettingsPort>()>;
    // A keyboard or wheel move of the slider is saved after this pause without another.
    static constexpr int kKeyCommitMs = 400;

    // Without a picker the pick button picks nothing.
    FamilySettingsView(PortMaker makePort, const QString& familyName, PaneNavigator* navigator = nullptr,
                       std::unique_ptr<ImagePicker> picker = {}, QWidget* parent = nullptr);
    ~FamilySettingsView() override;

    FamilySettingsPort& port() const { return *m_port; }
    ImagePicker* picker() const { return m_picker.get(); }
    const std::vector<TreeChoiceChip*>& chips() const { return m_chips; }
    QAbstractButton* pickButton() const { return m_pick; }
    QAbstractButton* defaultButton() const { return m_default; }
    QSlider* slider() const { return m_slider; }
    QLabel* lightenLabel() const { return m_percent; }
    TreeBackgroundPreview* preview() const { return m_preview; }
    KitSpinner* spinner() const { return m_spinner; }
    QWidget* content() const;
    Toast* toast() const { return m_toast; }
    bool isSliding() const { return m_sliding; }

    // The slider's step and the snap of a moved value to it, halves away from zero.
    static constexpr double kStep = 0.05;
    static double snapped(double value);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void refreshBusy();
    void placeSpinner();
    // The two picture buttons side by side, or one under the other when they do not fit.
    void arrangeButtons();
    void sliderMoved(int position);
    void commitLighten(double value);
    void pickPicture();

    std::shared_ptr<FamilySettingsPort> m_port;
    std::unique_ptr<ImagePicker> m_picker;
    QScrollArea* m_scroll = nullptr;
    std::vector<TreeChoiceChip*> m_chips;
    TreeBackgroundPreview* m_preview = nullptr;
    QAbstractButton* m_pick = nullptr;
    QAbstractButton* m_default = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_percent = nullptr;
    KitSpinner* m_spinner = nullptr;
    QWidget* m_column = nullptr;
    QBoxLayout* m_buttons = nullptr;
    bool m_buttonsStacked = false;
    Toast* m_toast = nullptr;
    bool m_sliding = false;
    // The last value the drag previewed: the one a release saves, whatever the store
    // holds by then (an earlier save's failure may have restored another).
    std::optional<double> m_dragged;
    QTimer m_keyCommit;
};

} // namespace qelt
