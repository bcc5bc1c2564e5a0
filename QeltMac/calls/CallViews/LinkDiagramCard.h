#pragma once
// The card that explains the link strip in words and small diagrams: the voice to each
// participant (direct or through a relay, its grade, delay and loss) and the calling path
// through our server. The call screen decides its width and place and gives the most
// height it may take; taller content scrolls inside. The close button only asks
// (`closeRequested`): the call screen takes the card away.

#include "CallPorts/CallLinkReport.h"

#include <QtGui/QFont>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;

namespace qelt {

class PressDimButton;

// One diagram: nodes (a symbol and a label) joined by links of a grade, across the width.
class DiagramRow final : public QWidget {
    Q_OBJECT
public:
    struct Node {
        QString symbol;
        QString label;
        friend bool operator==(const Node&, const Node&) = default;
    };
    static constexpr int fadeMs = 300;

    explicit DiagramRow(QWidget* parent = nullptr);
    // One grade per link, one link fewer than nodes; a grade change fades over 0.3 s.
    void setDiagram(std::vector<Node> nodes, std::vector<LinkGrade> links);
    const std::vector<Node>& nodes() const { return m_nodes; }
    const std::vector<LinkGrade>& links() const { return m_links; }
    bool isFading() const;

    // textScale × 14 × 2.6 + 58.
    static double rowHeight(double textScale);
    // The label's size in a node of width w: 14 × the text scale, shrunk so that the widest
    // word fits 2 inside the node, never below 9.
    static double labelSize(const QString& label, double nodeWidth, double textScale);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct NodeLabel {
        QFont font;
        double lineHeight = 0;
        QStringList lines;
    };

    std::vector<Node> m_nodes;
    std::vector<LinkGrade> m_links;
    std::vector<LinkGrade> m_from;
    QVariantAnimation* m_fade;
    std::vector<NodeLabel> m_labels;
    double m_labelsWidth = -1;
    double m_labelsScale = -1;
};

class LinkDiagramCard final : public QWidget {
    Q_OBJECT
public:
    static constexpr double cornerRadius = 20;
    // The header's 44 and the card's top and bottom padding.
    static constexpr double chrome = 66;

    explicit LinkDiagramCard(QWidget* parent = nullptr);

    const CallLinkReport& report() const { return m_report; }
    void setReport(const CallLinkReport& report);
    double maxHeight() const { return m_maxHeight; }
    void setMaxHeight(double height);

    // The scroll area's height: min(max(maxHeight − 66, 0), the content's height).
    static double scrollHeight(double maxHeight, double contentHeight);
    QScrollArea* scrollArea() const { return m_scroll; }
    QWidget* content() const { return m_content; }
    const std::vector<DiagramRow*>& voiceRows() const { return m_voiceRows; }
    DiagramRow* signalRow() const { return m_signalRow; }
    int ruleCount() const;
    QStringList notes() const;
    PressDimButton* closeButton() const { return m_close; }

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void restyle();
    void fitHeight();

    CallLinkReport m_report;
    double m_maxHeight = 520;
    QLabel* m_title;
    PressDimButton* m_close;
    QScrollArea* m_scroll;
    QWidget* m_content;
    QVBoxLayout* m_column;
    std::vector<DiagramRow*> m_voiceRows;
    DiagramRow* m_signalRow = nullptr;
    std::vector<QLabel*> m_notes;
    std::vector<QWidget*> m_rules;
    double m_contentHeight = 0;
    QPixmap m_cardShape;
};

} // namespace qelt
