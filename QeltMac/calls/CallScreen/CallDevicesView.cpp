/*
 * Shows the call's devices as pick lists and passes the user's choices on to the device store. A
 * change signal from the store leads to reload(), which rebuilds the lists from the store's
 * present answers; a choice in a list goes back through a setter. MacCallDeviceChoices is the
 * plain adapter between the two. The view keeps no selection of its own, and an empty id stands
 * for the system's default in the sound lists.
 */
#include "CallScreen/CallDevicesView.h"

#include "CallScreen/CallScreenPaint.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace qelt {

namespace {

// A section's caption: a small symbol and a secondary text.
class SectionLabel final : public QWidget {
public:
    SectionLabel(QString symbol, const QString& text, QWidget* parent) : QWidget(parent), m_symbol(std::move(symbol))
    {
        auto* row = new QHBoxLayout(this);
        row->setSpacing(0);
        auto* label = new QLabel(text, this);
        // The symbol is set in the label's font, so both follow the text scale.
        const auto restyle = [this, row, label] {
            // The symbol is painted by hand, not laid out, so the row's left margin reserves its
            // place: the symbol's box plus a gap of 7, rounded up so that the text never starts
            // inside it. The repaint is needed because the symbol's size follows the same scale.
            label->setFont(callFont(13));
            row->setContentsMargins(int(std::ceil(symbolBox() + symbolGap)), 0, 0, 0);
            update();
        };
        restyle();
        // The label is the connection's context: once it is destroyed along with this widget, the
        // handler and its captured pointers are no longer called.
        connect(&ViewTheme::current(), &ViewTheme::changed, label, restyle);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, callSecondary());
        label->setPalette(palette);
        row->addWidget(label);
        row->addStretch();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double box = symbolBox();
        KitIcons::paint(painter, m_symbol, QRectF(0, (height() - box) / 2, box, box), callSecondary());
    }

private:
    static constexpr double symbolGap = 7;
    // The 13 here has to match the size passed to callFont() for the label, or symbol and text
    // drift apart.
    static double symbolBox() { return KitIcons::boxFor(13 * ViewTheme::current().textScale()); }

    const QString m_symbol;
};

// Returns the section's inner box so that the caller can put its pick list under the caption. The
// caption and list stay 5 apart, while the column's own spacing separates the sections.
QVBoxLayout* section(QVBoxLayout* column, const QString& symbol, const QString& text, QWidget* parent)
{
    auto* box = new QVBoxLayout();
    box->setSpacing(5);
    box->addWidget(new SectionLabel(symbol, text, parent));
    column->addLayout(box);
    return box;
}

// Rebuilds a list with the name as text and the id as item data, then finds the selection again by
// id, since positions may have shifted. With the default and devices A and B, a selected B is at
// index 2; if B goes away, the lookup gives -1 and index 0 is shown.
void fill(QComboBox& picker, const QList<CallDeviceChoices::Device>& devices, bool withDefault, const QString& selected)
{
    picker.clear();
    if (withDefault)
        picker.addItem(CallDevicesView::systemDefault, QString());
    for (const auto& device : devices)
        picker.addItem(device.name, device.id);
    // A chosen device that is gone shows the system's default until it is back.
    const int index = picker.findData(selected);
    // Without the default entry the fallback is the first device, and an empty list gets -1.
    // Setting the index in code does not emit activated, so the fallback is display only and the
    // stored choice stays as it was.
    picker.setCurrentIndex(index >= 0 ? index : (picker.count() > 0 ? 0 : -1));
}

} // namespace

MacCallDeviceChoices::MacCallDeviceChoices(MacCallDevices& devices, QObject* parent)
    : CallDeviceChoices(parent), m_devices(devices)
{
    // A changed device list and a changed choice end in the same signal, because the view rebuilds
    // everything in both cases.
    connect(&devices, &MacCallDevices::devicesChanged, this, &CallDeviceChoices::changed);
    connect(&devices, &MacCallDevices::choicesChanged, this, &CallDeviceChoices::changed);
}

// These forward without caching, so a read always gives the store's current answer.
QList<CallDeviceChoices::Device> MacCallDeviceChoices::inputs() const { return m_devices.inputs(); }
QList<CallDeviceChoices::Device> MacCallDeviceChoices::outputs() const { return m_devices.outputs(); }
QList<CallDeviceChoices::Device> MacCallDeviceChoices::cameras() const { return m_devices.cameras(); }
QString MacCallDeviceChoices::inputId() const { return m_devices.inputId(); }
QString MacCallDeviceChoices::outputId() const { return m_devices.outputId(); }
std::optional<QString> MacCallDeviceChoices::cameraId() const { return m_devices.cameraId(); }
std::optional<QString> MacCallDeviceChoices::effectiveCameraId() const { return m_devices.effectiveCameraId(); }
void MacCallDeviceChoices::setInputId(const QString& id) { m_devices.setInputId(id); }
void MacCallDeviceChoices::setOutputId(const QString& id) { m_devices.setOutputId(id); }
void MacCallDeviceChoices::setCameraId(const std::optional<QString>& id) { m_devices.setCameraId(id); }
void MacCallDeviceChoices::refresh() { m_devices.refresh(); }
bool MacCallDeviceChoices::listed() const { return m_devices.systemListed(); }

// The devices pointer may be null and is checked before use. It is not owned here and not guarded,
// so a device object that is passed in has to outlive the view.
CallDevicesView::CallDevicesView(CallDeviceChoices* devices, bool showsCamera, QWidget* parent)
    : QWidget(parent), m_devices(devices)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);
    auto* heading = new QLabel(title, this);
    heading->setFont(callFont(16, QFont::DemiBold));
    QPalette palette = heading->palette();
    palette.setColor(QPalette::WindowText, callPrimary());
    heading->setPalette(palette);
    column->addWidget(heading);

    const auto picker = [this](QVBoxLayout* box) {
        auto* combo = new QComboBox(this);
        combo->setFont(callFont(13));
        box->addWidget(combo);
        return combo;
    };
    m_input = picker(section(column, QStringLiteral("mic"), QStringLiteral("Микрофон"), this));
    m_input->setAccessibleName(QStringLiteral("Микрофон"));
    m_output = picker(section(column, QStringLiteral("speaker.wave.2"), QStringLiteral("Динамик или наушники"), this));
    m_output->setAccessibleName(QStringLiteral("Динамик или наушники"));
    // Without the camera section both m_camera and m_noCamera stay null, which the handlers and
    // reload() test for.
    if (showsCamera) {
        QVBoxLayout* box = section(column, QStringLiteral("video.fill"), QStringLiteral("Камера"), this);
        m_camera = picker(box);
        m_camera->setAccessibleName(QStringLiteral("Камера"));
        m_noCamera = new QLabel(noCamera, this);
        m_noCamera->setFont(callFont(14));
        box->addWidget(m_noCamera);
    }
    setFixedWidth(340);
    // The texts follow the user's text scale, also while the call screen is open.
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this, heading] {
        heading->setFont(callFont(16, QFont::DemiBold));
        for (QComboBox* combo : {m_input, m_output, m_camera})
            if (combo)
                combo->setFont(callFont(13));
        if (m_noCamera)
            m_noCamera->setFont(callFont(14));
    });

    // The activated signal comes from the user's choice and not from setCurrentIndex(), so
    // rebuilding a list does not write back to the store. The m_loading test is a second guard for
    // that.
    connect(m_input, &QComboBox::activated, this, [this](int index) {
        if (m_devices && !m_loading)
            m_devices->setInputId(m_input->itemData(index).toString());
    });
    connect(m_output, &QComboBox::activated, this, [this](int index) {
        if (m_devices && !m_loading)
            m_devices->setOutputId(m_output->itemData(index).toString());
    });
    if (m_camera) {
        connect(m_camera, &QComboBox::activated, this, [this](int index) {
            if (!m_devices || m_loading)
                return;
            // The store takes a missing camera choice as an empty optional, not as an empty
            // string, so the id is converted here.
            const QString id = m_camera->itemData(index).toString();
            m_devices->setCameraId(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
        });
    }
    if (m_devices)
        connect(m_devices, &CallDeviceChoices::changed, this, &CallDevicesView::reload);
    // Fills the lists at once, and with no devices it is what puts the default entry into them.
    reload();
}

void CallDevicesView::refreshDevices()
{
    if (m_devices)
        m_devices->refresh();
    // Reloads whether or not the refresh above signalled a change, so the lists are current in
    // either case.
    reload();
}

void CallDevicesView::reload()
{
    m_loading = true;
    fill(*m_input, m_devices ? m_devices->inputs() : QList<CallDeviceChoices::Device>(), true,
         m_devices ? m_devices->inputId() : QString());
    fill(*m_output, m_devices ? m_devices->outputs() : QList<CallDeviceChoices::Device>(), true,
         m_devices ? m_devices->outputId() : QString());
    if (m_camera) {
        const auto cameras = m_devices ? m_devices->cameras() : QList<CallDeviceChoices::Device>();
        // The effective camera is shown rather than the stored choice, as this list has no default
        // entry to fall back on in words.
        fill(*m_camera, cameras, false, m_devices ? m_devices->effectiveCameraId().value_or(QString()) : QString());
        // The list and the label share one place in the section, and one of them is visible at a
        // time.
        m_camera->setVisible(!cameras.isEmpty());
        m_noCamera->setVisible(cameras.isEmpty());
    }
    m_loading = false;
}

} // namespace qelt
