// The framebuffer client and the panel display against the simulator, and
// the simulator's control interface.
#include "sim.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "cmd/reader/display.h"
#include "qtfb/client.h"
#include "qtfb/wire.h"
#include "support/server.h"
#include "web.h"

namespace sim {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The process id keeps test programs running at once apart, the tag the tests of one program. The
// same tag gives the same path again, which the fixture below counts on.
std::string socketPath(const std::string& tag) {
  return (std::filesystem::temp_directory_path() /
          ("sim-" + std::to_string(::getpid()) + "-" + tag + ".sock"))
      .string();
}

// False on a timeout and on a poll error alike. Nothing is taken from fd, so the caller still has
// to pop the event. A hang-up on fd also counts as readable.
bool readable(int fd, int ms = 2000) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) == 1;
}

// Waits until the simulator has logged n updates.
std::vector<Update> updatesAfter(Simulator& s, size_t n) {
  // Waits 200 times 5 ms, about a second, at most. After that the log is returned as it stands, so
  // a missing update fails the caller's comparison instead of hanging the test.
  for (int i = 0; i < 200 && s.Updates().size() < n; ++i) std::this_thread::sleep_for(5ms);
  return s.Updates();
}

std::vector<std::string> kinds(const std::vector<Update>& us, size_t from) {
  std::vector<std::string> out;
  for (size_t i = from; i < us.size(); ++i) {
    const Update& u = us[i];
    out.push_back(u.kind == "partial" ? "partial " + std::to_string(u.y) + " " + std::to_string(u.h)
                  : u.kind == "mode"  ? "mode " + std::to_string(u.mode)
                                      : u.kind);
  }
  return out;
}

// Sets every byte of the pixels, the fourth of each included, so 0xFF gives opaque white.
ui::Image filled(int w, int h, uint8_t v) {
  ui::Image img = ui::Image::New(w, h);
  std::fill(img.Pix.begin(), img.Pix.end(), v);
  return img;
}

// The simulator's control interface on a loopback port, for as long as
// this lives.
struct Control {
  httplib::Server web;
  std::thread thread;
  int port = 0;

  explicit Control(Simulator& s) {
    Mount(web, s);
    // Binding comes before the thread starts, so port is already known when the constructor
    // returns.
    port = web.bind_to_any_port("127.0.0.1");
    // listen_after_bind() blocks until stop(), hence a thread of its own. The wait that follows
    // keeps a test's first request from coming before the server runs.
    thread = std::thread([this] { web.listen_after_bind(); });
    while (!web.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~Control() {
    // stop() has to come first: join() returns only when the listening call has. A thread still
    // joinable at its destruction would end the program.
    web.stop();
    thread.join();
  }
};

class Simulated : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = socketPath(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The simulator must be listening before the client connects. A failed assertion here ends
    // SetUp, and the test's body is then not run.
    ASSERT_TRUE(sim_.Start());
    auto c = qtfb::Client::Connect(7, 3, path_);
    ASSERT_TRUE(c) << c.error().text;
    client_ = std::move(*c);
    // The client can be back from Connect before the simulator's state shows it, so tests that
    // read the state wait here, for about a second at most.
    for (int i = 0; i < 200 && !sim_.State().connected; ++i) std::this_thread::sleep_for(5ms);
  }

  std::string path_;
  // Works out the path itself rather than using path_, which is still empty while the members are
  // constructed: SetUp fills it later, with the same value.
  Simulator sim_{*DeviceNamed("pro"),
                 socketPath(::testing::UnitTest::GetInstance()->current_test_info()->name())};
  // Declared after sim_, so it is destroyed first and the client goes while its simulator is still
  // there.
  std::unique_ptr<qtfb::Client> client_;
};

TEST_F(Simulated, DisplayUpdates) {
  reader::QtfbServer server(*client_);
  std::vector<std::pair<int, int>> setups;
  reader::fbDisplay d(server, 1620, 2160, true, [&](int w, int h) { setups.emplace_back(w, h); });
  ui::Image frame = filled(1620, 2160, 0xFF);
  d.Present(frame);
  d.Present(frame);  // nothing changed: nothing sent
  // Rows 100 and 116 go out as one update of 116 - 100 + 1 = 17 rows, with 15 unchanged rows
  // between them. Rows 200 and 217 have 16 between them and stay two updates of one row each. The
  // four rows thus test both sides of the merging limit.
  for (int y : {100, 116, 200, 217}) {
    std::fill_n(frame.Pix.begin() + ptrdiff_t(y) * frame.Stride, frame.Stride, 0);
  }
  d.Present(frame);
  d.Fast(true);
  d.Fast(false);
  d.DeepRefresh();
  d.Turn(1);
  // The sides are swapped to suit the turn. Row 100 was black in the frame before, so the white
  // pixel checked there at the end can only come from a later frame.
  d.Present(filled(2160, 1620, 0xFF));
  // Eight entries: a full update, three partial ones, two modes, a deep refresh and a full update.
  // The second Present and the Turn add none.
  auto log = updatesAfter(sim_, 8);
  EXPECT_EQ(kinds(log, 0),
            (std::vector<std::string>{"full", "partial 100 17", "partial 200 1", "partial 217 1",
                                      "mode 1", "mode 3", "deep", "full"}));
  EXPECT_EQ(setups, (std::vector<std::pair<int, int>>{{2160, 1620}}));
  Snapshot st = sim_.State();
  EXPECT_EQ(st.fullUpdates, 2);
  EXPECT_EQ(st.partialUpdates, 3);
  EXPECT_EQ(st.deepRefreshes, 1);
  EXPECT_EQ(st.refreshMode, 3);
  // The simulator takes the pixels from the shared memory: the last frame was white.
  EXPECT_EQ(sim_.Screen()[100 * 1620], 0xFFFF);
}

TEST_F(Simulated, InputRotationAndTerminate) {
  // The rotation comes first, unasked, as current servers send it.
  ASSERT_TRUE(readable(client_->Rotation().Fd()));
  EXPECT_EQ(client_->Rotation().TryPop(), 0);
  // The negative y arrives as it was sent: SendInput does not clamp. Without a fourth argument the
  // event's second field, the finger's id, is 0.
  ASSERT_TRUE(sim_.SendInput(kFingerPress, 10, -3));
  ASSERT_TRUE(readable(client_->Input().Fd()));
  EXPECT_EQ(client_->Input().TryPop(), (qtfb::InputEvent{kFingerPress, 0, 10, -3, 0}));
  ASSERT_TRUE(sim_.SendInput(kFingerRelease, 11, 12, 7));  // a second finger
  ASSERT_TRUE(readable(client_->Input().Fd()));
  EXPECT_EQ(client_->Input().TryPop(), (qtfb::InputEvent{kFingerRelease, 7, 11, 12, 0}));
  ASSERT_TRUE(sim_.SendRotation(2));
  ASSERT_TRUE(readable(client_->Rotation().Fd()));
  EXPECT_EQ(client_->Rotation().TryPop(), 2);
  ASSERT_TRUE(sim_.SendTerminate());
  EXPECT_TRUE(readable(client_->Terminated().Fd()));
}

TEST_F(Simulated, ControlInterface) {
  // Ends with the test's body, before the fixture's simulator, which the mounted routes use.
  Control control(sim_);
  httplib::Client http("127.0.0.1", control.port);

  auto state = json::parse(http.Get("/api/state")->body);
  EXPECT_EQ(state["device"], "pro");
  EXPECT_EQ(state["panel"], json::parse("[1620, 2160]"));
  EXPECT_EQ(state["connected"], true);
  for (const char* key :
       {"rotation", "full_updates", "partial_updates", "deep_refreshes", "refresh_mode"}) {
    EXPECT_TRUE(state.contains(key)) << key;
  }

  // A tap in upright coordinates arrives in panel coordinates of the rotation.
  ASSERT_EQ(http.Post("/api/rotation", R"({"value": 1})", "application/json")->status, 200);
  ASSERT_TRUE(readable(client_->Rotation().Fd()));
  (void)client_->Rotation().TryPop();
  // In rotation 1 the upright picture is 2160 wide and 1620 high. Its corner (0, 0) is the panel's
  // (1619, 0), where 1619 is the last column of 1620.
  ASSERT_EQ(http.Post("/api/tap", R"({"x": 0, "y": 0})", "application/json")->status, 200);
  ASSERT_TRUE(readable(client_->Input().Fd()));
  auto press = client_->Input().TryPop();
  ASSERT_TRUE(press);
  EXPECT_EQ(*press, (qtfb::InputEvent{kFingerPress, 0, 1619, 0, 0}));
  // The release follows the press after a while. The waiting is done in the condition, up to 100
  // times 20 ms, so the body stays empty.
  for (int i = 0; i < 100 && !readable(client_->Input().Fd(), 20); ++i) {
  }
  EXPECT_EQ(client_->Input().TryPop()->Type, kFingerRelease);

  ASSERT_EQ(http.Post("/api/touch", R"({"type": 34, "x": 5, "y": 6})", "application/json")->status,
            200);
  ASSERT_TRUE(readable(client_->Input().Fd()));
  EXPECT_EQ(*client_->Input().TryPop(), (qtfb::InputEvent{34, 0, 5, 6, 0}));
  ASSERT_EQ(http.Post("/api/touch", R"({"type": 16, "x": 5, "y": 6, "id": 2})", "application/json")
                ->status,
            200);
  ASSERT_TRUE(readable(client_->Input().Fd()));
  EXPECT_EQ(*client_->Input().TryPop(), (qtfb::InputEvent{16, 2, 5, 6, 0}));
  EXPECT_EQ(http.Post("/api/touch", "not json", "application/json")->status, 400);
  // A key typed on the page: the simulator's own input type, the code as X.
  ASSERT_EQ(http.Post("/api/key", R"({"code": 233})", "application/json")->status, 200);
  ASSERT_TRUE(readable(client_->Input().Fd()));
  EXPECT_EQ(*client_->Input().TryPop(), (qtfb::InputEvent{qtfb::wire::kInputKey, 0, 233, 0, 0}));

  // The picture, turned the way the user holds it: 2160 wide in rotation 1.
  std::string png = http.Get("/api/screen.png?upright=1")->body;
  // A PNG has 8 bytes of signature, then 4 of length and 4 of type for its first chunk. The width
  // is thus at byte 16 and the height at 20, ending at 24.
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // Each char goes through uint8_t first: where char is signed, a byte from 0x80 up would
  // otherwise spread its sign over the higher bits.
  auto be32 = [&](size_t at) {
    return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
           uint32_t(uint8_t(png[at + 2])) << 8 | uint8_t(png[at + 3]);
  };
  EXPECT_EQ(be32(16), 2160u);
  EXPECT_EQ(be32(20), 1620u);
  EXPECT_EQ(http.Get("/")->status, 200);
}

// Numbers at the ends of their ranges, from the web page and from the
// client, are clamped or clipped: never an overflow.
TEST_F(Simulated, HostileNumbers) {
  // The methods return an error, which is false when there is none. 0x7FFFFFF0 twice adds up to
  // more than a signed 32-bit number holds, and 0xFFFFFFF0 read as one is -16. Both updates must
  // still be logged.
  ASSERT_FALSE(client_->PartialUpdate(0x7FFFFFF0, 10, 0x7FFFFFF0, 5));
  ASSERT_FALSE(client_->PartialUpdate(100, 0xFFFFFFF0, 20, 0xFFFFFFF0));
  EXPECT_EQ(updatesAfter(sim_, 2).size(), 2u);

  Control control(sim_);
  httplib::Client http("127.0.0.1", control.port);
  for (const char* body : {R"({"x": 2147483647, "y": -2147483648, "x2": -2147483648, "y2": 1e300})",
                           R"({"x": 1e20, "y": -1e20, "x2": 4294967296, "y2": 0})"}) {
    auto res = http.Post("/api/swipe", body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << body;
  }
  int events = 0;
  // Reads until 200 ms pass without an event. The count checked afterwards keeps the test from
  // passing when no event came at all.
  while (readable(client_->Input().Fd(), 200)) {
    auto e = client_->Input().TryPop();
    if (!e) break;
    ++events;
    EXPECT_TRUE(e->X >= 0 && e->X < 1620 && e->Y >= 0 && e->Y < 2160) << e->X << "," << e->Y;
  }
  EXPECT_GT(events, 0);
}

TEST(Simulator, WrongFormatAndCleanUp) {
  std::string path = socketPath("format");
  std::string shm;
  {
    // The inner block ends the simulator's life before the last check, which expects its
    // destructor to have removed the socket.
    Simulator s(*DeviceNamed("pro"), path);
    ASSERT_TRUE(s.Start());
    auto c = qtfb::Client::Connect(1, 6, path);  // the Move's format on a Pro panel
    ASSERT_FALSE(c);
    // n=0 is how recv reports a closed connection: the simulator hangs up instead of answering,
    // and keeps the reason in its state.
    EXPECT_TRUE(c.error().text.starts_with("recv init response (n=0)")) << c.error().text;
    EXPECT_NE(s.State().problem.find("format 6"), std::string::npos) << s.State().problem;
    EXPECT_TRUE(std::filesystem::exists(path));
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

// With the tablet's pause on, nothing more of the client is handled for a
// while after a refresh-mode message.
TEST(Simulator, RefreshPause) {
  std::string path = socketPath("pause");
  Simulator s(*DeviceNamed("pro"), path, 300ms);
  ASSERT_TRUE(s.Start());
  auto c = qtfb::Client::Connect(1, 3, path);
  ASSERT_TRUE(c) << c.error().text;
  // Taken before the mode is sent, so the time measured covers the whole 300 ms pause. The full
  // update can be counted only after it.
  auto start = std::chrono::steady_clock::now();
  ASSERT_FALSE((*c)->SetRefreshMode(1));
  ASSERT_FALSE((*c)->FullUpdate());
  for (int i = 0; i < 1000 && s.State().fullUpdates == 0; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_EQ(s.State().refreshMode, 1);
}

}  // namespace
}  // namespace sim
