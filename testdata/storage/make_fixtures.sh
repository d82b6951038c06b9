#!/bin/sh
# Makes the 97-2003 compound files of the storage tests with LibreOffice:
#   deck.ppt  (PowerPoint 97-2003) from deck.fodp
#   note.doc  (Word 97-2003)       from note.txt
#   table.xls (Excel 97-2003)      from table.csv
# Usage: make_fixtures.sh OUTPUT_DIR (the storage tests run it at test time).
set -eu
out=$(cd "${1:?usage: make_fixtures.sh OUTPUT_DIR}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/deck.fodp" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:body><office:presentation>
  <draw:page draw:name="One">
   <draw:frame svg:x="2cm" svg:y="2cm" svg:width="20cm" svg:height="3cm">
    <draw:text-box><text:p>Storage fixture: first slide</text:p></draw:text-box>
   </draw:frame>
  </draw:page>
  <draw:page draw:name="Two">
   <draw:frame svg:x="2cm" svg:y="2cm" svg:width="20cm" svg:height="3cm">
    <draw:text-box><text:p>Second slide</text:p></draw:text-box>
   </draw:frame>
  </draw:page>
 </office:presentation></office:body>
</office:document>
XML
printf 'Storage fixture: a short Word 97-2003 document.\n' > "$work/note.txt"
printf 'name,value\nalpha,1\nbeta,2\n' > "$work/table.csv"
profile="-env:UserInstallation=file://$work/profile"
cd "$work"
soffice "$profile" --headless --convert-to ppt deck.fodp >/dev/null
soffice "$profile" --headless --convert-to doc note.txt >/dev/null
soffice "$profile" --headless --convert-to xls table.csv >/dev/null
cp deck.ppt note.doc table.xls "$out/"
