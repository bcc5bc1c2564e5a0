/*
 * The dialog is a view of a running job: each progress signal makes `follow` read the job's value
 * again and write it to the bar and the percentage. The button and Esc both end in `cancel`, which
 * only asks the job to stop and leaves the dialog open. The job is not owned, and the guarded
 * pointer turns null if it is destroyed first, which `follow` and `cancel` both check.
 */
#include "ChatMedia/VideoPrepSheet.h"

#include "Media/VideoProcessor.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/ViewTheme.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

#include <QtGui/QFontDatabase>

namespace qelt {

VideoPrepSheet::VideoPrepSheet(VideoPreparationJob& job, QWidget* parent)
    : QDialog(parent)
    , m_job(&job)
{
    setObjectName(QStringLiteral("videoPrepSheet"));
    setWindowTitle(titleText);
    setFixedWidth(sheetWidth);
    const KitColors& colors = ViewTheme::current().colors();
    setAutoFillBackground(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);
    auto* title = new QLabel(titleText, this);
    title->setObjectName(QStringLiteral("videoPrepTitle"));
    title->setTextFormat(Qt::PlainText);
    followTextStyle(title, KitTextStyle::title3, QFont::DemiBold);
    setTextColor(title, colors.text);
    auto* explanation = new QLabel(explanationText, this);
    explanation->setObjectName(QStringLiteral("videoPrepExplanation"));
    explanation->setTextFormat(Qt::PlainText);
    explanation->setWordWrap(true);
    followTextStyle(explanation, KitTextStyle::body);
    setTextColor(explanation, colors.textSecondary);
    m_bar = new QProgressBar(this);
    // Tenths of a percent, so the bar moves in finer steps than the whole numbers beside it.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    auto* row = new QHBoxLayout;
    m_percent = new QLabel(this);
    m_percent->setTextFormat(Qt::PlainText);
    setTextColor(m_percent, colors.textSecondary);
    m_cancel = new TextButton(cancelText, TextButtonLook::secondary, this);
    // Push buttons in a dialog are auto-default, so Return could otherwise press this one and
    // cancel the job.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &VideoPrepSheet::cancel);
    row->addWidget(m_percent);
    row->addStretch(1);
    row->addWidget(m_cancel);
    column->addWidget(title);
    column->addWidget(explanation);
    column->addWidget(m_bar);
    column->addLayout(row);
    // The sheet's ground and the bar's fill are those of the theme in force, the new theme's too;
    // the percentage's font too: it follows the text scale while the sheet is open.
    auto restyle = [this] {
        // Digits of one width, so that the text does not jitter as it counts.
        QFont digits = ViewTheme::current().styleFont(KitTextStyle::callout);
        // Only the family is replaced; the size stays that of the callout style.
        digits.setFamilies({QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
        digits.setStyleHint(QFont::Monospace);
        m_percent->setFont(digits);
        const KitColors& now = ViewTheme::current().colors();
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, now.surface);
        setPalette(palette);
        QPalette tint = m_bar->palette();
        tint.setColor(QPalette::Highlight, now.primary);
        m_bar->setPalette(tint);
    };
    // Called by hand once, as the signal reports only later changes. The lambda uses the bar and
    // the percentage label, so both must exist by now.
    restyle();
    connect(&ViewTheme::current(), &ViewTheme::changed, this, restyle);
    connect(&job, &VideoPreparationJob::progressChanged, this, &VideoPrepSheet::follow);
    // Shows the progress of a job that was already under way when the sheet was made.
    follow();
}

QString VideoPrepSheet::percentText(double percent)
{
    // Rounding NaN or an infinity to an integer has no defined result, so these show as "0%".
    return QString::number(std::lround(std::isfinite(percent) ? percent : 0.0)) + QLatin1Char('%');
}

void VideoPrepSheet::follow()
{
    const double progress = m_job ? m_job->progress() : 0;
    // A progress of 41.53 puts the bar at 415 of 1000, while the label says "42%".
    m_bar->setValue(int(std::lround(progress * 10)));
    m_percent->setText(percentText(progress));
}

// `QDialog` routes Esc and closing the window through here. The base version is not called on
// purpose, since it would hide the sheet.
void VideoPrepSheet::reject() { cancel(); }

void VideoPrepSheet::cancel()
{
    if (m_job)
        m_job->cancel();
}

} // namespace qelt
