#ifndef ACCESS_H
#define ACCESS_H

// Supervisor passwords of the protected pages. The program holds only a salt
// and a deliberately slow digest of each word, so the words cannot be read
// out of the binary; letter case is significant.

#include <QString>

// Tabs 1 and 2: protected parameters and knob calibration.
bool checkProtectedPassword(const QString& entry);
// Tab 3: firmware download.
bool checkSoftwarePassword(const QString& entry);

#endif
