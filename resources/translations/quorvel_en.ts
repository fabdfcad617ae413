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
        <source>Downloading...please wait until finished.</source>
        <translation>Downloading...please wait until finished.</translation>
    </message>
    <message>
        <source>Finished successful!</source>
        <translation>Finished successful!</translation>
    </message>
    <message>
        <source>Download failed!</source>
        <translation>Download failed!</translation>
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
        <source>Not trying to connect. Click to connect.</source>
        <translation>Not trying to connect. Click to connect.</translation>
    </message>
    <message>
        <source>Trying again twice a second. Click to stop.</source>
        <translation>Trying again twice a second. Click to stop.</translation>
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
</TS>
