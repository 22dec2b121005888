#!/usr/bin/env bash
# Whole-process time of `pagedump --json URL` against `curl -s URL` for a
# 500 KB page served on loopback: what the fetch layer, the parse and the
# reduction add to a plain transfer.
# Usage: tools/bench/fetch.sh [PAGEDUMP] [RUNS]
set -euo pipefail
pagedump=${1:-build/release/tools/pagedump/pagedump}
runs=${2:-20}
dir=$(mktemp -d)
trap 'kill $server 2>/dev/null; rm -rf "$dir"' EXIT

# A 500 KB article: paragraphs with links, lists and a table per section.
{
  echo "<!DOCTYPE html><html><head><title>Bench page</title></head><body><main><article>"
  i=0
  while :; do
    i=$((i + 1))
    echo "<h2>Section $i</h2>"
    for p in 1 2 3 4 5; do
      echo "<p>Paragraph $p of section $i holds enough words to be read as text, with a <a href=\"/s/$i/$p\">link</a> in it and some <em>emphasis</em> as well.</p>"
    done
    echo "<ul><li>One</li><li>Two</li></ul><table><tr><td>a</td><td>b</td></tr></table>"
    [ "$(stat -c %s "$dir/page.html" 2>/dev/null || echo 0)" -ge 512000 ] && break
  done >> "$dir/page.html"
  echo "</article></main></body></html>"
} > "$dir/tmp.html"
cat "$dir/page.html" >> "$dir/tmp.html" 2>/dev/null || true
mv "$dir/tmp.html" "$dir/page.html"

port=$((20000 + RANDOM % 20000))
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$dir" >/dev/null 2>&1 &
server=$!
url="http://127.0.0.1:$port/page.html"
for _ in $(seq 50); do curl -s -o /dev/null "$url" && break; sleep 0.1; done

measure() {
  local start end
  start=$(date +%s%N)
  for _ in $(seq "$runs"); do "$@" > /dev/null; done
  end=$(date +%s%N)
  echo $(((end - start) / runs / 1000000))
}
size=$(stat -c %s "$dir/page.html")
curl_ms=$(measure curl -s "$url")
dump_ms=$(measure "$pagedump" --json "$url")
file_ms=$(measure "$pagedump" --json "$dir/page.html")
echo "page: $size bytes, $runs runs each"
echo "curl -s URL:           ${curl_ms} ms per run"
echo "pagedump --json URL:   ${dump_ms} ms per run"
echo "pagedump --json FILE:  ${file_ms} ms per run (parse + reduce + output, no fetch)"
echo "fetch layer beyond the file run: $((dump_ms - file_ms)) ms"
