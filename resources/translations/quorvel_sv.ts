<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="sv_SE" sourcelanguage="en">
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
        <translation>RS232-kompatibel</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Anpassad</translation>
    </message>
</context>
<context>
    <name>DfuSuffixStage</name>
    <message>
        <source>No firmware image was chosen.</source>
        <translation>Ingen programvarufil valdes.</translation>
    </message>
    <message>
        <source>The firmware image &quot;%1&quot; cannot be read (%2).</source>
        <translation>Programvarufilen &quot;%1&quot; kan inte läsas (%2).</translation>
    </message>
    <message>
        <source>The firmware image &quot;%1&quot; is empty.</source>
        <translation>Programvarufilen &quot;%1&quot; är tom.</translation>
    </message>
    <message>
        <source>The DFU suffix of &quot;%1&quot; is damaged: its CRC does not match the image.</source>
        <translation>DFU-suffixet i &quot;%1&quot; är skadat: dess CRC stämmer inte med filen.</translation>
    </message>
    <message>
        <source>The firmware image &quot;%1&quot; is made for another device (%2:%3).</source>
        <translation>Programvarufilen &quot;%1&quot; är gjord för en annan enhet (%2:%3).</translation>
    </message>
    <message>
        <source>No working copy of the firmware image could be made (%1).</source>
        <translation>Ingen arbetskopia av programvarufilen kunde skapas (%1).</translation>
    </message>
    <message>
        <source>The DFU suffix check failed (%1).</source>
        <translation>Kontrollen av DFU-suffixet misslyckades (%1).</translation>
    </message>
    <message>
        <source>The DFU suffix could not be added (%1).</source>
        <translation>DFU-suffixet kunde inte läggas till (%1).</translation>
    </message>
    <message>
        <source>The firmware image with its new DFU suffix cannot be read (%1).</source>
        <translation>Programvarufilen med sitt nya DFU-suffix kan inte läsas (%1).</translation>
    </message>
    <message>
        <source>%1 did not add a valid DFU suffix to &quot;%2&quot;.</source>
        <translation>%1 lade inte till något giltigt DFU-suffix i &quot;%2&quot;.</translation>
    </message>
</context>
<context>
    <name>DfuVerdict</name>
    <message>
        <source>dfu-util could not be started: check that the dfu-util package is installed.</source>
        <translation>dfu-util kunde inte startas: kontrollera att paketet dfu-util är installerat.</translation>
    </message>
    <message>
        <source>dfu-util did not finish in time and was stopped; the unit may be left in its boot loader.</source>
        <translation>dfu-util blev inte klart i tid och stoppades; enheten kan ha blivit kvar i sin startladdare.</translation>
    </message>
    <message>
        <source>The download was stopped before it ended; the unit may be left in its boot loader.</source>
        <translation>Nedladdningen stoppades innan den var klar; enheten kan ha blivit kvar i sin startladdare.</translation>
    </message>
    <message>
        <source>dfu-util ended abnormally during the download.</source>
        <translation>dfu-util avslutades onormalt under nedladdningen.</translation>
    </message>
    <message>
        <source>The unit&apos;s boot loader was not found on USB: nothing was written.</source>
        <translation>Enhetens startladdare hittades inte på USB: ingenting skrevs.</translation>
    </message>
    <message>
        <source>The transfer to the boot loader broke off: the image was not written completely.</source>
        <translation>Överföringen till startladdaren avbröts: avbilden skrevs inte fullständigt.</translation>
    </message>
    <message>
        <source>The boot loader refused the image (it reported an error while writing).</source>
        <translation>Startladdaren vägrade ta emot avbilden (den rapporterade ett skrivfel).</translation>
    </message>
    <message>
        <source>The image was sent, but the boot loader did not take its end.</source>
        <translation>Avbilden skickades, men startladdaren tog inte emot dess slut.</translation>
    </message>
    <message>
        <source>dfu-util reported an error that the tool does not know.</source>
        <translation>dfu-util rapporterade ett fel som verktyget inte känner till.</translation>
    </message>
</context>
<context>
    <name>FirmwareTransaction</name>
    <message>
        <source>Reading the unit&apos;s settings...</source>
        <translation>Läser enhetens inställningar...</translation>
    </message>
    <message>
        <source>Downloading...please wait until finished.</source>
        <translation>Laddar ner... vänta tills det är klart.</translation>
    </message>
    <message>
        <source>Finished successful!</source>
        <translation>Nedladdningen lyckades!</translation>
    </message>
    <message>
        <source>Image sent; the unit will be checked when it returns.</source>
        <translation>Avbilden skickad; enheten kontrolleras när den kommer tillbaka.</translation>
    </message>
    <message>
        <source>Download failed!</source>
        <translation>Nedladdningen misslyckades!</translation>
    </message>
    <message>
        <source>Waiting for the unit to return...</source>
        <translation>Väntar på att enheten ska komma tillbaka...</translation>
    </message>
    <message>
        <source>Checking the unit...</source>
        <translation>Kontrollerar enheten...</translation>
    </message>
    <message>
        <source>The unit did not return after the download.</source>
        <translation>Enheten kom inte tillbaka efter nedladdningen.</translation>
    </message>
    <message>
        <source>The unit did not answer after the download.</source>
        <translation>Enheten svarade inte efter nedladdningen.</translation>
    </message>
    <message>
        <source>The saved settings could not be written back: the unit did not confirm them.</source>
        <translation>De sparade inställningarna kunde inte skrivas tillbaka: enheten bekräftade dem inte.</translation>
    </message>
    <message>
        <source>%1: now %2, saved %3</source>
        <translation>%1: nu %2, sparat %3</translation>
    </message>
    <message>
        <source>Restoring the saved settings...</source>
        <translation>Återställer de sparade inställningarna...</translation>
    </message>
    <message>
        <source>Finished successful! Settings restored.</source>
        <translation>Nedladdningen lyckades! Inställningarna är återställda.</translation>
    </message>
    <message>
        <source>The saved settings were restored and verified.</source>
        <translation>De sparade inställningarna har återställts och kontrollerats.</translation>
    </message>
    <message>
        <source>Settings not restored completely.</source>
        <translation>Inställningarna återställdes inte helt.</translation>
    </message>
    <message>
        <source>Saved settings not restored: %1. The unit reports other values; the snapshot is in %2.</source>
        <translation>Sparade inställningar återställdes inte: %1. Enheten rapporterar andra värden; ögonblicksbilden finns i %2.</translation>
    </message>
</context>
<context>
    <name>KnobCalibration</name>
    <message>
        <source>Idle: Click on Start!</source>
        <translation>Vänteläge: Klicka på Start!</translation>
    </message>
    <message>
        <source>Click on Sample!</source>
        <translation>Klicka på Sample!</translation>
    </message>
    <message>
        <source>Turn to MIN position!</source>
        <translation>Vrid till MIN-läget!</translation>
    </message>
    <message>
        <source>Turn to MAX position</source>
        <translation>Vrid till MAX-läget</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>GUI Settings</source>
        <translation>GUI-inställningar</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Alternativ</translation>
    </message>
    <message>
        <source>Enter password</source>
        <translation>Ange lösenord</translation>
    </message>
    <message>
        <source>&amp;Ok</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>Password error</source>
        <translation>Lösenordsfel</translation>
    </message>
    <message>
        <source>Invalid password!</source>
        <translation>Ogiltigt lösenord!</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Ansluter...</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Koppla från</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Anslut</translation>
    </message>
    <message>
        <source>Connected to the simulated controller (offline mode)</source>
        <translation>Ansluten till den simulerade styrenheten (offlineläge)</translation>
    </message>
    <message>
        <source>simulated controller (offline mode)</source>
        <translation>simulerad styrenhet (offlineläge)</translation>
    </message>
    <message>
        <source>not connected</source>
        <translation>ej ansluten</translation>
    </message>
    <message>
        <source>Custom: choose a motor and an encoder</source>
        <translation>Anpassad: välj en motor och en givare</translation>
    </message>
    <message>
        <source>Protected parameters</source>
        <translation>Skyddade parametrar</translation>
    </message>
    <message>
        <source>Potentiometer</source>
        <translation>Potentiometer</translation>
    </message>
    <message>
        <source>Software download</source>
        <translation>Nedladdning av programvara</translation>
    </message>
    <message>
        <source>No motor or encoder chosen: their types were not written.</source>
        <translation>Ingen motor eller givare vald: deras typer skrevs inte.</translation>
    </message>
    <message>
        <source>Settings Dialog</source>
        <translation>Inställningar</translation>
    </message>
    <message>
        <source>Master</source>
        <translation>Master</translation>
    </message>
    <message>
        <source>Slave</source>
        <translation>Slav</translation>
    </message>
    <message>
        <source>Open firmware image file</source>
        <translation>Öppna programvarufil</translation>
    </message>
    <message>
        <source>UBL Files (*.ubl)</source>
        <translation>UBL-filer (*.ubl)</translation>
    </message>
    <message>
        <source>Firmware download</source>
        <translation>Nedladdning av programvara</translation>
    </message>
    <message>
        <source>You&apos;re about to download new firmware to connected device!</source>
        <translation>Du är på väg att ladda ner ny programvara till den anslutna enheten!</translation>
    </message>
    <message>
        <source>The device will stop operating during this procedure.</source>
        <translation>Enheten är ur drift under hela proceduren.</translation>
    </message>
    <message>
        <source>PLEASE NOTE: All settings will be reverted to factory default after a successful download!</source>
        <translation>OBS! Alla inställningar återställs till fabriksinställningarna efter en lyckad nedladdning!</translation>
    </message>
    <message>
        <source>Do you want to continue?</source>
        <translation>Vill du fortsätta?</translation>
    </message>
    <message>
        <source>Please restart device by disconnecting the USB cable and recycling the power!</source>
        <translation>Starta om enheten: koppla loss USB-kabeln och slå av och på strömmen!</translation>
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
        <translation>Enhetens inställningar kunde inte läsas, så ingen säkerhetskopia av dem kan göras.</translation>
    </message>
    <message>
        <source>The download resets the unit to factory settings. Download without a backup?</source>
        <translation>Nedladdningen återställer enheten till fabriksinställningar. Ladda ned utan säkerhetskopia?</translation>
    </message>
    <message>
        <source>dfu-util&apos;s output is in stdout_download.txt and stderr_download.txt.</source>
        <translation>Utdata från dfu-util finns i stdout_download.txt och stderr_download.txt.</translation>
    </message>
    <message>
        <source>A firmware download is running. Closing now can leave the unit without working firmware.</source>
        <translation>En nedladdning av fast programvara pågår. Att stänga nu kan lämna enheten utan fungerande fast programvara.</translation>
    </message>
    <message>
        <source>Wait for the download</source>
        <translation>Vänta på nedladdningen</translation>
    </message>
    <message>
        <source>Close anyway</source>
        <translation>Stäng ändå</translation>
    </message>
    <message>
        <source>The unit now has factory settings. Restore the settings saved before the download?</source>
        <translation>Enheten har nu fabriksinställningar. Återställa inställningarna som sparades före nedladdningen?</translation>
    </message>
    <message>
        <source>Not trying to connect. Click to connect.</source>
        <translation>Försöker inte ansluta. Klicka för att ansluta.</translation>
    </message>
    <message>
        <source>Trying again twice a second. Click to stop.</source>
        <translation>Försöker igen två gånger i sekunden. Klicka för att sluta.</translation>
    </message>
    <message>
        <source>Live plot</source>
        <translation>Live-diagram</translation>
    </message>
</context>
<context>
    <name>PlotWindow</name>
    <message>
        <source>Live plot</source>
        <translation>Live-diagram</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pausa</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Spela in</translation>
    </message>
    <message>
        <source>Save picture</source>
        <translation>Spara bild</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Fortsätt</translation>
    </message>
    <message>
        <source>Recording to %1</source>
        <translation>Spelar in till %1</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>Kan inte skriva %1: %2</translation>
    </message>
    <message>
        <source>Recorded to %1 (rows: %2)</source>
        <translation>Inspelat till %1 (rader: %2)</translation>
    </message>
    <message>
        <source>Picture saved to %1</source>
        <translation>Bilden sparad i %1</translation>
    </message>
    <message>
        <source>Cannot write %1</source>
        <translation>Kan inte skriva %1</translation>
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
        <translation>&amp;Avbryt</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Spara</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Stäng</translation>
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
        <translation>Avbryt</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Ja</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Nej</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Spara</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Stäng</translation>
    </message>
</context>
<context>
    <name>SerialUnitLink</name>
    <message>
        <source>No port is set.</source>
        <translation>Ingen port är angiven.</translation>
    </message>
    <message>
        <source>The port %1 cannot be opened.</source>
        <translation>Porten %1 kan inte öppnas.</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Save</source>
        <translation>Spara</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Avbryt</translation>
    </message>
    <message>
        <source>Settings not saved</source>
        <translation>Inställningarna sparades inte</translation>
    </message>
    <message>
        <source>The settings could not be written to disk. The chosen port is used until the program is closed.</source>
        <translation>Inställningarna kunde inte skrivas till disken. Den valda porten används tills programmet stängs.</translation>
    </message>
    <message>
        <source>Settings Dialog</source>
        <translation>Inställningar</translation>
    </message>
    <message>
        <source>Serial Communication</source>
        <translation>Seriell kommunikation</translation>
    </message>
    <message>
        <source>Baudrate:</source>
        <translation>Överföringshastighet:</translation>
    </message>
    <message>
        <source>Databits:</source>
        <translation>Databitar:</translation>
    </message>
    <message>
        <source>Stopbits:</source>
        <translation>Stoppbitar:</translation>
    </message>
    <message>
        <source>Parity:</source>
        <translation>Paritet:</translation>
    </message>
    <message>
        <source>Flow Control:</source>
        <translation>Flödeskontroll:</translation>
    </message>
    <message>
        <source>Connection:</source>
        <translation>Anslutning:</translation>
    </message>
    <message>
        <source>Keep Supervisor Level  if connection error</source>
        <translation>Behåll behörighetsnivå  vid anslutningsfel</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Allmänt</translation>
    </message>
    <message>
        <source>Language:</source>
        <translation>Språk:</translation>
    </message>
    <message>
        <source>Swedish</source>
        <translation>Svenska</translation>
    </message>
    <message>
        <source>English</source>
        <translation>Engelska</translation>
    </message>
    <message>
        <source>Demo:</source>
        <translation>Demo:</translation>
    </message>
    <message>
        <source>Speed Units:</source>
        <translation>Hastighetsenheter:</translation>
    </message>
    <message>
        <source>Font Size:</source>
        <translation>Teckenstorlek:</translation>
    </message>
    <message>
        <source>Small</source>
        <translation>Liten</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Large</source>
        <translation>Stor</translation>
    </message>
</context>
<context>
    <name>StatusChannel</name>
    <message>
        <source>Speed</source>
        <translation>Hastighet</translation>
    </message>
    <message>
        <source>Current</source>
        <translation>Ström</translation>
    </message>
    <message>
        <source>Battery Rx</source>
        <translation>Batteri Rx</translation>
    </message>
    <message>
        <source>Battery Tx</source>
        <translation>Batteri Tx</translation>
    </message>
    <message>
        <source>Knob</source>
        <translation>Ratt</translation>
    </message>
    <message>
        <source>Focus</source>
        <translation>Fokus</translation>
    </message>
    <message>
        <source>Iris</source>
        <translation>Bländare</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>Källa</translation>
    </message>
    <message>
        <source>Motor present</source>
        <translation>Motor ansluten</translation>
    </message>
</context>
<context>
    <name>StatusPlot</name>
    <message>
        <source>Time (s)</source>
        <translation>Tid (s)</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
</context>
</TS>
