/*
 * Checks how the end of the service is put into words for the user. The pieces are tested one by
 * one: a buffer that keeps the newest error output, the trimming of a cut beginning, decoding to
 * UTF-8, shortening to a one-line summary, and the final message that joins the exit status with
 * that summary. The buffer's cut flag records that older bytes were lost, which is the condition
 * the trimming takes as its second argument.
 */
#include "launcher/service_exit.h"

#include <gtest/gtest.h>

#include <string>

#include "launcher/service_text.h"
#include "launcher/stderr_tail.h"
#include "os/utf8.h"

#ifdef _WIN32
#include "os/win32/code_page.h"
#endif

namespace vyn {
namespace {

TEST(ServiceExit, Messages) {
  using K = ServiceExit::Kind;
  // An empty summary leaves out the colon as well.
  EXPECT_EQ(service_exit_message({K::code, 3}, ""), "vyn web 已退出（退出码 3）");
  EXPECT_EQ(service_exit_message({K::code, 9009}, "'npx' is not recognized | operable program."),
            "vyn web 已退出（退出码 9009）：'npx' is not recognized | operable program.");
  EXPECT_EQ(service_exit_message({K::signal, 9}, ""), "vyn web 已退出（信号 9）");
  EXPECT_EQ(service_exit_message({K::code, 0xC0000005u}, ""), "vyn web 已退出（退出码 0xC0000005）");
}

TEST(ServiceExit, ExitCodeText) {
  // The form changes at the top bit: 0x7FFFFFFF is still decimal, and from 0x80000000 on the text
  // is hexadecimal, the usual way to write Windows status codes such as 0xC000013A.
  const std::pair<std::uint32_t, const char*> cases[] = {
      {0, "0"}, {1, "1"}, {255, "255"}, {0x7FFFFFFFu, "2147483647"},
      {0x80000000u, "0x80000000"}, {0xC000013Au, "0xC000013A"}, {0xFFFFFFFFu, "0xFFFFFFFF"}};
  for (const auto& [code, text] : cases) EXPECT_EQ(exit_code_text(code), text) << code;
}

TEST(ServiceExit, SummaryTable) {
  struct Case {
    std::string in, out;
  };
  // Blank lines disappear and only the last six others stay, so 1 to 8 become 3 to 8. A carriage
  // return inside a line discards what stood before it, as a terminal redraws a progress line,
  // while one before the line feed is just part of the line end. Escape sequences go whole, title
  // text included; a tab becomes a space.
  const Case cases[] = {
      {"", ""},
      {"\n\n  \r\n", ""},
      {"one\ntwo\n", "one | two"},
      {"  padded\t \r\nx", "padded | x"},
      {"1\n2\n3\n4\n5\n6\n7\n8\n", "3 | 4 | 5 | 6 | 7 | 8"},
      {"a\n\n\nb\n   \nc", "a | b | c"},
      {"\x1b[31mnpm error\x1b[0m code E404", "npm error code E404"},
      {"\x1b]0;npm exec\x07title gone", "title gone"},
      {"\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\", "link"},
      {"\x1b(Bcharset", "charset"},
      {"keep\x1b", "keep"},
      {"tab\there", "tab here"},
      {"bell\x07 and back\bspace", "bell and backspace"},
      {"⠙ progress\r⠹ progress\rdone\nnext", "done | next"},
      {"拒绝访问。\n错误", "拒绝访问。 | 错误"},
  };
  for (const auto& c : cases) EXPECT_EQ(stderr_summary(c.in), c.out) << c.in;
}

TEST(ServiceExit, LongLineKeepsItsEndAtACharacterBoundary) {
  std::string line;
  for (int i = 0; i < 300; ++i) line += "错a";  // 600 characters, 1200 bytes
  const auto summary = stderr_summary(line);
  ASSERT_TRUE(os::is_valid_utf8(summary));
  // These bytes are the ellipsis "…", which counts towards the 500 characters.
  EXPECT_EQ(summary.substr(0, 3), "\xE2\x80\xA6");
  // That leaves 499 characters. Integer division gives 249 pairs of 4 bytes, 996 in all, and one
  // more byte for the "a" before them, so the kept text starts at byte 203 of 1200.
  EXPECT_EQ(summary.substr(3), line.substr(line.size() - 499 / 2 * 4 - 1));  // "a" then 249 × "错a"
  std::size_t chars = 0;
  // Counts characters by skipping UTF-8 continuation bytes, whose top two bits are 10.
  for (unsigned char c : summary) chars += (c & 0xC0) != 0x80;
  EXPECT_EQ(chars, 500u);
  // Exactly 500 characters fit without an ellipsis.
  EXPECT_EQ(stderr_summary(std::string(500, 'x')), std::string(500, 'x'));
}

TEST(ServiceExit, CutTailDropsItsPartialStart) {
  EXPECT_EQ(drop_partial_start("half line\nwhole", true), "whole");
  EXPECT_EQ(drop_partial_start("half line\nwhole", false), "half line\nwhole");
  EXPECT_EQ(drop_partial_start("\xAA\xBB" "a", true), "a");  // the end of a cut character
  // A UTF-8 character has at most three continuation bytes, so no more than three are dropped and
  // the fourth stays.
  EXPECT_EQ(drop_partial_start("\x80\x80\x80\x80", true), "\x80");
}

TEST(ServiceText, DecodingByPlatform) {
  EXPECT_EQ(service_text_to_utf8("plain 中文"), "plain 中文");
  const std::string gbk = "\xBE\xDC\xBE\xF8\xB7\xC3\xCE\xCA";  // 拒绝访问 in GBK
  EXPECT_TRUE(os::is_valid_utf8(service_text_to_utf8(gbk)));
#ifdef _WIN32
  // Names the code page outright, so the result does not depend on the machine's settings.
  EXPECT_EQ(os::code_page_to_utf8(gbk, 936), "拒绝访问");
  EXPECT_EQ(os::code_page_to_utf8("", 936), "");
#else
  // Each broken byte becomes U+FFFD; "\xDC\xBE" happens to be well-formed (U+073E) and stays.
  std::string replaced = "\xEF\xBF\xBD\xDC\xBE";
  // The five bytes left, F8 B7 C3 CE CA, form no valid sequence, so each is replaced separately.
  for (int i = 0; i < 5; ++i) replaced += "\xEF\xBF\xBD";
  EXPECT_EQ(service_text_to_utf8(gbk), replaced);
  // A cut-off sequence is one broken part, as web engines count it.
  EXPECT_EQ(os::utf8_lossy("a\xFF" "b\xE4\xB8"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
#endif
}

TEST(StderrTail, KeepsOnlyTheNewestBytes) {
  StderrTail tail;
  EXPECT_EQ(tail.snapshot().bytes, "");
  tail.append("first\n");
  EXPECT_FALSE(tail.snapshot().cut);
  EXPECT_EQ(tail.snapshot().bytes, "first\n");
  // With the 6 bytes already held this is 4 over capacity, so "firs" is pushed out and "t\n" stays
  // in front of the block.
  const std::string block(StderrTail::kCapacity - 2, 'b');
  tail.append(block);
  auto snap = tail.snapshot();
  EXPECT_TRUE(snap.cut);
  EXPECT_EQ(snap.bytes.size(), StderrTail::kCapacity);
  EXPECT_EQ(snap.bytes, "t\n" + block);

  StderrTail big;
  // A single append larger than the whole buffer must also keep its end.
  big.append(std::string(StderrTail::kCapacity * 3, 'z') + "end");
  snap = big.snapshot();
  EXPECT_TRUE(snap.cut);
  EXPECT_EQ(snap.bytes.size(), StderrTail::kCapacity);
  EXPECT_EQ(snap.bytes.substr(snap.bytes.size() - 3), "end");

  StderrTail exact;
  // Filling the buffer exactly loses nothing, so cut stays false.
  exact.append(std::string(StderrTail::kCapacity, 'e'));
  EXPECT_FALSE(exact.snapshot().cut);
}

}  // namespace
}  // namespace vyn
