<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="en">
<context>
    <name>Catalogues</name>
    <message>
        <source>Faulhaber 2342</source>
        <translation>Faulhaber 2342</translation>
    </message>
    <message>
        <source>Faulhaber 1727</source>
        <translation>Faulhaber 1727</translation>
    </message>
    <message>
        <source>Analog</source>
        <translation>Analog</translation>
    </message>
    <message>
        <source>Faulhaber 1741</source>
        <translation>Faulhaber 1741</translation>
    </message>
    <message>
        <source>Maxon DCX22S</source>
        <translation>Maxon DCX22S</translation>
    </message>
    <message>
        <source>RS232 compatible</source>
        <translation>RS232 compatible</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Custom</translation>
    </message>
</context>
<context>
    <name>DfuSuffixStage</name>
    <message>
        <source>No firmware image was chosen.</source>
        <translation>No firmware image was chosen.</translation>
    </message>
    <message>
        <source>The firmware image &quot;%1&quot; cannot be read (%2).</source>
        <translation>The firmware image &quot;%1&quot; cannot be read (%2).</translation>
    </message>
    <message>
        <source>The firmware image &quot;%1&quot; is empty.</source>
        <translation>The firmware image &quot;%1&quot; is empty.</translation>
    </message>
    <message>
        <source>The DFU suffix of &quot;%1&quot; is damaged: its CRC does not match the image.</source>
        <translation>The DFU suffix of &quot;%1&quot; is damaged: its CRC does not match the image.</translation>
    </message>
    <message>
        <source>The firmware image &quot;%1&quot; is made for another device (%2:%3).</source>
        <translation>The firmware image &quot;%1&quot; is made for another device (%2:%3).</translation>
    </message>
    <message>
        <source>No working copy of the firmware image could be made (%1).</source>
        <translation>No working copy of the firmware image could be made (%1).</translation>
    </message>
    <message>
        <source>The DFU suffix check failed (%1).</source>
        <translation>The DFU suffix check failed (%1).</translation>
    </message>
    <message>
        <source>The DFU suffix could not be added (%1).</source>
        <translation>The DFU suffix could not be added (%1).</translation>
    </message>
    <message>
        <source>The firmware image with its new DFU suffix cannot be read (%1).</source>
        <translation>The firmware image with its new DFU suffix cannot be read (%1).</translation>
    </message>
    <message>
        <source>%1 did not add a valid DFU suffix to &quot;%2&quot;.</source>
        <translation>%1 did not add a valid DFU suffix to &quot;%2&quot;.</translation>
    </message>
</context>
<context>
    <name>DfuVerdict</name>
    <message>
        <source>dfu-util could not be started: check that the dfu-util package is installed.</source>
        <translation>dfu-util could not be started: check that the dfu-util package is installed.</translation>
    </message>
    <message>
        <source>dfu-util did not finish in time and was stopped; the unit may be left in its boot loader.</source>
        <translation>dfu-util did not finish in time and was stopped; the unit may be left in its boot loader.</translation>
    </message>
    <message>
        <source>The download was stopped before it ended; the unit may be left in its boot loader.</source>
        <translation>The download was stopped before it ended; the unit may be left in its boot loader.</translation>
    </message>
    <message>
        <source>dfu-util ended abnormally during the download.</source>
        <translation>dfu-util ended abnormally during the download.</translation>
    </message>
    <message>
        <source>The unit&apos;s boot loader was not found on USB: nothing was written.</source>
        <translation>The unit&apos;s boot loader was not found on USB: nothing was written.</translation>
    </message>
    <message>
        <source>The transfer to the boot loader broke off: the image was not written completely.</source>
        <translation>The transfer to the boot loader broke off: the image was not written completely.</translation>
    </message>
    <message>
        <source>The boot loader refused the image (it reported an error while writing).</source>
        <translation>The boot loader refused the image (it reported an error while writing).</translation>
    </message>
    <message>
        <source>The image was sent, but the boot loader did not take its end.</source>
        <translation>The image was sent, but the boot loader did not take its end.</translation>
    </message>
    <message>
        <source>dfu-util reported an error that the tool does not know.</source>
        <translation>dfu-util reported an error that the tool does not know.</translation>
    </message>
</context>
<context>
    <name>FirmwareTransaction</name>
    <message>
        <source>Reading the unit&apos;s settings...</source>
        <translation>Reading the unit&apos;s settings...</translation>
    </message>
    <message>
        <source>Downloading...please wait until finished.</source>
        <translation>Downloading...please wait until finished.</translation>
    </message>
    <message>
        <source>Finished successful!</source>
        <translation>Finished successful!</translation>
    </message>
    <message>
        <source>Image sent; the unit will be checked when it returns.</source>
        <translation>Image sent; the unit will be checked when it returns.</translation>
    </message>
    <message>
        <source>Download failed!</source>
        <translation>Download failed!</translation>
    </message>
    <message>
        <source>Waiting for the unit to return...</source>
        <translation>Waiting for the unit to return...</translation>
    </message>
    <message>
        <source>Checking the unit...</source>
        <translation>Checking the unit...</translation>
    </message>
    <message>
        <source>The unit did not return after the download.</source>
        <translation>The unit did not return after the download.</translation>
    </message>
    <message>
        <source>The unit did not answer after the download.</source>
        <translation>The unit did not answer after the download.</translation>
    </message>
    <message>
        <source>The saved settings could not be written back: the unit did not confirm them.</source>
        <translation>The saved settings could not be written back: the unit did not confirm them.</translation>
    </message>
    <message>
        <source>%1: now %2, saved %3</source>
        <translation>%1: now %2, saved %3</translation>
    </message>
    <message>
        <source>Restoring the saved settings...</source>
        <translation>Restoring the saved settings...</translation>
    </message>
    <message>
        <source>Finished successful! Settings restored.</source>
        <translation>Finished successful! Settings restored.</translation>
    </message>
    <message>
        <source>The saved settings were restored and verified.</source>
        <translation>The saved settings were restored and verified.</translation>
    </message>
    <message>
        <source>Settings not restored completely.</source>
        <translation>Settings not restored completely.</translation>
    </message>
    <message>
        <source>Saved settings not restored: %1. The unit reports other values; the snapshot is in %2.</source>
        <translation>Saved settings not restored: %1. The unit reports other values; the snapshot is in %2.</translation>
    </message>
</context>
<context>
    <name>KnobCalibration</name>
    <message>
        <source>Idle: Click on Start!</source>
        <translation>Idle: Click on Start!</translation>
    </message>
    <message>
        <source>Click on Sample!</source>
        <translation>Click on Sample!</translation>
    </message>
    <message>
        <source>Turn to MIN position!</source>
        <translation>Turn to MIN position!</translation>
    </message>
    <message>
        <source>Turn to MAX position</source>
        <translation>Turn to MAX position</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>GUI Settings</source>
        <translation>GUI Settings</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>Enter password</source>
        <translation>Enter password</translation>
    </message>
    <message>
        <source>&amp;Ok</source>
        <translation>&amp;Ok</translation>
    </message>
    <message>
        <source>Password error</source>
        <translation>Password error</translation>
    </message>
    <message>
        <source>Invalid password!</source>
        <translation>Invalid password!</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Connecting...</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>Connected to the simulated controller (offline mode)</source>
        <translation>Connected to the simulated controller (offline mode)</translation>
    </message>
    <message>
        <source>simulated controller (offline mode)</source>
        <translation>simulated controller (offline mode)</translation>
    </message>
    <message>
        <source>not connected</source>
        <translation>not connected</translation>
    </message>
    <message>
        <source>Custom: choose a motor and an encoder</source>
        <translation>Custom: choose a motor and an encoder</translation>
    </message>
    <message>
        <source>Protected parameters</source>
        <translation>Protected parameters</translation>
    </message>
    <message>
        <source>Potentiometer</source>
        <translation>Potentiometer</translation>
    </message>
    <message>
        <source>Software download</source>
        <translation>Software download</translation>
    </message>
    <message>
        <source>No motor or encoder chosen: their types were not written.</source>
        <translation>No motor or encoder chosen: their types were not written.</translation>
    </message>
    <message>
        <source>Settings Dialog</source>
        <translation>Settings Dialog</translation>
    </message>
    <message>
        <source>Master</source>
        <translation>Master</translation>
    </message>
    <message>
        <source>Slave</source>
        <translation>Slave</translation>
    </message>
    <message>
        <source>Open firmware image file</source>
        <translation>Open firmware image file</translation>
    </message>
    <message>
        <source>UBL Files (*.ubl)</source>
        <translation>UBL Files (*.ubl)</translation>
    </message>
    <message>
        <source>Firmware download</source>
        <translation>Firmware download</translation>
    </message>
    <message>
        <source>You&apos;re about to download new firmware to connected device!</source>
        <translation>You&apos;re about to download new firmware to connected device!</translation>
    </message>
    <message>
        <source>The device will stop operating during this procedure.</source>
        <translation>The device will stop operating during this procedure.</translation>
    </message>
    <message>
        <source>PLEASE NOTE: All settings will be reverted to factory default after a successful download!</source>
        <translation>PLEASE NOTE: All settings will be reverted to factory default after a successful download!</translation>
    </message>
    <message>
        <source>Do you want to continue?</source>
        <translation>Do you want to continue?</translation>
    </message>
    <message>
        <source>Please restart device by disconnecting the USB cable and recycling the power!</source>
        <translation>Please restart device by disconnecting the USB cable and recycling the power!</translation>
    </message>
    <message>
        <source>F:</source>
        <translation>F:</translation>
    </message>
    <message>
        <source>I:</source>
        <translation>I:</translation>
    </message>
    <message>
        <source>Z:</source>
        <translation>Z:</translation>
    </message>
    <message>
        <source>Servo:</source>
        <translation>Servo:</translation>
    </message>
    <message>
        <source>The unit&apos;s settings could not be read, so no backup of them can be made.</source>
        <translation>The unit&apos;s settings could not be read, so no backup of them can be made.</translation>
    </message>
    <message>
        <source>The download resets the unit to factory settings. Download without a backup?</source>
        <translation>The download resets the unit to factory settings. Download without a backup?</translation>
    </message>
    <message>
        <source>dfu-util&apos;s output is in stdout_download.txt and stderr_download.txt.</source>
        <translation>dfu-util&apos;s output is in stdout_download.txt and stderr_download.txt.</translation>
    </message>
    <message>
        <source>A firmware download is running. Closing now can leave the unit without working firmware.</source>
        <translation>A firmware download is running. Closing now can leave the unit without working firmware.</translation>
    </message>
    <message>
        <source>Wait for the download</source>
        <translation>Wait for the download</translation>
    </message>
    <message>
        <source>Close anyway</source>
        <translation>Close anyway</translation>
    </message>
    <message>
        <source>The unit now has factory settings. Restore the settings saved before the download?</source>
        <translation>The unit now has factory settings. Restore the settings saved before the download?</translation>
    </message>
    <message>
        <source>Not trying to connect. Click to connect.</source>
        <translation>Not trying to connect. Click to connect.</translation>
    </message>
    <message>
        <source>Trying again twice a second. Click to stop.</source>
        <translation>Trying again twice a second. Click to stop.</translation>
    </message>
    <message>
        <source>Live plot</source>
        <translation>Live plot</translation>
    </message>
</context>
<context>
    <name>PlotWindow</name>
    <message>
        <source>Live plot</source>
        <translation>Live plot</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>Save picture</source>
        <translation>Save picture</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>Recording to %1</source>
        <translation>Recording to %1</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
    <message>
        <source>Recorded to %1 (rows: %2)</source>
        <translation>Recorded to %1 (rows: %2)</translation>
    </message>
    <message>
        <source>Picture saved to %1</source>
        <translation>Picture saved to %1</translation>
    </message>
    <message>
        <source>Cannot write %1</source>
        <translation>Cannot write %1</translation>
    </message>
</context>
<context>
    <name>QGnomeTheme</name>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Cancel</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Save</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Close</translation>
    </message>
</context>
<context>
    <name>QPlatformTheme</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Yes</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;No</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>SerialUnitLink</name>
    <message>
        <source>No port is set.</source>
        <translation>No port is set.</translation>
    </message>
    <message>
        <source>The port %1 cannot be opened.</source>
        <translation>The port %1 cannot be opened.</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Settings not saved</source>
        <translation>Settings not saved</translation>
    </message>
    <message>
        <source>The settings could not be written to disk. The chosen port is used until the program is closed.</source>
        <translation>The settings could not be written to disk. The chosen port is used until the program is closed.</translation>
    </message>
    <message>
        <source>Settings Dialog</source>
        <translation>Settings Dialog</translation>
    </message>
    <message>
        <source>Serial Communication</source>
        <translation>Serial Communication</translation>
    </message>
    <message>
        <source>Baudrate:</source>
        <translation>Baudrate:</translation>
    </message>
    <message>
        <source>Databits:</source>
        <translation>Databits:</translation>
    </message>
    <message>
        <source>Stopbits:</source>
        <translation>Stopbits:</translation>
    </message>
    <message>
        <source>Parity:</source>
        <translation>Parity:</translation>
    </message>
    <message>
        <source>Flow Control:</source>
        <translation>Flow Control:</translation>
    </message>
    <message>
        <source>Connection:</source>
        <translation>Connection:</translation>
    </message>
    <message>
        <source>Keep Supervisor Level  if connection error</source>
        <translation>Keep Supervisor Level  if connection error</translation>
    </message>
    <message>
        <source>General</source>
        <translation>General</translation>
    </message>
    <message>
        <source>Language:</source>
        <translation>Language:</translation>
    </message>
    <message>
        <source>Swedish</source>
        <translation>Swedish</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>Demo:</source>
        <translation>Demo:</translation>
    </message>
    <message>
        <source>Speed Units:</source>
        <translation>Speed Units:</translation>
    </message>
    <message>
        <source>Font Size:</source>
        <translation>Font Size:</translation>
    </message>
    <message>
        <source>Small</source>
        <translation>Small</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Large</source>
        <translation>Large</translation>
    </message>
</context>
<context>
    <name>StatusChannel</name>
    <message>
        <source>Speed</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>Current</source>
        <translation>Current</translation>
    </message>
    <message>
        <source>Battery Rx</source>
        <translation>Battery Rx</translation>
    </message>
    <message>
        <source>Battery Tx</source>
        <translation>Battery Tx</translation>
    </message>
    <message>
        <source>Knob</source>
        <translation>Knob</translation>
    </message>
    <message>
        <source>Focus</source>
        <translation>Focus</translation>
    </message>
    <message>
        <source>Iris</source>
        <translation>Iris</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>Motor present</source>
        <translation>Motor present</translation>
    </message>
</context>
<context>
    <name>StatusPlot</name>
    <message>
        <source>Time (s)</source>
        <translation>Time (s)</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
</context>
</TS>
