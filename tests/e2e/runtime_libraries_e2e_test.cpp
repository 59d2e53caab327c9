// libcurl and the TLS library are loaded at run time by their sonames: the program runs on a
// machine that has only the runtime libraries, without the links their development packages
// add (libcurl.so, libssl.so, libcrypto.so), and names the library it could not load.
#include <dlfcn.h>
#include <link.h>
#include <openssl/opensslv.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "e2e_fixture.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The directory the dynamic linker finds `soname` in, "" when it finds none.
fs::path libraryDir(const std::string& soname) {
  void* handle = ::dlopen(soname.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!handle) return {};
  link_map* map = nullptr;
  fs::path dir;
  if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map) {
    dir = fs::canonical(fs::path(map->l_name).parent_path());
  }
  ::dlclose(handle);
  return dir;
}

TEST(RuntimeLibraries, TheProgramNeedsOnlyTheRuntimeLibrariesAndNamesAMissingOne) {
  const std::string curl = "libcurl.so.4";
  const std::string tls = "libssl.so." + std::to_string(OPENSSL_VERSION_MAJOR);
  const std::string crypto = "libcrypto.so." + std::to_string(OPENSSL_VERSION_MAJOR);
  const fs::path curlDir = libraryDir(curl);
  ASSERT_FALSE(curlDir.empty()) << curl << " is not installed";
  struct Case {
    std::string name;
    // What else changes in libcurl's directory, through the namespace's view of it.
    std::function<void(const fs::path& dir)> change;
    int wantExit;
    std::vector<std::string> wantInError;
  };
  const Case cases[] = {
      {"runtime libraries only", [](const fs::path&) {}, 0, {}},
      {"no libcurl",
       [&](const fs::path& dir) { fs::remove(dir / curl); },
       1,
       {"Error: unable to load " + curl + ": " + curl + ": cannot open shared object file"}},
      {"a libcurl without its functions",
       [&](const fs::path& dir) {
         fs::remove(dir / curl);
         fs::create_symlink(crypto, dir / curl);
       },
       1,
       {"Error: unable to load " + curl + ": ", "undefined symbol: curl_global_init"}},
  };
  const std::string address = "127.0.0.225";
  support::FakeCluster cluster(
      address, 443,
      {.workloadsBody = support::WorkloadsReply(
           {{"dev", address, 6443, {}}, {"elsewhere", "10.9.9.8", 6443, {}}})});
  Home home(cluster);
  home.UseSupervisor("https://" + address);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string whyNot;
    auto mounts = support::MountNamespace::Make(whyNot);
    if (!mounts) GTEST_SKIP() << whyNot;
    // Each directory of the three libraries under an overlay whose changes live on a tmpfs.
    support::TempDir changes;
    ASSERT_EQ(mounts->MountTmpfs(changes.Path(), "size=1m,mode=0755"), "");
    std::set<fs::path> dirs;
    for (const auto& soname : {curl, tls, crypto}) {
      const fs::path dir = libraryDir(soname);
      ASSERT_FALSE(dir.empty()) << soname << " is not installed";
      dirs.insert(dir);
    }
    int n = 0;
    for (const fs::path& dir : dirs) {
      const fs::path upper = changes.Path() / ("upper" + std::to_string(n));
      const fs::path work = changes.Path() / ("work" + std::to_string(n++));
      fs::create_directory(mounts->Inside(upper));
      fs::create_directory(mounts->Inside(work));
      if (std::string e = mounts->MountOverlay(dir, upper, work); !e.empty()) GTEST_SKIP() << e;
      // The development links: every symbolic link named "*.so".
      for (const auto& entry : fs::directory_iterator(mounts->Inside(dir))) {
        if (entry.is_symlink() && entry.path().extension() == ".so") fs::remove(entry.path());
      }
    }
    for (const char* link : {"libcurl.so", "libssl.so", "libcrypto.so"}) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(mounts->Inside(curlDir / link)))) << link;
    }
    c.change(mounts->Inside(curlDir));

    auto got = home.Run({"get"}, mounts.get());
    EXPECT_EQ(got.exitCode, c.wantExit) << got.err << got.out;
    if (c.wantExit == 0) {
      EXPECT_EQ(got.out, "You have access to the following namespaces:\n\tdev\n");
    }
    for (const auto& want : c.wantInError)
      EXPECT_NE(got.err.find(want), std::string::npos) << got.err;
  }
  // The machine's own directory is as it was.
  EXPECT_TRUE(fs::exists(curlDir / curl));
}

}  // namespace
}  // namespace e2e
