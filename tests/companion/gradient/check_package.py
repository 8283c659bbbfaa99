"""Checks a presentation package the way a strict reader would: a sound zip whose entries are all
stored, well-formed XML parts, a content type for every part and an existing target for every
internal relationship. Prints one line per problem and exits 1 when there is any."""

import posixpath
import sys
import xml.etree.ElementTree as ET
import zipfile

TYPES = "{http://schemas.openxmlformats.org/package/2006/content-types}"
RELS = "{http://schemas.openxmlformats.org/package/2006/relationships}"


def problems(path):
    found = []
    with zipfile.ZipFile(path) as z:
        bad = z.testzip()
        if bad:
            found.append(f"{bad}: CRC does not match")
        for info in z.infolist():
            if info.compress_type != zipfile.ZIP_STORED:
                found.append(f"{info.filename}: not stored")
        parts = {info.filename: z.read(info) for info in z.infolist()}

    xml = {}
    for name, data in parts.items():
        if name.endswith((".xml", ".rels")):
            try:
                xml[name] = ET.fromstring(data)
            except ET.ParseError as error:
                found.append(f"{name}: {error}")
    types = xml.get("[Content_Types].xml")
    if types is None:
        return found + ["[Content_Types].xml is missing"]

    defaults = {d.get("Extension").lower() for d in types.iter(TYPES + "Default")}
    overrides = {o.get("PartName") for o in types.iter(TYPES + "Override")}
    for name in parts:
        if name == "[Content_Types].xml":
            continue
        base = posixpath.basename(name)
        extension = base.rsplit(".", 1)[1].lower() if "." in base else ""
        if "/" + name not in overrides and extension not in defaults:
            found.append(f"{name}: no content type")
    for override in overrides:
        if override.lstrip("/") not in parts:
            found.append(f"content type for a missing part {override}")

    if "_rels/.rels" not in parts:
        found.append("_rels/.rels is missing")
    for name, root in xml.items():
        if not name.endswith(".rels"):
            continue
        source_folder = posixpath.dirname(posixpath.dirname(name))
        for rel in root.iter(RELS + "Relationship"):
            if rel.get("TargetMode") == "External":
                continue
            target = rel.get("Target")
            if target.startswith("/"):
                target = target[1:]
            else:
                target = posixpath.normpath(posixpath.join(source_folder, target))
            if target not in parts:
                found.append(f"{name}: {rel.get('Id')} points to the missing part {target}")
    return found


if __name__ == "__main__":
    listed = problems(sys.argv[1])
    print("\n".join(listed))
    sys.exit(1 if listed else 0)
