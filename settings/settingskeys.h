/*
 * Names the groups and keys of the settings file and the text values stored under them, as
 * constant C strings that every reader shares. A key is read within a group: the settings dialog
 * reads the line parameters under VCom and the RemainConnected and Demo switches under General.
 */
#ifndef SETTINGSKEYS_H
#define SETTINGSKEYS_H

// Groups, keys and defaults of the settings file, shared by every reader.

namespace SettingsKeys {

inline constexpr const char* Organisation = "QuorvelEngineeringAB";
inline constexpr const char* Application = "Quorvel-GUI";

inline constexpr const char* General = "General";
inline constexpr const char* Version = "version";
inline constexpr const char* Language = "language";
inline constexpr const char* PortType = "PortType";
inline constexpr const char* RemainConnected = "RemainConnected";
inline constexpr const char* SpeedUnits = "SpeedUnits";
inline constexpr const char* Demo = "Demo";
inline constexpr const char* UserLangFile = "UserLangFile";

inline constexpr const char* StartWindow = "StartWindow";
inline constexpr const char* Offline = "Offline";

// Serial line group: the dialog fills its boxes from Baudrate through FlowControl, and Save writes
// the chosen port under Connection, or an empty string when no port is selected.
inline constexpr const char* VCom = "VCom";
inline constexpr const char* Baudrate = "Baudrate";
inline constexpr const char* Databits = "Databits";
inline constexpr const char* Stopbits = "Stopbits";
inline constexpr const char* Parity = "Parity";
inline constexpr const char* FlowControl = "FlowControl";
inline constexpr const char* Connection = "Connection";

// The dialog selects Size's stored text by exact, case-sensitive match, with DefaultFontSize
// passed as the default.
inline constexpr const char* Font = "Font";
inline constexpr const char* Size = "Size";

inline constexpr const char* Passwords = "Passwords";

// Values
inline constexpr const char* PortTypeVCom = "VCom";
inline constexpr const char* PortTypeLibUsb = "LibUsb";
inline constexpr const char* LanguageEnglish = "English";
inline constexpr const char* LanguageSwedish = "Swedish";
inline constexpr const char* DefaultFontSize = "Normal";
inline constexpr const char* DefaultUserLangFile = "user_tr.txt";
// Switches hold the text "1" or "0"; a box is checked only on an exact "1", so any other stored
// text reads as off.
inline constexpr const char* DefaultRemainConnected = "1";
inline constexpr const char* DefaultSpeedUnits = "0";
inline constexpr const char* DefaultDemo = "1";
inline constexpr const char* DefaultOffline = "0";
inline constexpr const char* DefaultBaudrate = "115200 baud";
inline constexpr const char* DefaultDatabits = "8 bit";
inline constexpr const char* DefaultStopbits = "1";
inline constexpr const char* DefaultParity = "None";
inline constexpr const char* DefaultFlowControl = "Disable";

} // namespace SettingsKeys

#endif
