#pragma once
// The connectivity verdict carried to the views: a provider that wraps a window's
// content, the status line that draws one verdict, and the title that gives way to it.

#include "Presentation/NetStatus.h"
#include "ViewKit/ViewTheme.h"

#include <QtWidgets/QWidget>

#include <optional>

class QLabel;
class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace qelt {

struct NetStatusLook {
    // Empty for none; "spinner" for the progress spinner.
    QString mark;
    QString text;
    std::optional<QFont::Weight> markWeight;
    friend bool operator==(const NetStatusLook&, const NetStatusLook&) = default;
};
NetStatusLook netStatusLook(NetStatus status);

// Holds the verdict for everything below it; a view with no provider above reads online.
class NetStatusProvider : public QWidget {
    Q_OBJECT
public:
    explicit NetStatusProvider(QWidget* content, QWidget* parent = nullptr);

    NetStatus status() const { return m_status; }
    // An equal verdict changes nothing and emits nothing.
    void setStatus(NetStatus status);

    // The nearest provider above `widget`, none when there is none.
    static NetStatusProvider* of(const QWidget* widget);

Q_SIGNALS:
    void statusChanged(qelt::NetStatus status);

private:
    NetStatus m_status = NetStatus::online;
};

class NetStatusLabel : public QWidget {
    Q_OBJECT
public:
    NetStatusLabel(NetStatus status, KitTextStyle style, std::optional<QFont::Weight> weight,
                   QWidget* parent = nullptr);

    void setStatus(NetStatus status);
    NetStatus status() const { return m_status; }
    QLabel* textLabel() const { return m_text; }
    // The verdict's whole text, which the label may show shortened.
    const QString& fullText() const { return m_fullText; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void restyle();
    void elide();

    NetStatus m_status;
    KitTextStyle m_style;
    std::optional<QFont::Weight> m_weight;
    QWidget* m_mark;
    QLabel* m_text;
    QString m_fullText;
};

class NetTitle : public QWidget {
    Q_OBJECT
public:
    NetTitle(KitTextStyle style, std::optional<QFont::Weight> weight, QWidget* normal, QWidget* parent = nullptr);

    NetStatus status() const { return m_status; }
    bool showsNormal() const { return m_status == NetStatus::online; }
    QWidget* normal() const { return m_normal; }
    // Null until the first verdict that is not online.
    NetStatusLabel* statusLabel() const { return m_label; }
    // Runs while a change of verdict cross-fades: between the title and the line, or
    // between two verdicts inside the line.
    bool isAnimating() const;

protected:
    bool event(QEvent* event) override;

private:
    void attach(bool atOnce);
    void makeLabel();
    // A change of side cross-fades, unless `atOnce`; the same side takes the new text.
    void apply(NetStatus status, bool atOnce = false);
    // Shows the side of the verdict alone, the fades off.
    void settle();
    // The line's former look fades out over the new one.
    void startSwap(const QPixmap& before);
    void endSwap();

    KitTextStyle m_style;
    std::optional<QFont::Weight> m_weight;
    QWidget* m_normal;
    NetStatusLabel* m_label = nullptr;
    QGraphicsOpacityEffect* m_normalFade;
    QGraphicsOpacityEffect* m_labelFade = nullptr;
    QVariantAnimation* m_fade;
    QVariantAnimation* m_swap;
    QLabel* m_ghost = nullptr;
    NetStatusProvider* m_provider = nullptr;
    QMetaObject::Connection m_link;
    NetStatus m_status = NetStatus::online;
    bool m_shown = false;
};

} // namespace qelt
