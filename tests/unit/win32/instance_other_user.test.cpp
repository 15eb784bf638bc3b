// The single-instance claim against another user's program, as far as one machine with one
// user can show it. (A name this user may not open, an elevated start's mutex, is a start of
// this folder: InstanceLock.AMutexThisStartMayNotOpenIsHeldNotUnguarded shows it.)
#include <windows.h>

#include <gtest/gtest.h>

namespace vyn {
namespace {

// A first start's message window made by a program of another user must be neither asked
// nor given the foreground right. That needs a process of another user in this session.
TEST(InstanceLockOtherUser, AWindowOfAnotherUserIsNotAsked) {
  if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
    GTEST_SKIP() << "Wine runs every program as the one user of its prefix (one Unix user, one token user for all), "
                    "so no program of another user can make a window here; not shown, not passed";
  GTEST_SKIP() << "starting a program as another user needs that user's credentials, which a test run has not";
}

}  // namespace
}  // namespace vyn
