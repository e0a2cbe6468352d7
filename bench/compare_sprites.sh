#!/usr/bin/env bash
# Sprite throughput of the runner against the device's floor and, when the
# `love` command is installed, against LÖVE drawing the same scene (N 16 x 16
# sprites of one texture spread over an offscreen window, vsync off, every
# frame presented). LÖVE is only a yardstick here; nothing in the runner
# depends on it. Every figure comes from this one run on this machine.
#
#   bench/compare_sprites.sh [BUILD_DIR] [SECONDS]
#
# BUILD_DIR is a release build with benchmarks (default build/bench);
# SECONDS the least time each figure is measured over (default 2).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build/bench}"
seconds="${2:-2}"
bench="$build/bench/sprite_bench"
[ -x "$bench" ] || { echo "no $bench: build with -DVANDREL_BENCH=ON first" >&2; exit 2; }
export SDL_VIDEODRIVER=offscreen

# 0 and 1,000 sprites show the frame's fixed cost: compare frames per second.
cases=("0 720 405" "1000 720 405" "10000 720 405" "100000 720 405" "10000 256 256")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One of our benchmarks: prints sprites per second, CPU ns per sprite and
# frames per second, the medians of five runs (a shared machine's figures
# vary from run to run).
ours() {  # name form count width height
    "$bench" --benchmark_filter="^$1/simple:$2/sprites:$3/w:$4/h:$5/" --benchmark_min_time="$seconds" \
        --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
        --benchmark_format=csv 2>/dev/null |
        awk -F, '/^name,/ { for (i = 1; i <= NF; i++) col[$i] = i; next }
                 /^"BM_.*_median"/ { printf "%.0f %.1f %.1f\n", $col["\"sprites\""], $col["\"cpu_ns_per_sprite\""], $col["\"frames\""] }'
}

# The same scene in LÖVE: prints sprites per second and frames per second,
# or "- -" without love.
love_rate() {  # count width height
    if ! command -v love >/dev/null 2>&1; then
        echo "- -"
        return
    fi
    local dir="$work/love_$1_$2_$3"
    mkdir -p "$dir"
    cat >"$dir/conf.lua" <<EOF
function love.conf(t)
    t.window.width = $2
    t.window.height = $3
    t.window.vsync = 0
    t.modules.audio = false
    t.modules.sound = false
end
EOF
    cat >"$dir/main.lua" <<EOF
local count, width, height, seconds = $1, $2, $3, $seconds
local image, frames, started, warm
function love.load()
    local data = love.image.newImageData(16, 16)
    data:mapPixel(function() return 1, 1, 1, 1 end)
    image = love.graphics.newImage(data)
    warm = love.timer.getTime() + 0.5
    frames = 0
end
function love.draw()
    for i = 0, count - 1 do
        local x = (i * 7919) % width
        local y = (math.floor(i * 104729 / width) + i * 13) % height
        love.graphics.draw(image, x - 8, y - 8)
    end
    local now = love.timer.getTime()
    if not started then
        if now >= warm then started = now end
        return
    end
    frames = frames + 1
    if now - started >= seconds then
        io.write(string.format("%.0f %.1f\n", frames * count / (now - started), frames / (now - started)))
        io.flush()
        love.event.quit()
    end
end
EOF
    # The median of three runs, as for ours.
    for _ in 1 2 3; do love "$dir" 2>/dev/null | tail -n 1; done | sort -n -k2 | sed -n 2p
}

row='%-16s %11s %11s %11s %11s %8s %8s %8s %8s %8s %8s %10s %10s %8s\n'
printf "$row" case simple/s ext/s floor/s love/s fps love_fps fps_vs vs_love vs_floor ext/simp ns_simple ns_ext copy_fps
for c in "${cases[@]}"; do
    read -r n w h <<<"$c"
    read -r simple simpleNs fps <<<"$(ours BM_Sprites 1 "$n" "$w" "$h")"
    read -r ext extNs _ <<<"$(ours BM_Sprites 0 "$n" "$w" "$h")"
    read -r floor _ _ <<<"$(ours BM_SpriteFloor 1 "$n" "$w" "$h")"
    read -r _ _ copyFps <<<"$(ours BM_SpritesCopied 1 "$n" "$w" "$h")"
    read -r _ nullSimpleNs _ <<<"$(ours BM_SpritesNull 1 "$n" "$w" "$h")"
    read -r _ nullExtNs _ <<<"$(ours BM_SpritesNull 0 "$n" "$w" "$h")"
    read -r lv lvFps <<<"$(love_rate "$n" "$w" "$h")"
    ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == "-" || b + 0 == 0) print "-"; else printf "%.2f", a / b }'; }
    printf "$row" "${n}@${w}x${h}" "$simple" "$ext" "$floor" "$lv" "$fps" "$lvFps" "$(ratio "$fps" "$lvFps")" \
        "$(ratio "$simple" "$lv")" "$(ratio "$simple" "$floor")" "$(ratio "$ext" "$simple")" \
        "$nullSimpleNs" "$nullExtNs" "$copyFps"
done
echo "rates are sprites per real second; fps, love_fps and fps_vs are the simple form's frames per"
echo "real second, LÖVE's and their ratio; vs_love and vs_floor are the simple form's sprite-rate ratios;"
echo "ns_simple and ns_ext are main-thread CPU nanoseconds per sprite on the null device; copy_fps is"
echo "the simple form's frames per second with every frame copied onto the back buffer first."
