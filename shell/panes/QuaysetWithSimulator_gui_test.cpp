// The program as ./run.sh --simulate starts it, against the simulated gateway with nodes and live
// traffic, in a throw-away home; polled with a generous limit, never timed.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <wx/image.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "controls/testing/GuiTest.h"
#include "foundation/testing/TempHome.h"
#include "simulator/BusTraffic.h"
#include "simulator/NetworkGateway.h"

// Last: Xlib defines macros (Status, None, Bool) that other headers would meet.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace Pelorvane::Quayset {
namespace quayset_with_simulator_gui_test {

namespace fs = std::filesystem;

bool waitFor(const std::function<bool()>& done) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (!done()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The screen as the server holds it, every mapped window included. A toolkit's screen context
// answers from what its own process has heard and may keep showing the empty desktop it met first.
bool screenLooksDrawn(std::string* why) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    *why = "no X display";
    return false;
  }
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, root, &attributes);
  XImage* pixels = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                             static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  wxImage shot(attributes.width, attributes.height);
  if (pixels != nullptr) {
    for (int y = 0; y < attributes.height; ++y) {
      for (int x = 0; x < attributes.width; ++x) {
        const unsigned long pixel = XGetPixel(pixels, x, y);
        shot.SetRGB(x, y, (pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
      }
    }
    XDestroyImage(pixels);
  }
  XCloseDisplay(display);
  return Pelorvane::Testing::looksDrawn(shot, why);
}

bool asked(const Simulator::NetworkGateway& gateway, uint32_t pgn, uint8_t destination) {
  for (const auto& request : gateway.isoRequests()) {
    if (request.pgn == pgn && request.destination == destination) return true;
  }
  return false;
}

// The simulated gateway with one node at 35 and its traffic, and the program started on its port.
class QuaysetWithSimulator : public ::testing::Test {
 protected:
  QuaysetWithSimulator() {
    gateway.setIdentity(14, 1000001);
    gateway.setOperatingMode(2);
    Simulator::GatewayState state = gateway.state();
    const uint64_t gatewayName =
        0x8000000000000000ULL | 4ULL << 60 | 25ULL << 49 | 130ULL << 40 | 273ULL << 21 | 0x1001;
    for (int i = 0; i < 8; ++i) state.name[i] = static_cast<uint8_t>(gatewayName >> (8 * i));
    state.currentAddress = 10;
    gateway.setState(state);
    Simulator::BusNode node;
    node.address = 35;
    node.name =
        0x8000000000000000ULL | 4ULL << 60 | 40ULL << 49 | 140ULL << 40 | 273ULL << 21 | 0x2035;
    node.product.modelId = "TVY-1";
    gateway.addBusNode(node);
    for (const auto& stream : Simulator::exampleStreams({35})) traffic.add(stream);
    traffic.start();
  }
  ~QuaysetWithSimulator() override {
    if (pid_ > 0 && running()) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status_, 0);
    }
    traffic.stop();
  }

  // As ./run.sh --simulate starts it.
  void start() {
    const std::string port = gateway.portPath();
    char* argv[] = {const_cast<char*>(QUAYSET_EXECUTABLE), const_cast<char*>("--serial-port"),
                    const_cast<char*>(port.c_str()), nullptr};
    ASSERT_EQ(posix_spawn(&pid_, QUAYSET_EXECUTABLE, nullptr, nullptr, argv, environ), 0);
  }
  bool running() { return waitpid(pid_, &status_, WNOHANG) == 0; }
  // The port was chosen and opened, discovery found the node behind the gateway and asked it.
  void expectTheNodeAsked() {
    EXPECT_TRUE(waitFor([&] { return asked(gateway, 126996, 35) || !running(); }))
        << "the node was never asked: the port given was not opened";
    ASSERT_TRUE(running()) << "the program ended on its own";
  }
  // SIGTERM ends it in order, with 0 and no core left.
  void endBySigterm() {
    ASSERT_EQ(kill(pid_, SIGTERM), 0);
    ASSERT_TRUE(waitFor([&] { return !running(); }));
    EXPECT_TRUE(WIFEXITED(status_)) << "ended by signal " << WTERMSIG(status_);
    EXPECT_EQ(WEXITSTATUS(status_), 0);
    for (const auto& entry : fs::recursive_directory_iterator(home.root())) {
      EXPECT_FALSE(entry.path().filename().string().starts_with("core")) << entry.path();
    }
  }

  Pelorvane::Testing::TempHome home;
  Simulator::NetworkGateway gateway;
  Simulator::BusTraffic traffic{gateway};

 private:
  pid_t pid_ = -1;
  int status_ = 0;
};

TEST_F(QuaysetWithSimulator, FindsTheSimulatedNetworkAndEndsCleanlyOnSigterm) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(expectTheNodeAsked());

  // Something is drawn on the screen: the program draws in its own time, so the screen is looked
  // at until it shows more than an empty desktop.
  std::string why;
  EXPECT_TRUE(waitFor([&] { return screenLooksDrawn(&why); })) << why;

  endBySigterm();
}

// Settings that cannot be stored (a file in the place of their folder, refused as a full disk
// refuses them) do not lose the port the program was given: it opens that port.
TEST_F(QuaysetWithSimulator, OpensThePortGivenWhenTheSettingsCannotBeStored) {
  const fs::path folder = home.configHome() / "Pelorvane" / "Quayset";
  Pelorvane::Testing::writeFile(folder, "not a folder");
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(expectTheNodeAsked());
  endBySigterm();
  EXPECT_EQ(Pelorvane::Testing::readFile(folder), "not a folder") << "nothing could be stored";
}

}  // namespace
}  // namespace Pelorvane::Quayset
