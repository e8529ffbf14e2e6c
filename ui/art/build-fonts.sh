#!/usr/bin/env bash
# Cuts the page's text face in three weights out of Noto Sans CJK SC, its
# Latin marks face from the same, and its log and path face out of Noto Sans
# Mono CJK SC (Debian fonts-noto-cjk and
# fonts-noto-cjk-extra), keeping only the characters the page can show
# (collect-text-chars.mjs), and writes them as WOFF2 into src/assets/fonts. Needs: fonts-noto-cjk fonts-noto-cjk-extra python3-fonttools
# python3-brotli, and the page's npm packages (esbuild comes with vite).
set -euo pipefail
art=$(cd "$(dirname "$0")" && pwd)
ui=$(dirname "$art")
noto=/usr/share/fonts/opentype/noto
out="$ui/src/assets/fonts"
python=/usr/bin/python3
# Face 2 of each Noto Sans CJK collection is the Simplified Chinese one; it also
# draws the Traditional characters and the kana the other tables use. Face 7 is
# its monospaced cut: half-width Latin, full-width CJK.
sc_face=2
mono_sc_face=7

mkdir -p "$out"
chars=$(mktemp)
node "$art/collect-text-chars.mjs" > "$chars"

# The text face comes in two cuts per weight, split where the CJK blocks
# begin (U+2E80; fonts.css gives each its unicode-range): a page in English
# loads only the small Latin one. The log face stays whole.
latin_chars=$(mktemp)
cjk_chars=$(mktemp)
trap 'rm -f "$chars" "$latin_chars" "$cjk_chars"' EXIT
"$python" - "$chars" "$latin_chars" "$cjk_chars" <<'PY'
import sys
text = open(sys.argv[1], encoding="utf-8").read()
open(sys.argv[2], "w", encoding="utf-8").write("".join(c for c in text if ord(c) < 0x2E80))
open(sys.argv[3], "w", encoding="utf-8").write("".join(c for c in text if ord(c) >= 0x2E80))
PY

# output name:source weight:face:characters. TeskSans in 400, 500, and Bold
# for the 600 slot (the family has no 600 weight); TeskMono in 400 only, which
# the page also uses where a path or log stands in bolder text.
cuts=("TeskMono-Regular:Regular:$mono_sc_face:$chars")
for weight in Regular:Regular Medium:Medium Demibold:Bold; do
  IFS=: read -r name source <<< "$weight"
  cuts+=("TeskSans-$name-Latin:$source:$sc_face:$latin_chars" "TeskSans-$name-CJK:$source:$sc_face:$cjk_chars")
done
for cut in "${cuts[@]}"; do
  IFS=: read -r name source face text <<< "$cut"
  "$python" -m fontTools.subset "$noto/NotoSansCJK-$source.ttc" \
    --font-number="$face" \
    --text-file="$text" \
    --layout-features='kern,liga,locl,vert,vkna,palt' \
    --flavor=woff2 \
    --output-file="$out/$name.woff2"
  echo "$name: $(stat -c %s "$out/$name.woff2") bytes"
done

# The Latin marks face in the same three weights: the punctuation the CJK cut
# draws full width, in its proportional forms, for Latin text (latin_marks.py).
for cut in TeskLatin-Regular:Regular TeskLatin-Medium:Medium TeskLatin-Demibold:Bold; do
  IFS=: read -r name source <<< "$cut"
  "$python" "$art/latin_marks.py" "$noto/NotoSansCJK-$source.ttc" "$sc_face" "$chars" "$out/$name.woff2"
done

# The subsetter drops characters the source cannot draw without a word; say so.
check_draws() {
  "$python" - "$@" <<'PY'
import sys
from fontTools.ttLib import TTFont
wanted = open(sys.argv[1], encoding="utf-8").read()
for path in sys.argv[2:]:
    missing = "".join(c for c in wanted if ord(c) not in TTFont(path).getBestCmap())
    if missing:
        sys.exit(f"{path} cannot draw: {missing}")
PY
}
check_draws "$latin_chars" "$out"/TeskSans-*-Latin.woff2
check_draws "$cjk_chars" "$out"/TeskSans-*-CJK.woff2
check_draws "$chars" "$out"/TeskMono-*.woff2
cp /usr/share/doc/fonts-noto-cjk/copyright "$out/NotoSansCJK-LICENSE.txt"
