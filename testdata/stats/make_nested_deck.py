#!/usr/bin/python3
"""Makes a presentation package that embeds another one, for the picture-counter tests.

    make_nested_deck.py IN.pptx OUT.pptx

OUT is IN with IN itself embedded as ppt/embeddings/inner.pptx, shown by an OLE frame
(p:oleObj, no preview picture) added to the first slide: every picture of IN is there
twice, once in the deck and once in the embedded package.
"""
import sys
import zipfile

FRAME = ('<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="99" name="Object 1"/><p:cNvGraphicFramePr/><p:nvPr/>'
         '</p:nvGraphicFramePr><p:xfrm><a:off x="0" y="0"/><a:ext cx="914400" cy="914400"/></p:xfrm><a:graphic>'
         '<a:graphicData uri="http://schemas.openxmlformats.org/presentationml/2006/ole">'
         '<p:oleObj r:id="rIdNested" progId="PowerPoint.Show.12"><p:embed/></p:oleObj>'
         '</a:graphicData></a:graphic></p:graphicFrame>')
RELATIONSHIP = ('<Relationship Id="rIdNested" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
                'relationships/package" Target="../embeddings/inner.pptx"/>')
PPTX_TYPE = ('<Default Extension="pptx" ContentType="application/'
             'vnd.openxmlformats-officedocument.presentationml.presentation"/>')

src, out = sys.argv[1], sys.argv[2]
with open(src, 'rb') as f:
    inner = f.read()
with zipfile.ZipFile(src) as zin, zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as zout:
    for info in zin.infolist():
        data = zin.read(info.filename)
        if info.filename == 'ppt/slides/slide1.xml':
            data = data.replace(b'</p:spTree>', FRAME.encode() + b'</p:spTree>')
        elif info.filename == 'ppt/slides/_rels/slide1.xml.rels':
            data = data.replace(b'</Relationships>', RELATIONSHIP.encode() + b'</Relationships>')
        elif info.filename == '[Content_Types].xml' and b'Extension="pptx"' not in data:
            data = data.replace(b'</Types>', PPTX_TYPE.encode() + b'</Types>')
        zout.writestr(info, data)
    zout.writestr('ppt/embeddings/inner.pptx', inner)
