/*
 * Builds the list of boot-loader fault classes the firmware soak goes through, picks the class for
 * each transaction, and turns the recorded transactions into a printed table and an exit code.
 * firmwareFaultCycle returns ten classes with the clean one last. firmwareFaultIndex maps a
 * transaction number onto that list through three fixed orders. FirmwareTally stores
 * SoakTransaction records through add and works out every count from them only when asked.
 */
#include "firmwarecycle.h"

std::vector<FirmwareFaultClass> firmwareFaultCycle(int settleMs)
{
    std::vector<FirmwareFaultClass> cycle;
    // f is reset to defaults before each class, so no fault carries over into the next one.
    const auto add = [&cycle](const char* name, const BootLoaderFaults& f) {
        cycle.push_back({QString::fromLatin1(name), f});
    };
    BootLoaderFaults f;
    f.busyPolls = 3;
    add("busy", f);
    f = BootLoaderFaults();
    // A third of the settle wait, but never less than 1 ms: a settleMs of 3000 gives 1000, and a
    // settleMs of 2 gives 1 rather than 0.
    f.appearAfterMs = qMax(1, settleMs / 3);
    add("appears in time", f);
    f = BootLoaderFaults();
    // Far beyond the settle wait and dfu-util's run: it finds nothing.
    f.appearAfterMs = 10 * 60 * 1000;
    add("appears too late", f);
    f = BootLoaderFaults();
    f.writeErrorBlock = 5;
    add("write error at block 5", f);
    f = BootLoaderFaults();
    f.leaveAfterLastBlock = true;
    add("leaves after last block", f);
    f = BootLoaderFaults();
    f.reenumerateOnReset = true;
    add("re-enumerates on reset", f);
    f = BootLoaderFaults();
    f.silentFromBlock = 6;
    f.silentMs = 1000;
    add("silent from block 6", f);
    f = BootLoaderFaults();
    f.absent = true;
    add("absent", f);
    f = BootLoaderFaults();
    // The vendor and product values are used as given, together with foreignInDfuMode.
    f.vendor = 0x1d50;
    f.product = 0x6017;
    f.foreignInDfuMode = true;
    add("other device in DFU mode", f);
    add("none", BootLoaderFaults());
    return cycle;
}

int firmwareFaultIndex(int index, int count)
{
    // Indices into firmwareFaultCycle(); 9 is the clean class.
    static const int orders[3][10] = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
                                      {7, 3, 8, 0, 6, 1, 5, 2, 4, 9},
                                      {4, 8, 0, 3, 1, 7, 5, 2, 6, 9}};
    // The last transaction is always the clean class, whatever the order would pick.
    if (index == count - 1)
        return 9;
    // index / 10 selects the cycle and % 3 selects its order; for example, index 14 falls in cycle
    // 1, uses order 1 at position 4, and gives class 6.
    return orders[(index / 10) % 3][index % 10];
}

int FirmwareTally::wrongVerdicts() const
{
    int n = 0;
    for (const SoakTransaction& t : runs)
        n += t.wrongVerdict() ? 1 : 0;
    return n;
}

int FirmwareTally::falseVerified() const
{
    int n = 0;
    for (const SoakTransaction& t : runs)
        n += t.falseVerified ? 1 : 0;
    return n;
}

int FirmwareTally::versionStale() const
{
    int n = 0;
    for (const SoakTransaction& t : runs)
        n += t.versionStale ? 1 : 0;
    return n;
}

void FirmwareTally::print(std::FILE* out, bool unitLeftInBootLoader, const QString& hang) const
{
    // Each row counts runs, transactions with customer settings before, each lamp colour, wrong
    // verdicts, whole images taken, and transactions that ended in the boot loader.
    struct Row {
        int runs = 0, live = 0, green = 0, red = 0, other = 0, wrong = 0, gotImage = 0, left = 0;
    };
    std::vector<Row> rows(size_t(names.size()));
    Row total;
    int greenWithout = 0, redWith = 0, backups = 0, offered = 0, restored = 0, greenWithBackup = 0;
    for (const SoakTransaction& t : runs) {
        // Each transaction counts once in its own class row and once in the total; faultClass has
        // to index into names, because rows is sized from names.
        for (Row* r : {&rows[size_t(t.faultClass)], &total}) {
            ++r->runs;
            r->live += t.hadBackup;
            r->green += t.lamp == SoakTransaction::Lamp::Green;
            r->red += t.lamp == SoakTransaction::Lamp::Red;
            r->other += t.lamp == SoakTransaction::Lamp::Other;
            r->wrong += t.wrongVerdict();
            r->gotImage += t.gotImage;
            r->left += t.leftInBootLoader;
        }
        // These split the wrong verdicts that are not down to a missing lamp colour: green without
        // the whole image, and red with it.
        greenWithout += t.lamp == SoakTransaction::Lamp::Green && !t.gotImage;
        redWith += t.lamp == SoakTransaction::Lamp::Red && t.gotImage;
        backups += t.hadBackup;
        greenWithBackup += t.hadBackup && t.lamp == SoakTransaction::Lamp::Green;
        offered += t.restoreOffered;
        restored += t.restoredVerified;
    }
    std::fprintf(out, "\nFirmware soak results\n");
    std::fprintf(out, "  %-26s %5s %5s %6s %5s %6s %7s %11s\n", "fault class", "runs", "live", "green", "red",
                 "wrong", "flashed", "left in BL");
    const auto line = [out](const QString& name, const Row& r) {
        std::fprintf(out, "  %-26s %5d %5d %6d %5d %6d %7d %11d\n", qPrintable(name), r.runs, r.live, r.green, r.red,
                     r.wrong, r.gotImage, r.left);
    };
    // Classes that never ran are left out of the table.
    for (int i = 0; i < names.size(); ++i)
        if (rows[size_t(i)].runs > 0)
            line(names.at(i), rows[size_t(i)]);
    line(QStringLiteral("all"), total);
    std::fprintf(out, "  (live: the unit ran firmware with the customer's settings before; flashed: it took the whole\n"
                      "  image in that transaction; left in BL: it sat in its boot loader afterwards)\n");
    std::fprintf(out, "  transactions:                 %d\n", total.runs);
    std::fprintf(out, "  wrong verdicts:               %d (green without the whole image: %d; red with it: %d; "
                      "lamp neither: %d)\n",
                 total.wrong, greenWithout, redWith, total.other);
    std::fprintf(out, "  left in the boot loader:      %d transactions; at the end: %s\n", total.left,
                 unitLeftInBootLoader ? "yes, no firmware running" : "no, the unit runs firmware");
    std::fprintf(out, "  snapshots:                    %d with customer settings (%d of them green); restore "
                      "offered %d, restored and verified %d (a retry restores the settings of before the failed "
                      "attempt); \"verified\" with other values on the unit: %d\n",
                 backups, greenWithBackup, offered, restored, falseVerified());
    std::fprintf(out, "  green but another build shown: %d\n", versionStale());
    std::fprintf(out, "  hang:                         %s\n", hang.isEmpty() ? "none" : qPrintable(hang));
    std::fflush(out);
}

int FirmwareTally::exitCode(bool unitLeftInBootLoader, const QString& hang) const
{
    // Returns 0 only if all three counts are zero, there is no hang text, and the unit is not in
    // its boot loader; otherwise it returns 1.
    return wrongVerdicts() == 0 && falseVerified() == 0 && versionStale() == 0 && hang.isEmpty() &&
                   !unitLeftInBootLoader
               ? 0
               : 1;
}
