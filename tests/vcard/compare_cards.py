# Compares the cards of two vCard files property by property, as python3-vobject reads them:
# for each card (in file order) the multiset of (property, value) pairs, apart from VERSION,
# PRODID and REV (a writer's own) and, when the first file's card has none, UID. Values are
# compared in one form where writers differ in spelling only: line breaks as LF, the colon
# some writers escape ("\:") read as a colon, a tel: URI as its number, dates without their
# separators, a birthday without a year as --MMDD (Apple writes 1604-MM-DD with
# X-APPLE-OMIT-YEAR), a picture as its bytes.
# Usage: compare_cards.py ORIGINAL EXPORTED [ENCODING]; ENCODING is the original's (UTF-8
# when not given). Prints what differs, exits 1 when anything does.
import base64
import collections
import io
import re
import sys

import vobject


def text(value):
    if isinstance(value, vobject.vcard.Name):
        parts = [value.family, value.given, value.additional, value.prefix, value.suffix]
    elif isinstance(value, vobject.vcard.Address):
        parts = [value.box, value.extended, value.street, value.city, value.region, value.code, value.country]
    elif isinstance(value, list):
        return ",".join(text(v) for v in value)
    elif isinstance(value, bytes):
        return "bytes:" + base64.b64encode(value).decode()
    else:
        return str(value)
    return ";".join(",".join(p) if isinstance(p, list) else p for p in parts)


def canonical(line):
    name = line.name.upper()
    value = text(line.value).replace("\r\n", "\n").replace("\\:", ":")
    if name == "ORG" and isinstance(line.value, list):
        value = ";".join(line.value)
    if name == "TEL" and value.lower().startswith("tel:"):
        value = value[4:]
    if name in ("BDAY", "ANNIVERSARY"):
        omit = line.params.get("X-APPLE-OMIT-YEAR", [None])[0]
        if omit and value.startswith(omit + "-"):
            value = "--" + value[len(omit) + 1:]
        value = re.sub(r"T00:?00:?00Z?$", "", value)
        if value.startswith("--"):
            value = "--" + value[2:].replace("-", "")
        else:
            value = value.replace("-", "").replace(":", "")
    if name == "PHOTO" and value.startswith("data:"):
        value = "bytes:" + value.split(",", 1)[1]
    return name, value


def cards(path, encoding="utf-8"):
    with open(path, encoding=encoding, errors="replace", newline="") as f:
        data = f.read()
    # vobject reads a 4.0 PHOTO as a 3.0 text and cuts a data: URI at its comma: such a line
    # is read by its line parser instead.
    photos = []
    for line, _ in vobject.base.getLogicalLines(io.StringIO(data)):
        name, params, value, group = vobject.base.parseLine(line)
        if name.upper() == "BEGIN":
            photos.append([])
        elif name.upper() == "PHOTO" and value.startswith("data:"):
            photos[-1].append(("PHOTO", "bytes:" + value.split(",", 1)[1]))
    result = []
    for card, raw_photos in zip(vobject.readComponents(data, validate=False), photos):
        properties = []
        for line in card.getChildren():
            name = line.name.upper()
            if name in ("VERSION", "PRODID", "REV"):
                continue
            if name == "PHOTO" and raw_photos:
                continue
            properties.append(canonical(line))
        properties += raw_photos
        result.append(properties)
    return result


def bytes_of(value):
    return base64.b64decode(value[6:]) if value.startswith("bytes:") else value


original = cards(sys.argv[1], sys.argv[3] if len(sys.argv) > 3 else "utf-8")
exported = cards(sys.argv[2])
differs = len(original) != len(exported)
if differs:
    print("cards: %d, exported %d" % (len(original), len(exported)))
for index, (a, b) in enumerate(zip(original, exported), 1):
    if not any(name == "UID" for name, _ in a):
        b = [(name, value) for name, value in b if name != "UID"]
    ca = collections.Counter((n, bytes_of(v)) for n, v in a)
    cb = collections.Counter((n, bytes_of(v)) for n, v in b)
    for (name, value), count in sorted((ca - cb).items(), key=str):
        print("card %d: lost %s %r" % (index, name, str(value)[:80]))
        differs = True
    for (name, value), count in sorted((cb - ca).items(), key=str):
        print("card %d: added %s %r" % (index, name, str(value)[:80]))
        differs = True
sys.exit(1 if differs else 0)
