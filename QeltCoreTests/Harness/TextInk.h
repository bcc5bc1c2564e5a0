/*
 * Catches text on its way out of a QPainter and keeps it for a test to ask about. QPainter gets
 * the engine through paintEngine(), each text item then reaches drawTextItem(), and that appends
 * to the owning recorder's list, which texts() and inkOf() read. Items stay in drawing order and
 * are not cleared between painters, so a fresh list takes a fresh recorder. The recorder must
 * outlive a painter that is active on it.
 */
#pragma once
// Painted views' tests: which colour each text was drawn in. A paint device whose engine
// keeps every text item with the painter's pen colour (opacity folded in) and its font,
// and draws nothing. Header only; for tests that link Qt Gui.

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QPaintDevice>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>

#include <optional>
#include <vector>

namespace qelt::test {

struct InkedText {
    QString text;
    QColor color;
    QFont font;
};

class TextInkRecorder final : public QPaintDevice {
public:
    explicit TextInkRecorder(QSize size) : m_size(size), m_engine(this) {}
    ~TextInkRecorder() override = default;

    // Qt asks for a mutable engine from a const method, hence the cast.
    QPaintEngine* paintEngine() const override { return const_cast<Engine*>(&m_engine); }
    const std::vector<InkedText>& texts() const { return m_texts; }
    // The colour of the first text item that holds `part`.
    std::optional<QColor> inkOf(const QString& part) const
    {
        // A string may reach the engine as several items, for instance when it needs a second
        // font, so a part that spans two of them is not found.
        for (const InkedText& t : m_texts)
            if (t.text.contains(part))
                return t.color;
        return std::nullopt;
    }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        // At 96 dpi, 960 px are 254 mm; integer division drops the rest, so 100 px give 26.
        case PdmWidthMM: return m_size.width() * 254 / 960;
        case PdmHeightMM: return m_size.height() * 254 / 960;
        case PdmNumColors: return 0x7fffffff;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine final : public QPaintEngine {
    public:
        explicit Engine(TextInkRecorder* owner) : QPaintEngine(AllFeatures), m_owner(owner) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        // Nothing is tracked here, because drawTextItem() reads the pen and the opacity from the
        // painter itself.
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawRects(const QRectF*, int) override {}
        void drawEllipse(const QRectF&) override {}
        void drawLines(const QLineF*, int) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override
        {
            QColor color = painter()->pen().color();
            // A pen with alpha 0.5 under a painter opacity of 0.5 is recorded with alpha of about
            // 0.25.
            color.setAlphaF(float(color.alphaF() * painter()->opacity()));
            m_owner->m_texts.push_back({item.text(), color, item.font()});
        }
        Type type() const override { return User; }

    private:
        TextInkRecorder* m_owner;
    };

    QSize m_size;
    Engine m_engine;
    std::vector<InkedText> m_texts;
};

} // namespace qelt::test
