#pragma once
// What the living-tree canvas draws of a kin layout at one zoom scale: the card boxes,
// the couple frames, the branches from parents to children and their starting dots;
// the zoom rules; the card palette and the content of one card. Pure values.

#include "Trees/KinLayout.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QTimeZone>

#include <optional>
#include <vector>

namespace qelt {

struct KinZoom {
    static constexpr double minScale = 0.3;
    static constexpr double maxScale = 2.5;
    static constexpr double boundaryMargin = 600;
    static constexpr double compactBox = 46;
    static constexpr double compactK = 0.4;
    static constexpr double scaleEpsilon = 0.02;

    // 0 full, 1, 2 reduced, 3 compact.
    static int detail(double scale);
    static double compactFactor(double scale, int detail);
    // A width in layout points that shows about 3.5 points on screen at the scale.
    static double nonScalingWidth(double scale);
    static double backgroundScale(double scale) { return std::max(scale, 1.0); }
    static QPointF initialOffset(QPointF egoCenter, QSizeF viewport);
    static bool isSignificant(double from, double to);
};

struct KinStyle {
    static constexpr quint32 accountColor = 0xff2e9e4f;
    static constexpr quint32 edgeColor = 0xff3a2f26;
    static constexpr quint32 avatarBackground = 0xffcfcfcf;
    static constexpr quint32 avatarFigure = 0xff2b2b2b;
    static constexpr double avatarCornerFraction = 0.18;

    static quint32 cardBorder(QStringView gender);
    static quint32 cardFill(QStringView gender);
    static quint32 nameColor(QStringView gender);
    static quint32 frameHalf(QStringView gender);
    static quint32 editorTint(QStringView gender);
    static quint32 withAlpha(quint32 color, double alpha);
};

struct KinCardContent {
    bool isCompact = false;
    QStringList nameLines;
    std::optional<QString> yearText;
    QString initial;
    QString gender;
    std::optional<QString> avatarUrl;
    bool isEgo = false;
    bool isAccount = false;
    quint32 borderColor = 0;
    double borderWidth = 0;
    quint32 fillColor = 0;
    quint32 nameColor = 0;

    friend bool operator==(const KinCardContent&, const KinCardContent&) = default;

    static inline const QString emptyName = QStringLiteral("—");
    static KinCardContent make(const KinPerson& person, int detail, double scale, bool isEgo,
                               const QTimeZone& timeZone);
};

struct KinCoupleFrame {
    QString unitId;
    QRectF rect;
    double cornerRadius = 0;
    QString leftGender;
    QString rightGender;
    bool isOwner = false;
    double borderWidth = 0;
    quint32 borderColor = 0;
    friend bool operator==(const KinCoupleFrame&, const KinCoupleFrame&) = default;
};

struct KinBranch {
    QPointF from;
    QPointF control1;
    QPointF control2;
    QPointF to;
    friend bool operator==(const KinBranch&, const KinBranch&) = default;
};

struct KinScene {
    static constexpr double branchWidth = 3.5;
    static constexpr double dotRadius = 4.5;

    double scale = 1;
    int detail = 0;
    QHash<QString, QRectF> boxes;
    std::vector<KinCoupleFrame> frames;
    std::vector<KinBranch> branches;
    std::vector<QPointF> dots;

    static KinScene make(const KinLayout& layout, const KinTree& tree, double scale);
    // The card boxes alone (the field shares its name).
    static QHash<QString, QRectF> boxesFor(const KinLayout& layout, int detail, double scale);
};

} // namespace qelt
