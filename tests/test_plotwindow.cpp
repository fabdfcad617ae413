// The live plot window: records in the curves, hiding, pause, files, and the
// status panel's button on the whole window.

#include "app/mainwindow.h"
#include "console/plotwindow.h"
#include "console/statusrecording.h"
#include "ui_mainwindow.h"
#include "widgets/statusplot.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>
#include <cstring>
#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_plot_curve.h>

namespace {

StatusRecord record(int speed, uint16_t focus = 0)
{
    uint8_t b[STATUS_RECORD_SIZE] = {};
    // Speed goes in as uint32_t, so a negative speed is stored as its two's complement bits; the
    // first test expects -250 to be plotted as 250.
    writeLe32(b + ST_SPEED, uint32_t(speed));
    writeLe16(b + ST_FOCUS, focus);
    // Every byte apart from speed and focus stays zero, so each other channel reads as zero-filled
    // input.
    return StatusRecord(b, STATUS_RECORD_SIZE);
}

// Reads the y value of each sample in sample order, so a test can compare a whole plotted series
// in one QCOMPARE.
QVector<double> ys(const QwtPlotCurve* curve)
{
    QVector<double> out;
    for (size_t i = 0; i < curve->dataSize(); ++i)
        out << curve->sample(i).y();
    return out;
}

// Builds a whole status reply as the main window receives one: header fields set, the speed
// written into the payload, and length counting the header plus one record.
MsgU_t statusReply(int speed)
{
    MsgU_t m;
    // Zeroing first clears the payload and any padding, so nothing but the speed differs from zero
    // in what the parser sees.
    std::memset(&m, 0, sizeof m);
    std::memcpy(m.magic, FRAME_MAGIC, 4);
    m.type = ID_STATUS;
    m.length = uint8_t(FRAME_HEADER_SIZE + STATUS_RECORD_SIZE);
    m.version = PROTOCOL_VERSION;
    writeLe32(m.payload + ST_SPEED, uint32_t(speed));
    return m;
}

} // namespace

class TestPlotWindow : public QObject
{
    Q_OBJECT

private slots:
    void recordsAppearInOrder()
    {
        // Three records arrive at 0.2, 0.4 and 0.6 s; the raw focus 32768 is expected to show as
        // 50 in every sample, and speed -250 as 250.
        StatusRecorder recorder(100);
        PlotWindow window(&recorder);
        window.show();
        const int speeds[] = {100, -250, 400};
        double t = 0;
        for (int s : speeds) {
            // t is added to before each call, so the first record sits at 0.2 rather than 0;
            // QCOMPARE on doubles is fuzzy, which lets the third x match 0.6 despite the summed
            // rounding.
            recorder.add(record(s, 32768), t += 0.2);
            window.recordAdded();
        }
        // QTRY_COMPARE runs the event loop until the speed curve matches, in case the window
        // redraws later; the checks after it assume the other curves got the same update.
        QTRY_COMPARE(ys(window.plot()->curve(StatusChannel::Speed)), (QVector<double>{100, 250, 400}));
        QCOMPARE(ys(window.plot()->curve(StatusChannel::Focus)), (QVector<double>{50, 50, 50}));
        QCOMPARE(window.plot()->curve(StatusChannel::Speed)->sample(2).x(), 0.6);
        // A time between samples, 0.41, still reports the value recorded at 0.4.
        QVERIFY(window.plot()->valuesText(0.41).contains(QStringLiteral("Speed (rpm): 250")));
    }

    // The curves show the last minute; the history keeps at most its capacity.
    void historyBoundedAndWindowScrolls()
    {
        // 1000 records a quarter second apart into a capacity of 500: only the newest 500 stay, so
        // the oldest kept has speed 500.
        StatusRecorder recorder(500);
        PlotWindow window(&recorder);
        window.show();
        for (int i = 0; i < 1000; ++i) {
            recorder.add(record(i), i * 0.25);
            window.recordAdded();
        }
        QCOMPARE(recorder.history().size(), 500);
        QCOMPARE(recorder.history().at(0).value(StatusChannel::Speed), 500.0);
        const QwtPlotCurve* speed = window.plot()->curve(StatusChannel::Speed);
        QTRY_COMPARE(speed->sample(speed->dataSize() - 1).y(), 999.0);
        // Newest time is 999 * 0.25 = 249.75 s; the minute before starts at 189.75 s, record 759,
        // so records 759 to 999 make 241 samples.
        QCOMPARE(int(speed->dataSize()), 241);  // 60 s at four a second, both ends
        const QwtScaleDiv& x = window.plot()->axisScaleDiv(QwtPlot::xBottom);
        // The x axis ends at the newest sample and starts exactly 60 s earlier, 189.75 to 249.75.
        QCOMPARE(x.upperBound(), 999 * 0.25);
        QCOMPARE(x.lowerBound(), 999 * 0.25 - 60);
    }

    // The legend's check box hides a curve; its data keeps coming.
    void hiddenCurveKeepsData()
    {
        StatusRecorder recorder(100);
        PlotWindow window(&recorder);
        window.show();
        recorder.add(record(1), 0.2);
        window.recordAdded();
        const QwtPlotCurve* speed = window.plot()->curve(StatusChannel::Speed);
        // The label is found through the speed curve's legend info; const_cast is needed because
        // curve() hands out a const pointer while itemToInfo takes a non-const one.
        auto* label = qobject_cast<QwtLegendLabel*>(window.plot()->legendWidget()->legendWidget(window.plot()->itemToInfo(const_cast<QwtPlotCurve*>(speed))));
        QVERIFY(label);
        QVERIFY(label->isChecked());
        // Clicking the checked legend label unchecks it and hides the curve.
        QTest::mouseClick(label, Qt::LeftButton);
        QVERIFY(!speed->isVisible());
        recorder.add(record(2), 0.4);
        window.recordAdded();
        // The hidden curve still took the second record, so showing it again loses nothing.
        QTRY_COMPARE(ys(speed), (QVector<double>{1, 2}));
        // Hidden channels are left out of the values text.
        QVERIFY(!window.plot()->valuesText(0.4).contains(QStringLiteral("Speed")));
        // Showing the curve from code also checks its legend box again, keeping the two in step.
        window.plot()->setCurveShown(StatusChannel::Speed, true);
        QVERIFY(speed->isVisible());
        QVERIFY(label->isChecked());
    }

    void pauseHoldsTheViewUntilResumed()
    {
        StatusRecorder recorder(100);
        PlotWindow window(&recorder);
        window.show();
        recorder.add(record(1), 0.2);
        window.recordAdded();
        // While paused, records still reach the recorder but the curves are not redrawn.
        QTest::mouseClick(window.pauseButton(), Qt::LeftButton);
        QVERIFY(window.isPaused());
        QCOMPARE(window.pauseButton()->text(), QStringLiteral("Resume"));
        recorder.add(record(2), 0.4);
        window.recordAdded();
        // Plain QCOMPARE: a paused view must not change, so there is nothing to wait for.
        QCOMPARE(ys(window.plot()->curve(StatusChannel::Speed)), QVector<double>{1});
        QTest::mouseClick(window.pauseButton(), Qt::LeftButton);
        QVERIFY(!window.isPaused());
        // Resuming shows the record added during the pause at once, without another recordAdded
        // call.
        QCOMPARE(ys(window.plot()->curve(StatusChannel::Speed)), (QVector<double>{1, 2}));
    }

    // Record and Save picture write dated files in the working directory.
    void recordAndPictureFiles()
    {
        StatusRecorder recorder(100);
        PlotWindow window(&recorder);
        window.show();
        // Taken before recording starts, so the CSV location is compared with the directory the
        // test runs in.
        const QDir work = QDir::current();
        QTest::mouseClick(window.recordButton(), Qt::LeftButton);
        QVERIFY(window.isRecording());
        // The recorder's csv() is the file being written, named with the fixed prefix.
        const QString csv = recorder.csv().fileName();
        QVERIFY(QFileInfo(csv).fileName().startsWith(QStringLiteral("quorvel-status-")));
        QCOMPARE(QFileInfo(csv).absolutePath(), work.absolutePath());
        for (int i = 1; i <= 3; ++i) {
            recorder.add(record(i * 10), i * 0.2);
            window.recordAdded();
        }
        QTest::mouseClick(window.recordButton(), Qt::LeftButton);
        QVERIFY(!window.isRecording());
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Three records give four newline characters, so the file holds one line besides them.
        QCOMPARE(file.readAll().count('\n'), 4);

        // savePicture returns the path of the PNG it wrote; an empty string would mean nothing was
        // saved.
        const QString png = window.savePicture();
        QVERIFY(!png.isEmpty());
        QImage image(png);
        QVERIFY(!image.isNull());
        // The picture has the plot widget's own size in pixels.
        QCOMPARE(image.size(), window.plot()->size());
    }

    void unwritableRecordingSaysSo()
    {
        // The window is never shown; startRecording reports failure through its return value, the
        // button state and the note label.
        StatusRecorder recorder(10);
        PlotWindow window(&recorder);
        QVERIFY(!window.startRecording(QStringLiteral("/nonexistent-dir/x.csv")));
        QVERIFY(!window.recordButton()->isChecked());
        QVERIFY(window.noteLabel()->text().startsWith(QStringLiteral("Cannot write")));
    }

    // The panel's button opens one window; closing and reopening keeps the
    // history the main window went on collecting meanwhile.
    void buttonOpensOneWindowThatKeepsHistory()
    {
        MainWindow w;
        w.show();
        // The plot button is looked up by object name inside the status panel.
        auto* button = w.form()->widgetInfo->findChild<QToolButton*>(QStringLiteral("toolButtonPlot"));
        QVERIFY(button);
        QCOMPARE(button->toolTip(), QStringLiteral("Live plot"));
        // No plot window exists until the button is first clicked.
        QVERIFY(!w.LivePlotWindow());
        // A reply handled before any window exists lands in the shared history only; its speed
        // -700 is later drawn as 700.
        w.procNewRxMessage(statusReply(-700));  // before any window: history only
        QCOMPARE(w.StatusHistoryRecorder().history().size(), 1);
        button->click();
        PlotWindow* plot = w.LivePlotWindow();
        QVERIFY(plot);
        QVERIFY(plot->isVisible());
        // The window is a child of the main window, which owns it, yet shows as a separate
        // top-level window.
        QCOMPARE(plot->parentWidget(), static_cast<QWidget*>(&w));
        QVERIFY(plot->isWindow());
        QCOMPARE(ys(plot->plot()->curve(StatusChannel::Speed)), QVector<double>{700});
        // Closing only hides the window: the same object is returned after reopening.
        plot->close();
        // This reply arrives while the window is closed and must still appear after reopening.
        w.procNewRxMessage(statusReply(800));
        button->click();
        QCOMPARE(w.LivePlotWindow(), plot);
        QVERIFY(plot->isVisible());
        QCOMPARE(ys(plot->plot()->curve(StatusChannel::Speed)), (QVector<double>{700, 800}));
        // A click while the window is open creates no second PlotWindow.
        button->click();
        QCOMPARE(w.findChildren<PlotWindow*>().size(), 1);
    }
};

QTEST_MAIN(TestPlotWindow)
#include "test_plotwindow.moc"
