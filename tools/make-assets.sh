#!/bin/bash
# Draws the main window's pictures into resources/images/.
# Needs ImageMagick 6 (convert). Re-running overwrites every output with the
# same bytes: metadata and timestamps are stripped.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
out="$here/resources/images"
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Pick the first font that exists; the friendly geometric face comes first.
pick_font() {
    local f
    for f in "$@"; do
        if [[ -f $f ]]; then echo "$f"; return; fi
    done
    echo "no usable font found" >&2
    exit 1
}
FONT_LOGO=$(pick_font \
    /usr/share/fonts/opentype/urw-base35/URWGothic-Demi.otf \
    /usr/share/fonts/type1/urw-base35/URWGothic-Demi.t1 \
    /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)
FONT_SMALL=$(pick_font \
    /usr/share/fonts/opentype/urw-base35/URWGothic-Book.otf \
    /usr/share/fonts/type1/urw-base35/URWGothic-Book.t1 \
    /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)

# Palette
GREEN='#00871F'        # heading colour, button body
GREEN_LIGHT='#2FAE4C'
GREEN_DARK='#005F16'
INK='#23342A'          # logo lettering
ICON='#6E8B75'         # plain tab icons
HEAD_TOP='#FCFDFC'
HEAD_BOTTOM='#E3EAE4'
BODY='#D3D8D3'
FOOT_TOP='#E1E5E1'
FOOT_BOTTOM='#CDD3CD'
PAGE_TOP='#FFFFFF'
PAGE_BOTTOM='#F0F3F0'
COOKIE='#DDA35C'
COOKIE_EDGE='#B57A36'
CHIP='#6A4322'

jpeg() { convert "$1" -strip -sampling-factor 1x1 -quality 92 "$2"; }
png() { convert "$1" -strip -depth 8 -define png:exclude-chunks=date,time "$2"; }

# ---------------------------------------------------------------- background
convert -size 665x62 gradient:"$HEAD_TOP-$HEAD_BOTTOM" \
    -fill "$GREEN" -draw 'rectangle 0,60 664,61' \
    \( -size 665x276 xc:"$BODY" \) \
    \( -size 665x20 gradient:"$FOOT_TOP-$FOOT_BOTTOM" \
       -fill '#B9C1B9' -draw 'line 0,0 664,0' \) \
    -append "$tmp/background.png"
jpeg "$tmp/background.png" "$out/background.jpg"

# ---------------------------------------------------------------- the mark
# A green shield holding a bitten cookie, drawn at 1024 px in 256 px units.
shield='M128,12 C162,34 196,42 230,42 L230,120 C230,186 188,224 128,248 C68,224 26,186 26,120 L26,42 C60,42 94,34 128,12 Z'
convert -size 1024x1024 xc:none -fill white \
    -draw "scale 4,4 path '$shield'" "$tmp/shield-mask.png"
# White inner rim: stroke the outline, then clip to the shield.
convert -size 1024x1024 gradient:"$GREEN_LIGHT-$GREEN_DARK" \
    -fill none -stroke white -strokewidth 9 -draw "scale 4,4 path '$shield'" \
    "$tmp/shield-mask.png" -alpha off -compose CopyOpacity -composite \
    -fill none -stroke "$GREEN_DARK" -strokewidth 2 -draw "scale 4,4 path '$shield'" \
    "$tmp/shield.png"
convert -size 1024x1024 xc:none \
    -fill "$COOKIE" -stroke "$COOKIE_EDGE" -strokewidth 20 \
    -draw 'circle 512,540 512,250' \
    \( -size 1024x1024 xc:none -fill '#F0C48A' -draw 'ellipse 460,470 150,110 0,360' \
       -blur 0x40 \) -compose Over -composite \
    -stroke none -fill "$CHIP" \
    -draw 'circle 420,440 420,478' -draw 'circle 560,600 560,640' \
    -draw 'circle 400,640 400,676' -draw 'circle 560,430 560,458' \
    -draw 'circle 660,680 660,706' -draw 'circle 480,740 480,768' \
    \( -size 1024x1024 xc:none -fill white \
       -draw 'circle 760,300 760,410' -draw 'circle 830,450 830,540' \
       -draw 'circle 640,230 640,310' \) \
    -compose DstOut -composite "$tmp/cookie.png"
convert "$tmp/shield.png" "$tmp/cookie.png" -compose Over -composite \
    "$tmp/mark.png"
# A soft drop shadow so the mark sits on light backgrounds.
convert "$tmp/mark.png" \( +clone -background '#0A2A12' -shadow 35x10+0+12 \) \
    +swap -background none -layers merge +repage \
    -gravity center -extent 1024x1024 "$tmp/mark-shadow.png"
convert "$tmp/mark-shadow.png" -filter Lanczos -resize 256x256 "$tmp/tarvik.png"
png "$tmp/tarvik.png" "$out/tarvik.png"
# At 32 px fine detail turns to mush: fewer, bigger chips and a deeper bite.
convert -size 1024x1024 xc:none \
    -fill "$COOKIE" -stroke "$COOKIE_EDGE" -strokewidth 36 \
    -draw 'circle 512,540 512,236' \
    -stroke none -fill "$CHIP" \
    -draw 'circle 410,450 410,510' -draw 'circle 580,620 580,680' \
    -draw 'circle 400,680 400,736' \
    \( -size 1024x1024 xc:none -fill white \
       -draw 'circle 760,320 760,470' -draw 'circle 860,500 860,590' \) \
    -compose DstOut -composite "$tmp/cookie-small.png"
convert "$tmp/shield.png" "$tmp/cookie-small.png" -compose Over -composite \
    -filter Lanczos -resize 32x32 "$tmp/tarvik-32.png"
png "$tmp/tarvik-32.png" "$out/tarvik-32.png"

# ---------------------------------------------------------------- corner
convert "$tmp/background.png" -crop 65x73+0+0 +repage \
    \( "$tmp/mark-shadow.png" -filter Lanczos -resize 60x60 \) \
    -geometry +4+1 -compose Over -composite "$tmp/corner.png"
jpeg "$tmp/corner.png" "$out/corner.jpg"

# ---------------------------------------------------------------- logo
# The dot of the i becomes a little cookie; find where the font puts it.
convert -background none -fill "$INK" -font "$FONT_LOGO" -pointsize 44 \
    label:'Tarvık' -trim +repage "$tmp/word.png"
convert -background none -fill "$INK" -font "$FONT_LOGO" -pointsize 44 \
    label:'Tarvik' -trim +repage "$tmp/word-dot.png"
read -r dw dh dx dy < <(convert "$tmp/word.png" "$tmp/word-dot.png" \
    -alpha extract -compose difference -composite -threshold 20% \
    -format '%@\n' info: | tr 'x+' '  ')
read -r ww wh < <(identify -format '%w %h\n' "$tmp/word.png")
wx=$(( (129 - ww) / 2 )); wy=$(( 46 - wh ))
cx=$(( wx + dx + dw / 2 )); cy=$(( wy + dy + dh / 2 - 2 ))
# Cookie dot drawn at 8x then shrunk, for smooth edges.
convert -size 120x120 xc:none -fill "$COOKIE" -stroke "$COOKIE_EDGE" -strokewidth 8 \
    -draw 'circle 60,60 60,12' -stroke none -fill "$CHIP" \
    -draw 'circle 44,48 44,58' -draw 'circle 72,70 72,80' -draw 'circle 52,80 52,88' \
    \( -size 120x120 xc:none -fill white -draw 'circle 104,20 104,50' \) \
    -compose DstOut -composite -filter Lanczos -resize 15x15 "$tmp/dot.png"
convert -size 129x70 xc:none \
    "$tmp/word.png" -geometry +$wx+$wy -compose Over -composite \
    "$tmp/dot.png" -geometry +$((cx - 7))+$((cy - 8)) -compose Over -composite \
    \( -background none -fill "$GREEN" -font "$FONT_SMALL" -pointsize 11 \
       -kerning 1.6 label:'cookie cleaner' -trim +repage \) \
    -gravity north -geometry +0+51 -compose Over -composite "$tmp/logo.png"
png "$tmp/logo.png" "$out/logo.png"

# ---------------------------------------------------------------- icon masks
# White shapes on black, 352x360 (8x the tab size); black parts are holes.
mask() { convert -size 352x360 xc:black -fill white -stroke none "$@"; }

mask -draw 'circle 176,186 176,64' \
    -fill black \
    -draw 'circle 290,88 290,136' -draw 'circle 318,160 318,196' \
    -draw 'circle 226,52 226,88' \
    -draw 'circle 120,150 120,168' -draw 'circle 196,196 196,214' \
    -draw 'circle 126,240 126,256' -draw 'circle 220,262 220,278' \
    -draw 'circle 180,120 180,134' -draw 'circle 256,214 256,228' \
    "$tmp/m-cookies.png"

mask -draw 'circle 232,110 232,152' -draw 'roundrectangle 158,182 306,330 64,64' \
    -stroke black -strokewidth 22 \
    -draw 'circle 136,140 136,190' -draw 'roundrectangle 40,222 232,370 76,76' \
    -stroke none -fill black -draw 'rectangle 0,300 352,360' \
    "$tmp/m-friends.png"

mask -draw 'translate 176,180 roundrectangle -26,-128 26,128 10,10' \
    -draw 'translate 176,180 rotate 45 roundrectangle -26,-128 26,128 10,10' \
    -draw 'translate 176,180 rotate 90 roundrectangle -26,-128 26,128 10,10' \
    -draw 'translate 176,180 rotate 135 roundrectangle -26,-128 26,128 10,10' \
    -draw 'circle 176,180 176,76' \
    -fill black -draw 'circle 176,180 176,138' \
    "$tmp/m-settings.png"

mask -draw 'circle 76,100 76,122' -draw 'roundrectangle 122,82 300,118 18,18' \
    -draw 'circle 76,180 76,202' -draw 'roundrectangle 122,162 300,198 18,18' \
    -draw 'circle 76,260 76,282' -draw 'roundrectangle 122,242 250,278 18,18' \
    "$tmp/m-lists.png"

mask -draw 'circle 176,180 176,58' \
    -fill black -draw 'circle 176,116 176,138' \
    -draw 'roundrectangle 156,156 196,268 8,8' \
    -draw 'roundrectangle 140,156 196,178 6,6' \
    -draw 'roundrectangle 136,250 216,272 6,6' \
    "$tmp/m-about.png"

mask -draw "path 'M176,122 C176,70 96,48 64,92 C34,134 52,196 176,300 C300,196 318,134 288,92 C256,48 176,70 176,122 Z'" \
    "$tmp/m-help.png"

# ---------------------------------------------------------------- tabs
# The tabs stand on the header at x 368..652, y 16..60; the header only
# changes from top to bottom, so one crop fits all six.
convert "$tmp/background.png" -crop 44x45+368+16 +repage "$tmp/tabbase.png"
# Active tile: a rounded green square with a light top edge.
convert -size 352x360 xc:none \
    \( -size 352x360 gradient:"$GREEN_LIGHT-$GREEN_DARK" \) \
    \( -size 352x360 xc:black -fill white -draw 'roundrectangle 10,10 341,349 64,64' \) \
    -delete 0 -alpha off -compose CopyOpacity -composite \
    -fill none -stroke '#FFFFFF60' -strokewidth 6 \
    -draw 'roundrectangle 16,16 335,343 58,58' \
    -filter Lanczos -resize 44x45 "$tmp/tile.png"
for name in cookies friends settings lists about help; do
    small="$tmp/m-$name-small.png"
    # Shrink the shape to ~70 % so it floats in the tile.
    convert "$tmp/m-$name.png" -filter Lanczos -resize 31x32 \
        -background black -gravity center -extent 44x45 "$small"
    convert "$tmp/tabbase.png" \
        \( -size 44x45 xc:"$ICON" "$small" -alpha off -compose CopyOpacity -composite \) \
        -compose Over -composite "$tmp/$name.png"
    convert "$tmp/tabbase.png" "$tmp/tile.png" -compose Over -composite \
        \( -size 44x45 xc:white "$small" -alpha off -compose CopyOpacity -composite \) \
        -compose Over -composite "$tmp/${name}over.png"
    jpeg "$tmp/$name.png" "$out/$name.jpg"
    jpeg "$tmp/${name}over.png" "$out/${name}over.jpg"
done

# ---------------------------------------------------------------- pages
# Very light pages; a faint motif on the right, kept above y 195 so the
# picture button at 504,200 stands on plain page colour.
convert -size 657x266 gradient:"$PAGE_TOP-$PAGE_BOTTOM" "$tmp/pagebase.png"
i=0
for name in cookies friends settings lists about help; do
    convert "$tmp/m-$name.png" -filter Lanczos -resize 184x188 \
        -evaluate multiply 0.075 \
        -background black -gravity northwest -extent 657x266-452-8 \
        "$tmp/motif.png"
    convert "$tmp/pagebase.png" \
        \( -size 657x266 xc:"$GREEN" "$tmp/motif.png" -alpha off \
           -compose CopyOpacity -composite \) \
        -compose Over -composite "$tmp/page$i.png"
    jpeg "$tmp/page$i.png" "$out/page$i.jpg"
    i=$((i + 1))
done

# ---------------------------------------------------------------- buttons
# JPEG has no transparency: the corners take the colour of what lies
# behind the button (the page at 8,200, or the list editor's strip).
button() { # width backdrop output
    local w=$1 W=$(( $1 * 4 ))
    convert "$2" -resize ${W}x196! \
        \( \( -size ${W}x98 gradient:"$GREEN_LIGHT-$GREEN" \) \
           \( -size ${W}x98 gradient:"$GREEN-$GREEN_DARK" \) -append \
           \( -size ${W}x196 xc:black -fill white \
              -draw "roundrectangle 4,4 $((W - 5)),191 40,40" \) \
           -alpha off -compose CopyOpacity -composite \) \
        -compose Over -composite \
        -fill none -stroke '#FFFFFF50' -strokewidth 4 \
        -draw "roundrectangle 9,9 $((W - 10)),186 35,35" \
        -stroke "$GREEN_DARK" -strokewidth 4 \
        -draw "roundrectangle 4,4 $((W - 5)),191 40,40" \
        -filter Lanczos -resize ${w}x49! "$3"
}
convert "$tmp/page0.png" -crop 145x49+8+200 +repage "$tmp/button-back.png"
button 145 "$tmp/button-back.png" "$tmp/button.png"
jpeg "$tmp/button.png" "$out/button.jpg"
convert -size 169x49 xc:'#CECECE' "$tmp/list-back.png"
button 169 "$tmp/list-back.png" "$tmp/listbutton.png"
jpeg "$tmp/listbutton.png" "$out/listbutton.jpg"

echo "pictures written to $out"
