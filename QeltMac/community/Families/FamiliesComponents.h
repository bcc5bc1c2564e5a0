#pragma once
// The families views' building blocks (beside the kit's centred note): the approve/reject
// pair (or its spinner), a wide action button, the rounded card, the tinted status badge and the family's
// round crest (its picture, or the name's first grapheme on a tinted disc). The painted
// ones have paint functions the list delegates share, so a row and a widget look alike.

#include "ViewKit/CenteredNote.h"
#include "ViewKit/PaintedListAccessible.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QPointer>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QFrame>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace qelt {

class KitSpinner;

namespace FamilyPaint {
// The card: radius 16 filled with `card`, outlined in `divider`.
void card(QPainter& painter, const QRectF& rect, const KitColors& colors, double radius = 16,
          std::optional<QColor> fill = std::nullopt);
QFont badgeFont();
QSizeF badgeSize(const QString& text);
// Draws the badge with its top-left corner at `origin`; answers its width.
double badge(QPainter& painter, const QPointF& origin, const QString& text, const QColor& tint,
             const KitColors& colors);
// The picture filling the circle (cropped, not letterboxed), else the initial's disc.
void crest(QPainter& painter, const QRectF& square, const QString& name, const QImage& picture,
           const KitColors& colors);
// The two buttons' rectangles in `rect`, approve first unless `rejectFirst`.
struct DecisionRects {
    QRectF approve;
    QRectF reject;
};
DecisionRects decisionRects(const QRectF& rect, bool rejectFirst);
void decisionButtons(QPainter& painter, const QRectF& rect, const QString& approveTitle, const QString& rejectTitle,
                     bool withIcons, bool rejectFirst, const KitColors& colors);
} // namespace FamilyPaint

// The crest's address: an absolute one kept, a server path joined to the server; none when
// empty or unparsable.
std::optional<QUrl> crestAddress(const std::optional<QString>& avatarUrl);

// Pictures of crests for painted rows: taken from the decoded cache, fetched once per
// address, the view repainted when one arrives.
class CrestPictures final : public QObject {
    Q_OBJECT
public:
    explicit CrestPictures(QWidget* repaint);
    QImage picture(const std::optional<QString>& avatarUrl);

private:
    QPointer<QWidget> m_repaint;
    QHash<QUrl, QImage> m_pictures;
    QSet<QUrl> m_asked;
};

class FamilyCrest final : public QWidget {
    Q_OBJECT
public:
    FamilyCrest(const QString& name, const std::optional<QString>& avatarUrl, double radius, QWidget* parent = nullptr);
    void setFamily(const QString& name, const std::optional<QString>& avatarUrl);
    const QString& name() const { return m_name; }
    // The address asked for, none when nothing is loaded.
    const std::optional<QUrl>& address() const { return m_address; }
    bool hasPicture() const { return !m_picture.isNull(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    std::optional<QUrl> m_address;
    QImage m_picture;
    double m_radius;
};

class StatusBadge final : public QWidget {
    Q_OBJECT
public:
    StatusBadge(const QString& text, const QColor& tint, QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_tint;
};

class WideButton final : public QAbstractButton {
    Q_OBJECT
public:
    WideButton(const QString& title, const QString& systemImage, bool filled, std::function<void()> action,
               QWidget* parent = nullptr);
    bool isFilled() const { return m_filled; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static double symbolSide();
    QString m_symbol;
    bool m_filled;
};

// The card as a frame around widgets: padded 14.
class FamilyCard final : public QFrame {
    Q_OBJECT
public:
    explicit FamilyCard(QWidget* parent = nullptr);
    QVBoxLayout* content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_content = nullptr;
};

// Two painted buttons; a screen reader meets them as buttons of a group, disabled while busy.
class DecisionButtons final : public QWidget, private PaintedListRows {
    Q_OBJECT
public:
    DecisionButtons(QString approveTitle, QString rejectTitle, bool withIcons, bool rejectFirst,
                    std::function<void()> onApprove, std::function<void()> onReject, QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::vector<PaintedListRow> accessibleRows() const override;
    void pressRow(const QString& id) override;
    void showRowMenu(const QString&) override {}

    QString m_approve, m_reject;
    bool m_withIcons, m_rejectFirst;
    std::function<void()> m_onApprove, m_onReject;
    bool m_busy = false;
    KitSpinner* m_spinner = nullptr;
};

} // namespace qelt
