/*
 * Exercises the window that shows a video being prepared for a chat: its percentage text, its
 * fonts and colours, its progress bar and its cancelling. A job is made first and the sheet is
 * built over it, so progress set on the job is what moves the bar and the label, and a cancel in
 * the sheet travels back to the job and to the export running under it. The last test goes one
 * level up and lets a binder open and drop the sheet as its controller is given a job or loses it.
 * The theme is shared by the whole process, so tests that change it put the old values back.
 */
#include "ChatMedia/VideoPrepSheet.h"

#include "ChatMedia/ChatMediaBinder.h"
#include "ChatMedia/ChatMediaController.h"
#include "Media/VideoProcessor.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QScopeGuard>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

using namespace qelt;

namespace {

// Stands in for a running export and only counts, so that a second cancel shows up as 2 rather
// than passing unnoticed.
struct CountingExport : VideoExportCancellable {
    int cancels = 0;
    void cancel() override { ++cancels; }
};

TEST(VideoPrepSheet, ThePercentRoundsHalfAwayFromZero)
{
    // The pair 41.5 and 41.49 sits on either side of the half: the first reads 42%, the second
    // 41%. A value that is not a number reads 0%.
    const std::pair<double, const char*> cases[] = {{0, "0%"}, {100, "100%"}, {41.5, "42%"}, {41.49, "41%"},
                                                     {99.5, "100%"}, {std::nan(""), "0%"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(VideoPrepSheet::percentText(value), text) << value;
}

TEST(VideoPrepSheet, ItsTextsTakeTheKitsStyles)
{
    VideoPreparationJob job("chat-A");
    VideoPrepSheet sheet(job);
    const ViewTheme& theme = ViewTheme::current();
    const QLabel* title = sheet.findChild<QLabel*>("videoPrepTitle");
    const QLabel* explanation = sheet.findChild<QLabel*>("videoPrepExplanation");
    // Both pointers are used below, so a renamed label ends the test here instead of crashing it.
    ASSERT_TRUE(title && explanation);
    EXPECT_EQ(title->font().weight(), QFont::DemiBold);
    // QFontInfo gives the size of the font really in use, whether the font was set in points or in
    // pixels.
    EXPECT_EQ(QFontInfo(title->font()).pixelSize(), QFontInfo(theme.styleFont(KitTextStyle::title3)).pixelSize());
    EXPECT_EQ(title->palette().color(QPalette::WindowText), theme.colors().text);
    EXPECT_EQ(QFontInfo(explanation->font()).pixelSize(), QFontInfo(theme.styleFont(KitTextStyle::body)).pixelSize());
    EXPECT_EQ(QFontInfo(sheet.percentLabel()->font()).pixelSize(),
              QFontInfo(theme.styleFont(KitTextStyle::callout)).pixelSize());
    EXPECT_TRUE(QFontInfo(sheet.percentLabel()->font()).fixedPitch()) << "digits of one width";
}

// A change of the text scale while the sheet is open reaches the percentage too.
TEST(VideoPrepSheet, ThePercentFollowsTheTextScaleWhileOpen)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // The guard puts the scale back even when the test leaves early, because later tests read the
    // same theme.
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    VideoPreparationJob job("chat-A");
    VideoPrepSheet sheet(job);
    // The scale changes after the sheet is built, so a font set once in the constructor would fail
    // here.
    theme.setTextScale(before * 1.5);
    EXPECT_EQ(QFontInfo(sheet.percentLabel()->font()).pixelSize(),
              QFontInfo(theme.styleFont(KitTextStyle::callout)).pixelSize());
    EXPECT_TRUE(QFontInfo(sheet.percentLabel()->font()).fixedPitch());
}

// An open sheet takes a new theme's colours: its ground, its texts and the bar's fill.
TEST(VideoPrepSheet, TakesTheNewThemesColours)
{
    VideoPreparationJob job("chat-A");
    VideoPrepSheet sheet(job);
    ViewTheme& theme = ViewTheme::current();
    // A copy, needed both to build the changed set and to compare against after the theme is put
    // back.
    const KitColors before = theme.colors();
    KitColors other = before;
    other.surface = QColor(0x11, 0x22, 0x33);
    other.text = QColor(0xee, 0xdd, 0xcc);
    other.textSecondary = QColor(0xaa, 0x99, 0x88);
    other.primary = QColor(0x33, 0x99, 0x66);
    theme.setColors(other);
    const struct {
        const char* what;
        const QWidget* widget;
        QPalette::ColorRole role;
        // A pointer to a member lets one row be checked twice, against the new colours and then
        // against the old ones.
        QColor KitColors::*colour;
    } cases[] = {{"ground", &sheet, QPalette::Window, &KitColors::surface},
                 {"title", sheet.findChild<QLabel*>("videoPrepTitle"), QPalette::WindowText, &KitColors::text},
                 {"explanation", sheet.findChild<QLabel*>("videoPrepExplanation"), QPalette::WindowText,
                  &KitColors::textSecondary},
                 {"percent", sheet.percentLabel(), QPalette::WindowText, &KitColors::textSecondary},
                 {"bar", sheet.findChild<QProgressBar*>(), QPalette::Highlight, &KitColors::primary}};
    for (const auto& c : cases) {
        ASSERT_NE(c.widget, nullptr) << c.what;
        EXPECT_EQ(c.widget->palette().color(c.role), other.*c.colour) << c.what;
    }
    theme.setColors(before);
    for (const auto& c : cases)
        EXPECT_EQ(c.widget->palette().color(c.role), before.*c.colour) << c.what;
}

TEST(VideoPrepSheet, TheBarFollowsEachPassFromEmptyToFull)
{
    VideoPreparationJob job("chat-A");
    VideoPrepSheet sheet(job);
    EXPECT_EQ(sheet.bar()->value(), 0);
    EXPECT_EQ(sheet.percentLabel()->text(), "0%");
    // The test touches only the job; the sheet has to hear of the change by itself.
    job.setProgress(100);
    EXPECT_EQ(sheet.bar()->value(), sheet.bar()->maximum());
    EXPECT_EQ(sheet.percentLabel()->text(), "100%");
    // The next pass starts again from the left.
    job.setProgress(0);
    EXPECT_EQ(sheet.bar()->value(), 0);
    job.setProgress(41.5);
    EXPECT_EQ(sheet.percentLabel()->text(), "42%");
}

TEST(VideoPrepSheet, EscAndTheButtonCancelTheRunningExportOnceAndTheSheetStays)
{
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Esc" : "button");
        VideoPreparationJob job("chat-A");
        auto running = std::make_shared<CountingExport>();
        job.setRunning(running);
        VideoPrepSheet sheet(job);
        sheet.show();
        // The second press finds the job already cancelled and must not reach the export again, so
        // the count stays at 1.
        for (int i = 0; i < 2; ++i) {
            if (escape)
                QTest::keyClick(&sheet, Qt::Key_Escape);
            else
                sheet.cancelButton()->click();
        }
        EXPECT_TRUE(job.isCancelled());
        EXPECT_EQ(running->cancels, 1);
        EXPECT_TRUE(sheet.isVisible());
    }
    // Between two passes nothing runs: only the flag is set.
    VideoPreparationJob between("chat-A");
    VideoPrepSheet sheet(between);
    auto* cancel = qobject_cast<TextButton*>(sheet.cancelButton());
    ASSERT_NE(cancel, nullptr);
    // An auto-default button in a dialog is pressed by Return, which would cancel the preparation
    // by accident.
    EXPECT_FALSE(cancel->autoDefault());
    sheet.cancelButton()->click();
    EXPECT_TRUE(between.isCancelled());
}

TEST(VideoPrepSheet, TheChatShowsTheSheetExactlyWhileItsControllerHoldsAJob)
{
    QWidget pane;
    ChatMediaController media;
    ChatMediaBinder binder(pane, media, {});
    pane.show();
    EXPECT_FALSE(binder.videoSheet());
    VideoPreparationJob job("chat-A");
    // The sheet must be there as soon as the job is set: no events are processed before the next
    // check.
    media.setVideoJob(&job);
    ASSERT_TRUE(binder.videoSheet());
    EXPECT_TRUE(binder.videoSheet()->isVisible());
    EXPECT_EQ(binder.videoSheet()->windowModality(), Qt::WindowModal);
    // The controller holds a pointer to a local job, so it is taken back before the job goes out
    // of scope.
    media.setVideoJob(nullptr);
    // No event loop runs in the test, so widgets given to deleteLater would outlive it without
    // this call.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(binder.videoSheet());
}

} // namespace
