#!/usr/bin/python3
"""Writes the CID -> Unicode tables of Adobe's four CJK character collections (Adobe-GB1,
Adobe-CNS1, Adobe-Japan1, Adobe-Korea1) as C++ source for document/pdf/CidTables.h.

    document/pdf/gen/cid_tables.py CMAP_FOLDER OUTPUT NOTICE

The build runs it with CMAP_FOLDER = /usr/share/poppler/cMap. Source: Adobe's CID-to-UCS2 CMaps
(<collection>/<collection>-UCS2), public and under Adobe's BSD licence, which Debian's
poppler-data installs there; their copyright notice is carried into the output, and into the
file NOTICE that an install puts beside the programs' other documents, as the licence asks of
binary distributions. Variation
selectors that follow a character are left out: extracted text names the character alone.

Each collection becomes spans of consecutive CIDs, either a run whose characters count up from
the first or a block whose characters lie in the collection's list, and the few CIDs whose text
is more than one character.
"""
import os
import re
import sys

COLLECTIONS = ["GB1", "CNS1", "Japan1", "Korea1"]
# A run shorter than this goes into a block: a span costs as much as two listed characters.
MIN_RUN = 3
HEX = re.compile(r"<([0-9A-Fa-f]+)>")


def utf16(digits):
    return bytes.fromhex(digits).decode("utf-16-be")


def plain(text):
    return "".join(c for c in text if not (0xFE00 <= ord(c) <= 0xFE0F or 0xE0100 <= ord(c) <= 0xE01EF))


def read_cmap(path):
    """CID -> text, and the copyright lines."""
    source = open(path, encoding="latin-1").read()
    notice = [line[len("%%Copyright:"):].strip() for line in source.splitlines() if line.startswith("%%Copyright:")]
    texts = {}
    for section in re.findall(r"beginbfchar(.*?)endbfchar", source, re.S):
        tokens = HEX.findall(section)
        for code, text in zip(tokens[0::2], tokens[1::2]):
            texts[int(code, 16)] = utf16(text)
    for section in re.findall(r"beginbfrange(.*?)endbfrange", source, re.S):
        for line in section.splitlines():
            tokens = HEX.findall(line)
            if len(tokens) < 3:
                continue
            low, high = int(tokens[0], 16), int(tokens[1], 16)
            if "[" in line:
                for offset, text in enumerate(tokens[2:]):
                    if low + offset <= high:
                        texts[low + offset] = utf16(text)
                continue
            first = utf16(tokens[2])
            for cid in range(low, high + 1):
                texts[cid] = first[:-1] + chr(ord(first[-1]) + cid - low)
    # CID 0, the missing glyph, reads U+FFFD: no text.
    return {cid: plain(text) for cid, text in texts.items() if plain(text) not in ("", "\ufffd")}, notice


def spans(single):
    """[first CID, count, first character] runs of consecutive CIDs and characters."""
    runs = []
    for cid in sorted(single):
        if runs and cid == runs[-1][0] + runs[-1][1] and single[cid] == runs[-1][2] + runs[-1][1]:
            runs[-1][1] += 1
        else:
            runs.append([cid, 1, single[cid]])
    return runs


def literal(text):
    return '"' + "".join(f"\\x{b:02X}" for b in text.encode("utf-8")) + '"'


def collection(name, texts, out):
    single = {cid: ord(text) for cid, text in texts.items() if len(text) == 1}
    several = sorted((cid, text) for cid, text in texts.items() if len(text) > 1)
    rows, codes = [], []
    block = None  # the open block: [row index, next CID]
    for first, count, start in spans(single):
        if count >= MIN_RUN:
            rows.append([first, count, start, 0])
            block = None
            continue
        if block is None or block[1] != first:
            rows.append([first, 0, len(codes), 1])
            block = [len(rows) - 1, first]
        rows[block[0]][1] += count
        block[1] += count
        codes.extend(range(start, start + count))
    tag = name.replace("-", "")
    out.append(f"const CidSpan k{tag}Spans[] = {{")
    out.extend(f"    {{{first}, {count}, 0x{value:X}, {listed}}}," for first, count, value, listed in rows)
    out.append("};")
    out.append(f"const char32_t k{tag}Codes[] = {{")
    for i in range(0, len(codes), 12):
        out.append("    " + " ".join(f"0x{c:X}," for c in codes[i:i + 12]))
    out.append("};")
    texts = "nullptr, 0"
    if several:
        out.append(f"const CidText k{tag}Texts[] = {{")
        out.extend(f"    {{{cid}, {literal(text)}}}," for cid, text in several)
        out.append("};")
        texts = f"k{tag}Texts, std::size(k{tag}Texts)"
    return f"const CidTable k{tag} = {{k{tag}Spans, std::size(k{tag}Spans), k{tag}Codes, {texts}}};"


def main():
    folder, output, notice_file = sys.argv[1], sys.argv[2], sys.argv[3]
    body, tables, owners, licence = [], [], [], []
    for ordering in COLLECTIONS:
        name = f"Adobe-{ordering}"
        texts, notice = read_cmap(os.path.join(folder, name, f"{name}-UCS2"))
        tables.append(collection(name, texts, body))
        owners += [f"{name}-UCS2: {line}" for line in notice if line.startswith("Copyright")]
        licence = licence or [line for line in notice if not line.startswith("Copyright") and not line.startswith("---")]
    head = [f"// Generated by document/pdf/gen/cid_tables.py from Adobe's CID-to-UCS2 CMaps in {folder}.", "//"]
    head += [f"// {line}".rstrip() for line in owners + licence] + [""]
    head += ["#include \"document/pdf/CidTables.h\"", "", "#include <iterator>", "",
             "namespace vd::files::cid {", "namespace {", ""]
    text = "\n".join(head + body + ["", "}  // namespace", ""] + tables + ["", "}  // namespace vd::files::cid", ""])
    write(output, text)
    write(notice_file, "\n".join(["The programs' PDF text reading carries tables made from Adobe's CID-to-UCS2 CMaps:", ""]
                                  + owners + licence) + "\n")


def write(path, text):
    with open(path + ".part", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(path + ".part", path)


if __name__ == "__main__":
    main()
