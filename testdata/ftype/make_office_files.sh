#!/usr/bin/env bash
# Makes real Office files with LibreOffice for the file-type tests:
#   make_office_files.sh OUTDIR
# writes OUTDIR/slides.{pptx,ppt,odp,pdf,jpg,png}, OUTDIR/text.{docx,doc} and
# OUTDIR/table.{xlsx,xls}. Every soffice process gets a profile of its own; a few run at once.
set -euo pipefail
out=$1
mkdir -p "$out/src"
cat > "$out/src/slides.fodp" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
    xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
    xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
    xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
    xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"
    office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:body>
  <office:presentation>
   <draw:page draw:name="page1">
    <draw:frame svg:x="2cm" svg:y="2cm" svg:width="12cm" svg:height="3cm">
     <draw:text-box><text:p>File-type detection</text:p></draw:text-box>
    </draw:frame>
   </draw:page>
  </office:presentation>
 </office:body>
</office:document>
XML
printf 'A text document.\nSecond line.\n' > "$out/src/text.txt"
printf 'a,b\n1,2\n3,4\n' > "$out/src/table.csv"

convert_one() {  # FORMAT SOURCE OUTDIR
    local profile
    profile=$(mktemp -d /tmp/ftype-lo-XXXXXX)
    soffice -env:UserInstallation="file://$profile" --headless --norestore \
        --convert-to "$1" --outdir "$3" "$2" >/dev/null 2>&1 || true
    rm -rf "$profile"
}
export -f convert_one

{
    for f in pptx ppt odp pdf jpg png; do echo "$f $out/src/slides.fodp $out"; done
    for f in docx doc; do echo "$f $out/src/text.txt $out"; done
    for f in xlsx xls; do echo "$f $out/src/table.csv $out"; done
} | xargs -P 4 -L 1 bash -c 'convert_one "$@"' _
rm -rf "$out/src"

# soffice exits 0 even when it wrote nothing: check every file.
status=0
for f in slides.pptx slides.ppt slides.odp slides.pdf slides.jpg slides.png text.docx text.doc table.xlsx table.xls; do
    [ -s "$out/$f" ] || { echo "LibreOffice did not write $f" >&2; status=1; }
done
exit $status
