/*
 * Appends text to a memory file, reads it back from chosen offsets and checks that sealing ends
 * all appending. The file deals in bytes, so bytes_of and text_of convert on the way in and out,
 * and all_of reads the whole for comparison.
 */
#include "corvane/memory_file.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {
namespace {

// The span only borrows the characters, so the text must outlive its use.
std::span<const std::byte> bytes_of(std::string_view text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

std::string text_of(std::span<const std::byte> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Everything the file holds, read from its start with room to spare.
std::string all_of(const MemoryFile& file) {
  // The eight spare bytes would reveal a read that runs past the stated size.
  std::vector<std::byte> into(file.size() + 8);
  auto read = file.read(0, into);
  EXPECT_TRUE(read) << read.error().message;
  return read ? text_of(std::span(into).first(*read)) : std::string();
}

TEST(MemoryFile, ReadsBackWhatWasAppendedFromAnyOffset) {
  auto file = MemoryFile::create("test");
  ASSERT_TRUE(file) << file.error().message;
  // An empty piece is accepted and adds nothing: 3 + 0 + 4 + 3 gives 10.
  for (std::string_view piece : {"abc", "", "defg", "hij"})
    ASSERT_TRUE(file->append(bytes_of(piece)));
  EXPECT_EQ(file->size(), 10u);

  // From offset 7 only three bytes remain, so room for ten yields "hij". Reading at the end or
  // beyond it succeeds with no bytes.
  const struct {
    std::size_t offset;
    std::size_t room;
    std::string expected;  // fewer bytes than the room only at the end
  } cases[] = {{0, 10, "abcdefghij"}, {2, 4, "cdef"}, {7, 10, "hij"}, {10, 4, ""}, {42, 4, ""}};
  for (const auto& c : cases) {
    std::vector<std::byte> into(c.room);
    auto read = file->read(c.offset, into);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(text_of(std::span(into).first(*read)), c.expected) << c.offset << "+" << c.room;
  }
  EXPECT_EQ(all_of(*file), "abcdefghij");
}

// What a reader has checked stays what the next reader gets.
TEST(MemoryFile, SealedFileRefusesChangeAndStillReads) {
  auto file = MemoryFile::create("test");
  ASSERT_TRUE(file) << file.error().message;
  ASSERT_TRUE(file->append(bytes_of("signed bytes")));
  ASSERT_TRUE(file->seal());
  Status more = file->append(bytes_of("!"));
  ASSERT_FALSE(more);
  // Searching backwards from position 0 tests for a prefix, which leaves the rest of the message
  // open.
  EXPECT_EQ(more.error().message.rfind("Could not add to a memory file: ", 0), 0u)
      << more.error().message;
  EXPECT_EQ(file->size(), 12u);
  EXPECT_EQ(all_of(*file), "signed bytes");
}

}  // namespace
}  // namespace corvane
