// Whole files through the platform's file seam: the bytes as they are, the failures, and
// pages let go that stay readable.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file_contents.h"
#include "test_files.h"

namespace miravue {
namespace {

using namespace std::string_literals;

std::string Bytes(const platform::FileContents& contents) {
    return {reinterpret_cast<const char*>(contents.Data()), contents.Size()};
}

TEST(FileContents, HoldsTheWholeFile) {
    const test::ScratchDir dir;
    const std::string bytes = "d3:a\0bi1ee\xff"s;
    platform::FileContents contents;
    ASSERT_TRUE(platform::ReadFileContents(dir.Write("f.bin", bytes), 100, contents));
    EXPECT_EQ(Bytes(contents), bytes);
    // Moving keeps the bytes where they are.
    const std::uint8_t* data = contents.Data();
    const platform::FileContents moved(std::move(contents));
    EXPECT_EQ(moved.Data(), data);
    EXPECT_EQ(Bytes(moved), bytes);
    EXPECT_EQ(contents.Size(), 0u);
}

TEST(FileContents, EmptyFileHasNoBytes) {
    const test::ScratchDir dir;
    platform::FileContents contents;
    EXPECT_TRUE(platform::ReadFileContents(dir.Write("empty.bin", ""), 100, contents));
    EXPECT_EQ(contents.Size(), 0u);
}

TEST(FileContents, FailuresLeaveItEmpty) {
    const test::ScratchDir dir;
    const std::string ten = dir.Write("ten.bin", "0123456789");
    platform::FileContents contents;
    ASSERT_TRUE(platform::ReadFileContents(ten, 10, contents));
    EXPECT_FALSE(platform::ReadFileContents(ten, 9, contents));
    EXPECT_EQ(contents.Size(), 0u);
    EXPECT_FALSE(platform::ReadFileContents(dir.path() + "/missing.bin", 100, contents));
    EXPECT_FALSE(platform::ReadFileContents(dir.path(), 100, contents));
    EXPECT_FALSE(platform::ReadFileContents("", 100, contents));
    EXPECT_FALSE(platform::ReadFileContents(ten + "\0x"s, 100, contents));
}

TEST(FileContents, EvictedBytesStayReadable) {
    const test::ScratchDir dir;
    std::string bytes(3 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 7 + i / 4096);
    }
    platform::FileContents contents;
    ASSERT_TRUE(platform::ReadFileContents(dir.Write("big.bin", bytes), bytes.size(), contents));
    contents.Evict(contents.Data() + 100, 2 << 20);
    contents.Evict(contents.Data(), contents.Size());
    // Outside the contents: left alone.
    contents.Evict(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(Bytes(contents), bytes);
}

}  // namespace
}  // namespace miravue
