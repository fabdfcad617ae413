#ifndef FIRMWARECYCLE_H
#define FIRMWARECYCLE_H

// The firmware soak's boot-loader faults and its tally. No window here: the
// cycle and the rule for a wrong verdict are plain data and arithmetic.

#include "sim/bootloader/bootloaderstate.h"

#include <QString>
#include <QStringList>
#include <cstdio>
#include <vector>

struct FirmwareFaultClass {
    QString name;
    BootLoaderFaults faults;
};

// Every class once; the clean one comes last so that a cycle ends by bringing
// back a unit an earlier fault left in its boot loader. settleMs is the
// window's wait for the boot loader to appear.
std::vector<FirmwareFaultClass> firmwareFaultCycle(int settleMs);

// The class of transaction `index` (from 0) of `count`. A failed transaction
// leaves the unit in its boot loader, so whether a fault meets a live link
// depends on the one before: the cycles take three orders, which between them
// give every class a live link and most a unit already in its boot loader.
// Each cycle ends clean, and so does the last transaction.
int firmwareFaultIndex(int index, int count);

// What one transaction showed and what the unit really went through.
struct SoakTransaction {
    int faultClass = 0;
    enum class Lamp { Green, Red, Other } lamp = Lamp::Other;
    bool gotImage = false;          // the unit took the whole image, byte for byte, in this transaction
    bool versionStale = false;      // green, yet the window shows another build than the unit runs
    bool leftInBootLoader = false;  // the unit sat in its boot loader afterwards
    bool hadBackup = false;         // customer settings were on the unit before
    bool restoreOffered = false;
    bool restoredVerified = false;  // the window said so and the unit holds the customer's values
    bool falseVerified = false;     // the window said so but the unit holds other values

    // Green with no whole image, red with one, or a lamp neither colour.
    bool wrongVerdict() const
    {
        return lamp == Lamp::Other || (lamp == Lamp::Green) != gotImage;
    }
};

class FirmwareTally
{
public:
    explicit FirmwareTally(QStringList classNames) : names(std::move(classNames)) {}
    void add(const SoakTransaction& t) { runs.push_back(t); }
    const std::vector<SoakTransaction>& transactions() const { return runs; }

    int wrongVerdicts() const;
    int falseVerified() const;
    int versionStale() const;
    // Prints the table; unitLeftInBootLoader is the unit's state after the last transaction.
    void print(std::FILE* out, bool unitLeftInBootLoader, const QString& hang) const;
    // Zero: every verdict right, no hang, no false "verified", no stale version, the
    // unit running firmware at the end.
    int exitCode(bool unitLeftInBootLoader, const QString& hang) const;

private:
    QStringList names;
    std::vector<SoakTransaction> runs;
};

#endif
