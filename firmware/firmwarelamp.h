#ifndef FIRMWARELAMP_H
#define FIRMWARELAMP_H

// The firmware page's result lamp: one style sheet per state, shared by the
// units of the procedure.

#include <QString>

inline const QString kLampGrey = QStringLiteral("image: url(:/main/grey.png);");
inline const QString kLampYellow = QStringLiteral("image: url(:/main/yellow.png);");
inline const QString kLampGreen = QStringLiteral("image: url(:/main/green.png);");
inline const QString kLampRed = QStringLiteral("image: url(:/main/red.png);");

#endif
