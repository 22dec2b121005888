/*
 * Translates HTTP requests into Simulator calls and the Simulator's state into JSON and PNG. Mount
 * ties each route to a small handler; a POST that carries data goes through body() and number(),
 * then to SendInput or SendRotation, and sent() turns the result into the answer. Pointer and
 * gesture routes take upright coordinates, which toPanel() converts for the rotation shown, while
 * ScreenPng does the matching lookup for the picture. Nothing is kept here between requests: all
 * state lives in the Simulator, which the handlers hold by reference.
 */
#include "web.h"

#include <png.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <thread>

#include "qtfb/wire.h"
#include "rotate/rotate.h"

namespace sim {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr auto kStepDelay = 15ms;       // between the events of a gesture
constexpr auto kLongPressHold = 800ms;  // longer than the reader's 600 ms
// The last of these moves lands on the end point itself, so the release follows at a position
// already reported.
constexpr int kGestureMoves = 4;

// Move and release are listened for on the window, so a drag that leaves the panel still ends with
// a release. The pen flag is fixed at mousedown; letting go of Shift midway does not change the
// tool. Points are sent in the image's natural pixels, which are upright coordinates because the
// page asks for upright=1. The next poll is scheduled 200 ms after the last one finishes, so slow
// answers do not pile up.
const char* kPage = R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Tolvane tablet simulator</title>
<style>
 body { font: 14px sans-serif; margin: 12px; background: #ddd; }
 #panel { display: block; border: 12px solid #333; border-radius: 14px; background: #fff; cursor: crosshair;
          user-select: none; -webkit-user-drag: none; }
 #bar { margin-bottom: 8px; } #bar button { margin-right: 4px; } #info { margin-left: 12px; }
</style></head><body>
<div id="bar">
 <button data-r="0">Upright</button><button data-r="1">Rotation 1</button>
 <button data-r="2">Rotation 2</button><button data-r="3">Upside down</button>
 <button id="terminate" title="SIGTERM to the client, as the launcher ends an app">Terminate</button>
 <button id="terminate-message" title="the protocol's terminate message">Terminate message</button>
 <span id="info"></span>
</div>
<img id="panel" draggable="false" alt="panel">
<div>Drag with the mouse for a finger; hold Shift for the pen. Keys typed here go to the
 on-screen keyboard when it is open.</div>
<script>
const panel = document.getElementById('panel'), info = document.getElementById('info');
let frame = -1, rotation = -1, down = false, pen = false, shape = null;
function fit() {
  if (!shape) return;
  const k = Math.min(window.innerWidth * 0.95 / shape[0], (window.innerHeight - 90) / shape[1]);
  panel.style.width = Math.floor(shape[0] * k) + 'px';
  panel.style.height = Math.floor(shape[1] * k) + 'px';
}
window.addEventListener('resize', fit);
async function post(path, body) {
  await fetch(path, {method: 'POST', headers: {'Content-Type': 'application/json'},
                     body: JSON.stringify(body || {})});
}
function point(e) {
  const r = panel.getBoundingClientRect();
  const bw = (panel.offsetWidth - panel.clientWidth) / 2, bh = (panel.offsetHeight - panel.clientHeight) / 2;
  const x = (e.clientX - r.left - bw) / panel.clientWidth * panel.naturalWidth;
  const y = (e.clientY - r.top - bh) / panel.clientHeight * panel.naturalHeight;
  return {x: Math.max(0, Math.min(panel.naturalWidth - 1, Math.round(x))),
          y: Math.max(0, Math.min(panel.naturalHeight - 1, Math.round(y)))};
}
panel.addEventListener('mousedown', e => { e.preventDefault(); down = true; pen = e.shiftKey;
  post('/api/pointer', {phase: 'press', pen, ...point(e)}); });
window.addEventListener('mousemove', e => { if (down) post('/api/pointer', {phase: 'move', pen, ...point(e)}); });
window.addEventListener('mouseup', e => { if (!down) return; down = false;
  post('/api/pointer', {phase: 'release', pen, ...point(e)}); });
// Keys typed on the page, for the on-screen keyboard: characters by their
// code point, the editing keys by the simulator's codes. Keys held with
// Ctrl, Alt or Meta stay the browser's.
const editKeys = {Backspace: 8, Enter: 13, Escape: 27, ArrowLeft: 0x110000, ArrowRight: 0x110001};
window.addEventListener('keydown', e => {
  if (e.ctrlKey || e.altKey || e.metaKey || e.isComposing) return;
  const code = e.key in editKeys ? editKeys[e.key]
             : [...e.key].length === 1 ? e.key.codePointAt(0) : undefined;
  if (code === undefined) return;
  e.preventDefault();
  post('/api/key', {code});
});
document.querySelectorAll('[data-r]').forEach(b => b.onclick = () => post('/api/rotation', {value: +b.dataset.r}));
document.getElementById('terminate').onclick = () => post('/api/terminate');
document.getElementById('terminate-message').onclick = () => post('/api/terminate-message');
async function poll() {
  try {
    const s = await (await fetch('/api/state')).json();
    info.textContent = `${s.device} ${s.panel[0]} × ${s.panel[1]} · ` +
      (s.connected ? 'connected' : 'no client') + ` · full ${s.full_updates} · partial ${s.partial_updates}` +
      ` · deep ${s.deep_refreshes} · refresh mode ${s.refresh_mode}` + (s.problem ? ` · ${s.problem}` : '');
    // The panel's outline as the user holds it, sized to the window, even
    // before a client draws anything.
    const landscape = s.rotation === 1 || s.rotation === 2;
    shape = landscape ? [s.panel[1], s.panel[0]] : [s.panel[0], s.panel[1]];
    fit();
    if (s.frame !== frame || s.rotation !== rotation) {
      frame = s.frame; rotation = s.rotation;
      panel.src = `/api/screen.png?upright=1&frame=${frame}&rotation=${rotation}`;
    }
  } catch (e) { info.textContent = 'simulator not reachable'; }
  setTimeout(poll, 200);
}
poll();
</script></body></html>
)html";

// All counters come from one Snapshot, so they belong to the same moment. The page's script reads
// these keys by name; a renamed key must change there too.
json stateJson(Simulator& s) {
  Snapshot st = s.State();
  return json{{"device", s.device().name},
              {"panel", {s.device().pw, s.device().ph}},
              {"rotation", st.rotation},
              {"connected", st.connected},
              {"full_updates", st.fullUpdates},
              {"partial_updates", st.partialUpdates},
              {"deep_refreshes", st.deepRefreshes},
              {"refresh_mode", st.refreshMode},
              {"frame", st.frame},
              {"problem", st.problem}};
}

void reply(httplib::Response& res, const json& j, int status = 200) {
  res.status = status;
  res.set_content(j.dump(), "application/json");
}

// The body as a JSON object, or nothing after answering 400.
std::optional<json> body(const httplib::Request& req, httplib::Response& res) {
  // With exceptions turned off, a parse error yields a discarded value instead of a throw. An
  // empty body fails to parse as well and gets the 400.
  json j = json::parse(req.body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    reply(res, {{"error", "the body must be a JSON object"}}, 400);
    return std::nullopt;
  }
  return j;
}

// A number of the request, held to a range where coordinate arithmetic
// cannot overflow (a point beyond the panel is clamped to its edge later).
int number(const json& j, const char* key, int fallback = 0) {
  // 2^24 leaves room for gesture(): the widest difference, 2^25, times 4 steps is 2^27, well
  // inside an int.
  constexpr double kLimit = 1 << 24;
  auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return fallback;
  double v = it->get<double>();
  if (!std::isfinite(v)) return fallback;
  // Clamping comes before the cast because converting a double outside int's range is undefined.
  // Fractions are cut toward zero: 12.9 becomes 12.
  return static_cast<int>(std::clamp(v, -kLimit, kLimit));
}

// Logical (upright) coordinates to the panel's, for the rotation shown.
rotate::Point toPanel(Simulator& s, int x, int y) {
  const Device& d = s.device();
  // The limits are those of the logical size, not the panel's. A 100 by 200 panel shown sideways
  // is 200 by 100 to the user, so x = 150 is valid there although it exceeds pw.
  rotate::Size l = rotate::Logical(s.Mode(), d.pw, d.ph);
  x = std::clamp(x, 0, l.width - 1);
  y = std::clamp(y, 0, l.height - 1);
  return rotate::ToPanel(s.Mode(), x, y, d.pw, d.ph);
}

// Press at (x, y), move in steps to (x2, y2), release there.
bool gesture(Simulator& s, bool pen, int x, int y, int x2, int y2, std::chrono::milliseconds hold) {
  // Runs in the request's own thread and returns only when the gesture is over: about 15 ms for a
  // tap, 75 ms for a swipe and 815 ms for a long press.
  rotate::Point p = toPanel(s, x, y);
  bool ok = s.SendInput(pen ? kPenPress : kFingerPress, p.x, p.y);
  std::this_thread::sleep_for(hold);
  // A failed send ends the moves, and the release is then not sent either.
  for (int i = 1; i <= kGestureMoves && ok; ++i) {
    // Equal end points mean a tap or long press, which has no moves at all.
    if (x == x2 && y == y2) break;
    std::this_thread::sleep_for(kStepDelay);
    // Multiplying before dividing keeps the steps even in integers: from 0 to 10 they are 2, 5, 7
    // and 10.
    rotate::Point m =
        toPanel(s, x + (x2 - x) * i / kGestureMoves, y + (y2 - y) * i / kGestureMoves);
    ok = s.SendInput(pen ? kPenMove : kFingerMove, m.x, m.y);
  }
  std::this_thread::sleep_for(kStepDelay);
  rotate::Point e = toPanel(s, x2, y2);
  return ok && s.SendInput(pen ? kPenRelease : kFingerRelease, e.x, e.y);
}

// A false result covers both a missing client and a send that failed; either is answered with 409.
void sent(httplib::Response& res, bool ok) {
  if (ok) {
    reply(res, {{"ok", true}});
  } else {
    reply(res, {{"error", "no client is connected"}}, 409);
  }
}

}  // namespace

// Walks the output pixels and looks up the panel pixel behind each, so every output pixel is
// filled whatever the rotation. Works on the copy that Screen() returns, and gives an empty string
// if libpng fails.
std::string ScreenPng(Simulator& s, bool upright) {
  const Device& d = s.device();
  std::vector<uint16_t> screen = s.Screen();
  // Mode 0 stands for the panel's own orientation.
  int mode = upright ? s.Mode() : 0;
  rotate::Size l = rotate::Logical(mode, d.pw, d.ph);
  std::vector<uint8_t> rgb(size_t(l.width) * l.height * 3);
  for (int y = 0; y < l.height; ++y) {
    for (int x = 0; x < l.width; ++x) {
      rotate::Point p = rotate::ToPanel(mode, x, y, d.pw, d.ph);
      // The row stride is pw even for a turned picture, because the screen buffer stays in panel
      // orientation.
      uint16_t v = screen[size_t(p.y) * d.pw + p.x];
      uint8_t* o = &rgb[(size_t(y) * l.width + x) * 3];
      // Each pixel is RGB565: 5 bits of red, 6 of green, 5 of blue, from the top down.
      uint8_t r = v >> 11, g = (v >> 5) & 63, b = v & 31;
      // The top bits are repeated in the low ones so that full intensity reaches 255: red 31 gives
      // 248 | 7 = 255, where a plain shift would stop at 248. Red 16 gives 128 | 4 = 132.
      o[0] = uint8_t(r << 3 | r >> 2);
      o[1] = uint8_t(g << 2 | g >> 4);
      o[2] = uint8_t(b << 3 | b >> 2);
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(l.width);
  image.height = png_uint_32(l.height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // Called with no buffer, libpng only reports the size needed; the second call writes. The row
  // stride of 0 means tightly packed rows, as rgb is laid out.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) return {};
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

// The handlers keep a reference to the Simulator, so it must outlive the server's use of them.
void Mount(httplib::Server& server, Simulator& s) {
  server.Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(kPage, "text/html; charset=utf-8");
  });
  server.Get("/api/state",
             [&s](const httplib::Request&, httplib::Response& res) { reply(res, stateJson(s)); });
  server.Get("/api/updates", [&s](const httplib::Request&, httplib::Response& res) {
    // Starting from an explicit array makes an empty record come out as [] and not null.
    json list = json::array();
    for (const Update& u : s.Updates()) {
      list.push_back(
          {{"kind", u.kind}, {"x", u.x}, {"y", u.y}, {"w", u.w}, {"h", u.h}, {"mode", u.mode}});
    }
    reply(res, list);
  });
  // Only upright is read here; without it the picture is in panel orientation. The frame and
  // rotation the page adds serve to change the URL, which makes the browser load the image again.
  server.Get("/api/screen.png", [&s](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_content(ScreenPng(s, req.get_param_value("upright") == "1"), "image/png");
  });
  // The raw route: type, id and panel coordinates go to the client unconverted, so several fingers
  // can be played by using several ids. A missing field counts as 0.
  server.Post("/api/touch", [&s](const httplib::Request& req, httplib::Response& res) {
    if (auto j = body(req, res))
      sent(res,
           s.SendInput(number(*j, "type"), number(*j, "x"), number(*j, "y"), number(*j, "id")));
  });
  server.Post("/api/pointer", [&s](const httplib::Request& req, httplib::Response& res) {
    auto j = body(req, res);
    if (!j) return;
    bool pen = j->value("pen", false);
    std::string phase = j->value("phase", "");
    // Any phase other than press or release, a missing one included, counts as a move.
    int type = phase == "press"     ? (pen ? kPenPress : kFingerPress)
               : phase == "release" ? (pen ? kPenRelease : kFingerRelease)
                                    : (pen ? kPenMove : kFingerMove);
    rotate::Point p = toPanel(s, number(*j, "x"), number(*j, "y"));
    sent(res, s.SendInput(type, p.x, p.y));
  });
  struct Kind {
    const char* path;
    bool pen, twoPoints;
    std::chrono::milliseconds hold;
  };
  for (Kind k : {Kind{"/api/tap", false, false, 0ms}, Kind{"/api/swipe", false, true, 0ms},
                 Kind{"/api/longpress", false, false, kLongPressHold},
                 Kind{"/api/pendrag", true, true, 0ms}}) {
    // k is captured by value because the loop variable is gone by the time a request arrives.
    server.Post(k.path, [&s, k](const httplib::Request& req, httplib::Response& res) {
      auto j = body(req, res);
      if (!j) return;
      int x = number(*j, "x"), y = number(*j, "y");
      // A missing x2 or y2 falls back to the start, so a swipe with neither is a press and release
      // without moves. The one-point kinds ignore both fields.
      int x2 = k.twoPoints ? number(*j, "x2", x) : x, y2 = k.twoPoints ? number(*j, "y2", y) : y;
      sent(res, gesture(s, k.pen, x, y, x2, y2, k.hold));
    });
  }
  // A key travels as an input event with its code in the x field and y at 0.
  server.Post("/api/key", [&s](const httplib::Request& req, httplib::Response& res) {
    if (auto j = body(req, res))
      sent(res, s.SendInput(qtfb::wire::kInputKey, number(*j, "code"), 0));
  });
  // The value is not held to 0..3 here; Mode() treats anything outside that range as 0.
  server.Post("/api/rotation", [&s](const httplib::Request& req, httplib::Response& res) {
    if (auto j = body(req, res)) sent(res, s.SendRotation(number(*j, "value")));
  });
  // Neither terminate route reads the body, so an empty POST is enough.
  server.Post("/api/terminate", [&s](const httplib::Request&, httplib::Response& res) {
    sent(res, s.SignalTerminate());
  });
  server.Post("/api/terminate-message", [&s](const httplib::Request&, httplib::Response& res) {
    sent(res, s.SendTerminate());
  });
}

}  // namespace sim
