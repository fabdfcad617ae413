// Incoming dispatch and the live status panel, fed replies directly as the
// manager would deliver them.
#include "app/mainwindow.h"
#include "console/guiupdatethread.h"
#include "console/statusrecord.h"
#include "protocol/vcommanagerthread.h"
#include "ui_mainwindow.h"
#include "widgets/myslider.h"
#include "widgets/statusbars.h"
#include "windowfixture.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <array>
#include <climits>
#include <cstring>
#include <vector>

namespace {

// A received frame as the manager hands it over. Bytes past the frame's
// length hold `stale`, as a reused receive buffer would.
MsgU_t reply(uint8_t type, const QByteArray& payload, uint8_t stale = 0)
{
    MsgU_t m;
    std::memset(&m, stale, sizeof m);
    std::memcpy(m.magic, FRAME_MAGIC, 4);
    m.type = type;
    m.length = uint8_t(FRAME_HEADER_SIZE + payload.size());
    m.version = PROTOCOL_VERSION;
    m.mcnt = 1;
    m.crc[0] = m.crc[1] = 0;
    std::memcpy(m.payload, payload.constData(), size_t(payload.size()));
    return m;
}

QByteArray versionPayload(const QVector<int32_t>& fields)
{
    std::vector<uint8_t> p(size_t(4 * fields.size()));
    for (int i = 0; i < fields.size(); ++i)
        writeLe32(p.data() + 4 * i, uint32_t(fields.at(i)));
    return QByteArray(reinterpret_cast<const char*>(p.data()), int(p.size()));
}

// A parameter image: kind 2 and the given bytes.
QByteArray paramImage(std::initializer_list<std::pair<int, uint8_t>> bytes)
{
    QByteArray p(20, '\0');
    p[PB_KIND] = 2;
    for (const auto& b : bytes)
        p[b.first] = char(b.second);
    return p;
}

QByteArray writeAck(int identifier)
{
    QByteArray p(7, '\0');
    p[0] = 4;
    p[1] = char(identifier);
    p[2] = PARAM_WRITE;
    return p;
}

// A status record built field by field.
struct Status {
    std::array<uint8_t, STATUS_RECORD_SIZE> raw{};
    Status& s32(int offset, int32_t v)
    {
        writeLe32(raw.data() + offset, uint32_t(v));
        return *this;
    }
    Status& u16(int offset, uint16_t v)
    {
        writeLe16(raw.data() + offset, v);
        return *this;
    }
    Status& u8(int offset, uint8_t v)
    {
        raw[size_t(offset)] = v;
        return *this;
    }
    QByteArray bytes() const { return QByteArray(reinterpret_cast<const char*>(raw.data()), int(raw.size())); }
};

bool isParamRead(const MsgD_t& m)
{
    MsgD_t expected = makeParamRead();
    return std::memcmp(&m, &expected, sizeof m) == 0;
}

int paramReadsIn(const QSignalSpy& spy)
{
    int n = 0;
    for (const QList<QVariant>& args : spy)
        n += isParamRead(args.at(0).value<MsgD_t>()) ? 1 : 0;
    return n;
}

} // namespace

class TestDispatch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void versionText_data();
    void versionText();
    void versionShownWhole_data();
    void versionShownWhole();
    void versionReplyStaysInsideItsRecord();
    void firstParamReportFillsBothRecords();
    void firstParamReportOfOtherKind();
    void acknowledgementsCountDown_data();
    void acknowledgementsCountDown();
    void everyReplyReportedFinished_data();
    void everyReplyReportedFinished();
    void statusPanel();
    void newNumbersRelayoutNothing();
    void identifierCutAndPrintable();
    void repeatedRecordRestylesNothing();
};

void TestDispatch::initTestCase()
{
    Q_INIT_RESOURCE(resources);
}

void TestDispatch::init()
{
    QFile::remove("logg.txt");
    setSetting("VCom", "Connection", QString());
    setSetting("StartWindow", "Offline", "0");
}

void TestDispatch::versionText_data()
{
    QTest::addColumn<QVector<int32_t>>("fields");
    QTest::addColumn<QString>("text");
    QTest::newRow("release B") << QVector<int32_t>{0, 1, 2, 345, 0, 2, 0, 0} << "001:02 00345B";
    QTest::newRow("patch 3") << QVector<int32_t>{0, 1, 2, 345, 0, 2, 0, 3} << "001:02 00345PB3";
    QTest::newRow("all fields") << QVector<int32_t>{4, 12, 3, 7, 9, 1, 5, 2} << "4/012:03 00007/9 PA25";
    QTest::newRow("release 0") << QVector<int32_t>{0, 1, 2, 345, 0, 0, 0, 0} << "001:02 00345@";
    // Only four fields arrive; a reused buffer holds 0xFF past them.
    QTest::newRow("short reply") << QVector<int32_t>{0, 1, 2, 345} << "001:02 00345@";
}

void TestDispatch::versionText()
{
    QFETCH(QVector<int32_t>, fields);
    QFETCH(QString, text);
    MainWindow w;
    QCOMPARE(w.form()->label_Version->text(), QString());
    w.procNewRxMessage(reply(ID_VERSION, versionPayload(fields), 0xFF));
    QCOMPARE(w.form()->label_Version->text(), text);
}

void TestDispatch::versionShownWhole_data()
{
    QTest::addColumn<QVector<int32_t>>("fields");
    QTest::addColumn<QString>("text");
    QTest::newRow("short") << QVector<int32_t>{0, 1, 2, 345, 0, 2, 0, 0} << "001:02 00345B";
    QTest::newRow("long") << QVector<int32_t>{2, 1, 2, 345, 7, 2, 9, 3} << "2/001:02 00345/7 PB39";
    QTest::newRow("longest") << QVector<int32_t>{-2147483647 - 1, -2147483647 - 1, -2147483647 - 1, -2147483647 - 1,
                                                 -2147483647 - 1, 2, -2147483647 - 1, -2147483647 - 1}
                             << "";
}

// The panel gives the version a fixed room: a text too long for it is cut
// with an ellipsis and shown whole in the tool tip, never clipped.
void TestDispatch::versionShownWhole()
{
    QFETCH(QVector<int32_t>, fields);
    QFETCH(QString, text);
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.procNewRxMessage(reply(ID_VERSION, versionPayload(fields)));
    QLabel* label = w.form()->label_Version;
    const QString whole = w.FirmwareVersionText();
    if (!text.isEmpty())
        QCOMPARE(whole, text);
    const QFontMetrics metrics(label->font());
    QVERIFY2(metrics.horizontalAdvance(label->text()) <= label->contentsRect().width(), qPrintable(label->text()));
    if (label->text() == whole) {
        QCOMPARE(label->toolTip(), QString());
    } else {
        QVERIFY(label->text().contains(QChar(0x2026)));
        QCOMPARE(label->toolTip(), whole);
    }
    if (whole.size() <= 13)
        QCOMPARE(label->text(), whole);  // the usual texts are never cut
}

// A version reply that carries more than the eight fields must not spill
// into the record stored next to them.
void TestDispatch::versionReplyStaysInsideItsRecord()
{
    MainWindow w;
    w.procNewRxMessage(reply(ID_STATUS, Status().s32(ST_SPEED, 1500).u8(ST_MOTOR, 1).bytes()));
    QCOMPARE(w.form()->label_Speed->text(), QString("1500"));
    QVector<int32_t> fields{0, 1, 2, 345, 0, 2, 0, 0};
    fields.resize(16);
    for (int i = 8; i < 16; ++i)
        fields[i] = -1;
    w.procNewRxMessage(reply(ID_VERSION, versionPayload(fields)));
    QCOMPARE(w.form()->label_Version->text(), QString("001:02 00345B"));
    w.UpdateStatusData();
    QCOMPARE(w.form()->label_Speed->text(), QString("1500"));
}

void TestDispatch::firstParamReportFillsBothRecords()
{
    MainWindow w;
    QSignalSpy requests(&w, &MainWindow::sigSendMessage);
    QVERIFY(!w.refreshThread()->LoopEnabled());
    const QByteArray first = paramImage({{PB_SLEEP_DELAY, 30}, {PB_MOTOR_MANUF, 1}, {PB_EXT_LENS, 1}});
    w.procNewRxMessage(reply(ID_PARAM, first, 0xEE));
    QVERIFY(w.refreshThread()->LoopEnabled());
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(w.DeviceParams().bytes), 20), first);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(w.PendingParams().bytes), 20), first);
    QCOMPARE(w.ParamWritesPending(), 0);

    // Later images update only what the unit reports; a short one leaves
    // no stale bytes behind.
    QByteArray shortImage = paramImage({{PB_SLEEP_DELAY, 45}}).left(8);
    w.procNewRxMessage(reply(ID_PARAM, shortImage, 0xEE));
    QCOMPARE(int(w.DeviceParams().bytes[PB_SLEEP_DELAY]), 45);
    QCOMPARE(int(w.DeviceParams().bytes[PB_EXT_LENS]), 0);
    QCOMPARE(int(w.DeviceParams().bytes[PB_MOTOR_MANUF]), 0);
    QCOMPARE(int(w.PendingParams().bytes[PB_SLEEP_DELAY]), 30);
    QCOMPARE(requests.size(), 0);
}

// The first parameter reply counts no acknowledgement, whatever its kind.
void TestDispatch::firstParamReportOfOtherKind()
{
    MainWindow w;
    QSignalSpy requests(&w, &MainWindow::sigSendMessage);
    w.procNewRxMessage(reply(ID_PARAM, writeAck(46)));
    QVERIFY(w.refreshThread()->LoopEnabled());
    QCOMPARE(requests.size(), 0);
    QCOMPARE(int(w.DeviceParams().bytes[PB_KIND]), 0);
    QCOMPARE(w.ParamWritesPending(), 0);
    w.procNewRxMessage(reply(ID_PARAM, writeAck(46)));
    QCOMPARE(paramReadsIn(requests), 1);
}

void TestDispatch::acknowledgementsCountDown_data()
{
    QTest::addColumn<bool>("threeWrites");
    QTest::addColumn<QVector<int>>("pendingAfter");
    QTest::addColumn<QVector<int>>("readsAfter");
    QTest::newRow("three writes") << true << QVector<int>{2, 1, -1, -1} << QVector<int>{0, 0, 1, 1};
    QTest::newRow("none awaited") << false << QVector<int>{-1, -1} << QVector<int>{1, 1};
}

// Acknowledgements count the writes down; the last one asks for the
// parameters again, exactly once, through the window's request path.
void TestDispatch::acknowledgementsCountDown()
{
    QFETCH(bool, threeWrites);
    QFETCH(QVector<int>, pendingAfter);
    QFETCH(QVector<int>, readsAfter);
    MainWindow w;
    Ui::MainWindow* ui = w.form();
    w.procNewRxMessage(reply(ID_PARAM, paramImage({{PB_BUZZER, 1}})));
    if (threeWrites) {
        ui->checkBoxBuzzer->setChecked(false);
        ui->radioButton_UserTab_Dir1->setChecked(true);
        ui->checkBoxMcFocus->setChecked(true);
        w.procUserApply();
        QCOMPARE(w.ParamWritesPending(), 3);
    }
    QSignalSpy requests(&w, &MainWindow::sigSendMessage);
    for (int i = 0; i < pendingAfter.size(); ++i) {
        w.procNewRxMessage(reply(ID_PARAM, writeAck(81)));
        QCOMPARE(w.ParamWritesPending(), pendingAfter.at(i));
        QCOMPARE(paramReadsIn(requests), readsAfter.at(i));
        QCOMPARE(requests.size(), readsAfter.at(i));
    }
    // The request reached the manager's queue.
    const QList<VComManagerThread::TxEntry> queued = w.manager()->QueuedMessages();
    QVERIFY(!queued.isEmpty());
    QCOMPARE(int(queued.last().type), int(ID_PARAM));
    QCOMPARE(int(queued.last().payload[1]), 0);
    QCOMPARE(int(queued.last().payload[2]), int(PARAM_READ));
}

void TestDispatch::everyReplyReportedFinished_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("payloadSize");
    QTest::newRow("version") << int(ID_VERSION) << 32;
    QTest::newRow("parameters") << int(ID_PARAM) << 20;
    QTest::newRow("status") << int(ID_STATUS) << STATUS_RECORD_SIZE;
    QTest::newRow("boot loader") << int(ID_STM_PROG) << 0;
    QTest::newRow("unknown type") << 99 << 12;
}

void TestDispatch::everyReplyReportedFinished()
{
    QFETCH(int, type);
    QFETCH(int, payloadSize);
    MainWindow w;
    QStringList order;
    connect(&w, &MainWindow::sig_RxMessage, &w, [&](MsgU_t msg, int src) {
        order << QString("rx %1 %2").arg(msg.type).arg(src);
    });
    connect(&w, &MainWindow::sig_MsgFinished, &w, [&](int src) { order << QString("finished %1").arg(src); });
    const QString version = w.form()->label_Version->text();
    w.procNewRxMessage(reply(uint8_t(type), QByteArray(payloadSize, '\x05')));
    QCOMPARE(order, (QStringList{QString("rx %1 0").arg(type), "finished 0"}));
    QVERIFY(w.manager()->FinishedMask() & 0x01);
    if (type != ID_VERSION)
        QCOMPARE(w.form()->label_Version->text(), version);
    if (type != ID_STATUS)
        QCOMPARE(w.form()->label_Counter->text(), QString());
}

namespace {

// Whether the heartbeat square is seen on the link square: the colour of
// the indicator's middle pixel as drawn.
bool heartbeatSeen(Ui::MainWindow* ui)
{
    return ui->widgetLinkIndicator->grab().toImage().pixelColor(10, 10) == QColor(Qt::black);
}

} // namespace

// The panel from three status records: values, bars, source, motor
// presence, the external-lens choice and the heartbeat.
void TestDispatch::statusPanel()
{
    MainWindow w;
    Ui::MainWindow* ui = w.form();
    StatusBars* bars = w.statusBars();
    QWidget* const motorLabels[] = {ui->label_MotorManufacturer, ui->label_Encoder, ui->label_UserTab_RunningMotorType,
                                    ui->label_ProtectedTab_EncoderType};
    QVERIFY(!heartbeatSeen(ui));
    w.procNewRxMessage(reply(ID_PARAM, paramImage({{PB_EXT_LENS, 1}})));  // lens "Canon"

    // Master with motor, negative speed and battery, hardware revision 10.
    w.procNewRxMessage(reply(ID_STATUS, Status()
                                            .s32(ST_SPEED, -1500)
                                            .s32(ST_CURRENT, -300)
                                            .s32(ST_BATTERY_TX, -475136)  // -7.25
                                            .s32(ST_BATTERY_RX, 819200)   // 12.5
                                            .u16(ST_FOCUS, 32768)
                                            .u16(ST_ZOOM, 65535)
                                            .u8(ST_AXES, 0x05)
                                            .u8(ST_SOURCE, 1)
                                            .u8(ST_FLAGS, 0x02)
                                            .u8(ST_HW_REVISION, 10)
                                            .bytes()));
    QCOMPARE(ui->label_Speed->text(), QString("1500"));
    QCOMPARE(bars->speedBar()->value(), 1500.0);
    QCOMPARE(ui->label_Current->text(), QString("300"));
    QCOMPARE(ui->label_Battery_Tx->text(), QString("7.25"));
    QCOMPARE(ui->label_Battery_Rx->text(), QString("12.50"));
    QCOMPARE(bars->focusBar()->value(), 50.0);
    QCOMPARE(bars->zoomBar()->value(), 99.0);
    QVERIFY(ui->radioButtonMcFocus->isChecked());
    QVERIFY(!ui->radioButtonMcIris->isChecked());
    QVERIFY(ui->radioButtoMcZoom->isChecked());
    QCOMPARE(ui->label_Source->text(), QString("Master"));
    QVERIFY(!ui->graphicsViewBT->isHidden());
    QCOMPARE(ui->graphicsViewBT->styleSheet(), QString("background-color: rgb(16, 108, 255);"));
    QVERIFY(!ui->comboBox_UserTab_External_Lens->isHidden());
    QCOMPARE(ui->comboBox_UserTab_External_Lens->currentText(), QString("Canon"));
    for (QWidget* label : motorLabels)
        QVERIFY(label->isEnabled());
    QCOMPARE(ui->label_Counter->text(), QString("0"));
    QVERIFY(!heartbeatSeen(ui));

    // Unknown source without motor, revision 9: values blanked, lens hidden.
    w.procNewRxMessage(reply(ID_STATUS, Status()
                                            .s32(ST_SPEED, 700)
                                            .s32(ST_BATTERY_RX, 819200)
                                            .u8(ST_SOURCE, 5)
                                            .u8(ST_MOTOR, 0)
                                            .u8(ST_FLAGS, 0x03)
                                            .u8(ST_HW_REVISION, 9)
                                            .bytes()));
    QCOMPARE(ui->label_Source->text(), QString("?"));
    QCOMPARE(ui->label_Speed->text(), QString());
    QCOMPARE(ui->label_Current->text(), QString());
    QCOMPARE(ui->label_Battery_Rx->text(), QString());
    QCOMPARE(bars->speedBar()->value(), 700.0);
    QVERIFY(ui->graphicsViewBT->isHidden());
    QVERIFY(ui->comboBox_UserTab_External_Lens->isHidden());
    QVERIFY(ui->label_9->isHidden());
    for (QWidget* label : motorLabels)
        QVERIFY(!label->isEnabled());
    QCOMPARE(ui->label_Counter->text(), QString("1"));
    QVERIFY(heartbeatSeen(ui));

    // While a page is edited the lens choice stays as it is; the most
    // negative speed shows its magnitude.
    w.procEditExternalLens(0);
    QVERIFY(w.EditPending());
    w.procNewRxMessage(reply(ID_STATUS, Status()
                                            .s32(ST_SPEED, INT32_MIN)
                                            .u8(ST_SOURCE, 0)
                                            .u8(ST_MOTOR, 1)
                                            .u8(ST_HW_REVISION, 10)
                                            .bytes()));
    QCOMPARE(ui->label_Speed->text(), QString("2147483648"));
    QCOMPARE(ui->label_Source->text(), QString("Slave"));
    QVERIFY(ui->comboBox_UserTab_External_Lens->isHidden());
    for (QWidget* label : motorLabels)
        QVERIFY(label->isEnabled());
    QCOMPARE(ui->label_Counter->text(), QString("2"));
    QVERIFY(!heartbeatSeen(ui));

    // A record cut short after the source byte, in a buffer that still holds
    // an earlier frame's bytes: everything past the cut reads as zero.
    w.procEditExternalLens(0);
    w.procUserApply();  // nothing changed, nothing written; the edit is over
    QVERIFY(!w.EditPending());
    const QByteArray cut = Status().s32(ST_SPEED, 1234).u8(ST_SOURCE, 1).bytes().left(ST_SOURCE + 1);
    w.procNewRxMessage(reply(ID_STATUS, cut, 0xFF));
    QCOMPARE(ui->label_Speed->text(), QString("1234"));
    QCOMPARE(ui->labelBTQuality->text(), QString("0"));
    QCOMPARE(ui->label_Battery_Rx->text(), QString("0.00"));
    QVERIFY(ui->comboBox_UserTab_External_Lens->isHidden());
    QVERIFY(heartbeatSeen(ui));
}

// An identifier length past the record's end is cut to the record; control
// bytes never reach the page as they are.
void TestDispatch::identifierCutAndPrintable()
{
    MainWindow w;
    Status st;
    st.u8(ST_RS232_LENGTH, 200).u8(ST_FLAGS, 0x04).u8(ST_SOURCE, 1);
    const QByteArray id = QByteArray("QVL\x01") + QByteArray(26, 'A');
    std::memcpy(st.raw.data() + ST_RS232_TEXT, id.constData(), size_t(id.size()));
    w.procNewRxMessage(reply(ID_STATUS, st.bytes(), 'Z'));
    w.procNewRxMessage(reply(ID_PARAM, paramImage({})));
    // Bytes 36 to 80: the identifier, the axis and position bytes, the flags
    // byte 4 and zero padding (dropped); nothing of the bytes past the record.
    QCOMPARE(w.form()->textEditRS232Id->toPlainText(),
             QString("QVL\\x01") + QString(26, 'A') + QString("\\x00").repeated(7) + QString("\\x04"));
}

// New numbers in the shown panel repaint their labels and bars alone: no
// layout runs again up to the window, and the window keeps its minimum size.
void TestDispatch::newNumbersRelayoutNothing()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    Ui::MainWindow* ui = w.form();
    const QSize minimum = w.minimumSize();
    auto record = [](int32_t speed, int32_t current, int32_t battery) {
        return reply(ID_STATUS, Status()
                                    .s32(ST_SPEED, speed)
                                    .s32(ST_CURRENT, current)
                                    .s32(ST_BATTERY_TX, battery)
                                    .s32(ST_BATTERY_RX, battery / 2)
                                    .u8(ST_SOURCE, 1)
                                    .u8(ST_FLAGS, 1)
                                    .bytes());
    };
    w.procNewRxMessage(record(900, 120, 786432));
    QTest::qWait(20);

    struct LayoutCounter : QObject {
        int requests = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::LayoutRequest)
                ++requests;
            return false;
        }
    } counter;
    w.installEventFilter(&counter);
    w.procNewRxMessage(record(1500, 7, 819200));
    QTest::qWait(20);
    w.procNewRxMessage(record(23, 60000, 65536));
    QTest::qWait(20);
    QCOMPARE(counter.requests, 0);
    QCOMPARE(ui->label_Speed->text(), QString("23"));
    QCOMPARE(ui->label_Current->text(), QString("60000"));
    QCOMPARE(ui->label_Battery_Tx->text(), QString("1.00"));
    QCOMPARE(w.minimumSize(), minimum);
}

// A record like the last one changes no style sheet: re-setting an equal one
// would polish the widget again at every record.
void TestDispatch::repeatedRecordRestylesNothing()
{
    MainWindow w;
    Ui::MainWindow* ui = w.form();
    const QByteArray record = Status().s32(ST_SPEED, 900).u8(ST_SOURCE, 1).u8(ST_FLAGS, 1).u8(ST_HW_REVISION, 10).bytes();
    w.procNewRxMessage(reply(ID_STATUS, record));

    struct StyleCounter : QObject {
        int changes = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::StyleChange)
                ++changes;
            return false;
        }
    } counter;
    QWidget* const watched[] = {ui->label_Pot, ui->graphicsViewBT, ui->label_Speed, ui->graphicsViewConnection,
                                ui->label_PotMinIndicator, ui->label_PotMaxIndicator};
    for (QWidget* widget : watched)
        widget->installEventFilter(&counter);
    w.procNewRxMessage(reply(ID_STATUS, record));
    w.procNewRxMessage(reply(ID_STATUS, record));
    QCOMPARE(counter.changes, 0);
    QCOMPARE(ui->label_Pot->styleSheet(), QString("font: bold 28px \"Arial\";"));
}

QTEST_MAIN(TestDispatch)
#include "test_dispatch.moc"
