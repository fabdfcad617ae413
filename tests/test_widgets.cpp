// The status panel's bars, its live numbers and the calibration knob, offscreen.

#include "widgets/myslider.h"
#include "widgets/statusbars.h"
#include "widgets/steadylabels.h"

#include <QBackingStore>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QtTest>
#include <qwt_knob.h>

namespace {

// A caption and a number in a grid beside a filler, above a wide page, as
// in the main window, whose pages decide its minimum width.
struct NumberPanel {
    // Every widget built below ends up under this window through the layouts, so a panel on the
    // stack takes its whole tree with it when it goes out of scope.
    QWidget window;
    // Kept so the tests can set its text and read its geometry; the grid reparents it into the
    // window, which then deletes it.
    QLabel* value = new QLabel;
    NumberPanel()
    {
        auto* panel = new QWidget;
        auto* grid = new QGridLayout(panel);
        grid->addWidget(new QLabel(QStringLiteral("Bat Voltage Rx:")), 0, 0);
        // Expanding, with a 40-pixel floor, lets the number take spare width in its grid column
        // instead of sizing only to its text, so its geometry depends on the layout as a whole.
        value->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        value->setMinimumWidth(40);
        grid->addWidget(value, 0, 1);
        // The filler competes with the caption panel for the row's spare width, so the number's
        // room depends on the window width.
        auto* filler = new QWidget;
        filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* row = new QHBoxLayout;
        row->addWidget(panel);
        row->addWidget(filler);
        auto* page = new QWidget;
        // The page's 300-pixel minimum, passed up through the column layout, sets the window's
        // minimum width.
        page->setMinimumSize(300, 20);
        auto* column = new QVBoxLayout(&window);
        column->addLayout(row);
        column->addWidget(page);
        // With a maximum of 500 and a start of 400, the "window widened" row resizes to the
        // maximum and "window narrowed" resizes towards the page's floor.
        window.setMaximumWidth(500);
        window.resize(400, 80);
        // Shown so the layouts assign geometry and the tests can wait for both panels to be
        // exposed.
        window.show();
    }
};

} // namespace

// QTEST_MAIN runs the private slots in order; each slot ending in _data feeds its rows to the slot
// of the same name without the suffix.
class TestWidgets : public QObject
{
    Q_OBJECT

private slots:
    // Values beyond either end of each bar's range must come back as the nearer bound: speed spans
    // 0..60000 and the other bars 0..100, so 250 on Focus reads 100 and -5 on Speed reads 0.
    void barsClampToTheirScale_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<double>("given");
        QTest::addColumn<double>("shown");
        QTest::newRow("speed above") << int(StatusBars::Speed) << 2147483648.0 << 60000.0;
        QTest::newRow("speed inside") << int(StatusBars::Speed) << 1500.0 << 1500.0;
        QTest::newRow("speed below") << int(StatusBars::Speed) << -5.0 << 0.0;
        QTest::newRow("focus half") << int(StatusBars::Focus) << 50.0 << 50.0;
        QTest::newRow("focus above") << int(StatusBars::Focus) << 250.0 << 100.0;
        QTest::newRow("zoom below") << int(StatusBars::Zoom) << -1.0 << 0.0;
        QTest::newRow("servo above") << int(StatusBars::Servo) << 1.8e19 << 100.0;
    }
    void barsClampToTheirScale()
    {
        // The data column stores the bar as an int, so it is cast back to StatusBars::Bar below.
        QFETCH(int, which);
        QFETCH(double, given);
        QFETCH(double, shown);
        // The positions widget is never shown here, because clamping does not depend on
        // visibility.
        QWidget positions;
        StatusBars bars(&positions);
        MySlider* bar = bars.bar(StatusBars::Bar(which));
        // A null bar would otherwise crash setValue instead of failing the row.
        QVERIFY(bar);
        bar->setValue(given);
        QCOMPARE(bar->value(), shown);
    }

    // Speed is the only row with no caption (an empty QString) and, with Servo, the only one with
    // a scale and a negative left margin: -12 and -5.
    void barConfiguration_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<double>("upper");
        QTest::addColumn<int>("scale");
        QTest::addColumn<int>("leftMargin");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("label");
        QTest::newRow("speed") << int(StatusBars::Speed) << 60000.0 << int(QwtSlider::LeadingScale)
                               << -12 << QSize(333, 31) << QString();
        QTest::newRow("focus") << int(StatusBars::Focus) << 100.0 << int(QwtSlider::NoScale) << 0
                               << QSize(320, 10) << "F:";
        QTest::newRow("iris") << int(StatusBars::Iris) << 100.0 << int(QwtSlider::NoScale) << 0
                              << QSize(320, 10) << "I:";
        QTest::newRow("zoom") << int(StatusBars::Zoom) << 100.0 << int(QwtSlider::NoScale) << 0
                              << QSize(320, 10) << "Z:";
        QTest::newRow("servo") << int(StatusBars::Servo) << 100.0 << int(QwtSlider::LeadingScale)
                               << -5 << QSize(325, 31) << "Servo:";
    }
    void barConfiguration()
    {
        QFETCH(int, which);
        QFETCH(double, upper);
        QFETCH(int, scale);
        QFETCH(int, leftMargin);
        QFETCH(QSize, size);
        QFETCH(QString, label);
        QWidget positions;
        StatusBars bars(&positions);
        // Shown so isVisible reports the hidden rows and the fixed sizes have been applied.
        positions.show();
        MySlider* bar = bars.bar(StatusBars::Bar(which));
        QCOMPARE(bar->lowerBound(), 0.0);
        QCOMPARE(bar->upperBound(), upper);
        QCOMPARE(int(bar->scalePosition()), scale);
        QCOMPARE(bar->contentsMargins().left(), leftMargin);
        // Equal minimum, maximum and current sizes make the bar fixed in both directions; for
        // example, Speed is always 333 by 31.
        QCOMPARE(bar->minimumSize(), size);
        QCOMPARE(bar->maximumSize(), size);
        QCOMPARE(bar->size(), size);
        QCOMPARE(bar->handleSize(), QSize(8, 4));
        QCOMPARE(bar->orientation(), Qt::Horizontal);
        QCOMPARE(bar->borderWidth(), 1);
        QCOMPARE(bar->spacing(), 1);
        QVERIFY(bar->isReadOnly());
        QCOMPARE(bar->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(bar->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(bar->parentWidget(), &positions);

        // Layout: bar in column 1 of its row, the label in column 0.
        QGridLayout* grid = bars.layout();
        // The bars install their own grid as the positions widget's layout when that widget has
        // none; see existingLayoutIsKept for the other case.
        QCOMPARE(positions.layout(), grid);
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(bar), &row, &column, &rowSpan, &columnSpan);
        // A bar's row is its enum value less one, so Focus, which is bar 2, sits on row 1.
        QCOMPARE(row, which - 1);
        QCOMPARE(column, 1);
        QLabel* rowLabel = bars.rowLabel(StatusBars::Bar(which));
        if (label.isEmpty()) {
            QVERIFY(!rowLabel);
        } else {
            QVERIFY(rowLabel);
            QCOMPARE(rowLabel->text(), label);
            // Captions are capped at 40 pixels wide, so a long caption cannot push its bar's
            // column right.
            QCOMPARE(rowLabel->maximumWidth(), 40);
            grid->getItemPosition(grid->indexOf(rowLabel), &row, &column, &rowSpan, &columnSpan);
            QCOMPARE(row, which - 1);
            QCOMPARE(column, 0);
        }

        // Only bars 2 to 4 are hidden at set-up, labels included.
        const bool positionRow = which >= StatusBars::Focus && which <= StatusBars::Zoom;
        // Focus, Iris and Zoom start hidden, while Speed and Servo start visible.
        QCOMPARE(bar->isVisible(), !positionRow);
        if (rowLabel)
            QCOMPARE(rowLabel->isVisible(), !positionRow);
    }

    void speedBarSteps()
    {
        QWidget positions;
        StatusBars bars(&positions);
        // 60000 steps over 0..60000 give one step per unit, and a page is 1000 units.
        QCOMPARE(bars.speedBar()->totalSteps(), 60000u);
        QCOMPARE(bars.speedBar()->pageSteps(), 1000u);
        const QGridLayout* grid = bars.layout();
        QCOMPARE(grid->horizontalSpacing(), 10);
        QCOMPARE(grid->verticalSpacing(), 0);
        QCOMPARE(grid->contentsMargins(), QMargins());
        // The speed bar is pinned to the top-left of its cell, so extra cell room does not move
        // it.
        QCOMPARE(grid->itemAt(grid->indexOf(bars.speedBar()))->alignment(),
                 Qt::AlignLeft | Qt::AlignTop);
    }

    void positionRowsShowAndHideTogether()
    {
        QWidget positions;
        StatusBars bars(&positions);
        // The window must be shown, or isVisible could never become true after
        // SetPositionRowsVisible(true).
        positions.show();
        // The three position rows switch bar and caption together, and the speed and servo rows
        // keep their visibility either way.
        bars.SetPositionRowsVisible(true);
        for (auto which : {StatusBars::Focus, StatusBars::Iris, StatusBars::Zoom}) {
            QVERIFY(bars.bar(which)->isVisible());
            QVERIFY(bars.rowLabel(which)->isVisible());
        }
        bars.SetPositionRowsVisible(false);
        for (auto which : {StatusBars::Focus, StatusBars::Iris, StatusBars::Zoom}) {
            QVERIFY(!bars.bar(which)->isVisible());
            QVERIFY(!bars.rowLabel(which)->isVisible());
        }
        QVERIFY(bars.servoBar()->isVisible());
        QVERIFY(bars.speedBar()->isVisible());
    }

    // Rescaled to the motor's run speed, the speed bar still shows its zero
    // end and its handle; its 0..60000 geometry stays as it was.
    void speedBarKeepsZeroEndVisible_data()
    {
        QTest::addColumn<double>("upper");
        QTest::newRow("0..60000, as built") << 60000.0;
        QTest::newRow("0..3150 (3000 rpm)") << 3150.0;
        QTest::newRow("0..52.5 (50 rpm)") << 52.5;
        QTest::newRow("0..1.05 (1 rpm)") << 1.05;
        QTest::newRow("0..105000") << 105000.0;
        QTest::newRow("0..2254857830") << 2254857830.4;
    }
    // After setScale, the pixel of value 0 must lie at least half a handle in from the left edge,
    // and the pixel of the upper bound at least half a handle in from the right. With the 8-pixel
    // handle, 0 must map to x 4 or more.
    void speedBarKeepsZeroEndVisible()
    {
        QFETCH(double, upper);
        QWidget positions;
        StatusBars bars(&positions);
        positions.show();
        // Waiting for exposure lets the first layout settle before anything is measured.
        QVERIFY(QTest::qWaitForWindowExposed(&positions));
        MySlider* speed = bars.speedBar();
        // Captured from the freshly built 0..60000 scale; barConfiguration gives it as -12.
        const int asBuilt = speed->contentsMargins().left();
        speed->setScale(0.0, upper);
        // Lets any relayout queued by setScale run before transform() is read.
        QCoreApplication::processEvents();
        const double halfHandle = speed->handleSize().width() / 2.0;
        QVERIFY(speed->transform(0.0) - halfHandle >= 0.0);
        QVERIFY(speed->transform(upper) + halfHandle <= speed->width());
        // Only the margin may move with the scale; the outer size stays fixed.
        QCOMPARE(speed->size(), QSize(333, 31));
        if (upper == 60000.0)
            QCOMPARE(speed->contentsMargins().left(), asBuilt);
        // Back on the wide scale, the margin is the one it was built with.
        speed->setScale(0.0, 60000.0);
        // The margin comes from the scale in use, so returning to 0..60000 gives back the margin
        // the bar was built with.
        QCOMPARE(speed->contentsMargins().left(), asBuilt);
    }

    // The polish request passes on to the base: the bar ends polished with
    // its border width unchanged.
    void polishRequestKeepsBorderWidth()
    {
        // A bare bar that is never shown has not been polished yet.
        MySlider bar(Qt::Horizontal);
        bar.setBorderWidth(1);
        QVERIFY(!bar.testAttribute(Qt::WA_WState_Polished));
        QEvent polish(QEvent::PolishRequest);
        // sendEvent returns whether the receiver accepted the event.
        QVERIFY(QCoreApplication::sendEvent(&bar, &polish));
        QVERIFY(bar.testAttribute(Qt::WA_WState_Polished));
        QCOMPARE(bar.borderWidth(), 1);
        // Again once polished.
        QCoreApplication::sendEvent(&bar, &polish);
        QCOMPARE(bar.borderWidth(), 1);
    }

    // The bars repaint only their groove for a new value, and not at all when
    // the handle stays on its pixel: what the window shows is still the whole
    // bar as freshly drawn, handle where the value puts it.
    void barOnScreenMatchesFreshDrawing_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QList<double>>("values");
        // 30000 then 30001 on the 0..60000 scale spread over about 333 pixels moves far less than
        // a pixel, which covers the path with no repaint.
        QTest::newRow("speed up and down") << int(StatusBars::Speed) << QList<double>{1500, 30000, 30001, 59999, 0, 12};
        QTest::newRow("servo small steps") << int(StatusBars::Servo) << QList<double>{10, 10.1, 10.2, 50, 49.9, 100};
    }
    // grab() paints the whole bar afresh, while the backing store holds what the partial repaints
    // left, so comparing the two after each value catches a stale handle or groove.
    void barOnScreenMatchesFreshDrawing()
    {
        QFETCH(int, which);
        QFETCH(QList<double>, values);
        QWidget positions;
        StatusBars bars(&positions);
        positions.show();
        QVERIFY(QTest::qWaitForWindowExposed(&positions));
        MySlider* bar = bars.bar(StatusBars::Bar(which));
        for (double v : values) {
            bar->setValue(v);
            QCoreApplication::processEvents();
            // The comparison needs a backing store that paints into a QImage; QVERIFY fails the
            // row on any other paint device.
            const auto* screen = dynamic_cast<const QImage*>(positions.backingStore()->paintDevice());
            QVERIFY(screen);
            const QRect area(bar->mapTo(&positions, QPoint(0, 0)), bar->size());
            // The grab is converted to the store's pixel format so that only the pixels decide the
            // comparison.
            QCOMPARE(screen->copy(area), bar->grab().toImage().convertToFormat(screen->format()));
        }
    }

    // A held number sits where a free one would: after new numbers, after
    // its window is resized, and with a text wider than its room.
    void steadyLabelSitsLikeAFreeOne_data()
    {
        QTest::addColumn<QStringList>("texts");
        // 300 and 500 are the narrowed and widened cases built into NumberPanel's limits.
        QTest::addColumn<int>("width");  // the window's width afterwards; 0: as it was
        QTest::newRow("numbers") << QStringList{"1500", "23", "60000"} << 0;
        QTest::newRow("window widened") << QStringList{"1500", "23"} << 500;
        QTest::newRow("window narrowed") << QStringList{"1500", "23"} << 300;
        QTest::newRow("a text wider than its room") << QStringList{"1500", QString(40, '8')} << 0;
    }
    // Two identical panels are used: the free number is set directly and the held one through
    // SteadyLabels. After each text, and after a resize, both must occupy the same rectangle.
    void steadyLabelSitsLikeAFreeOne()
    {
        QFETCH(QStringList, texts);
        QFETCH(int, width);
        NumberPanel free;
        NumberPanel held;
        SteadyLabels steady;
        // Only the held panel's number is registered, and its text changes go through
        // steady.setText from then on.
        steady.add(held.value);
        QVERIFY(QTest::qWaitForWindowExposed(&free.window));
        QVERIFY(QTest::qWaitForWindowExposed(&held.window));
        for (const QString& text : texts) {
            free.value->setText(text);
            steady.setText(held.value, text);
            QCoreApplication::processEvents();
            QCOMPARE(held.value->text(), text);
            QCOMPARE(held.value->geometry(), free.value->geometry());
        }
        if (width > 0) {
            // Both windows get the same resize, so any clamp by their width limits applies to both
            // alike.
            free.window.resize(width, 80);
            held.window.resize(width, 80);
            QCoreApplication::processEvents();
            QCOMPARE(held.value->geometry(), free.value->geometry());
            // A short text after the resize checks that the held label follows the new room
            // instead of a width it kept from before.
            steady.setText(held.value, QStringLiteral("7"));
            free.value->setText(QStringLiteral("7"));
            QCoreApplication::processEvents();
            QCOMPARE(held.value->geometry(), free.value->geometry());
        }
    }

    // Whichever goes first, the widgets are deleted exactly once.
    void ownershipWindowFirst()
    {
        // QPointer turns null when its widget is deleted, which lets the test see who deleted
        // what.
        QPointer<QWidget> positions = new QWidget;
        QPointer<MySlider> speed;
        QPointer<QLabel> servoLabel;
        {
            StatusBars bars(positions);
            speed = bars.speedBar();
            servoLabel = bars.rowLabel(StatusBars::Servo);
        }
        // The bars' destructor removed the speed bar and the servo caption even though their
        // parent still lives.
        QVERIFY(!speed);
        QVERIFY(!servoLabel);
        QVERIFY(positions);
        // QPointer does not own, so the surviving parent is deleted by hand.
        delete positions.data();
    }
    // Deleting the parent first destroys the bars' widgets as its children, and the accessors must
    // then report null so that the StatusBars destructor does not delete them a second time.
    void ownershipParentFirst()
    {
        auto* positions = new QWidget;
        StatusBars bars(positions);
        QPointer<MySlider> zoom = bars.zoomBar();
        delete positions;  // takes the bars with it
        QVERIFY(!zoom);
        QVERIFY(!bars.zoomBar());
        QVERIFY(!bars.rowLabel(StatusBars::Zoom));
        // bars' destructor now finds nothing to delete.
    }
    void existingLayoutIsKept()
    {
        QWidget positions;
        auto* existing = new QVBoxLayout(&positions);
        // QtTest fails the test if this warning is not printed during construction.
        QTest::ignoreMessage(QtWarningMsg,
                             "Position widget already has a layout; nesting the status bars");
        StatusBars bars(&positions);
        QCOMPARE(positions.layout(), existing);
        // An ancestor check holds whether the bars sit directly under positions or inside a nested
        // layout's widgets.
        QVERIFY(positions.isAncestorOf(bars.speedBar()));
    }

    // The bounds run from 3000 down to 1000 and the scale is inverted, and 320 degrees in total
    // places the ends at -160 and +160, with the midpoint 2000 at the top.
    void potKnob()
    {
        QwtKnob knob;
        SetUpPotKnob(&knob);
        QVERIFY(knob.isReadOnly());
        QCOMPARE(knob.knobWidth(), 120);
        QCOMPARE(knob.totalAngle(), 320.0);
        QCOMPARE(knob.markerSize(), 8);
        QCOMPARE(knob.lowerBound(), 3000.0);
        QCOMPARE(knob.upperBound(), 1000.0);
        QCOMPARE(knob.scaleStepSize(), 500.0);
        QVERIFY(knob.isInverted());
        // 3000 at the anticlockwise end, 160 degrees left of the top; 1000 at the clockwise end.
        QCOMPARE(knob.transform(3000), -160);
        QCOMPARE(knob.transform(1000), 160);
        QCOMPARE(knob.transform(2000), 0);
        // A rising reading turns the marker anticlockwise.
        QVERIFY(knob.transform(2500) < knob.transform(1500));
        // Readings outside the range sit at the nearer end.
        knob.setValue(3500);
        QCOMPARE(knob.value(), 3000.0);
        knob.setValue(200);
        QCOMPARE(knob.value(), 1000.0);
    }
};

QTEST_MAIN(TestWidgets)
#include "test_widgets.moc"
