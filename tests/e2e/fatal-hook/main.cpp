// The launcher as it ships, with one way in that only the tests have (this program is built
// with the tests only, never packaged): SIGUSR2 makes it stop fatally, as an impossible
// state would, at whatever point of the run the test chooses.
#include <pthread.h>
#include <signal.h>

#include <thread>

#include "lifecycle.h"
#include "os/fatal.h"

int main() {
  sigset_t asked;
  sigemptyset(&asked);
  sigaddset(&asked, SIGUSR2);
  // Blocked before any thread starts, so every thread inherits the block and the one below
  // takes the signal. Children get an empty mask from the launcher's spawn.
  pthread_sigmask(SIG_BLOCK, &asked, nullptr);
  std::thread([asked] {
    int signal = 0;
    while (sigwait(&asked, &signal) != 0) {
    }
    vyn::os::fatal("fatal stop asked for by the test");
  }).detach();
  vyn::build_application().run(vyn::on_run_event);
}
