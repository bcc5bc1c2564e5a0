#pragma once
// The tree's background as the settings page previews it: the picture filling the
// width and 140 high, cut to a rounded rectangle, under a white veil of the lightening.
// The default picture stands in until the stored one has loaded, and when it fails.

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <optional>

namespace qelt {

class TreeBackgroundPreview final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 140;

    explicit TreeBackgroundPreview(QWidget* parent = nullptr);

    // The stored address (none: the default picture) and the veil's opacity.
    void setPicture(const std::optional<QString>& bgUrl);
    void setVeil(double alpha);

    double veil() const { return m_veil; }
    bool showsDefault() const { return m_picture.isNull(); }
    static QImage defaultPicture();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> m_url;
    QImage m_picture;
    double m_veil = 0;
};

} // namespace qelt
