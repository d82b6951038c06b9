<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es" sourcelanguage="en">
  <context>
    <name>Sveltra</name>
    <message>
      <source>About Sveltra</source>
      <translation>Acerca de Sveltra</translation>
    </message>
    <message>
      <source>Makes presentations smaller without changing what they show.</source>
      <translation>Reduce las presentaciones sin cambiar lo que muestran.</translation>
    </message>
    <message>
      <source>License</source>
      <translation>Licencia</translation>
    </message>
    <message>
      <source>OK</source>
      <translation>Aceptar</translation>
    </message>
    <message>
      <source>License Agreement</source>
      <translation>Acuerdo de licencia</translation>
    </message>
    <message>
      <source>Close</source>
      <translation>Cerrar</translation>
    </message>
    <message>
      <source>Sveltra has analyzed your file, and it cannot be reduced in size with the current compression settings.</source>
      <translation>Sveltra ha analizado su archivo y no se puede reducir con la configuración de compresión actual.</translation>
    </message>
    <message>
      <source>File reduction &lt; 1%</source>
      <translation>Reducción del archivo &lt; 1%</translation>
    </message>
    <message>
      <source>Sveltra Help</source>
      <translation>Ayuda de Sveltra</translation>
    </message>
    <message>
      <source>Sveltra</source>
      <translation>Sveltra</translation>
    </message>
    <message>
      <source>Drop a presentation here, or click to choose one.</source>
      <translation>Suelte una presentación aquí o haga clic para elegir una.</translation>
    </message>
    <message>
      <source>Optimization:</source>
      <translation>Optimización:</translation>
    </message>
    <message>
      <source>Screen</source>
      <translation>Pantalla</translation>
    </message>
    <message>
      <source>Print</source>
      <translation>Impresión</translation>
    </message>
    <message>
      <source>Mail</source>
      <translation>Correo</translation>
    </message>
    <message>
      <source>Custom</source>
      <translation>Personalizado</translation>
    </message>
    <message>
      <source>Save as:</source>
      <translation>Guardar como:</translation>
    </message>
    <message>
      <source>Save in:</source>
      <translation>Guardar en:</translation>
    </message>
    <message>
      <source>Edit...</source>
      <translation>Editar...</translation>
    </message>
    <message>
      <source>Help</source>
      <translation>Ayuda</translation>
    </message>
    <message>
      <source>Settings...</source>
      <translation>Configuración...</translation>
    </message>
    <message>
      <source>Optimize</source>
      <translation>Optimizar</translation>
    </message>
    <message>
      <source>File</source>
      <translation>Archivo</translation>
    </message>
    <message>
      <source>Language</source>
      <translation>Idioma</translation>
    </message>
    <message>
      <source>Open...</source>
      <translation>Abrir...</translation>
    </message>
    <message>
      <source>Ctrl+O</source>
      <translation>Ctrl+O</translation>
    </message>
    <message>
      <source>Quit</source>
      <translation>Salir</translation>
    </message>
    <message>
      <source>Ctrl+Q</source>
      <translation>Ctrl+Q</translation>
    </message>
    <message>
      <source>Frequently Asked Questions</source>
      <translation>Preguntas frecuentes</translation>
    </message>
    <message>
      <source>Can't handle file: %@
 Optimization process already running.</source>
      <translation>No se puede procesar el archivo: %@
 Ya hay una optimización en curso.</translation>
    </message>
    <message>
      <source>Choose a presentation</source>
      <translation>Elegir una presentación</translation>
    </message>
    <message>
      <source>File already exists, do you want to overwrite it?</source>
      <translation>El archivo ya existe. ¿Desea sobrescribirlo?</translation>
    </message>
    <message>
      <source>Rename</source>
      <translation>Cambiar nombre</translation>
    </message>
    <message>
      <source>Overwrite</source>
      <translation>Sobrescribir</translation>
    </message>
    <message>
      <source>Save the optimized file</source>
      <translation>Guardar el archivo optimizado</translation>
    </message>
    <message>
      <source>Yes</source>
      <translation>Sí</translation>
    </message>
    <message>
      <source>No</source>
      <translation>No</translation>
    </message>
    <message>
      <source>Input file doesn't exist at path: 
%@.</source>
      <translation>El archivo de entrada no existe en la ruta: 
%@.</translation>
    </message>
    <message>
      <source>Insufficient permissions for input file: 
%@.</source>
      <translation>Permisos insuficientes para el archivo de entrada: 
%@.</translation>
    </message>
    <message>
      <source>Output directory doesn't exist at path: 
%@.</source>
      <translation>La carpeta de salida no existe en la ruta: 
%@.</translation>
    </message>
    <message>
      <source>No space left on system volume.</source>
      <translation>No queda espacio en el volumen del sistema.</translation>
    </message>
    <message>
      <source>No space left in folder: 
%@. 
Do you want to save file in another folder?</source>
      <translation>No queda espacio en la carpeta: 
%@. 
¿Desea guardar el archivo en otra carpeta?</translation>
    </message>
    <message>
      <source>No space left in output folder: 
%@</source>
      <translation>No queda espacio en la carpeta de salida: 
%@</translation>
    </message>
    <message>
      <source>Insufficient permissions for output folder: 
%@. 
Access denied. Do you want to save file in another folder?</source>
      <translation>Permisos insuficientes para la carpeta de salida: 
%@. 
Acceso denegado. ¿Desea guardar el archivo en otra carpeta?</translation>
    </message>
    <message>
      <source>Insufficient permissions for output folder: 
 %@. 
 Access denied.</source>
      <translation>Permisos insuficientes para la carpeta de salida: 
 %@. 
 Acceso denegado.</translation>
    </message>
    <message>
      <source>The settings you have chosen would result in one or more of your original files being overwritten.
Please choose a different location to save optimized files.</source>
      <translation>La configuración elegida sobrescribiría uno o más de sus archivos originales.
Elija otra ubicación para guardar los archivos optimizados.</translation>
    </message>
    <message>
      <source>less than 10 seconds</source>
      <translation>menos de 10 segundos</translation>
    </message>
    <message>
      <source>less than %d seconds</source>
      <translation>menos de %d segundos</translation>
    </message>
    <message>
      <source>About minute</source>
      <translation>Aproximadamente un minuto</translation>
    </message>
    <message>
      <source>about %d minutes</source>
      <translation>aproximadamente %d minutos</translation>
    </message>
    <message>
      <source>Calculating...</source>
      <translation>Calculando...</translation>
    </message>
    <message>
      <source>Sveltra could not optimize the file. Document is digitally signed.</source>
      <translation>Sveltra no pudo optimizar el archivo. El documento tiene firma digital.</translation>
    </message>
    <message>
      <source>Sveltra could not optimize the file. Encrypted or password protected document.</source>
      <translation>Sveltra no pudo optimizar el archivo. Documento cifrado o protegido con contraseña.</translation>
    </message>
    <message>
      <source>Sveltra could not optimize the file. Unknown error.</source>
      <translation>Sveltra no pudo optimizar el archivo. Error desconocido.</translation>
    </message>
    <message>
      <source>Original file:</source>
      <translation>Archivo original:</translation>
    </message>
    <message>
      <source>File successfully optimized</source>
      <translation>Archivo optimizado correctamente</translation>
    </message>
    <message>
      <source>Optimized file:</source>
      <translation>Archivo optimizado:</translation>
    </message>
    <message>
      <source>Optimization process was cancelled.</source>
      <translation>Se canceló la optimización.</translation>
    </message>
    <message>
      <source>About embedded documents</source>
      <translation>Acerca de los documentos incrustados</translation>
    </message>
    <message>
      <source>Embedded documents

It is possible to embed documents from other applications within your Office documents.  For example, if you copy and paste a chart from Excel into PowerPoint, the Excel chart document is embedded in your presentation. Double-clicking on an embedded document will allow you to edit it with the application in which it was created.

"Flattening" embedded documents

Sveltra is able to "flatten" embedded documents, converting them into pictures.  Doing this can reduce the size of your files considerably, but the embedded document can no longer be double-clicked and edited in the creating application.</source>
      <translation>Documentos incrustados

Es posible incrustar documentos de otras aplicaciones en sus documentos de Office.  Por ejemplo, si copia un gráfico de Excel y lo pega en PowerPoint, el gráfico de Excel queda incrustado en su presentación. Al hacer doble clic en un documento incrustado, puede editarlo con la aplicación con la que se creó.

"Aplanar" documentos incrustados

Sveltra puede "aplanar" los documentos incrustados convirtiéndolos en imágenes.  Esto puede reducir considerablemente el tamaño de sus archivos, pero el documento incrustado ya no se podrá abrir con doble clic ni editar en la aplicación que lo creó.</translation>
    </message>
    <message>
      <source>Embedded documents</source>
      <translation>Documentos incrustados</translation>
    </message>
    <message>
      <source>This file contains embedded documents. Do you want Sveltra to flatten them into pictures?</source>
      <translation>Este archivo contiene documentos incrustados. ¿Desea que Sveltra los convierta en imágenes?</translation>
    </message>
    <message>
      <source>Do not ask again</source>
      <translation>No volver a preguntar</translation>
    </message>
    <message>
      <source>More info</source>
      <translation>Más información</translation>
    </message>
    <message>
      <source>Optimizing</source>
      <translation>Optimizando</translation>
    </message>
    <message>
      <source>Optimizing file:</source>
      <translation>Optimizando archivo:</translation>
    </message>
    <message>
      <source>Elapsed time:</source>
      <translation>Tiempo transcurrido:</translation>
    </message>
    <message>
      <source>Remaining time:</source>
      <translation>Tiempo restante:</translation>
    </message>
    <message>
      <source>Cancel</source>
      <translation>Cancelar</translation>
    </message>
    <message>
      <source>Optimization summary</source>
      <translation>Resumen de la optimización</translation>
    </message>
    <message>
      <source>Original size:</source>
      <translation>Tamaño original:</translation>
    </message>
    <message>
      <source>Optimized size:</source>
      <translation>Tamaño optimizado:</translation>
    </message>
    <message>
      <source>Reduction:</source>
      <translation>Reducción:</translation>
    </message>
    <message>
      <source>Settings</source>
      <translation>Configuración</translation>
    </message>
    <message>
      <source>Images</source>
      <translation>Imágenes</translation>
    </message>
    <message>
      <source>JPEG quality:</source>
      <translation>Calidad JPEG:</translation>
    </message>
    <message>
      <source>Display size:</source>
      <translation>Tamaño de pantalla:</translation>
    </message>
    <message>
      <source>Resize pictures for the display</source>
      <translation>Ajustar las imágenes a la pantalla</translation>
    </message>
    <message>
      <source>Remove cropped parts of pictures</source>
      <translation>Quitar las partes recortadas de las imágenes</translation>
    </message>
    <message>
      <source>Hidden data</source>
      <translation>Datos ocultos</translation>
    </message>
    <message>
      <source>Embedded documents:</source>
      <translation>Documentos incrustados:</translation>
    </message>
    <message>
      <source>Never flatten</source>
      <translation>No aplanar nunca</translation>
    </message>
    <message>
      <source>Always flatten</source>
      <translation>Aplanar siempre</translation>
    </message>
    <message>
      <source>Ask</source>
      <translation>Preguntar</translation>
    </message>
    <message>
      <source>Optimized file</source>
      <translation>Archivo optimizado</translation>
    </message>
    <message>
      <source>Same folder as original</source>
      <translation>La misma carpeta que el original</translation>
    </message>
    <message>
      <source>Another folder</source>
      <translation>Otra carpeta</translation>
    </message>
    <message>
      <source>Browse...</source>
      <translation>Examinar...</translation>
    </message>
    <message>
      <source>File name:</source>
      <translation>Nombre del archivo:</translation>
    </message>
    <message>
      <source>Keep the original name</source>
      <translation>Conservar el nombre original</translation>
    </message>
    <message>
      <source>Add text to the original name</source>
      <translation>Añadir un texto al nombre original</translation>
    </message>
    <message>
      <source>Add to the name:</source>
      <translation>Añadir al nombre:</translation>
    </message>
    <message>
      <source>Put the text:</source>
      <translation>Colocar el texto:</translation>
    </message>
    <message>
      <source>Before the name</source>
      <translation>Delante del nombre</translation>
    </message>
    <message>
      <source>After the name, before the extension</source>
      <translation>Detrás del nombre, antes de la extensión</translation>
    </message>
    <message>
      <source>Example:</source>
      <translation>Ejemplo:</translation>
    </message>
    <message>
      <source>Keep the original file's dates</source>
      <translation>Conservar las fechas del archivo original</translation>
    </message>
    <message>
      <source>smallest file</source>
      <translation>archivo más pequeño</translation>
    </message>
    <message>
      <source>best pictures</source>
      <translation>mejores imágenes</translation>
    </message>
    <message>
      <source>Choose a folder</source>
      <translation>Elegir una carpeta</translation>
    </message>
    <message>
      <source>%@File%@.ppt</source>
      <translation>%@Archivo%@.ppt</translation>
    </message>
    <message>
      <source>Language settings will be applied after restarting. Do you want to restart application now?</source>
      <translation>La configuración de idioma se aplicará tras reiniciar. ¿Desea reiniciar la aplicación ahora?</translation>
    </message>
  </context>
</TS>
