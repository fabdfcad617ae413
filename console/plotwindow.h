#ifndef PLOTWINDOW_H
#define PLOTWINDOW_H

// The live plot window: the status plot with pause, CSV recording and
// picture saving. It shows the recorder's history, which the main window
// keeps filling while this window is closed, so reopening loses nothing.

#include <QElapsedTimer>
#include <QIcon>
#include <QWidget>

class QLabel;
class QPushButton;
class StatusPlot;
class StatusRecorder;
class QTimer;

class PlotWindow : public QWidget
{
    Q_OBJECT
public:
    explicit PlotWindow(StatusRecorder* recorder, QWidget* parent = nullptr);

    // Called after each status record has been added to the recorder: the
    // plot, when shown and not paused, is brought up to date at most every
    // REFRESH_MS, the last record within that time.
    void recordAdded();
    static constexpr int REFRESH_MS = 750;

    bool isPaused() const { return paused; }
    void setPaused(bool on);
    // Starts recording to `path` (a dated file in the working directory when
    // empty); false when the file cannot be written.
    bool startRecording(const QString& path = QString());
    void stopRecording();
    bool isRecording() const;
    // Writes the plot as PNG to `path` (dated default when empty); the file written or empty.
    QString savePicture(const QString& path = QString());

    StatusPlot* plot() const { return statusPlot; }
    QPushButton* pauseButton() const { return buttonPause; }
    QPushButton* recordButton() const { return buttonRecord; }
    QPushButton* pictureButton() const { return buttonPicture; }
    QLabel* noteLabel() const { return labelNote; }

    // The status panel's button icon: a small chart drawn here.
    static QIcon buttonIcon();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshNow();

    StatusRecorder* recorder;
    StatusPlot* statusPlot = nullptr;
    QPushButton* buttonPause = nullptr;
    QPushButton* buttonRecord = nullptr;
    QPushButton* buttonPicture = nullptr;
    QLabel* labelNote = nullptr;
    bool paused = false;
    QTimer* refreshLater = nullptr;
    QElapsedTimer sinceRefresh;
};

#endif
