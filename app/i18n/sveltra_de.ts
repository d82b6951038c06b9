<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
  <context>
    <name>Sveltra</name>
    <message>
      <source>About Sveltra</source>
      <translation>Über Sveltra</translation>
    </message>
    <message>
      <source>Makes presentations smaller without changing what they show.</source>
      <translation>Verkleinert Präsentationen, ohne zu ändern, was sie zeigen.</translation>
    </message>
    <message>
      <source>License</source>
      <translation>Lizenz</translation>
    </message>
    <message>
      <source>OK</source>
      <translation>OK</translation>
    </message>
    <message>
      <source>License Agreement</source>
      <translation>Lizenzvereinbarung</translation>
    </message>
    <message>
      <source>Close</source>
      <translation>Schließen</translation>
    </message>
    <message>
      <source>Sveltra has analyzed your file, and it cannot be reduced in size with the current compression settings.</source>
      <translation>Sveltra hat Ihre Datei analysiert. Mit den aktuellen Komprimierungseinstellungen lässt sie sich nicht verkleinern.</translation>
    </message>
    <message>
      <source>File reduction &lt; 1%</source>
      <translation>Verkleinerung &lt; 1%</translation>
    </message>
    <message>
      <source>Sveltra Help</source>
      <translation>Sveltra-Hilfe</translation>
    </message>
    <message>
      <source>Sveltra</source>
      <translation>Sveltra</translation>
    </message>
    <message>
      <source>Drop a presentation here, or click to choose one.</source>
      <translation>Ziehen Sie eine Präsentation hierher oder klicken Sie, um eine auszuwählen.</translation>
    </message>
    <message>
      <source>Optimization:</source>
      <translation>Optimierung:</translation>
    </message>
    <message>
      <source>Screen</source>
      <translation>Bildschirm</translation>
    </message>
    <message>
      <source>Print</source>
      <translation>Druck</translation>
    </message>
    <message>
      <source>Mail</source>
      <translation>E-Mail</translation>
    </message>
    <message>
      <source>Custom</source>
      <translation>Benutzerdefiniert</translation>
    </message>
    <message>
      <source>Save as:</source>
      <translation>Speichern unter:</translation>
    </message>
    <message>
      <source>Save in:</source>
      <translation>Speichern in:</translation>
    </message>
    <message>
      <source>Edit...</source>
      <translation>Bearbeiten...</translation>
    </message>
    <message>
      <source>Help</source>
      <translation>Hilfe</translation>
    </message>
    <message>
      <source>Settings...</source>
      <translation>Einstellungen...</translation>
    </message>
    <message>
      <source>Optimize</source>
      <translation>Optimieren</translation>
    </message>
    <message>
      <source>File</source>
      <translation>Datei</translation>
    </message>
    <message>
      <source>Language</source>
      <translation>Sprache</translation>
    </message>
    <message>
      <source>Open...</source>
      <translation>Öffnen...</translation>
    </message>
    <message>
      <source>Ctrl+O</source>
      <translation>Ctrl+O</translation>
    </message>
    <message>
      <source>Quit</source>
      <translation>Beenden</translation>
    </message>
    <message>
      <source>Ctrl+Q</source>
      <translation>Ctrl+Q</translation>
    </message>
    <message>
      <source>Frequently Asked Questions</source>
      <translation>Häufig gestellte Fragen</translation>
    </message>
    <message>
      <source>Can't handle file: %@
 Optimization process already running.</source>
      <translation>Datei kann nicht verarbeitet werden: %@
 Es läuft bereits eine Optimierung.</translation>
    </message>
    <message>
      <source>Choose a presentation</source>
      <translation>Präsentation auswählen</translation>
    </message>
    <message>
      <source>File already exists, do you want to overwrite it?</source>
      <translation>Die Datei existiert bereits. Möchten Sie sie überschreiben?</translation>
    </message>
    <message>
      <source>Rename</source>
      <translation>Umbenennen</translation>
    </message>
    <message>
      <source>Overwrite</source>
      <translation>Überschreiben</translation>
    </message>
    <message>
      <source>Save the optimized file</source>
      <translation>Optimierte Datei speichern</translation>
    </message>
    <message>
      <source>Yes</source>
      <translation>Ja</translation>
    </message>
    <message>
      <source>No</source>
      <translation>Nein</translation>
    </message>
    <message>
      <source>Input file doesn't exist at path: 
%@.</source>
      <translation>Die Eingabedatei existiert nicht unter: 
%@.</translation>
    </message>
    <message>
      <source>Insufficient permissions for input file: 
%@.</source>
      <translation>Keine ausreichenden Rechte für die Eingabedatei: 
%@.</translation>
    </message>
    <message>
      <source>Output directory doesn't exist at path: 
%@.</source>
      <translation>Der Ausgabeordner existiert nicht unter: 
%@.</translation>
    </message>
    <message>
      <source>No space left on system volume.</source>
      <translation>Auf dem Systemvolume ist kein Platz mehr frei.</translation>
    </message>
    <message>
      <source>No space left in folder: 
%@. 
Do you want to save file in another folder?</source>
      <translation>Im Ordner ist kein Platz mehr frei: 
%@. 
Möchten Sie die Datei in einem anderen Ordner speichern?</translation>
    </message>
    <message>
      <source>No space left in output folder: 
%@</source>
      <translation>Im Ausgabeordner ist kein Platz mehr frei: 
%@</translation>
    </message>
    <message>
      <source>Insufficient permissions for output folder: 
%@. 
Access denied. Do you want to save file in another folder?</source>
      <translation>Keine ausreichenden Rechte für den Ausgabeordner: 
%@. 
Zugriff verweigert. Möchten Sie die Datei in einem anderen Ordner speichern?</translation>
    </message>
    <message>
      <source>Insufficient permissions for output folder: 
 %@. 
 Access denied.</source>
      <translation>Keine ausreichenden Rechte für den Ausgabeordner: 
 %@. 
 Zugriff verweigert.</translation>
    </message>
    <message>
      <source>The settings you have chosen would result in one or more of your original files being overwritten.
Please choose a different location to save optimized files.</source>
      <translation>Mit den gewählten Einstellungen würden eine oder mehrere Ihrer Originaldateien überschrieben.
Bitte wählen Sie einen anderen Speicherort für die optimierten Dateien.</translation>
    </message>
    <message>
      <source>less than 10 seconds</source>
      <translation>weniger als 10 Sekunden</translation>
    </message>
    <message>
      <source>less than %d seconds</source>
      <translation>weniger als %d Sekunden</translation>
    </message>
    <message>
      <source>About minute</source>
      <translation>Etwa eine Minute</translation>
    </message>
    <message>
      <source>about %d minutes</source>
      <translation>etwa %d Minuten</translation>
    </message>
    <message>
      <source>Calculating...</source>
      <translation>Berechnung...</translation>
    </message>
    <message>
      <source>Sveltra could not optimize the file. Document is digitally signed.</source>
      <translation>Sveltra konnte die Datei nicht optimieren. Das Dokument ist digital signiert.</translation>
    </message>
    <message>
      <source>Sveltra could not optimize the file. Encrypted or password protected document.</source>
      <translation>Sveltra konnte die Datei nicht optimieren. Das Dokument ist verschlüsselt oder kennwortgeschützt.</translation>
    </message>
    <message>
      <source>Sveltra could not optimize the file. Unknown error.</source>
      <translation>Sveltra konnte die Datei nicht optimieren. Unbekannter Fehler.</translation>
    </message>
    <message>
      <source>Original file:</source>
      <translation>Originaldatei:</translation>
    </message>
    <message>
      <source>File successfully optimized</source>
      <translation>Datei erfolgreich optimiert</translation>
    </message>
    <message>
      <source>Optimized file:</source>
      <translation>Optimierte Datei:</translation>
    </message>
    <message>
      <source>Optimization process was cancelled.</source>
      <translation>Die Optimierung wurde abgebrochen.</translation>
    </message>
    <message>
      <source>About embedded documents</source>
      <translation>Über eingebettete Dokumente</translation>
    </message>
    <message>
      <source>Embedded documents

It is possible to embed documents from other applications within your Office documents.  For example, if you copy and paste a chart from Excel into PowerPoint, the Excel chart document is embedded in your presentation. Double-clicking on an embedded document will allow you to edit it with the application in which it was created.

"Flattening" embedded documents

Sveltra is able to "flatten" embedded documents, converting them into pictures.  Doing this can reduce the size of your files considerably, but the embedded document can no longer be double-clicked and edited in the creating application.</source>
      <translation>Eingebettete Dokumente

Sie können Dokumente anderer Anwendungen in Ihre Office-Dokumente einbetten.  Wenn Sie zum Beispiel ein Diagramm aus Excel kopieren und in PowerPoint einfügen, wird das Excel-Diagramm in Ihre Präsentation eingebettet. Ein Doppelklick auf ein eingebettetes Dokument öffnet es zum Bearbeiten in der Anwendung, mit der es erstellt wurde.

Eingebettete Dokumente "reduzieren"

Sveltra kann eingebettete Dokumente "reduzieren", also in Bilder umwandeln.  Das kann Ihre Dateien erheblich verkleinern, aber das eingebettete Dokument lässt sich danach nicht mehr per Doppelklick in der erstellenden Anwendung bearbeiten.</translation>
    </message>
    <message>
      <source>Embedded documents</source>
      <translation>Eingebettete Dokumente</translation>
    </message>
    <message>
      <source>This file contains embedded documents. Do you want Sveltra to flatten them into pictures?</source>
      <translation>Diese Datei enthält eingebettete Dokumente. Soll Sveltra sie in Bilder umwandeln?</translation>
    </message>
    <message>
      <source>Do not ask again</source>
      <translation>Nicht mehr fragen</translation>
    </message>
    <message>
      <source>More info</source>
      <translation>Mehr Infos</translation>
    </message>
    <message>
      <source>Optimizing</source>
      <translation>Optimierung</translation>
    </message>
    <message>
      <source>Optimizing file:</source>
      <translation>Optimiere Datei:</translation>
    </message>
    <message>
      <source>Elapsed time:</source>
      <translation>Verstrichene Zeit:</translation>
    </message>
    <message>
      <source>Remaining time:</source>
      <translation>Verbleibende Zeit:</translation>
    </message>
    <message>
      <source>Cancel</source>
      <translation>Abbrechen</translation>
    </message>
    <message>
      <source>Optimization summary</source>
      <translation>Zusammenfassung der Optimierung</translation>
    </message>
    <message>
      <source>Original size:</source>
      <translation>Originalgröße:</translation>
    </message>
    <message>
      <source>Optimized size:</source>
      <translation>Optimierte Größe:</translation>
    </message>
    <message>
      <source>Reduction:</source>
      <translation>Verkleinerung:</translation>
    </message>
    <message>
      <source>Settings</source>
      <translation>Einstellungen</translation>
    </message>
    <message>
      <source>Images</source>
      <translation>Bilder</translation>
    </message>
    <message>
      <source>JPEG quality:</source>
      <translation>JPEG-Qualität:</translation>
    </message>
    <message>
      <source>Display size:</source>
      <translation>Anzeigegröße:</translation>
    </message>
    <message>
      <source>Resize pictures for the display</source>
      <translation>Bilder an die Anzeige anpassen</translation>
    </message>
    <message>
      <source>Remove cropped parts of pictures</source>
      <translation>Zugeschnittene Bildteile entfernen</translation>
    </message>
    <message>
      <source>Hidden data</source>
      <translation>Versteckte Daten</translation>
    </message>
    <message>
      <source>Embedded documents:</source>
      <translation>Eingebettete Dokumente:</translation>
    </message>
    <message>
      <source>Never flatten</source>
      <translation>Nie umwandeln</translation>
    </message>
    <message>
      <source>Always flatten</source>
      <translation>Immer umwandeln</translation>
    </message>
    <message>
      <source>Ask</source>
      <translation>Fragen</translation>
    </message>
    <message>
      <source>Optimized file</source>
      <translation>Optimierte Datei</translation>
    </message>
    <message>
      <source>Same folder as original</source>
      <translation>Derselbe Ordner wie das Original</translation>
    </message>
    <message>
      <source>Another folder</source>
      <translation>Anderer Ordner</translation>
    </message>
    <message>
      <source>Browse...</source>
      <translation>Durchsuchen...</translation>
    </message>
    <message>
      <source>File name:</source>
      <translation>Dateiname:</translation>
    </message>
    <message>
      <source>Keep the original name</source>
      <translation>Originalnamen beibehalten</translation>
    </message>
    <message>
      <source>Add text to the original name</source>
      <translation>Text zum Originalnamen hinzufügen</translation>
    </message>
    <message>
      <source>Add to the name:</source>
      <translation>Zum Namen hinzufügen:</translation>
    </message>
    <message>
      <source>Put the text:</source>
      <translation>Text einfügen:</translation>
    </message>
    <message>
      <source>Before the name</source>
      <translation>Vor dem Namen</translation>
    </message>
    <message>
      <source>After the name, before the extension</source>
      <translation>Nach dem Namen, vor der Endung</translation>
    </message>
    <message>
      <source>Example:</source>
      <translation>Beispiel:</translation>
    </message>
    <message>
      <source>Keep the original file's dates</source>
      <translation>Datumsangaben der Originaldatei beibehalten</translation>
    </message>
    <message>
      <source>smallest file</source>
      <translation>kleinste Datei</translation>
    </message>
    <message>
      <source>best pictures</source>
      <translation>beste Bilder</translation>
    </message>
    <message>
      <source>Choose a folder</source>
      <translation>Ordner auswählen</translation>
    </message>
    <message>
      <source>%@File%@.ppt</source>
      <translation>%@Datei%@.ppt</translation>
    </message>
    <message>
      <source>Language settings will be applied after restarting. Do you want to restart application now?</source>
      <translation>Die Spracheinstellungen werden nach einem Neustart wirksam. Möchten Sie die Anwendung jetzt neu starten?</translation>
    </message>
  </context>
</TS>
