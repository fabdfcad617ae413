/*
 * Shows the recorder's status history as a plot and drives CSV recording and picture saving.
 * Recording writes through the recorder's CSV writer, so it runs whether this window is shown or
 * not. Redraws are throttled: recordAdded either refreshes at once or starts a single-shot timer,
 * and refreshNow redraws and restarts the elapsed clock. Buttons whose state is set from code are
 * set under QSignalBlocker, so that setting them does not call their handlers again.
 */
#include "console/plotwindow.h"

#include "console/statusrecording.h"
#include "widgets/statusplot.h"

#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

PlotWindow::PlotWindow(StatusRecorder* recorder, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , recorder(recorder)
{
    setObjectName(QStringLiteral("PlotWindow"));
    setWindowTitle(tr("Live plot"));
    resize(900, 560);

    // The plot reads the recorder's history directly and redraws only when refresh() is called.
    statusPlot = new StatusPlot(&recorder->history(), this);

    buttonPause = new QPushButton(tr("Pause"), this);
    buttonPause->setObjectName(QStringLiteral("pushButtonPlotPause"));
    buttonPause->setCheckable(true);
    buttonRecord = new QPushButton(tr("Record"), this);
    buttonRecord->setObjectName(QStringLiteral("pushButtonPlotRecord"));
    buttonRecord->setCheckable(true);
    buttonPicture = new QPushButton(tr("Save picture"), this);
    buttonPicture->setObjectName(QStringLiteral("pushButtonPlotPicture"));
    labelNote = new QLabel(this);
    labelNote->setObjectName(QStringLiteral("labelPlotNote"));
    labelNote->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(buttonPause);
    buttons->addWidget(buttonRecord);
    buttons->addWidget(buttonPicture);
    buttons->addWidget(labelNote, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(statusPlot, 1);

    // toggled fires for clicks and for setChecked alike. The blockers in setPaused and the
    // recording methods keep changes made from code from looping back here.
    connect(buttonPause, &QPushButton::toggled, this, &PlotWindow::setPaused);
    connect(buttonRecord, &QPushButton::toggled, this, [this](bool on) {
        if (on)
            startRecording();
        else
            stopRecording();
    });
    connect(buttonPicture, &QPushButton::clicked, this, [this] { savePicture(); });

    // The single-shot timer carries a record that arrives inside the REFRESH_MS window.
    refreshLater = new QTimer(this);
    refreshLater->setSingleShot(true);
    connect(refreshLater, &QTimer::timeout, this, &PlotWindow::refreshNow);
}

// A replot draws the whole canvas, many times the cost of the status panel;
// every 0.75 s the curves move by some nine pixels a step on a 60 s axis, and
// the program stays within twice the CPU of a bare window whose one label
// changes at the status pace.
void PlotWindow::recordAdded()
{
    if (paused || !isVisible())
        return;
    // With no refresh yet, the plot counts as overdue. A record 300 ms after the last refresh
    // starts the timer for 450 ms, and records arriving meanwhile do not restart it.
    const qint64 since = sinceRefresh.isValid() ? sinceRefresh.elapsed() : REFRESH_MS;
    if (since >= REFRESH_MS)
        refreshNow();
    else if (!refreshLater->isActive())
        refreshLater->start(int(REFRESH_MS - since));
}

void PlotWindow::refreshNow()
{
    // Stopping the timer keeps a refresh that has just been drawn from running again.
    refreshLater->stop();
    statusPlot->refresh();
    sinceRefresh.restart();
}

void PlotWindow::setPaused(bool on)
{
    paused = on;
    // setPaused is also called from code, and without the blocker setChecked would emit toggled
    // and call it again.
    const QSignalBlocker block(buttonPause);
    buttonPause->setChecked(on);
    buttonPause->setText(on ? tr("Resume") : tr("Pause"));
    // Paused, the view holds every record that had come; resumed, it catches up.
    if (on ? refreshLater->isActive() : isVisible())
        refreshNow();
}

bool PlotWindow::startRecording(const QString& path)
{
    // When no path is given, the name comes from defaultFileName with the working directory and
    // the current time.
    const QString file = path.isEmpty()
        ? StatusCsvWriter::defaultFileName(QDir::currentPath(), QDateTime::currentDateTime(), QStringLiteral("csv"))
        : path;
    const bool ok = recorder->csv().open(file);
    const QSignalBlocker block(buttonRecord);
    // The button shows the outcome, so a failed open leaves it unchecked.
    buttonRecord->setChecked(ok);
    labelNote->setText(ok ? tr("Recording to %1").arg(QDir::toNativeSeparators(file))
                          : tr("Cannot write %1: %2").arg(QDir::toNativeSeparators(file), recorder->csv().errorText()));
    return ok;
}

void PlotWindow::stopRecording()
{
    // The name, row count and open state are read before close, so that the note can report them.
    const QString file = recorder->csv().fileName();
    const int rows = recorder->csv().rows();
    const bool was = recorder->csv().isOpen();
    recorder->csv().close();
    const QSignalBlocker block(buttonRecord);
    buttonRecord->setChecked(false);
    if (was)
        labelNote->setText(tr("Recorded to %1 (rows: %2)").arg(QDir::toNativeSeparators(file)).arg(rows));
}

bool PlotWindow::isRecording() const
{
    return recorder->csv().isOpen();
}

QString PlotWindow::savePicture(const QString& path)
{
    const QString file = path.isEmpty()
        ? StatusCsvWriter::defaultFileName(QDir::currentPath(), QDateTime::currentDateTime(), QStringLiteral("png"))
        : path;
    // A waiting refresh is drawn first, so the picture holds the latest records even while paused.
    if (refreshLater->isActive())
        refreshNow();
    const bool ok = statusPlot->grab().save(file, "PNG");
    labelNote->setText(ok ? tr("Picture saved to %1").arg(QDir::toNativeSeparators(file))
                          : tr("Cannot write %1").arg(QDir::toNativeSeparators(file)));
    return ok ? file : QString();
}

void PlotWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Records that arrived while the window was hidden were skipped by recordAdded, so showing the
    // window draws at once.
    if (!paused)
        refreshNow();
}

QIcon PlotWindow::buttonIcon()
{
    // The icon is drawn at run time: grey axes and two traces on a transparent 32 by 32 pixmap.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 2));
    p.drawLine(4, 3, 4, 28);
    p.drawLine(4, 28, 29, 28);
    p.setPen(QPen(QColor(0, 90, 200), 2.5));
    const QPointF trace[] = {{5, 22}, {10, 14}, {15, 18}, {20, 8}, {25, 12}, {29, 5}};
    p.drawPolyline(trace, 6);
    p.setPen(QPen(QColor(210, 40, 40), 2));
    const QPointF second[] = {{5, 25}, {12, 24}, {18, 20}, {24, 22}, {29, 19}};
    p.drawPolyline(second, 5);
    p.end();
    return QIcon(pixmap);
}
