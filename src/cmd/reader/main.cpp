// reader: the tablet program. Reads its options, picks the panel, connects
// to the framebuffer server, builds the App and runs the event loop until
// the user exits or the server ends the program.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/stores/highlights.h"
#include "certs/certs.h"
#include "cmd/reader/display.h"
#include "cmd/reader/log.h"
#include "cmd/reader/loop.h"
#include "cmd/reader/options.h"
#include "dict/dict.h"
#include "dnsfix/dnsfix.h"
#include "net/client.h"
#include "proc/run.h"
#include "qtfb/client.h"
#include "qtfb/panel.h"
#include "sys/fd.h"
#include "ui/geometry.h"

namespace {

[[noreturn]] void fatal(const std::string& line) {
  reader::Log(line);
  std::_Exit(1);
}

std::string executablePath() {
  std::string buf(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0 || size_t(n) >= buf.size()) return "";
  buf.resize(size_t(n));
  return buf;
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

// The App as the loop sees it: gestures and rotation on the App, points
// mapped by the display.
class Shell final : public reader::LoopHandler {
 public:
  Shell(app::App& a, reader::fbDisplay& d, std::stop_token ctx) : a_(a), d_(d), ctx_(ctx) {}
  void Tap(int x, int y) override { a_.Tap(ctx_, x, y); }
  void Swipe(int dx) override { a_.Swipe(dx); }
  void Select(int phase, int x, int y) override {
    switch (phase) {
      case reader::kSelectBegin:
        return a_.Select(app::SelectPhase::Begin, x, y);
      case reader::kSelectMove:
        return a_.Select(app::SelectPhase::Move, x, y);
      case reader::kSelectEnd:
        return a_.Select(app::SelectPhase::End, x, y);
      default:
        return;
    }
  }
  void TwoFingerTap() override { a_.TwoFingerTap(); }
  rotate::Point Touch(int x, int y) override { return d_.Touch(x, y); }
  void SetRotation(int mode) override { a_.SetRotation(mode); }
  void Key(const std::string& value) override { a_.Key(ctx_, value); }

 private:
  app::App& a_;
  reader::fbDisplay& d_;
  std::stop_token ctx_;
};

}  // namespace

int main(int argc, char** argv) {
  // SIGTERM (how the launcher ends a program) and SIGINT are read by the
  // event loop; blocked before any thread starts, so that every thread
  // inherits the mask and none of them is interrupted.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  // A write past a file-size limit fails with EFBIG, which every writer of
  // the data files handles; the signal would end the program instead.
  ::signal(SIGXFSZ, SIG_IGN);
  app::TuneAllocator();

  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto opts = reader::ParseOptions(args);
  if (!opts) {
    if (!opts.error().message.empty()) std::cerr << opts.error().message << "\n";
    std::cerr << reader::Usage();
    return opts.error().status;
  }

  if (!opts->exportHighlights.empty()) {
    // Nothing of the panel: the folder's highlights, written, and the end.
    const std::string dir = reader::DataDir(opts->data, executablePath(), env("TMPDIR"));
    app::HighlightStore store(dir + "/" + std::string(app::kHighlightsFile));
    const app::Loaded l = store.Load();
    if (l.state == app::Read::Unreadable || store.State() != app::Read::Whole) {
      std::cerr << dir << "/" << app::kHighlightsFile << " could not be read\n";
      return 1;
    }
    if (!store.ExportTo(opts->exportHighlights)) {
      std::cerr << opts->exportHighlights << ": " << std::strerror(errno) << "\n";
      return 1;
    }
    return 0;
  }

  std::string device = opts->device;
  if (device != "pro" && device != "move") device = reader::Detect(reader::kModelFiles);
  const qtfb::Panel& panel = device == "move" ? qtfb::kPaperProMove : qtfb::kPaperPro;
  const ui::Geometry upright(panel.Width, panel.Height);
  reader::Log("drawing for the Paper Pro" + std::string(device == "move" ? " Move" : "") +
              " panel, " + std::to_string(upright.screenW) + "x" + std::to_string(upright.screenH));

  const std::string dataDir = reader::DataDir(opts->data, executablePath(), env("TMPDIR"));

  dnsfix::Install();
  certs::InitCrypto();  // the root pool itself is built at the first TLS connection

  // The server's socket is fixed on the tablet; a simulator may listen elsewhere.
  std::string socketPath = env("READER_QTFB_SOCKET");
  if (socketPath.empty()) socketPath = qtfb::kSocketPath;
  auto connected = qtfb::Client::Connect(qtfb::KeyFromEnv(),
                                         qtfb::FormatFor(panel.Width, panel.Height), socketPath);
  if (!connected) fatal("qtfb: " + connected.error().text);
  std::unique_ptr<qtfb::Client> client = std::move(*connected);
  const size_t need = size_t(panel.Width) * panel.Height * 2;
  if (client->Shm().size() < need) {
    fatal("qtfb: shm is " + std::to_string(client->Shm().size()) + " bytes, need " +
          std::to_string(need) + " ");
  }
  (void)client->SetRefreshMode(qtfb::kRefreshNormal);

  std::stop_source background;
  qtfb::Signal exitSignal;
  reader::QtfbServer server(*client);
  reader::fbDisplay display(server, panel.Width, panel.Height, opts->fastkeys, nullptr);

  auto httpClient = std::make_shared<const net::Client>();

  app::Config cfg;
  cfg.DataDir = dataDir;
  cfg.Client = httpClient;
  cfg.OnExit = [&exitSignal] { exitSignal.Close(); };
  cfg.Images = opts->images;
  cfg.Search = opts->search;
  cfg.Chromium = reader::FindChromium(opts->chromium, reader::kChromiumPaths, env("PATH"));
  std::string rendererFile = dataDir;
  if (!rendererFile.empty() && !rendererFile.ends_with('/')) rendererFile += '/';
  cfg.Renderer = reader::FirstLine(rendererFile + "renderer.txt");
  cfg.Rescue = opts->rescue == "off" ? "" : opts->rescue;
  cfg.Geometry = upright;
  cfg.Rotate = [&display](int mode) {
    display.Turn(mode);
    return display.Geometry();
  };
  cfg.PanelOnly = true;  // the display presents panel pixels alone
  cfg.Log = reader::Log;
  // The dictionaries beside the program and in the data folder, and
  // Debian's where they are installed (a computer running the simulator;
  // the tablet has none of those folders).
  cfg.Dictionaries = dict::Places::For(dataDir, true);
  // The bookmarks are refreshed for reading offline once the first frame
  // and the first taps have had the processor.
  if (opts->refresh) cfg.RefreshAfter = std::chrono::seconds(3);
  std::unique_ptr<app::App> a = app::App::New(std::move(cfg), display);
  reader::Log("full browser: chromium=" + reader::Quote(a->Chromium()) +
              " renderer set=" + (a->HasRenderer() ? "true" : "false") +
              " jina=" + (opts->rescue != "off" ? "true" : "false"));

  a->Start(background.get_token());

  sys::Fd signals(::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK));
  reader::LoopSources sources{client->Input(), client->Rotation(), client->Terminated(), exitSignal,
                              signals.get()};
  Shell shell(*a, display, background.get_token());
  const reader::LoopEnd end = reader::RunLoop(sources, shell, opts->flipRotation);

  // The clean end: background work is told to stop and the full browsers it
  // started are killed. The App's lock is taken for good before the shared
  // memory goes, so that no background task is copying a frame into it; a
  // task that wants the lock now waits until the program ends, without
  // waiting for tasks still running.
  background.request_stop();
  proc::KillAll();
  const auto held = a->Lock();  // to the end
  a->reading().leave();         // the place on view is kept, as when the user leaves the page
  client->Close();
  std::fflush(stdout);
  std::_Exit(end == reader::LoopEnd::Failed ? 1 : 0);
}
