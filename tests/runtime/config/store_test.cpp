/*
 * Runs the config store against real files in a temporary home: where the path comes from, what a
 * read creates on disk, and how document contents become contexts or error messages. Most tests
 * write a file, call GetActiveContext or GetContext, and compare the result. The last test instead
 * drives the internal steps in order: parse, prepare into root entries, convert to ClientConfig.
 * Environment overrides are scoped objects, so the previous values return when a block ends.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "store_fixture.hpp"
#include "support/process.hpp"

namespace runtime {
namespace {

// Doubles as the sign of an empty configuration: missing, blank and unreadable files all end in
// this message.
constexpr const char* kNoKubernetes = "no current context set for type \"kubernetes\"";

// The currentContext mapping comes last so that a test can append an indented line and extend it.
// The context "proj" refers to "lab" by name through its metadata.
constexpr const char* kTwoContexts = R"(contexts:
- name: lab
  contextType: kubernetes
  clusterOpts: {path: /kube/lab, context: lab-admin}
  additionalMetadata: {isFerrowEndpoint: true}
- name: proj
  contextType: orbal
  additionalMetadata: {parentContextName: lab}
currentContext:
  kubernetes: lab
  orbal: proj
)";

TEST_F(StoreTest, ConfigPathFromHomeOrOverride) {
  auto path = ClientConfigPath();
  ASSERT_TRUE(path) << path.error().Message();
  EXPECT_EQ(*path, home_.Path() / ".config/zarn/config.yaml");
  EXPECT_EQ(LocalDir().value(), home_.Path() / ".config/zarn");
  {
    support::ScopedEnv config("ZARN_CONFIG", "/etc/zarn.yaml");
    EXPECT_EQ(ClientConfigPath().value(), "/etc/zarn.yaml");
  }
  {
    // An override that is set but empty still counts: the path is empty and does not fall back to
    // the one under HOME.
    support::ScopedEnv config("ZARN_CONFIG", "");
    EXPECT_EQ(ClientConfigPath().value(), "");
  }
  // An empty HOME and an unset one must fail alike.
  for (std::optional<std::string> home :
       {std::optional<std::string>(""), std::optional<std::string>()}) {
    support::ScopedEnv noHome("HOME", home);
    support::ScopedEnv config("ZARN_CONFIG", "/etc/zarn.yaml");  // checked only after HOME
    auto failed = ClientConfigPath();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().Message(), "could not locate local zarn dir: $HOME is not defined");
  }
}

TEST_F(StoreTest, MissingFileCreatesLockButNotConfig) {
  auto got = GetActiveContext("kubernetes");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(), kNoKubernetes);
  // The expected modes allow for the umask: under 077, for example, the lock file's 0750 becomes
  // 0700.
  EXPECT_EQ(mode(zarnDir()), masked(0700));
  EXPECT_EQ(mode(lockPath()), masked(0750));
  EXPECT_EQ(std::filesystem::file_size(lockPath()), 0u);
  EXPECT_FALSE(std::filesystem::exists(configPath()));
}

TEST_F(StoreTest, AnswersBothQuestionsFromAFreshRead) {
  writeConfig(kTwoContexts);
  auto active = GetActiveContext("kubernetes");
  ASSERT_TRUE(active) << active.error().Message();
  EXPECT_EQ((*active)->Name, "lab");
  EXPECT_EQ((*active)->ClusterOpts->Path, "/kube/lab");
  // Comparing the optional with true also fails when the value is not a boolean.
  EXPECT_EQ((*active)->AdditionalMetadata.at("isFerrowEndpoint").AsBool(), true);

  auto orbal = GetActiveContext("orbal");
  ASSERT_TRUE(orbal);
  // Follows the link a caller would: the active orbal context is "proj", its parent is "lab", and
  // looking up "lab" by name gives the cluster context "lab-admin".
  const std::string* parent = (*orbal)->AdditionalMetadata.at("parentContextName").AsString();
  ASSERT_NE(parent, nullptr);
  auto byName = GetContext(*parent);
  ASSERT_TRUE(byName) << byName.error().Message();
  EXPECT_EQ((*byName)->ClusterOpts->Context, "lab-admin");

  // Changes stay in the caller's copy; the next call reads the file again.
  (*active)->ClusterOpts->Endpoint = "https://10.0.0.9";
  // The appended line is a second kubernetes key under currentContext, so this also shows that the
  // later duplicate wins: "proj" replaces "lab".
  writeConfig(std::string(kTwoContexts) + "  kubernetes: proj\n");
  auto again = GetActiveContext("kubernetes");
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)->Name, "proj");
  EXPECT_EQ((*active)->ClusterOpts->Endpoint, "https://10.0.0.9");
}

TEST_F(StoreTest, GetContextMessages) {
  writeConfig(kTwoContexts);
  EXPECT_EQ(GetContext("").error().Message(), "context name cannot be empty");
  EXPECT_EQ(GetContext("qa").error().Message(), "context qa not found");
  // The null entry ahead of "qa" must be passed over by the search by name.
  writeConfig("contexts:\n- ~\n- name: qa\n");
  EXPECT_TRUE(GetContext("qa"));
}

// Every input below yields an error value (never a crash) and leaves the file as it was.
TEST_F(StoreTest, BadFilesGiveErrorsAndStayUnwritten) {
  // 5000 open brackets, far past the 200 levels allowed.
  std::string deep = "a: " + std::string(5000, '[') + std::string(5000, ']') + "\n";
  // 50 MiB of a single comment. Parsed, it would be an empty document, so the size error shows
  // that the limit is applied to the file itself.
  std::string huge(50u << 20, '#');
  struct Case {
    std::string name;
    std::string content;
    std::string wantPrefix;
  };
  // Starts the messages for files refused while being read or parsed; "failed to convert" marks
  // documents that parsed but do not fit the configuration's shape.
  const std::string construct = "failed to construct struct from config data: ";
  // Lines and columns count from 1, bytes from 0. In the non-UTF-8 case "contexts:\n" takes 10
  // bytes, "- name: " 8 and "caf" 3, which puts the bad byte at 21. In the odd sequence,
  // currentContext pairs with its mapping while contexts is left without a value, so "lab" is
  // selected but cannot be found.
  const Case cases[] = {
      {"invalid yaml", "contexts: [a, b\n", construct},
      {"contexts string", "contexts: dev\ncurrentContext: {kubernetes: dev}\n",
       "failed to convert node to ClientConfig: line 1, column 11: contexts: expected a sequence"},
      {"scalar document", "just some text\n", kNoKubernetes},
      {"odd sequence", "- currentContext\n- {kubernetes: lab}\n- contexts\n",
       "unable to get current context: could not find context \"lab\""},
      {"flow sequence of three", "[a, b, c]", kNoKubernetes},
      {"empty file", "", kNoKubernetes},
      {"comments only", "# nothing here\n\n   \n# still nothing\n", kNoKubernetes},
      {"document end only", "---\n...\n", kNoKubernetes},
      {"non-utf8", "contexts:\n- name: caf\xe9\n",
       construct + configPath().string() + ": invalid UTF-8 at byte 21"},
      {"50 MB", huge, construct + configPath().string() + " is larger than"},
      {"deep nesting", deep, construct + "document nested deeper than 200 levels"},
      {"bad expiration",
       "contexts:\n- name: lab\n  globalOpts: {auth: {expiration: yesterday}}\n"
       "currentContext: {kubernetes: lab}\n",
       "failed to convert node to ClientConfig: line 3, column 35: "
       "contexts[0].globalOpts.auth.expiration: parsing time \"yesterday\""},
      {"sequence as key", "- [a]\n- b\n",
       "failed to convert node to ClientConfig: line 1, column 3: mapping key must be a scalar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeConfig(c.content);
    // Taken after the test's own write, so a later change of time or size could only come from the
    // read.
    auto written = std::filesystem::last_write_time(configPath());
    auto got = GetActiveContext("kubernetes");
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().Message().starts_with(c.wantPrefix))
        << got.error().Message().substr(0, 300);
    EXPECT_EQ(std::filesystem::last_write_time(configPath()), written);
    EXPECT_EQ(std::filesystem::file_size(configPath()), c.content.size());
  }
}

TEST_F(StoreTest, EvenSequenceDocumentPairsUp) {
  // Items 1 and 2 form one key and value, items 3 and 4 the next, giving the same configuration as
  // a mapping would.
  writeConfig("- currentContext\n- {kubernetes: lab}\n- contexts\n- [{name: lab}]\n");
  auto got = GetActiveContext("kubernetes");
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ((*got)->Name, "lab");
}

TEST_F(StoreTest, FerrowFlagWrittenAsStringStaysAString) {
  writeConfig(
      "contexts:\n- name: lab\n  additionalMetadata: {isFerrowEndpoint: \"true\"}\n"
      "currentContext: {kubernetes: lab}\n");
  auto got = GetActiveContext("kubernetes");
  ASSERT_TRUE(got);
  // The quotes make the YAML value a string, and decoding keeps that type: AsBool is empty rather
  // than true.
  const MetadataValue& flag = (*got)->AdditionalMetadata.at("isFerrowEndpoint");
  EXPECT_FALSE(flag.AsBool().has_value());
  ASSERT_NE(flag.AsString(), nullptr);
  EXPECT_EQ(*flag.AsString(), "true");
}

TEST_F(StoreTest, UnreadableConfigPathsReadAsEmpty) {
  std::filesystem::create_directories(configPath());  // a directory where the file should be
  EXPECT_EQ(GetActiveContext("kubernetes").error().Message(), kNoKubernetes);
  // The path must be free before mkfifo, which fails if the name exists.
  std::filesystem::remove(configPath());
  // A FIFO with no writer must not block the read.
  ASSERT_EQ(::mkfifo(configPath().c_str(), 0600), 0);
  EXPECT_EQ(GetActiveContext("kubernetes").error().Message(), kNoKubernetes);
}

TEST_F(StoreTest, OverrideInMissingDirectoryGetsLockDirectory) {
  auto dir = home_ / "elsewhere/deeper";
  // The lock file sits beside the overriding config path, so both missing directory levels are
  // created for it, but not the config file.
  support::ScopedEnv config("ZARN_CONFIG", (dir / "config.yaml").string());
  EXPECT_EQ(GetActiveContext("kubernetes").error().Message(), kNoKubernetes);
  EXPECT_EQ(mode(home_ / "elsewhere"), masked(0700));
  EXPECT_EQ(mode(dir), masked(0700));
  EXPECT_TRUE(std::filesystem::exists(dir / ".zarn.lock"));
  EXPECT_FALSE(std::filesystem::exists(dir / "config.yaml"));
}

TEST_F(StoreTest, EmptyOverrideLocksInWorkingDirectory) {
  support::TempDir work;
  // The working directory belongs to the whole process, so a child is used to change it. An empty
  // config path has no directory part, which puts the lock file in that directory and leaves the
  // one under HOME uncreated.
  auto result = support::RunInChild(
      [] {
        auto got = GetActiveContext("orbal");
        std::printf("%s", got ? "found" : got.error().Message().c_str());
        return 0;
      },
      {.env = {{"ZARN_CONFIG", ""}}, .workDir = work.Path().string()});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "no current context set for type \"orbal\"");
  EXPECT_TRUE(std::filesystem::exists(work / ".zarn.lock"));
  EXPECT_FALSE(std::filesystem::exists(zarnDir()));
}

TEST_F(StoreTest, DocumentIsNormalisedToTheRootEntries) {
  auto fresh = internal::newClientConfigNode();
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(fresh->Root().IsMap());
  EXPECT_EQ(fresh->Root().size(), 0u);

  // The unknown tag must not stop the mapping from being read as one.
  writeConfig("!custom {b: 1, a: 2, b: 3}");
  auto read = internal::getConfigNode();
  ASSERT_TRUE(read) << read.error().Message();
  auto prepared = internal::prepareClientConfigNode(std::move(*read));
  ASSERT_TRUE(prepared);
  std::string entries;
  for (const auto& [key, value] : prepared->Entries()) {
    entries += key.Scalar() + ": " + value.Scalar() + "\n";
  }
  EXPECT_EQ(entries, "b: 1\na: 2\nb: 3\n");  // entries kept in order, duplicates too

  // A sequence's items pair up as keys and values; a last odd item is a key with a null value.
  auto sequence = internal::parseConfigText("[contexts, [{name: a}], certs]");
  ASSERT_TRUE(sequence);
  auto paired = internal::prepareClientConfigNode(std::move(*sequence));
  ASSERT_TRUE(paired);
  ASSERT_EQ(paired->Entries().size(), 2u);
  // Either form is accepted for the missing value of "certs"; the decode below must then take it
  // without an error.
  EXPECT_TRUE(paired->Entries()[1].second.IsNull() || !paired->Entries()[1].second.IsDefined());
  auto decoded = internal::convertNodeToClientConfig(*paired);
  ASSERT_TRUE(decoded) << decoded.error().Message();
  ASSERT_EQ(decoded->KnownContexts.size(), 1u);
  EXPECT_EQ(decoded->KnownContexts[0]->Name, "a");

  // A root that is a plain scalar or null has no entries and decodes to a default ClientConfig,
  // not to an error.
  for (const char* text : {"text", "~"}) {
    auto scalar = internal::prepareClientConfigNode(internal::parseConfigText(text).value());
    ASSERT_TRUE(scalar);
    EXPECT_TRUE(scalar->Entries().empty());
    auto config = internal::convertNodeToClientConfig(*scalar);
    ASSERT_TRUE(config);
    EXPECT_EQ(*config, ClientConfig{});
  }
}

}  // namespace
}  // namespace runtime
