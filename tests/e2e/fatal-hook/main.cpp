// The launcher as it ships, with one way in that only the tests have (this program is built
// with the tests only, never packaged): a line on its standard input makes it stop fatally,
// as an impossible state would, at whatever point of the run the test chooses. The product
// never reads its standard input; its children get the null device as theirs.
#include <unistd.h>

#include <thread>

#include "lifecycle.h"
#include "os/fatal.h"

int main() {
  std::thread([] {
    char byte = 0;
    // The end of the input (the test went away) asks for nothing.
    if (::read(STDIN_FILENO, &byte, 1) == 1) vyn::os::fatal("fatal stop asked for by the test");
  }).detach();
  vyn::build_application().run(vyn::on_run_event);
}
