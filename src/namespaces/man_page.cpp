/*
 * Supplies the hand-written parts of the manual page and the hidden command that prints it.
 * ManPage returns the fixed text together with the date and the build's version, and the command
 * passes that to the generator along with the root of the command tree. The text about files,
 * variables and exit statuses is plain prose that nothing ties to the code it describes, so a
 * change in behaviour has to be carried over here by hand.
 */
#include "namespaces/man_page.hpp"

#include "base/build_info.hpp"

namespace namespaces {

// Builds a fresh value on every call, and the date goes in exactly as given.
cli::ManPageInfo ManPage(const std::string& date) {
  using P = cli::ManParagraph;
  // In the paragraphs below the first string is the term being explained and the second its text.
  // The description uses an empty term because its paragraphs explain no single item.
  return {
      .date = date,
      .source = std::string("namespaces ") + base::build::kVersion,
      .manual = "User Commands",
      .description =
          {
              P{"",
                "namespaces is a plugin of the zarn command-line tool, which runs it as zarn "
                "namespaces. It answers one question: which Kubernetes namespaces may you use "
                "on the server of your current zarn context?"},
              P{"",
                "For a kubernetes context that points at a Supervisor, get lists the "
                "namespaces the Supervisor offers you and adds one context per namespace to "
                "the context's kubeconfig file, leaving its current context as it was. For "
                "an orbal context, get lists the supervisor namespaces of the context's "
                "projects, with the project of each."},
          },
      .sections =
          {
              {"ENVIRONMENT",
               {
                   P{"ZARN_CONFIG",
                     "The configuration file to read instead of "
                     "~/.config/zarn/config.yaml."},
                   P{"KUBECONFIG",
                     "A colon-separated list of kubeconfig files; the first that "
                     "exists (else the first) is the one written when the "
                     "context names none. Unset: ~/.kube/config."},
                   P{"ZARN_CLI_LOG_LEVEL",
                     "The level of the runtime's log messages on "
                     "standard error."},
                   P{"ZARN_CLI_NO_COLOR, NO_COLOR",
                     "When either is set and not empty, help text is written without styling."},
                   P{"TERM", "When it is dumb, help text is written without styling."},
                   P{"ZARN_CLI_INVOKED_GROUP, ZARN_CLI_INVOKED_COMMAND, "
                     "ZARN_CLI_COMMAND_MAPPED_FROM",
                     "Set by zarn when it runs a command under another name; help text then "
                     "shows the words you typed."},
                   P{"HOME",
                     "The home directory, where the configuration and the default "
                     "kubeconfig are found."},
               }},
              {"FILES",
               {
                   P{"~/.config/zarn/config.yaml",
                     "The configuration shared by zarn and its plugins: the contexts and the "
                     "active context of each type. Read only."},
                   P{"~/.config/zarn/.zarn.lock",
                     "The lock taken around every read of the configuration, shared with the "
                     "other zarn programs."},
                   P{"~/.kube/config",
                     "The kubeconfig of the current context (this file unless the context or "
                     "KUBECONFIG names another), to which get adds the namespaces' contexts."},
                   P{"~/.kube/config.lock",
                     "Created beside the kubeconfig, as kubectl does, while the kubeconfig is "
                     "rewritten."},
               }},
              {"EXIT STATUS",
               {
                   P{"0", "Success."},
                   P{"1", "The command failed, or a log file could not be written."},
                   P{"2", "The configuration lock could not be taken or released."},
               }},
              {"EXAMPLES",
               {
                   P{"zarn namespaces get", "Lists the namespaces you may use, one a line."},
                   P{"zarn namespaces get -o table",
                     "The same as a table; json and yaml give "
                     "the records."},
                   P{"source <(namespaces completion bash)",
                     "Loads completion for the current bash session."},
               }},
          },
  };
}

// Call this after `generate-docs` has been added to the root; the search runs once, at the time of
// the call, and a command added later would not get the `man` child.
void AddManPageCommand(cli::Command& root) {
  for (cli::Command* child : root.Children()) {
    // The match is on the exact command name, so renaming `generate-docs` elsewhere would silently
    // drop the manual page command.
    if (child->Name() != "generate-docs") continue;
    // The new command goes into the child's own list, not into the root's list that this loop is
    // walking. The hook captures nothing, so it does not depend on `root` staying in scope.
    child->AddCommand(cli::Command::New({
        .use = "man DATE",
        .shortHelp = "Write the manual page of the CLI to standard output",
        .hidden = true,
        .run = [](cli::Command& cmd, const std::vector<std::string>& args) -> base::Error {
          // The number of arguments is what is tested here, not the form of the date. No argument,
          // or two, gives the error; a single one is printed on the page as it stands.
          if (args.size() != 1) return base::Error("man: give the date of the page, YYYY-MM-DD");
          // The root is looked up when the command runs, so the page also covers commands that
          // were added to the tree after this one.
          const cli::Command* top = cmd.Root();
          return cli::GenManPage(*top, cmd.OutOrStdout(), ManPage(args[0]));
        },
    }));
    // Stopping at the first match keeps the command from being added twice.
    return;
  }
}

}  // namespace namespaces
