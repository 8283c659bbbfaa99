#!/usr/bin/env python3
"""Converts pages of PDF manuals that Debian packages install and checks the text of the SVG
against poppler's pdftotext for the same page: the SVG must be well-formed (xmllint), and the
words pdftotext finds must be found in the SVG (recall at least 0.95 over the checked pages of a
left-to-right document, and on the same pages written again by pdftocairo; for the right-to-left
document, its Arabic words in the same reading order).

    check_text_words.py <velkdravo.files>

Exits 77 (skipped) when pdftotext or xmllint is missing.
"""
import collections
import re
import gzip
import os
import shutil
import subprocess
import sys
import tempfile
import unicodedata
import xml.etree.ElementTree as ET

SKIP = 77
SVG = "{http://www.w3.org/2000/svg}"

# (installed file, pages to check, least recall). The packages are in scripts/setup.
DOCUMENTS = [
    ("/usr/share/doc/liblcms2-dev/LittleCMS2.14 tutorial.pdf.gz", [1, 2, 5, 9], 0.95),
    ("/usr/share/doc/fontconfig/fontconfig-user.pdf.gz", [1, 3, 6], 0.95),
    # Type 1 programs with their own encodings: contents with dot leaders, bulleted lists
    ("/usr/share/doc/libtasn1-doc/libtasn1.pdf", [3, 4, 5, 6, 7], 0.95),
]
ARABIC = ("/usr/share/doc/fonts-hosny-amiri/Documentation-Arabic.pdf.gz", [1, 2])


def words(text):
    return unicodedata.normalize("NFKC", text).split()


def logical(word):
    """pdftotext writes an Arabic word as right-to-left embeddings (U+202B ... U+202C) in visual
    order, the punctuation between them; the pieces in reverse give the word as it reads."""
    if "\u202b" not in word:
        return word
    pieces = [a or b for a, b in re.findall("\u202b(.*?)\u202c|([^\u202b\u202c]+)", word)]
    return "".join(reversed(pieces))


def run(args, tmp):
    env = dict(os.environ, HOME=tmp)
    return subprocess.run(args, capture_output=True, env=env, timeout=600)


def svg_page(program, pdf, page, tmp):
    """The page's SVG; checked by xmllint."""
    done = run([program, "--convert", pdf, str(page)], tmp)
    if done.returncode != 0:
        sys.exit(f"convert failed on {pdf} page {page}: {done.stdout[:200]!r}")
    path = os.path.join(tmp, "page.svg")
    with open(path, "wb") as f:
        f.write(done.stdout)
    lint = subprocess.run(["xmllint", "--noout", path], capture_output=True)
    if lint.returncode != 0:
        sys.exit(f"xmllint refuses page {page} of {pdf}: {lint.stderr.decode(errors='replace')[:500]}")
    return done.stdout.decode("utf-8")


def svg_texts(svg):
    """The texts of the page in drawing order. Left-to-right elements that continue the one before
    on the same baseline (a word whose letters come from two font objects) are joined to it."""
    root = ET.fromstring(svg)
    texts = []
    end = None
    for t in root.iter(SVG + "text"):
        x, y, size = float(t.get("x")), float(t.get("y")), float(t.get("font-size"))
        direction = t.get("data-dir")
        text = t.text or ""
        if (direction == "ltr" and end and texts and texts[-1][1] == "ltr" and abs(end[1] - y) < 0.1 * size
                and abs(x - end[0]) < 0.1 * size):
            texts[-1] = (texts[-1][0] + text, direction)
        else:
            texts.append((text, direction))
        end = (x + float(t.get("data-w")), y)
    return texts


def poppler_words(pdf, page, tmp):
    done = run(["pdftotext", "-raw", "-f", str(page), "-l", str(page), "-enc", "UTF-8", pdf, "-"], tmp)
    return words(done.stdout.decode("utf-8", errors="replace"))


def recall(expected, found):
    have = collections.Counter(found)
    hits = 0
    for word, count in collections.Counter(expected).items():
        hits += min(count, have[word])
    return hits, len(expected)


def unpack(source, tmp):
    pdf = os.path.join(tmp, os.path.basename(source).replace(" ", "_").removesuffix(".gz"))
    with (gzip.open if source.endswith(".gz") else open)(source, "rb") as src, open(pdf, "wb") as dst:
        shutil.copyfileobj(src, dst)
    return pdf


def is_arabic(word):
    return any("\u0600" <= c <= "\u06FF" for c in word)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    if not shutil.which("pdftotext") or not shutil.which("xmllint"):
        print("skipped: pdftotext (poppler-utils) or xmllint is missing")
        return SKIP
    program = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory(prefix="vd-words-") as tmp:
        for source, pages, least in DOCUMENTS:
            if not os.path.exists(source):
                failures.append(f"{source} is not installed (scripts/setup)")
                continue
            original = unpack(source, tmp)
            # The same pages written again by cairo: other font programs, encodings and widths.
            cairo = original + ".cairo.pdf"
            run(["pdftocairo", "-pdf", "-l", str(max(pages)), original, cairo], tmp)
            for pdf in (original, cairo):
                hits = total = 0
                for page in pages:
                    ours = [w for text, _ in svg_texts(svg_page(program, pdf, page, tmp)) for w in words(text)]
                    h, t = recall(poppler_words(pdf, page, tmp), ours)
                    hits, total = hits + h, total + t
                share = hits / max(total, 1)
                print(f"{os.path.basename(pdf)}: recall {share:.3f} of {total} words")
                if total == 0 or share < least:
                    failures.append(f"{pdf}: recall {share:.3f} is below {least}")

        source, pages = ARABIC
        if not os.path.exists(source):
            failures.append(f"{source} is not installed (scripts/setup)")
        else:
            pdf = unpack(source, tmp)
            hits = total = 0
            for page in pages:
                texts = svg_texts(svg_page(program, pdf, page, tmp))
                ours = [w for text, _ in texts for w in words(text)]
                expected = [logical(w) for w in poppler_words(pdf, page, tmp) if is_arabic(w)]
                h, t = recall(expected, ours)
                hits, total = hits + h, total + t
                if not any(direction == "rtl" for _, direction in texts):
                    failures.append(f"{source} page {page}: no right-to-left text")
            share = hits / max(total, 1)
            print(f"{os.path.basename(source)}: Arabic word recall {share:.3f} of {total} words")
            if total == 0 or share < 0.95:
                failures.append(f"{source}: Arabic word recall {share:.3f} is below 0.95")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
