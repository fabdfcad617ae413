#!/usr/bin/env bash
# Refreshes the translation sources from the code. Every text passed through
# tr(), QCoreApplication::translate() or QT_TRANSLATE_NOOP() gets an entry in
# both catalogues; translations already made are kept and texts no longer in
# the code are dropped. Safe to run again at any time.
#
# New texts come into the English catalogue with the source text as their
# translation, and into the Swedish one unfinished: translate those (Qt
# Linguist, or by hand: fill <translation> and remove type="unfinished") and
# rebuild. test_language fails while any text lacks a finished translation.
#
# The main form's texts are left out on purpose: it is built before the
# language is installed and keeps its English texts. The settings dialog is
# built later, so its form's texts are translated.
#
#   scripts/update-translations.sh             update resources/translations/*.ts
#   scripts/update-translations.sh --into DIR  update copies of them in DIR
#
# LUPDATE names the lupdate program (default: Qt 5's, else "lupdate").
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
ts_dir="$root/resources/translations"
out_dir="$ts_dir"

if [ $# -gt 0 ]; then
  if [ "$1" = "--into" ] && [ $# -eq 2 ]; then
    out_dir=$2
    mkdir -p "$out_dir"
    cp "$ts_dir/quorvel_en.ts" "$ts_dir/quorvel_sv.ts" "$out_dir/"
  else
    echo "usage: $0 [--into DIR]" >&2
    exit 2
  fi
fi

if [ -z "${LUPDATE:-}" ]; then
  if [ -x /usr/lib/qt5/bin/lupdate ]; then
    LUPDATE=/usr/lib/qt5/bin/lupdate
  else
    LUPDATE=lupdate
  fi
fi

# The code whose texts are shown to the operator.
sources=(app console firmware settings widgets link protocol forms/settingsdialog.ui)

update() {  # ts file, target language
  local notes
  notes=$(cd "$root" && "$LUPDATE" -silent -no-obsolete -locations none -extensions cpp,h,ui \
            -I "$root" -source-language en -target-language "$2" "${sources[@]}" -ts "$1" 2>&1)
  # lupdate 5.15 stops reading a header at an enum with a fixed underlying
  # type (app/mainwindow.h has one) and then reports every MainWindow:: member;
  # it still files their texts under MainWindow, so that report is noise.
  if [ -n "$notes" ]; then
    printf '%s\n' "$notes" | grep -v 'Qualifying with unknown namespace/class ::MainWindow$' >&2 || true
  fi
}

update "$out_dir/quorvel_en.ts" en_GB
update "$out_dir/quorvel_sv.ts" sv_SE

# English: a new text is its own translation.
en="$out_dir/quorvel_en.ts"
awk '
  /<message numerus="yes">/ { numerus = 1 }
  /<\/message>/             { numerus = 0 }
  /<source>/                { src = ""; collecting = 1 }
  collecting {
    src = (src == "") ? $0 : src "\n" $0
    if ($0 ~ /<\/source>/) collecting = 0
  }
  !numerus && /<translation type="unfinished"><\/translation>/ {
    text = src
    sub(/^[ \t]*<source>/, "", text)
    sub(/<\/source>[ \t]*$/, "", text)
    indent = $0
    sub(/<translation.*$/, "", indent)
    print indent "<translation>" text "</translation>"
    next
  }
  { print }
' "$en" > "$en.tmp"
mv "$en.tmp" "$en"
