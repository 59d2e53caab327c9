// The install rules and the Debian package, checked as a user on a Debian machine sees them:
// installed into a temporary prefix, and the package unpacked into a temporary directory.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/text_diff.hpp"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Where the completion scripts go below the prefix, and the shell that writes each.
const std::pair<const char*, const char*> kScripts[] = {
    {"share/bash-completion/completions/namespaces", "bash"},
    {"share/zsh/vendor-completions/_namespaces", "zsh"},
    {"share/fish/vendor_completions.d/namespaces.fish", "fish"},
};

// The manual page below the prefix.
constexpr const char* kManPage = "share/man/man1/namespaces.1.gz";

// Files below `dir`, as paths relative to it, sorted.
Strings filesBelow(const fs::path& dir) {
  Strings out;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_directory()) out.push_back(fs::relative(entry.path(), dir).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

Strings lines(const std::string& text) {
  Strings out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Runs `argv`, failing the test when it does not exit 0; returns what it printed.
std::string run(const Strings& argv) {
  support::ProcessResult r = support::RunProcess(argv, {.timeoutSeconds = 120});
  EXPECT_EQ(r.exitCode, 0) << argv[0] << " " << (argv.size() > 1 ? argv[1] : "") << ": " << r.err;
  return r.out;
}

// Installs the build directory into a fresh prefix.
struct Installed {
  support::TempDir prefix;
  Installed() { run({CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", prefix.Path().string()}); }
};

TEST(Install, PutsTheProgramAndItsOwnCompletionScriptsUnderThePrefix) {
  Installed installed;
  const fs::path& prefix = installed.prefix.Path();
  Strings want = {"bin/namespaces", kManPage, "share/doc/namespaces/changelog.gz",
                  "share/doc/namespaces/copyright"};
  for (const auto& [file, shell] : kScripts) want.push_back(file);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(filesBelow(prefix), want);

  const std::string program = (prefix / "bin/namespaces").string();
  EXPECT_EQ(run({program, "version"}), run({NAMESPACES_BIN, "version"}));
  for (const auto& [file, shell] : kScripts) {
    SCOPED_TRACE(file);
    std::string script = support::ReadAll(prefix / file);
    EXPECT_NE(script.find("__complete"), std::string::npos);
    EXPECT_EQ(script, run({program, "completion", shell}));
  }
}

// The package made once by the `package_build` test, unpacked into a temporary directory.
class Package : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::path dir = fs::path(BUILD_DIR) / "package-test";
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().extension() == ".deb") debs_.push_back(entry.path());
    }
    ASSERT_EQ(debs_.size(), 1u) << "one package expected in " << dir;
    run({"dpkg-deb", "-x", debs_[0].string(), unpacked_.Path().string()});
  }

  std::string field(const std::string& name) {
    std::string value = run({"dpkg-deb", "-f", debs_[0].string(), name});
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }

  fs::path program() const { return unpacked_ / "usr/bin/namespaces"; }

  std::vector<fs::path> debs_;
  support::TempDir unpacked_;
};

TEST_F(Package, IsNamedAfterVersionAndArchitectureAndHoldsTheInstalledFiles) {
  const std::string version = field("Version");
  const std::string arch = lines(run({"dpkg", "--print-architecture"})).at(0);
  EXPECT_EQ(debs_[0].filename(), "namespaces_" + version + "_" + arch + ".deb");
  EXPECT_EQ(field("Package"), "namespaces");
  EXPECT_EQ(field("Architecture"), arch);
  EXPECT_FALSE(field("Description").empty());

  // `namespaces version` prints "v" and the version of the package.
  EXPECT_EQ(run({program().string(), "version"}), "v" + version + "\n");

  Installed installed;
  Strings packaged = filesBelow(unpacked_.Path() / "usr");
  EXPECT_EQ(packaged, filesBelow(installed.prefix.Path()));
  for (const auto& [file, shell] : kScripts) {
    SCOPED_TRACE(file);
    EXPECT_TRUE(support::SameText(support::ReadAll(unpacked_.Path() / "usr" / file),
                                  support::ReadAll(installed.prefix.Path() / file)));
  }
}

TEST_F(Package, HoldsTheManualPageGzippedAndRendering) {
  const fs::path page = unpacked_.Path() / "usr" / kManPage;
  const std::string packed = support::ReadAll(page);
  ASSERT_GE(packed.size(), 2u) << page;
  EXPECT_EQ(packed.substr(0, 2), "\x1f\x8b");  // gzip
  const std::string text = run({"gzip", "-dc", page.string()});
  EXPECT_TRUE(text.starts_with(".TH \"NAMESPACES\" 1 ")) << text.substr(0, 80);
  support::TempDir dir;
  const fs::path plain = dir.Path() / "namespaces.1";
  std::ofstream(plain) << text;
  // Nothing to warn about, and the page reads as the program's help does.
  support::ProcessResult lint = support::RunProcess({"mandoc", "-T", "lint", plain.string()});
  EXPECT_EQ(lint.exitCode, 0) << lint.out << lint.err;
  EXPECT_EQ(lint.out + lint.err, "");
  std::string shown;  // without the overstrikes of bold and underlined letters
  for (char c : run({"mandoc", "-T", "ascii", "-O", "width=100", plain.string()})) {
    if (c != '\b') shown += c;
    if (c == '\b' && !shown.empty()) shown.pop_back();
  }
  for (const char* part :
       {"NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "EXIT STATUS", "ENVIRONMENT", "FILES",
        "EXAMPLES", "namespaces get", "KUBECONFIG", "ZARN_CONFIG", ".zarn.lock"}) {
    EXPECT_NE(shown.find(part), std::string::npos) << part;
  }
  EXPECT_NE(shown.find("  -o, --output string   Output format (yaml|json|table)\n"),
            std::string::npos)
      << shown;
}

// Nothing lintian reports, down to its informational tags, unless the package overrides it with a
// reason. A sanitizer or fuzz build is not hardened, which lintian reports at that level.
TEST_F(Package, LintianReportsNothing) {
  Strings argv = {"lintian", "--no-tag-display-limit", "--fail-on"};
  argv.push_back(HARDENED ? "error,warning,info" : "error,warning");
  if (HARDENED) argv.push_back("--display-info");
  argv.push_back(debs_[0].string());
  support::ProcessResult r = support::RunProcess(argv, {.timeoutSeconds = 280});
  ASSERT_NE(r.exitCode, 127) << "lintian is not installed (./dev deps installs it)";
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  for (const std::string& line : lines(r.out)) {
    EXPECT_FALSE(line.starts_with("E: ") || line.starts_with("W: ") ||
                 (HARDENED && line.starts_with("I: ")))
        << line;
  }
}

// The program is built as Debian builds its packages: position-independent, with the stack
// protector, fortified libc calls, and relocations made read-only after binding them all at
// start-up. (Control-flow protection is not among the flags dpkg-buildflags gives here.)
TEST_F(Package, ProgramIsHardened) {
  if (!HARDENED) GTEST_SKIP() << "a sanitizer or fuzz build is not hardened";
  support::ProcessResult r =
      support::RunProcess({"hardening-check", "--nocfprotection", program().string()});
  ASSERT_NE(r.exitCode, 127) << "hardening-check is not installed (./dev deps installs devscripts)";
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  for (const char* feature :
       {"Position Independent Executable: yes", "Stack protected: yes",
        "Fortify Source functions: yes", "Read-only relocations: yes", "Immediate binding: yes"}) {
    EXPECT_NE(r.out.find(feature), std::string::npos) << feature << " is missing from\n" << r.out;
  }
}

// The Debian packages that hold the shared libraries at `paths` (as the loader found them), by
// path; a library no package holds is left out.
std::map<fs::path, std::string> packagesOf(const std::vector<fs::path>& paths) {
  // dpkg knows a file under the path its package ships, which merged /usr may make differ
  // from the loader's: look each name up anywhere and keep the entries that are the same file.
  Strings argv = {"dpkg-query", "-S"};
  for (const fs::path& path : paths) argv.push_back("*/" + path.filename().string());
  support::ProcessResult r = support::RunProcess(argv);  // exits 1 when a name is not found
  std::map<fs::path, std::string> found;
  for (const std::string& line : lines(r.out)) {
    std::size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    std::string package = line.substr(0, colon);
    if (package.find(',') != std::string::npos) continue;  // a path several packages share
    fs::path listed = line.substr(colon + 2);
    std::error_code ec;
    fs::path real = fs::canonical(listed, ec);
    for (const fs::path& path : paths) {
      if (listed.filename() == path.filename() && !ec && real == fs::canonical(path)) {
        found[path] = package.substr(0, package.find(':'));  // without ":amd64"
      }
    }
  }
  return found;
}

// The package names in a Depends field (alternatives included, versions and architectures off).
std::set<std::string> dependencyNames(const std::string& depends) {
  std::set<std::string> names;
  std::string current;
  bool inName = true;
  for (char c : depends + ",") {
    if (c == ',' || c == '|') {
      if (!current.empty()) names.insert(current);
      current.clear();
      inName = true;
    } else if (c == ' ' && current.empty()) {
      continue;
    } else if (c == ' ' || c == '(' || c == ':') {
      inName = false;
    } else if (inName) {
      current += c;
    }
  }
  return names;
}

TEST_F(Package, DependsNamesThePackageOfEverySharedLibraryItUses) {
  const std::set<std::string> depends = dependencyNames(field("Depends"));
  // The libraries the executable links, as the loader resolves them.
  Strings needed;
  for (const std::string& line : lines(run({"readelf", "-d", program().string()}))) {
    std::size_t open = line.find("(NEEDED)");
    if (open == std::string::npos) continue;
    std::size_t start = line.find('[', open), end = line.find(']', open);
    if (start != std::string::npos && end != std::string::npos) {
      needed.push_back(line.substr(start + 1, end - start - 1));
    }
  }
  ASSERT_FALSE(needed.empty());
  std::map<std::string, fs::path> resolved;
  for (const std::string& line : lines(run({"ldd", program().string()}))) {
    std::istringstream words(line);
    std::string name, arrow, path;
    if (words >> name >> arrow >> path && arrow == "=>") resolved[name] = path;
  }
  std::vector<fs::path> libraries;
  for (const std::string& name : needed) {
    ASSERT_TRUE(resolved.count(name)) << "the loader does not find " << name;
    libraries.push_back(resolved[name]);
  }
  // Not linked, libcurl and the TLS library are opened by their sonames when the program first
  // sends a request.
  for (const char* soname : {"libcurl.so.4", "libssl.so.3"}) {
    const std::string_view stem = std::string_view(soname).substr(0, 7);
    if (std::any_of(needed.begin(), needed.end(),
                    [&](const std::string& name) { return name.starts_with(stem); })) {
      continue;
    }
    void* opened = ::dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(opened, nullptr) << ::dlerror();
    link_map* map = nullptr;
    ASSERT_EQ(::dlinfo(opened, RTLD_DI_LINKMAP, &map), 0) << ::dlerror();
    libraries.push_back(map->l_name);
    ::dlclose(opened);
  }
  const std::map<fs::path, std::string> packages = packagesOf(libraries);
  for (const fs::path& library : libraries) {
    SCOPED_TRACE(library.string());
    auto package = packages.find(library);
    ASSERT_NE(package, packages.end()) << "no package holds " << library;
    EXPECT_TRUE(depends.count(package->second))
        << package->second << " is missing from " << field("Depends");
  }
}

}  // namespace
