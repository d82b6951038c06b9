<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr" sourcelanguage="en">
  <context>
    <name>Sveltra</name>
    <message>
      <source>About Sveltra</source>
      <translation>À propos de Sveltra</translation>
    </message>
    <message>
      <source>Makes presentations smaller without changing what they show.</source>
      <translation>Réduit les présentations sans changer ce qu'elles montrent.</translation>
    </message>
    <message>
      <source>License</source>
      <translation>Licence</translation>
    </message>
    <message>
      <source>OK</source>
      <translation>OK</translation>
    </message>
    <message>
      <source>License Agreement</source>
      <translation>Contrat de licence</translation>
    </message>
    <message>
      <source>Close</source>
      <translation>Fermer</translation>
    </message>
    <message>
      <source>Sveltra has analyzed your file, and it cannot be reduced in size with the current compression settings.</source>
      <translation>Sveltra a analysé votre fichier : il ne peut pas être réduit avec les réglages de compression actuels.</translation>
    </message>
    <message>
      <source>File reduction &lt; 1%</source>
      <translation>Réduction du fichier &lt; 1%</translation>
    </message>
    <message>
      <source>Sveltra Help</source>
      <translation>Aide de Sveltra</translation>
    </message>
    <message>
      <source>Sveltra</source>
      <translation>Sveltra</translation>
    </message>
    <message>
      <source>Drop a presentation here, or click to choose one.</source>
      <translation>Déposez une présentation ici, ou cliquez pour en choisir une.</translation>
    </message>
    <message>
      <source>Optimization:</source>
      <translation>Optimisation :</translation>
    </message>
    <message>
      <source>Screen</source>
      <translation>Écran</translation>
    </message>
    <message>
      <source>Print</source>
      <translation>Impression</translation>
    </message>
    <message>
      <source>Mail</source>
      <translation>Courriel</translation>
    </message>
    <message>
      <source>Custom</source>
      <translation>Personnalisé</translation>
    </message>
    <message>
      <source>Save as:</source>
      <translation>Enregistrer sous :</translation>
    </message>
    <message>
      <source>Save in:</source>
      <translation>Enregistrer dans :</translation>
    </message>
    <message>
      <source>Edit...</source>
      <translation>Modifier...</translation>
    </message>
    <message>
      <source>Help</source>
      <translation>Aide</translation>
    </message>
    <message>
      <source>Settings...</source>
      <translation>Réglages...</translation>
    </message>
    <message>
      <source>Optimize</source>
      <translation>Optimiser</translation>
    </message>
    <message>
      <source>File</source>
      <translation>Fichier</translation>
    </message>
    <message>
      <source>Language</source>
      <translation>Langue</translation>
    </message>
    <message>
      <source>Open...</source>
      <translation>Ouvrir...</translation>
    </message>
    <message>
      <source>Ctrl+O</source>
      <translation>Ctrl+O</translation>
    </message>
    <message>
      <source>Quit</source>
      <translation>Quitter</translation>
    </message>
    <message>
      <source>Ctrl+Q</source>
      <translation>Ctrl+Q</translation>
    </message>
    <message>
      <source>Frequently Asked Questions</source>
      <translation>Questions fréquentes</translation>
    </message>
    <message>
      <source>Can't handle file: %@
 Optimization process already running.</source>
      <translation>Impossible de traiter le fichier : %@
 Une optimisation est déjà en cours.</translation>
    </message>
    <message>
      <source>Choose a presentation</source>
      <translation>Choisir une présentation</translation>
    </message>
    <message>
      <source>File already exists, do you want to overwrite it?</source>
      <translation>Le fichier existe déjà. Voulez-vous le remplacer ?</translation>
    </message>
    <message>
      <source>Rename</source>
      <translation>Renommer</translation>
    </message>
    <message>
      <source>Overwrite</source>
      <translation>Remplacer</translation>
    </message>
    <message>
      <source>Save the optimized file</source>
      <translation>Enregistrer le fichier optimisé</translation>
    </message>
    <message>
      <source>Yes</source>
      <translation>Oui</translation>
    </message>
    <message>
      <source>No</source>
      <translation>Non</translation>
    </message>
    <message>
      <source>Input file doesn't exist at path: 
%@.</source>
      <translation>Le fichier d'entrée n'existe pas à l'emplacement : 
%@.</translation>
    </message>
    <message>
      <source>Insufficient permissions for input file: 
%@.</source>
      <translation>Autorisations insuffisantes pour le fichier d'entrée : 
%@.</translation>
    </message>
    <message>
      <source>Output directory doesn't exist at path: 
%@.</source>
      <translation>Le dossier de sortie n'existe pas à l'emplacement : 
%@.</translation>
    </message>
    <message>
      <source>No space left on system volume.</source>
      <translation>Plus d'espace libre sur le volume système.</translation>
    </message>
    <message>
      <source>No space left in folder: 
%@. 
Do you want to save file in another folder?</source>
      <translation>Plus d'espace libre dans le dossier : 
%@. 
Voulez-vous enregistrer le fichier dans un autre dossier ?</translation>
    </message>
    <message>
      <source>No space left in output folder: 
%@</source>
      <translation>Plus d'espace libre dans le dossier de sortie : 
%@</translation>
    </message>
    <message>
      <source>Insufficient permissions for output folder: 
%@. 
Access denied. Do you want to save file in another folder?</source>
      <translation>Autorisations insuffisantes pour le dossier de sortie : 
%@. 
Accès refusé. Voulez-vous enregistrer le fichier dans un autre dossier ?</translation>
    </message>
    <message>
      <source>Insufficient permissions for output folder: 
 %@. 
 Access denied.</source>
      <translation>Autorisations insuffisantes pour le dossier de sortie : 
 %@. 
 Accès refusé.</translation>
    </message>
    <message>
      <source>The settings you have chosen would result in one or more of your original files being overwritten.
Please choose a different location to save optimized files.</source>
      <translation>Les réglages choisis écraseraient un ou plusieurs de vos fichiers originaux.
Veuillez choisir un autre emplacement pour enregistrer les fichiers optimisés.</translation>
    </message>
    <message>
      <source>less than 10 seconds</source>
      <translation>moins de 10 secondes</translation>
    </message>
    <message>
      <source>less than %d seconds</source>
      <translation>moins de %d secondes</translation>
    </message>
    <message>
      <source>About minute</source>
      <translation>Environ une minute</translation>
    </message>
    <message>
      <source>about %d minutes</source>
      <translation>environ %d minutes</translation>
    </message>
    <message>
      <source>Calculating...</source>
      <translation>Calcul...</translation>
    </message>
    <message>
      <source>Sveltra could not optimize the file. Document is digitally signed.</source>
      <translation>Sveltra n'a pas pu optimiser le fichier. Le document est signé numériquement.</translation>
    </message>
    <message>
      <source>Sveltra could not optimize the file. Encrypted or password protected document.</source>
      <translation>Sveltra n'a pas pu optimiser le fichier. Document chiffré ou protégé par mot de passe.</translation>
    </message>
    <message>
      <source>Sveltra could not optimize the file. Unknown error.</source>
      <translation>Sveltra n'a pas pu optimiser le fichier. Erreur inconnue.</translation>
    </message>
    <message>
      <source>Original file:</source>
      <translation>Fichier original :</translation>
    </message>
    <message>
      <source>File successfully optimized</source>
      <translation>Fichier optimisé avec succès</translation>
    </message>
    <message>
      <source>Optimized file:</source>
      <translation>Fichier optimisé :</translation>
    </message>
    <message>
      <source>Optimization process was cancelled.</source>
      <translation>L'optimisation a été annulée.</translation>
    </message>
    <message>
      <source>About embedded documents</source>
      <translation>À propos des documents incorporés</translation>
    </message>
    <message>
      <source>Embedded documents

It is possible to embed documents from other applications within your Office documents.  For example, if you copy and paste a chart from Excel into PowerPoint, the Excel chart document is embedded in your presentation. Double-clicking on an embedded document will allow you to edit it with the application in which it was created.

"Flattening" embedded documents

Sveltra is able to "flatten" embedded documents, converting them into pictures.  Doing this can reduce the size of your files considerably, but the embedded document can no longer be double-clicked and edited in the creating application.</source>
      <translation>Documents incorporés

Vous pouvez incorporer dans vos documents Office des documents d'autres applications.  Par exemple, si vous copiez un graphique d'Excel et le collez dans PowerPoint, le graphique Excel est incorporé dans votre présentation. Un double-clic sur un document incorporé permet de le modifier dans l'application qui l'a créé.

« Aplatir » les documents incorporés

Sveltra peut « aplatir » les documents incorporés en les convertissant en images.  Cela peut réduire considérablement la taille de vos fichiers, mais le document incorporé ne peut plus être ouvert par un double-clic ni modifié dans l'application qui l'a créé.</translation>
    </message>
    <message>
      <source>Embedded documents</source>
      <translation>Documents incorporés</translation>
    </message>
    <message>
      <source>This file contains embedded documents. Do you want Sveltra to flatten them into pictures?</source>
      <translation>Ce fichier contient des documents incorporés. Voulez-vous que Sveltra les convertisse en images ?</translation>
    </message>
    <message>
      <source>Do not ask again</source>
      <translation>Ne plus demander</translation>
    </message>
    <message>
      <source>More info</source>
      <translation>Plus d'infos</translation>
    </message>
    <message>
      <source>Optimizing</source>
      <translation>Optimisation</translation>
    </message>
    <message>
      <source>Optimizing file:</source>
      <translation>Optimisation du fichier :</translation>
    </message>
    <message>
      <source>Elapsed time:</source>
      <translation>Temps écoulé :</translation>
    </message>
    <message>
      <source>Remaining time:</source>
      <translation>Temps restant :</translation>
    </message>
    <message>
      <source>Cancel</source>
      <translation>Annuler</translation>
    </message>
    <message>
      <source>Optimization summary</source>
      <translation>Résumé de l'optimisation</translation>
    </message>
    <message>
      <source>Original size:</source>
      <translation>Taille originale :</translation>
    </message>
    <message>
      <source>Optimized size:</source>
      <translation>Taille optimisée :</translation>
    </message>
    <message>
      <source>Reduction:</source>
      <translation>Réduction :</translation>
    </message>
    <message>
      <source>Settings</source>
      <translation>Réglages</translation>
    </message>
    <message>
      <source>Images</source>
      <translation>Images</translation>
    </message>
    <message>
      <source>JPEG quality:</source>
      <translation>Qualité JPEG :</translation>
    </message>
    <message>
      <source>Display size:</source>
      <translation>Taille d'affichage :</translation>
    </message>
    <message>
      <source>Resize pictures for the display</source>
      <translation>Redimensionner les images pour l'affichage</translation>
    </message>
    <message>
      <source>Remove cropped parts of pictures</source>
      <translation>Supprimer les parties rognées des images</translation>
    </message>
    <message>
      <source>Hidden data</source>
      <translation>Données cachées</translation>
    </message>
    <message>
      <source>Embedded documents:</source>
      <translation>Documents incorporés :</translation>
    </message>
    <message>
      <source>Never flatten</source>
      <translation>Ne jamais aplatir</translation>
    </message>
    <message>
      <source>Always flatten</source>
      <translation>Toujours aplatir</translation>
    </message>
    <message>
      <source>Ask</source>
      <translation>Demander</translation>
    </message>
    <message>
      <source>Optimized file</source>
      <translation>Fichier optimisé</translation>
    </message>
    <message>
      <source>Same folder as original</source>
      <translation>Même dossier que l'original</translation>
    </message>
    <message>
      <source>Another folder</source>
      <translation>Un autre dossier</translation>
    </message>
    <message>
      <source>Browse...</source>
      <translation>Parcourir...</translation>
    </message>
    <message>
      <source>File name:</source>
      <translation>Nom du fichier :</translation>
    </message>
    <message>
      <source>Keep the original name</source>
      <translation>Conserver le nom original</translation>
    </message>
    <message>
      <source>Add text to the original name</source>
      <translation>Ajouter un texte au nom original</translation>
    </message>
    <message>
      <source>Add to the name:</source>
      <translation>Ajouter au nom :</translation>
    </message>
    <message>
      <source>Put the text:</source>
      <translation>Placer le texte :</translation>
    </message>
    <message>
      <source>Before the name</source>
      <translation>Avant le nom</translation>
    </message>
    <message>
      <source>After the name, before the extension</source>
      <translation>Après le nom, avant l'extension</translation>
    </message>
    <message>
      <source>Example:</source>
      <translation>Exemple :</translation>
    </message>
    <message>
      <source>Keep the original file's dates</source>
      <translation>Conserver les dates du fichier original</translation>
    </message>
    <message>
      <source>smallest file</source>
      <translation>fichier le plus petit</translation>
    </message>
    <message>
      <source>best pictures</source>
      <translation>meilleures images</translation>
    </message>
    <message>
      <source>Choose a folder</source>
      <translation>Choisir un dossier</translation>
    </message>
    <message>
      <source>%@File%@.ppt</source>
      <translation>%@Fichier%@.ppt</translation>
    </message>
    <message>
      <source>Language settings will be applied after restarting. Do you want to restart application now?</source>
      <translation>Les réglages de langue seront appliqués après le redémarrage. Voulez-vous redémarrer l'application maintenant ?</translation>
    </message>
  </context>
</TS>
