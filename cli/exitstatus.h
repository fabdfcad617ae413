#ifndef CLI_EXITSTATUS_H
#define CLI_EXITSTATUS_H

// The exit statuses scripts test for; the numbers are a promise to them.
enum ExitStatus : int {
    ExitDone = 0,
    ExitUsage = 1,     // bad command line, or a command not available
    ExitNoUnit = 2,    // port missing, cannot be opened, or no reply within the watchdog
    ExitRefused = 3,   // the unit or a rule refused, a password was wrong, a verification failed
    ExitFileError = 4, // a file could not be read or written
};

#endif
