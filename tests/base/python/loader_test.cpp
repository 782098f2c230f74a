/*
 * Checks the library loader against real and fake files: a failed load throws std::runtime_error
 * whose text begins with the path and then the system's message, a relative path is kept as an
 * absolute one, and a default or moved-from loader holds neither handle nor path. Mapping is
 * probed with dlopen and RTLD_NOLOAD, which hands back a handle only for a library already mapped,
 * so the last test can tell that destroying the loader released its library.
 */
#include "base/python/loader.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tests/support/temp_home.h"

namespace {

const std::filesystem::path trenka_library = std::filesystem::path(OMBRIX_BIN_DIR) / "libtrenka.so";

// Gives the exception text, or an empty string when construction succeeds, so a test expecting
// failure always has a message to check.
std::string load_error(const std::filesystem::path& path) {
  try {
    trenka::dll::Loader loader(path);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST(Loader, MissingFileNamesThePathAndTheSystemText) {
  const auto path = ombrix::test::home() / "missing" / "libnothing.so";
  const std::string message = load_error(path);
  const std::string prefix = "Could not load dynamic library at " + path.string() + ". System error message: ";
  // rfind from position 0 can only match at the very start, so a result of 0 means the message
  // begins with the prefix.
  ASSERT_EQ(message.rfind(prefix, 0), 0u) << message;
  EXPECT_NE(message.find("No such file or directory"), std::string::npos) << message;
}

TEST(Loader, FileThatIsNoLibraryIsRefused) {
  const auto path = ombrix::test::home() / "text.so";
  ombrix::test::write_file(path, "not a shared object\n");
  const std::string message = load_error(path);
  EXPECT_EQ(message.rfind("Could not load dynamic library at " + path.string() + ". System error message: ", 0), 0u)
      << message;
}

TEST(Loader, RelativePathIsMadeAbsolute) {
  const auto relative = std::filesystem::relative(trenka_library);
  ASSERT_TRUE(relative.is_relative());
  trenka::dll::Loader loader(relative);
  EXPECT_TRUE(loader.path.is_absolute());
  EXPECT_TRUE(std::filesystem::equivalent(loader.path, trenka_library));
  // A non-null symbol shows that the handle opened through the relative path is usable.
  EXPECT_NE(loader.symbol("_ZN6python9Py_DecRefE"), nullptr);
}

TEST(Loader, EmptyLoaderHoldsNothing) {
  trenka::dll::Loader loader;
  EXPECT_EQ(loader.handle, nullptr);
  EXPECT_TRUE(loader.path.empty());
  EXPECT_EQ(loader.symbol("anything"), nullptr);
}

TEST(Loader, MovedFromLoaderFreesNothing) {
  trenka::dll::Loader first(trenka_library);
  void* handle = first.handle;
  trenka::dll::Loader second(std::move(first));
  EXPECT_EQ(first.handle, nullptr);
  EXPECT_TRUE(first.path.empty());
  EXPECT_EQ(second.handle, handle);
  trenka::dll::Loader third;
  third = std::move(second);
  EXPECT_EQ(third.handle, handle);
  EXPECT_EQ(second.handle, nullptr);
}

TEST(Loader, SamePathTwiceGivesOneHandle) {
  trenka::dll::Loader first(trenka_library);
  trenka::dll::Loader second(trenka_library);
  EXPECT_EQ(first.handle, second.handle);
}

TEST(Loader, DestroyingReleasesTheLibrary) {
  // A library nothing else holds: after the loader goes, it is no longer mapped.
  const std::filesystem::path fake = OMBRIX_FAKE_RUNTIME;
  {
    trenka::dll::Loader loader(fake);
    void* probe = dlopen(fake.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(probe, nullptr);
    // The probe's own reference is dropped at once, so after the scope only the loader's release
    // decides whether the library is still mapped.
    dlclose(probe);
  }
  void* after = dlopen(fake.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_EQ(after, nullptr);
  if (after != nullptr) dlclose(after);
}

}  // namespace
