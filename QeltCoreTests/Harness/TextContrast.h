#pragma once
// Views' tests: whether each text on screen can be read, whatever painted it. The view is
// grabbed, and each shown label's box is measured: the contrast of its most common pixel
// (the ground) against the pixel that differs most from it (the ink). A text in the
// ground's own colour measures about 1. Header only; for tests that link Qt Widgets.

#include <QtGui/QImage>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>
#include <map>

namespace qelt::test {

inline double relativeLuminance(QRgb rgb)
{
    const auto channel = [](int v) {
        const double c = v / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

inline double contrastRatio(QRgb a, QRgb b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct ShownText {
    QString text;
    double contrast = 1;
};

// Every shown label with text under `root`, with the contrast it shows.
inline std::vector<ShownText> shownTexts(QWidget& root)
{
    const QImage shot = root.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const double scale = shot.width() / double(std::max(1, root.width()));
    std::vector<ShownText> out;
    for (QLabel* label : root.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&root) || label->text().trimmed().isEmpty() || label->width() < 2)
            continue;
        const QRect box = QRect(QPoint(label->mapTo(&root, QPoint(0, 0)) * scale), label->size() * scale)
                              .intersected(shot.rect());
        if (box.isEmpty())
            continue;
        std::map<QRgb, int> counts;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                ++counts[shot.pixel(x, y) | 0xff000000u];
        const QRgb ground =
            std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
                ->first;
        double best = 1;
        for (const auto& [rgb, count] : counts)
            best = std::max(best, contrastRatio(ground, rgb));
        out.push_back({label->text(), best});
    }
    return out;
}

// The shown texts that cannot be read: below `minimum` (3 by default, the large-text floor).
inline QStringList unreadableTexts(QWidget& root, double minimum = 3)
{
    QStringList out;
    for (const ShownText& t : shownTexts(root))
        if (t.contrast < minimum)
            out << QStringLiteral("%1 (%2)").arg(t.text.left(40)).arg(t.contrast, 0, 'f', 2);
    return out;
}

} // namespace qelt::test
