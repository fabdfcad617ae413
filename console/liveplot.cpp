// The status panel's plot button and the feed of the live plot.
#include "app/mainwindow.h"
#include "console/plotwindow.h"
#include "ui_mainwindow.h"

#include <QGridLayout>
#include <QToolButton>

void MainWindow::SetUpLivePlot()
{
    statusClock.start();
    // In the free cell under the link squares, over the spacer that fills it,
    // so no specified widget moves.
    auto* button = new QToolButton(ui->widgetInfo);
    button->setObjectName(QStringLiteral("toolButtonPlot"));
    button->setToolTip(tr("Live plot"));
    button->setIcon(PlotWindow::buttonIcon());
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    ui->gridLayout_Info->addWidget(button, 3, 0, Qt::AlignLeft | Qt::AlignTop);
    connect(button, &QToolButton::clicked, this, &MainWindow::OpenPlotWindow);
}

void MainWindow::OpenPlotWindow()
{
    if (!plotWindow)
        plotWindow = new PlotWindow(statusRecorder.get(), this);
    plotWindow->show();
    plotWindow->raise();
    plotWindow->activateWindow();
}

// With the window closed this only appends to the bounded history.
void MainWindow::FeedLivePlot()
{
    statusRecorder->add(statusRecord, statusClock.elapsed() / 1000.0);
    if (plotWindow)
        plotWindow->recordAdded();
}
