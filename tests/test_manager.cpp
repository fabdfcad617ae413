// The communication manager on its own thread against a real pseudo-terminal:
// the simulated controller for whole exchanges, a silent peer of the test's
// own where the test must control every reply byte. The USB cases run over the
// libusb stand-in. Every wait is for a condition; nothing asserts on time.

#include "link/frame.h"
#include "link/framecutter.h"
#include "link/libusbinterface.h"
#include "link/vcom.h"
#include "protocol/vcommanagerthread.h"
#include "settings/settingsmanager.h"
#include "sim/ptyserver.h"
#include "sim/simcontroller.h"

#include "fakeusb.h"

#include <QSocketNotifier>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int Wait = 20000;

// ---- debug lines from every thread ----

std::mutex logMutex;
QStringList logLines;
QtMessageHandler previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    {
        std::lock_guard<std::mutex> lock(logMutex);
        logLines.append(text);
    }
    if (type != QtDebugMsg && type != QtInfoMsg && previousHandler)
        previousHandler(type, context, text);
}

int countLines(const QString& text)
{
    std::lock_guard<std::mutex> lock(logMutex);
    return int(logLines.count(text));
}

void clearLines()
{
    std::lock_guard<std::mutex> lock(logMutex);
    logLines.clear();
}

// ---- what the manager emits, in emission order ----

struct SentFrame {
    int type;
    int mcnt;
    int id;         // identifier byte of ID_PARAM
    int operation;  // operation byte of ID_PARAM
};

SentFrame decode(const QByteArray& f)
{
    SentFrame s{};
    s.type = uint8_t(f.at(OFS_TYPE));
    s.mcnt = uint8_t(f.at(OFS_MCNT));
    if (f.size() >= 13) {
        s.id = uint8_t(f.at(11));
        s.operation = uint8_t(f.at(12));
    }
    return s;
}

bool isParamRead(const SentFrame& s) { return s.type == ID_PARAM && s.id == 0 && s.operation == PARAM_READ; }

class Recorder : public QObject
{
    Q_OBJECT
public:
    explicit Recorder(VComManagerThread* manager, bool reportProcessed = false)
        : manager(manager), reportProcessed(reportProcessed)
    {
        const auto q = Qt::QueuedConnection;
        connect(manager, &VComManagerThread::sig_TxData, this, &Recorder::onTx, q);
        connect(manager, &VComManagerThread::sig_NewRxMessage, this, &Recorder::onRx, q);
        connect(manager, &VComManagerThread::sig_missing_reply, this, &Recorder::onMissing, q);
        connect(manager, &VComManagerThread::sig_McntFailure, this, &Recorder::onMcnt, q);
        connect(manager, &VComManagerThread::sig_VersionError, this, &Recorder::onVersion, q);
        connect(manager, &VComManagerThread::sig_terminate, this, &Recorder::onTerminate, q);
    }

    QList<SentFrame> sent;
    QList<MsgU_t> received;
    QStringList events;  // "tx <type> <mcnt>", "rx <type> <mcnt>", "missing", ...
    int mcntFailures = 0;
    int versionErrors = 0;
    int terminates = 0;

    int indexOfSent(int type, int from = 0) const
    {
        for (int i = from; i < sent.size(); ++i)
            if (sent.at(i).type == type)
                return i;
        return -1;
    }

private slots:
    void onTx(QByteArray frame, bool)
    {
        const SentFrame s = decode(frame);
        sent.append(s);
        events.append(QString("tx %1 %2").arg(s.type).arg(s.mcnt));
    }
    void onRx(MsgU_t msg)
    {
        received.append(msg);
        events.append(QString("rx %1 %2").arg(msg.type).arg(msg.mcnt));
        // The window reports every source processed, so the cycle need not
        // wait for its guard.
        if (reportProcessed)
            for (int source = 0; source < 8; ++source)
                manager->procFinishedProcessing(source);
    }
    void onMissing() { events.append("missing"); }
    void onMcnt(uchar, uchar) { ++mcntFailures; }
    void onVersion() { ++versionErrors; }
    void onTerminate() { ++terminates; }

private:
    VComManagerThread* manager;
    bool reportProcessed;
};

// ---- a peer of the test's own on a raw pseudo-terminal ----

class PtyPeer : public QObject
{
    Q_OBJECT
public:
    PtyPeer()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return;
        path = QString::fromLocal8Bit(ptsname(master));
        // Kept open so the master never sees end of file between clients.
        slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
        notifier = new QSocketNotifier(master, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &PtyPeer::onReadable);
        clock.start();
    }
    ~PtyPeer() override
    {
        delete notifier;
        if (slave >= 0)
            ::close(slave);
        if (master >= 0)
            ::close(master);
    }

    bool ok() const { return master >= 0 && slave >= 0; }
    void write(const QByteArray& bytes) { QCOMPARE(::write(master, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size())); }

    QString path;
    QList<QByteArray> frames;  // as they arrived on the wire

private:
    void onReadable()
    {
        char buffer[512];
        for (;;) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            const CutResult cut = cutter.Feed(QByteArray(buffer, int(n)), clock.elapsed());
            frames += QList<QByteArray>(cut.frames.begin(), cut.frames.end());
        }
    }

    int master = -1;
    int slave = -1;
    QSocketNotifier* notifier = nullptr;
    FrameCutter cutter;
    QElapsedTimer clock;
};

QByteArray replyFrame(uint8_t type, uint8_t mcnt, int length, uint8_t fill)
{
    QByteArray f(length, char(fill));
    auto* p = reinterpret_cast<uint8_t*>(f.data());
    p[OFS_TYPE] = type;
    sealFrame(p, length, mcnt);
    return f;
}

// ---- a manager on the serial channel ----

struct SerialRig {
    SettingsManager settings;
    VCom vcom{&settings, [] { return QStringList(); }};
    int mode = VComManagerThread::SerialMode;
    std::unique_ptr<VComManagerThread> manager;
    std::unique_ptr<Recorder> recorder;

    bool open(const QString& path, bool reportProcessed = true)
    {
        if (!vcom.OpenPort(path))
            return false;
        manager = std::make_unique<VComManagerThread>(nullptr, &vcom, &mode, &settings);
        recorder = std::make_unique<Recorder>(manager.get(), reportProcessed);
        return true;
    }
    void connectAndStart()
    {
        // As the window does: the connection report, then the thread.
        manager->procConnected(true);
        manager->start();
    }
    ~SerialRig()
    {
        if (manager) {
            manager->RequestStop();
            manager->wait();
        }
    }
};

// Whether a delivered record is one reply as the unit sealed it: a record
// spliced from two replies carries the first one's check sum.
bool sealedWhole(const MsgU_t& m)
{
    QByteArray f(reinterpret_cast<const char*>(m.bytes()), m.length);
    auto* p = reinterpret_cast<uint8_t*>(f.data());
    const uint16_t crc = readLe16(p + OFS_CRC);
    p[OFS_CRC] = p[OFS_CRC + 1] = 0;
    return crc16Arc(p, f.size()) == crc;
}

int countSealedWhole(const QList<MsgU_t>& records)
{
    return int(std::count_if(records.cbegin(), records.cend(), sealedWhole));
}

MsgD_t message(uint8_t type)
{
    return makeMsgD(type);
}

MsgD_t command(uint16_t code)
{
    MsgD_t m = makeMsgD(ID_COMMAND);
    writeLe16(m.payload, code);
    return m;
}

} // namespace

class TestManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        registerMessageTypes();
        previousHandler = qInstallMessageHandler(captureMessage);
    }

    void init() { clearLines(); }

    // Opening messages, then five status polls and a parameter poll, turn
    // after turn; the counter runs 2, 4, ..., 254, 0; every reply of the
    // simulated controller is delivered in sequence.
    void exchangeWithSimulatedController()
    {
        SimController sim;
        PtyServer server(&sim);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        SerialRig rig;
        QVERIFY(rig.open(server.clientPath()));
        const int idleBefore = VComManagerThread::IdlePolls();
        rig.connectAndStart();

        Recorder& r = *rig.recorder;
        QTRY_VERIFY_WITH_TIMEOUT(r.sent.size() >= 130, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(r.received.size() >= 120, Wait);

        QCOMPARE(r.sent.at(0).type, int(ID_VERSION));
        QCOMPARE(r.sent.at(1).type, int(ID_STATUS));
        QVERIFY(isParamRead(r.sent.at(2)));

        for (int i = 0; i < 130; ++i)
            QCOMPARE(r.sent.at(i).mcnt, (2 * (i + 1)) % 256);
        QCOMPARE(r.sent.at(127).mcnt, 0);

        // The connection report and the thread start each queue the opening
        // messages; everything after them is idle polling.
        const int firstIdle = 6;
        QCOMPARE(r.sent.at(3).type, int(ID_VERSION));
        int statuses = 0;
        int pollRuns = 0;
        for (int i = firstIdle; i < 130; ++i) {
            const SentFrame& s = r.sent.at(i);
            if (s.type == ID_STATUS) {
                ++statuses;
                continue;
            }
            QVERIFY2(isParamRead(s), qPrintable(QString("frame %1 is type %2").arg(i).arg(s.type)));
            QCOMPARE(statuses, pollRuns == 0 ? 5 - idleBefore : 5);
            statuses = 0;
            ++pollRuns;
        }
        QVERIFY(pollRuns >= 15);

        QCOMPARE(r.mcntFailures, 0);
        QCOMPARE(r.versionErrors, 0);
        QCOMPARE(int(r.received.first().type), int(ID_VERSION));
        QCOMPARE(int(r.received.first().mcnt), 1);
        QCOMPARE(countLines("VCOM Manager eternal loop start"), 1);
    }

    // Every third reply of the unit stops after 50 bytes: what reaches the
    // window is whole replies only, never a stub completed with the start of
    // the next reply, and the session log says what was dropped.
    void replyCutShortIsNeverSpliced()
    {
        SimFaults faults;
        faults.cutShortEvery = 3;
        faults.cutShortBytes = 50;
        SimController sim(faults);
        PtyServer server(&sim);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        SerialRig rig;
        QSignalSpy sessionLog(&rig.vcom, &VCom::sig_Log);
        QVERIFY(rig.open(server.clientPath()));
        rig.connectAndStart();
        Recorder& r = *rig.recorder;
        QTRY_VERIFY_WITH_TIMEOUT(r.received.size() >= 20, 60000);

        QCOMPARE(countSealedWhole(r.received), r.received.size());
        QStringList texts;
        for (const QList<QVariant>& entry : sessionLog)
            texts << entry.at(0).toString();
        QVERIFY2(texts.filter(QRegularExpression("^Incomplete frame dropped: 50 of \\d+ bytes")).size() >= 3,
                 qPrintable(texts.join('\n')));
    }

    // A refused type is taken off the queue, spends a counter value and is
    // reported unanswered at the next step; an ID_COMMAND is not awaited and
    // moves the expected reply counter on.
    // One reply well over a turn late, the ones after it queued behind it:
    // a few turns later every reply again follows its own request.
    void pairingRecoversAfterLateReply()
    {
        SimFaults faults;
        faults.lateEvery = 20;  // reply 40 is late again: look before it
        faults.lateDelayMs = 400;
        SimController sim(faults);
        PtyServer server(&sim);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        SerialRig rig;
        QVERIFY(rig.open(server.clientPath()));
        rig.connectAndStart();
        Recorder& r = *rig.recorder;
        QTRY_VERIFY_WITH_TIMEOUT(r.sent.size() >= 38, 60000);

        // From the 30th request on, what arrives before the next request
        // answers the request just sent (by type: parameter polls among the
        // status polls).
        int txSeen = 0;
        int lastType = -1;
        QStringList mismatches;
        for (const QString& e : r.events) {
            const QStringList parts = e.split(' ');
            if (parts.first() == "tx") {
                ++txSeen;
                lastType = parts.at(1).toInt();
                if (txSeen >= 38)
                    break;
            } else if (parts.first() == "rx" && txSeen >= 30 && parts.at(1).toInt() != lastType) {
                mismatches << e;
            }
        }
        QCOMPARE(mismatches, QStringList());
    }

    void refusedTypeAndUnansweredCommand()
    {
        PtyPeer peer;
        QVERIFY(peer.ok());
        SerialRig rig;
        QVERIFY(rig.open(peer.path));
        rig.connectAndStart();
        Recorder& r = *rig.recorder;
        QTRY_VERIFY_WITH_TIMEOUT(r.sent.size() >= 6, Wait);
        QCOMPARE(int(rig.manager->LastMcnt()), 0);

        rig.manager->QueueMessage(command(0x0010));
        rig.manager->QueueMessage(message(9));
        rig.manager->QueueMessage(message(ID_VERSION));

        int commandAt = -1;
        QTRY_VERIFY_WITH_TIMEOUT((commandAt = r.indexOfSent(ID_COMMAND)) >= 0, Wait);
        int versionAt = -1;
        QTRY_VERIFY_WITH_TIMEOUT((versionAt = r.indexOfSent(ID_VERSION, commandAt)) >= 0, Wait);
        QCOMPARE(versionAt, commandAt + 1);
        QCOMPARE(r.sent.at(versionAt).mcnt, (r.sent.at(commandAt).mcnt + 4) % 256);

        // Between the two frames exactly one step reported a missing reply:
        // the refused message's.
        const int cmdEvent = r.events.indexOf(QString("tx 16 %1").arg(r.sent.at(commandAt).mcnt));
        const int verEvent = r.events.indexOf(QString("tx 1 %1").arg(r.sent.at(versionAt).mcnt), cmdEvent);
        QVERIFY(cmdEvent >= 0 && verEvent > cmdEvent);
        QCOMPARE(r.events.mid(cmdEvent + 1, verEvent - cmdEvent - 1), QStringList{"missing"});

        QCOMPARE(int(rig.manager->LastMcnt()), 2);
        QCOMPARE(countLines("ID_COMMAND: 0010"), 1);

        // The wire carried the command and never a type 9 frame.
        QTRY_VERIFY_WITH_TIMEOUT(peer.frames.size() >= versionAt + 1, Wait);
        for (const QByteArray& f : peer.frames)
            QVERIFY(uint8_t(f.at(OFS_TYPE)) != 9);
        QCOMPARE(uint8_t(peer.frames.at(commandAt).at(OFS_TYPE)), uint8_t(ID_COMMAND));
        QCOMPARE(peer.frames.at(commandAt).size(), 12);
    }

    // With a controller that answers with the request's counter, the reply
    // after an unanswered command fits only because the manager moved its
    // expectation on.
    void commandKeepsEchoedCountersInSequence()
    {
        SimFaults faults;
        faults.echoCounter = true;
        SimController sim(faults);
        PtyServer server(&sim);
        QVERIFY(server.start());
        SerialRig rig;
        QVERIFY(rig.open(server.clientPath()));
        rig.connectAndStart();
        Recorder& r = *rig.recorder;
        QTRY_VERIFY_WITH_TIMEOUT(r.received.size() >= 6, Wait);

        rig.manager->QueueMessage(command(0x0010));
        int commandAt = -1;
        QTRY_VERIFY_WITH_TIMEOUT((commandAt = r.indexOfSent(ID_COMMAND)) >= 0, Wait);
        const int commandMcnt = r.sent.at(commandAt).mcnt;
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(r.received.cbegin(), r.received.cend(),
                                             [&](const MsgU_t& m) { return m.mcnt == (commandMcnt + 2) % 256; }),
                                 Wait);
        QCOMPARE(r.mcntFailures, 0);
    }

    void stmProgPausesTheManager()
    {
        PtyPeer peer;
        QVERIFY(peer.ok());
        SerialRig rig;
        QVERIFY(rig.open(peer.path));
        rig.connectAndStart();
        Recorder& r = *rig.recorder;
        QTRY_VERIFY_WITH_TIMEOUT(r.sent.size() >= 6, Wait);

        QSignalSpy bootLoaderSent(&rig.vcom, &VCom::sig_BootLoaderMode_Sent);
        rig.manager->QueueMessage(message(ID_STM_PROG));
        QTRY_VERIFY_WITH_TIMEOUT(r.indexOfSent(ID_STM_PROG) >= 0, Wait);
        // The channel was told, and reports when the frame has left.
        QTRY_COMPARE_WITH_TIMEOUT(bootLoaderSent.count(), 1, Wait);
        QVERIFY(rig.manager->IsPaused());
        QCOMPARE(countLines("Pausing com channel"), 1);
        const int sentWhenPaused = r.indexOfSent(ID_STM_PROG) + 1;

        // Several turns later still nothing more went out.
        QTest::qWait(1000);
        QCOMPARE(r.sent.size(), sentWhenPaused);
        QCOMPARE(int(rig.manager->TxMcnt()), r.sent.last().mcnt);

        rig.manager->Pause(false);
        QTRY_VERIFY_WITH_TIMEOUT(r.sent.size() > sentWhenPaused, Wait);
        QCOMPARE(countLines("VCOM Manager Running"), 1);
    }

    // Bytes that arrived before a new connection never reach the window.
    void newConnectionDiscardsStaleBytes()
    {
        PtyPeer peer;
        QVERIFY(peer.ok());
        SerialRig rig;
        QVERIFY(rig.open(peer.path));
        rig.connectAndStart();
        Recorder& r = *rig.recorder;
        QTRY_VERIFY_WITH_TIMEOUT(r.sent.size() >= 3, Wait);

        // The link goes down; with the cycle stopped nothing can take the
        // late reply of the last session off the ring before the new one.
        rig.manager->procConnected(false);
        rig.manager->RequestStop();
        QVERIFY(rig.manager->wait(Wait));
        peer.write(replyFrame(ID_VERSION, 7, 42, 0xEE));
        QTRY_VERIFY_WITH_TIMEOUT(rig.vcom.Ring().Free() < RxRing::Capacity - 1, Wait);

        rig.manager->procConnected(true);
        rig.manager->start();
        peer.write(replyFrame(ID_STATUS, 9, 91, 0x11));
        QTRY_VERIFY_WITH_TIMEOUT(!r.received.isEmpty(), Wait);
        QCOMPARE(r.received.size(), 1);
        QCOMPARE(int(r.received.first().type), int(ID_STATUS));
        QCOMPARE(int(r.received.first().payload[0]), 0x11);
    }

    // A motor change replaces waiting polls, reads and the older motor-type
    // write, keeps the rest and leaves the pause as it was.
    void forceParams()
    {
        SettingsManager settings;
        VCom vcom(&settings, [] { return QStringList(); });
        int mode = VComManagerThread::SerialMode;
        VComManagerThread manager(nullptr, &vcom, &mode, &settings);

        param_t p{};
        p.bytes[PB_SLEEP_DELAY] = 30;
        p.bytes[PB_MOTOR_TYPE] = 3;
        p.bytes[PB_MOTOR_MANUF] = 4;
        manager.QueueMessage(message(ID_STATUS));
        manager.RequestParams();
        manager.QueueMessage(command(0x0010));
        param_t old = p;
        old.bytes[PB_SLEEP_DELAY] = 10;
        old.bytes[PB_MOTOR_TYPE] = 1;
        old.bytes[PB_MOTOR_MANUF] = 1;
        manager.SendParamsToDevice({46, 51, 55}, old);
        manager.QueueMessage(message(ID_VERSION));
        manager.Pause(true);

        manager.ForceParamsToDevice({55, 46}, p);

        const QList<VComManagerThread::TxEntry> q = manager.QueuedMessages();
        QStringList shape;
        for (const auto& e : q)
            shape.append(e.type == ID_PARAM ? QString("w%1=%2").arg(e.payload[1]).arg(readLeS32(e.payload.data() + 3))
                                            : QString::number(e.type));
        QCOMPARE(shape, (QStringList{"16", "w46=10", "1", "w55=4", "w46=30"}));
        QVERIFY(manager.IsPaused());
    }

    void forceParamsOverPollsLeavesExactlyTheWrites()
    {
        SettingsManager settings;
        VCom vcom(&settings, [] { return QStringList(); });
        int mode = VComManagerThread::SerialMode;
        VComManagerThread manager(nullptr, &vcom, &mode, &settings);
        manager.procConnected(true);  // the opening messages
        manager.RequestParams();
        manager.QueueMessage(message(ID_STATUS));
        param_t p{};
        p.bytes[PB_MOTOR_MANUF] = 3;
        p.bytes[PB_SLEEP_DELAY] = 60;
        manager.ForceParamsToDevice({55, 46}, p);
        const QList<VComManagerThread::TxEntry> q = manager.QueuedMessages();
        QCOMPARE(q.size(), 3);
        QCOMPARE(int(q.at(0).type), int(ID_VERSION));  // not a poll: kept
        QCOMPARE(int(q.at(1).payload[1]), 55);
        QCOMPARE(readLeS32(q.at(1).payload.data() + 3), 3);
        QCOMPARE(int(q.at(2).payload[1]), 46);
        QCOMPARE(readLeS32(q.at(2).payload.data() + 3), 60);
        QVERIFY(!manager.IsPaused());
        QCOMPARE(countLines("Sending Motortype To Device; 3"), 1);
    }

    // Before a firmware download: what the pages asked for goes, the reads stay.
    void dropQueuedWritesKeepsReadsAndPolls()
    {
        SettingsManager settings;
        VCom vcom(&settings, [] { return QStringList(); });
        int mode = VComManagerThread::SerialMode;
        VComManagerThread manager(nullptr, &vcom, &mode, &settings);
        param_t p{};
        p.bytes[PB_MOTOR_MANUF] = 2;
        manager.QueueMessage(message(ID_STATUS));
        manager.SendParamsToDevice({55, 46}, p);
        manager.QueueMessage(command(0x0010));
        manager.RequestParams();
        manager.QueueMessage(message(ID_VERSION));

        QCOMPARE(manager.DropQueuedWrites(), 3);
        QStringList shape;
        for (const auto& e : manager.QueuedMessages())
            shape.append(e.type == ID_PARAM ? QString("p%1").arg(e.payload[2]) : QString::number(e.type));
        QCOMPARE(shape, (QStringList{"8", QString("p%1").arg(PARAM_READ_ALL), QString("p%1").arg(PARAM_READ), "1"}));
        QCOMPARE(manager.DropQueuedWrites(), 0);
    }

    void finishedProcessingIgnoresUnknownSources()
    {
        SettingsManager settings;
        VCom vcom(&settings, [] { return QStringList(); });
        int mode = VComManagerThread::SerialMode;
        VComManagerThread manager(nullptr, &vcom, &mode, &settings);
        for (int source : {8, -1, 31, 32, 1000})
            manager.procFinishedProcessing(source);
        QCOMPARE(int(manager.FinishedMask()), 0);
        for (int source = 0; source < 8; ++source)
            manager.procFinishedProcessing(source);
        QCOMPARE(int(manager.FinishedMask()), 0xFF);
    }

    // Stopping only asks the cycle to end, also right after the start and
    // through the slot invoked by name; the thread returns from run().
    void stopEndsTheCycle_data()
    {
        QTest::addColumn<bool>("bySlotName");
        QTest::newRow("RequestStop") << false;
        QTest::newRow("terminate() slot") << true;
    }

    void stopEndsTheCycle()
    {
        QFETCH(bool, bySlotName);
        SettingsManager settings;
        VCom vcom(&settings, [] { return QStringList(); });
        int mode = VComManagerThread::SerialMode;
        VComManagerThread manager(nullptr, &vcom, &mode, &settings);
        manager.start();
        if (bySlotName)
            QVERIFY(QMetaObject::invokeMethod(&manager, "terminate"));
        else
            manager.RequestStop();
        QVERIFY(manager.wait(Wait));
        QCOMPARE(countLines("VCOM Manager RUN thread ended"), 1);

        // And it can run again afterwards.
        manager.start();
        QTRY_VERIFY_WITH_TIMEOUT(countLines("VCOM Manager eternal loop start") >= 1, Wait);
        manager.RequestStop();
        QVERIFY(manager.wait(Wait));
        QCOMPARE(countLines("VCOM Manager RUN thread ended"), 2);
    }

    // ---- USB channel ----

    void usbExchangeAndHardReadFailure()
    {
        fakeusb::reset();
        fakeusb::attachDevice();
        SettingsManager settings;
        libusbinterface usb(&settings);
        QVERIFY(usb.OpenDefault());
        int mode = VComManagerThread::UsbMode;
        VComManagerThread manager(nullptr, &usb, &mode, &settings);
        Recorder r(&manager);
        
        manager.procConnected(true);
        manager.start();

        QTRY_VERIFY_WITH_TIMEOUT(r.received.size() >= 3, Wait);
        QCOMPARE(int(r.received.at(0).type), int(ID_VERSION));

        // Time-outs only mean no reply yet.
        fakeusb::failNextReads(-ETIMEDOUT, 2);
        const int before = r.received.size();
        QTRY_VERIFY_WITH_TIMEOUT(r.received.size() >= before + 2, Wait);
        QVERIFY(manager.isRunning());

        fakeusb::failNextReads(-ENODEV, 1000);
        QTRY_COMPARE_WITH_TIMEOUT(r.terminates, 1, Wait);
        QVERIFY(manager.wait(Wait));
        QCOMPARE(countLines("READ FAILED"), 1);
        QVERIFY(manager.isFinished());
        usb.Close();
    }

    // The USB path cuts its reads like the serial channel: a reply cut short
    // is dropped once reads stay empty, not completed with the next reply.
    void usbReplyCutShortIsNeverSpliced()
    {
        SimFaults faults;
        faults.cutShortEvery = 3;
        faults.cutShortBytes = 50;
        fakeusb::reset(faults);
        fakeusb::attachDevice();
        SettingsManager settings;
        libusbinterface usb(&settings);
        QVERIFY(usb.OpenDefault());
        int mode = VComManagerThread::UsbMode;
        VComManagerThread manager(nullptr, &usb, &mode, &settings);
        Recorder r(&manager, true);
        QSignalSpy sessionLog(&manager, &VComManagerThread::sig_Log);
        manager.procConnected(true);
        manager.start();

        QTRY_VERIFY_WITH_TIMEOUT(r.received.size() >= 12, 60000);
        manager.RequestStop();
        QVERIFY(manager.wait(Wait));
        usb.Close();

        QCOMPARE(countSealedWhole(r.received), r.received.size());
        QVERIFY(!sessionLog.isEmpty());
        QVERIFY2(sessionLog.first().at(0).toString().startsWith("Incomplete frame dropped: 50 of "),
                 qPrintable(sessionLog.first().at(0).toString()));
        QCOMPARE(sessionLog.first().at(2).toString(), QString("vcommanagerthread.cpp"));
    }

    // Not connected, the USB cycle sends nothing but still reads.
    void usbNotConnectedStillReceives()
    {
        fakeusb::reset();
        fakeusb::attachDevice();
        SettingsManager settings;
        libusbinterface usb(&settings);
        QVERIFY(usb.OpenDefault());
        int mode = VComManagerThread::UsbMode;
        VComManagerThread manager(nullptr, &usb, &mode, &settings);
        Recorder r(&manager);
        manager.start();
        QTRY_VERIFY_WITH_TIMEOUT(fakeusb::stats().bulkReads >= 3, Wait);
        QCOMPARE(fakeusb::stats().bulkWrites, 0);
        QCOMPARE(int(manager.TxMcnt()), 0);
        manager.RequestStop();
        QVERIFY(manager.wait(Wait));
        QVERIFY(r.sent.isEmpty());
        usb.Close();
    }

    void usbNotOpenWaitsOutTheTurn()
    {
        fakeusb::reset();
        SettingsManager settings;
        libusbinterface usb(&settings);  // never opened
        int mode = VComManagerThread::UsbMode;
        VComManagerThread manager(nullptr, &usb, &mode, &settings);
        Recorder r(&manager);
        manager.procConnected(true);
        manager.start();
        QTRY_VERIFY_WITH_TIMEOUT(r.sent.size() >= 8, Wait);
        // Each turn went by without a read of the closed channel.
        QCOMPARE(countLines("Usb connection not opened"), 0);
        QCOMPARE(countLines("TIMEOUT"), 0);
        QCOMPARE(r.terminates, 0);
        QCOMPARE(fakeusb::stats().bulkReads, 0);
    }
};

QTEST_MAIN(TestManager)
#include "test_manager.moc"
