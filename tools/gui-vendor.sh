#!/usr/bin/env bash
# Refreshes the vendored board component under gui/web/vendor/cm-chessboard from the npm registry:
# the subset the page uses, its license and the recorded version. Usage: tools/gui-vendor.sh [version]
set -euo pipefail
cd "$(dirname "$0")/.."
VERSION=${1:-8.15.1}
DEST=gui/web/vendor/cm-chessboard
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent "cm-chessboard@$VERSION" >/dev/null && tar xzf "cm-chessboard-$VERSION.tgz")
src=$work/package
rm -rf "$DEST"
mkdir -p "$DEST"
files=(
  LICENSE
  src/Chessboard.js
  src/lib/Svg.js src/lib/Utils.js
  src/model/ChessboardState.js src/model/Extension.js src/model/Position.js
  src/view/ChessboardView.js src/view/PositionAnimationsQueue.js src/view/VisualMoveInput.js
  src/extensions/markers/Markers.js
  src/extensions/arrows/Arrows.js
  src/extensions/promotion-dialog/PromotionDialog.js
  assets/chessboard.css
  assets/pieces/standard.svg
  assets/extensions/markers/markers.css assets/extensions/markers/markers.svg
  assets/extensions/arrows/arrows.css assets/extensions/arrows/arrows.svg
  assets/extensions/promotion-dialog/promotion-dialog.css
)
for f in "${files[@]}"; do
  mkdir -p "$DEST/$(dirname "$f")"
  cp "$src/$f" "$DEST/$f"
done
# The page's Content-Security-Policy refuses style attributes; the same styles go through the
# style object or SVG presentation attributes instead.
sed -i 's/\.setAttribute("style",/.style.cssText = (/' "$DEST/src/view/VisualMoveInput.js"
sed -i 's/style: `font-size: \(\${[^}]*}px\)`/"font-size": `\1`/' "$DEST/src/view/ChessboardView.js"
if grep -n 'setAttribute("style"\|style: `' "$DEST"/src/view/*.js; then
  echo "gui-vendor: a style attribute is left; adjust the edits above" >&2
  exit 1
fi
echo "$VERSION" > "$DEST/VERSION"
cat > "$DEST/NOTICE" <<NOTICE
cm-chessboard $VERSION by Stefan Haack (https://shaack.com), from the npm registry; MIT, see LICENSE.
Only the files the page uses are here, written by tools/gui-vendor.sh, which also moves the
style attributes the code sets into the style object, for the page's Content-Security-Policy.

assets/pieces/standard.svg: the standard chess pieces of Wikimedia Commons by Cburnett and
Rfc1394, modified by Stefan Haack; CC BY-SA 3.0, https://creativecommons.org/licenses/by-sa/3.0/
(the package's other piece set, under a non-commercial licence, is not taken).
assets/extensions/markers/markers.svg, assets/extensions/arrows/arrows.svg: by Stefan Haack;
CC BY-SA 3.0.
NOTICE
echo "cm-chessboard $VERSION copied to $DEST"
