#!/bin/bash
# Regenerates the metafile fixtures in tests/data/metafile: every SVG there is exported as EMF
# and WMF by Inkscape, and each of those is rendered back to PNG by Inkscape's own import, which
# the tests use as the independent reference. Needs the Debian package inkscape; the tests need
# only the files this writes.
set -euo pipefail
cd "$(dirname "$0")/../tests/data/metafile"
for svg in *.svg; do
  base=${svg%.svg}
  for ext in emf wmf; do
    inkscape "$svg" --export-type=$ext --export-filename="$base.$ext" 2>/dev/null
    inkscape "$base.$ext" --export-type=png --export-background=white --export-background-opacity=1 \
      --export-filename="$base.$ext.png" 2>/dev/null
  done
done
ls -l
