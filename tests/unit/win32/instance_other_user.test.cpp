// The single-instance claim against another user's program, as far as one machine with one
// user can show it. The claim's name is a mutex in the session's namespace: a program of
// another user that made it first made it with a DACL of its own, which keeps us out.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <variant>

#include "os/instance_lock.h"
#include "os/win32/handle.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;

std::string test_key(const char* what) {
  return "test-other-user-" + std::string(what) + "-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

// The name made first with an empty DACL: no one but its maker's handle may use the mutex,
// as our user may not use one that another user made with the default DACL of theirs.
TEST(InstanceLockOtherUser, ANameWhoseMutexKeepsUsOutLeavesTheStartUnguarded) {
  const auto key = test_key("dacl");
  SECURITY_DESCRIPTOR descriptor;
  ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
  ACL empty;
  ASSERT_TRUE(InitializeAcl(&empty, sizeof empty, ACL_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, &empty, FALSE));
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
  const std::wstring name = L"Local\\" + std::wstring(key.begin(), key.end());
  const os::Handle held(CreateMutexW(&attributes, FALSE, name.c_str()));
  ASSERT_TRUE(held.valid()) << GetLastError();
  // The precondition: this user really cannot open it. Windows grants no access that an
  // empty DACL does not name; Wine does not check an object's DACL when it is opened.
  const os::Handle opened(OpenMutexW(SYNCHRONIZE, FALSE, name.c_str()));
  const DWORD open_error = GetLastError();
  if (opened.valid() && GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
    GTEST_SKIP() << "Wine opens a mutex whose DACL grants nothing, so a name this user may not open cannot be made "
                    "here; not shown, not passed";
  ASSERT_FALSE(opened.valid()) << "the mutex with an empty DACL opened for us";
  EXPECT_EQ(open_error, static_cast<DWORD>(ERROR_ACCESS_DENIED));

  const auto claim = os::claim_instance(key, "", 2000ms);
  const auto* unguarded = std::get_if<os::Unguarded>(&claim);
  ASSERT_NE(unguarded, nullptr) << "index " << claim.index() << " (0 first, 1 handed over, 2 no answer)";
  EXPECT_EQ(unguarded->reason, "the name is held by a program of another user");
}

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
