/*
 * Tests the secret that grants access. NewCapability makes a 32-hex-digit secret, and GrantedBy
 * checks a request target's k query parameter against it. LoadOrCreateCapability keeps one secret
 * in a file and reuses it across calls. It replaces the secret when the file's text, or on POSIX
 * its permissions, do not fit. Each file test works in its own temporary folder.
 */
#include "http/capability.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace miravue::player_service {
namespace {

namespace fs = std::filesystem;

// 32 lower-case hex digits (gtest's regular expressions on Windows know no classes).
bool IsSecretText(const std::string& text) {
    // The check is done by hand, and upper-case hex digits fail it.
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Two calls giving different text is the only check on randomness here.
TEST(CapabilityTest, NewSecretsAre128RandomBits) {
    const auto first = NewCapability();
    const auto second = NewCapability();
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(IsSecretText(first->secret())) << first->secret();
    EXPECT_NE(first->secret(), second->secret());
}

// Only a parameter named exactly k, whose value equals the secret in full, grants access. A longer
// value, a different value or a name like kk does not.
TEST(CapabilityTest, GrantedByTheQueryOnly) {
    const Capability capability(std::string(32, 'a'));
    const std::string secret(32, 'a');
    EXPECT_TRUE(capability.GrantedBy("/play?k=" + secret + "&u=x"));
    EXPECT_FALSE(capability.GrantedBy("/play?u=x"));
    EXPECT_FALSE(capability.GrantedBy("/play?kk=" + secret));
    EXPECT_FALSE(capability.GrantedBy("/play?k=" + secret + "0"));
    EXPECT_FALSE(capability.GrantedBy("/play?k=" + std::string(32, 'b')));
    // No secret at all grants nothing, not even an empty one.
    EXPECT_FALSE(Capability("").GrantedBy("/play?k=&u=x"));
}

class CapabilityFileTest : public testing::Test {
  protected:
    // A random number in the folder name keeps runs apart, and the folder is removed both before
    // and after each test.
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("capability_test_" + std::to_string(std::random_device()()));
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

// The missing folders on the way are created, and the second call reads the same secret back. On
// POSIX the file ends up readable and writable by its owner only, and its folder is open to the
// owner only.
TEST_F(CapabilityFileTest, TheLoginKeepsOneSecret) {
    const fs::path path = dir_ / "runtime" / "miravue" / "key";
    std::string error;
    const auto first = LoadOrCreateCapability(path, error);
    ASSERT_TRUE(first) << error;
    const auto again = LoadOrCreateCapability(path, error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(first->secret(), again->secret());
#ifndef _WIN32
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(path.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
#endif
}

// The file is made owner-only first, so only its content, not its mode, makes it unusable.
TEST_F(CapabilityFileTest, AFileThatHoldsNoSecretIsReplaced) {
    const fs::path path = dir_ / "key";
    fs::create_directories(dir_);
    std::ofstream(path) << "not a secret";
#ifndef _WIN32
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
#endif
    std::string error;
    const auto capability = LoadOrCreateCapability(path, error);
    ASSERT_TRUE(capability) << error;
    EXPECT_TRUE(IsSecretText(capability->secret())) << capability->secret();
}

#ifndef _WIN32
// The content is a valid secret, but its group and other read bits cause it to be replaced with a
// new one.
TEST_F(CapabilityFileTest, ASecretOthersCanReadIsNoSecret) {
    const fs::path path = dir_ / "key";
    fs::create_directories(dir_);
    std::ofstream(path) << std::string(32, 'e');
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
    std::string error;
    const auto capability = LoadOrCreateCapability(path, error);
    ASSERT_TRUE(capability) << error;
    EXPECT_NE(capability->secret(), std::string(32, 'e'));
}
#endif

// A regular file standing where a folder must go makes creation fail: the call returns nothing and
// fills in error.
TEST_F(CapabilityFileTest, AFolderThatCannotBeMadeIsSaid) {
    fs::create_directories(dir_);
    std::ofstream(dir_ / "file") << "in the way";
    std::string error;
    EXPECT_FALSE(LoadOrCreateCapability(dir_ / "file" / "miravue" / "key", error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace miravue::player_service
