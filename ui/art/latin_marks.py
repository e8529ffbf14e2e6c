"""Cuts the Latin marks face: the punctuation and signs of the wanted
characters that the Simplified Chinese face of Noto Sans CJK draws a full em
wide (’ “ ” … × ± § ·), each in its proportional form. Latin text lists this
face before the CJK cut, so "can’t" keeps its apostrophe narrow; Chinese and
Japanese texts keep the full-width forms.

A mark with a proportional alternate in the face (its "pwid" or "locl"
substitution) takes it; any other is the same drawing with its side bearings
cut to a Latin width.

    latin_marks.py <collection> <face number> <characters file> <output .woff2>
"""

import sys
import unicodedata

from fontTools import subset
from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTFont

# The side bearing of a trimmed mark, in em.
SIDE_BEARING = 0.07


def full_width_marks(font, wanted):
    cmap = font.getBestCmap()
    em = font["head"].unitsPerEm
    marks = []
    for character in wanted:
        category = unicodedata.category(character)
        if ord(character) < 0x80 or not (category.startswith("P") or category == "Sm"):
            continue
        if unicodedata.east_asian_width(character) in ("W", "F"):
            continue
        glyph = cmap.get(ord(character))
        if glyph is not None and font["hmtx"][glyph][0] >= 0.9 * em:
            marks.append(character)
    return marks


def proportional_alternates(font):
    """Glyph to its proportional form, from the single substitutions of "pwid", then "locl"."""
    table = font["GSUB"].table
    lookups = {}
    for record in table.FeatureList.FeatureRecord:
        lookups.setdefault(record.FeatureTag, set()).update(record.Feature.LookupListIndex)
    alternates = {}
    for tag in ("locl", "pwid"):  # later tags win
        for index in sorted(lookups.get(tag, ())):
            lookup = table.LookupList.Lookup[index]
            for sub in lookup.SubTable:
                if lookup.LookupType == 7:
                    sub = sub.ExtSubTable
                for source, target in getattr(sub, "mapping", {}).items():
                    alternates[source] = target
    return alternates


def trim(font, glyph):
    """Redraws the glyph with Latin side bearings and answers its new advance."""
    glyphs = font.getGlyphSet()
    bounds = BoundsPen(glyphs)
    glyphs[glyph].draw(bounds)
    if bounds.bounds is None:
        return font["hmtx"][glyph][0]
    x_min, _, x_max, _ = bounds.bounds
    side = round(SIDE_BEARING * font["head"].unitsPerEm)
    advance = round(x_max - x_min) + 2 * side
    strings = font["CFF "].cff.topDictIndex[0].CharStrings
    old = strings[glyph]
    pen = T2CharStringPen(None, glyphs)
    glyphs[glyph].draw(TransformPen(pen, (1, 0, 0, 1, side - x_min, 0)))
    strings[glyph] = pen.getCharString(private=old.private, globalSubrs=old.globalSubrs)
    font["hmtx"][glyph] = (advance, side)
    return advance


def main(collection, face, characters, output):
    font = TTFont(collection, fontNumber=int(face))
    wanted = open(characters, encoding="utf-8").read()
    marks = full_width_marks(font, wanted)
    alternates = proportional_alternates(font)
    cmap = font.getBestCmap()
    chosen = {}
    for mark in marks:
        glyph = cmap[ord(mark)]
        if glyph in alternates:
            chosen[ord(mark)] = alternates[glyph]
        else:
            trim(font, glyph)
            chosen[ord(mark)] = glyph
    for table in font["cmap"].tables:
        if table.isUnicode():
            table.cmap = dict(chosen)
    options = subset.Options()
    options.flavor = "woff2"
    options.layout_features = ["kern"]
    options.name_IDs = ["*"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=list(chosen))
    subsetter.subset(font)
    font.flavor = "woff2"
    font.save(output)
    print(f"{output.rsplit('/', 1)[-1]}: {''.join(map(chr, chosen))}")


if __name__ == "__main__":
    main(*sys.argv[1:])
