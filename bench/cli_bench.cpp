// Cost of building a plugin-sized command tree and rendering help, usage and completions.
#include <benchmark/benchmark.h>

#include <sstream>

#include "cli/command.hpp"

namespace {

// Each benchmark times a small command tree from construction to output: buildTree makes a root
// with six hidden commands and one get command, and run gives it an argument list and executes it.
// The tree writes its text to the caller's stream and its flag values to the caller's variables,
// so those must outlive it.
std::unique_ptr<cli::Command> buildTree(std::ostringstream& out, std::string& output,
                                        std::int32_t& verbose) {
  auto root = cli::Command::New(
      {.use = "namespaces", .shortHelp = "discover namespaces", .disableAutoGenTag = true});
  root->SetOut(&out);
  root->SetErr(&out);
  for (const char* name :
       {"describe", "version", "info", "lint", "generate-docs", "post-install"}) {
    // The handlers do no work, so the figures hold only the tree's own cost.
    root->AddCommand(cli::Command::New(
        {.use = name,
         .shortHelp = name,
         .hidden = true,
         .run = [](cli::Command&, const std::vector<std::string>&) { return base::Error(); }}));
  }
  auto get = cli::Command::New(
      {.use = "get",
       .shortHelp = "Get namespaces",
       .longHelp = "Get namespaces",
       .example = "\n\tzarn namespaces get\n\t",
       .run = [](cli::Command&, const std::vector<std::string>&) { return base::Error(); }});
  get->PersistentFlags().Int32Var(&verbose, "verbose", "v", 3, "Number for the log level");
  get->Flags().StringVar(&output, "output", "o", "", "Output format (yaml|json|table)");
  root->AddCommand(std::move(get));
  return root;
}

void run(benchmark::State& state, std::vector<std::string> args) {
  for (auto _ : state) {
    std::ostringstream out;
    std::string output;
    std::int32_t verbose = 0;
    // Rebuilt in each iteration, so no parsed flag value reaches the next one. Declared after the
    // stream and variables, root is destroyed before them.
    auto root = buildTree(out, output, verbose);
    // Passed without a move, since the next iteration needs args again.
    root->SetArgs(args);
    benchmark::DoNotOptimize(root->Execute());
    benchmark::DoNotOptimize(out.str());
  }
}

void BM_BuildAndRootHelp(benchmark::State& state) { run(state, {"--help"}); }
void BM_BuildAndGetHelp(benchmark::State& state) { run(state, {"get", "-h"}); }
void BM_BuildAndRunGet(benchmark::State& state) { run(state, {"get", "-o", "json", "-v", "4"}); }
void BM_BuildAndComplete(benchmark::State& state) { run(state, {"__complete", "get", "-"}); }

BENCHMARK(BM_BuildAndRootHelp);
BENCHMARK(BM_BuildAndGetHelp);
BENCHMARK(BM_BuildAndRunGet);
BENCHMARK(BM_BuildAndComplete);

}  // namespace
