// Command nodes: the tree, names, kinds, flag views and streams.
#include "cli/command.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace cli {
namespace {

// Builds and queries a tree in which a node owns its children and points back to its parent with a
// raw pointer. Paths, inherited flags and streams are worked out on request by walking up that
// chain, while the two padding maxima are cached: AddCommand raises them and RemoveCommand
// measures them again. Flag views hold the same Flag objects as the command's own sets, so what a
// parse through a view stores is seen by the command. Attaching a node clears the root's prepared_
// mark, and Prepare sets it again once its additions are made.
constexpr int kMinPadding = 11;

int byteLength(const std::string& s) { return static_cast<int>(s.size()); }

}  // namespace

// Only the first word is reported: {"x", "y"} given to "app run" yields unknown command "x" for
// "app run". The default-constructed error means success.
Hook NoArgs() {
  return [](Command& cmd, const std::vector<std::string>& args) -> base::Error {
    if (args.empty()) return {};
    return base::Error("unknown command \"" + args[0] + "\" for \"" + cmd.CommandPath() + "\"");
  };
}

// Both flag sets are created here because the accessors dereference them without a null check.
Command::Command(CommandSpec spec)
    : CommandSpec(std::move(spec)),
      flags_(std::make_shared<FlagSet>()),
      persistentFlags_(std::make_shared<FlagSet>()) {}

Command::~Command() = default;

Command* Command::AddCommand(std::unique_ptr<Command> child) {
  if (!child) return nullptr;
  // The check has to run before parent_ is set. A cycle would make every upward walk, such as
  // Root(), run forever.
  for (const Command* p = this; p != nullptr; p = p->parent_) {
    if (p == child.get()) {
      // Programmer error: the tree would own itself.
      std::fputs("cli: a command cannot be added below itself\n", stderr);
      std::abort();
    }
  }
  Command* raw = child.get();
  // The parent link comes first because Root() and CommandPath() below depend on it. Adding
  // "deploy" to root "app" then measures "app deploy" as 10 bytes and the name as 6.
  raw->parent_ = this;
  Root()->prepared_ = false;
  maxCommandPathLen_ = std::max(maxCommandPathLen_, byteLength(raw->CommandPath()));
  maxNameLen_ = std::max(maxNameLen_, byteLength(raw->Name()));
  children_.push_back(std::move(child));
  return raw;
}

void Command::AddCommands(std::vector<std::unique_ptr<Command>> children) {
  for (auto& child : children) AddCommand(std::move(child));
}

// Matches by address among direct children only, so a deeper descendant gives nullptr.
std::unique_ptr<Command> Command::RemoveCommand(Command* child) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [child](const auto& c) { return c.get() == child; });
  if (it == children_.end()) return nullptr;
  // Moving the pointer out first leaves an empty slot for erase, so the node survives.
  std::unique_ptr<Command> out = std::move(*it);
  children_.erase(it);
  out->parent_ = nullptr;
  // The caller may destroy the node, so these raw pointers must not keep referring to it.
  if (helpCommand_ == child) helpCommand_ = nullptr;
  if (completionCommand_ == child) completionCommand_ = nullptr;
  // A maximum cannot be lowered from the removed lengths alone, hence the full pass over the
  // remaining children.
  remeasure();
  return out;
}

void Command::remeasure() {
  maxCommandPathLen_ = maxNameLen_ = 0;
  for (const auto& c : children_) {
    maxCommandPathLen_ = std::max(maxCommandPathLen_, byteLength(c->CommandPath()));
    maxNameLen_ = std::max(maxNameLen_, byteLength(c->Name()));
  }
}

Command* Command::Root() {
  Command* c = this;
  while (c->parent_ != nullptr) c = c->parent_;
  return c;
}

std::vector<Command*> Command::Children() const {
  std::vector<Command*> out;
  out.reserve(children_.size());
  for (const auto& c : children_) out.push_back(c.get());
  return out;
}

std::vector<Command*> Command::Commands() const {
  std::vector<Command*> out = Children();
  // Names compare by byte value, so "Zip" sorts before "add".
  std::stable_sort(out.begin(), out.end(),
                   [](const Command* a, const Command* b) { return a->Name() < b->Name(); });
  return out;
}

// The copy starts unprepared, with no parent, help or completion pointer and no parsed arguments.
// Since the flag sets themselves are shared, a flag added to either node shows up on both.
std::unique_ptr<Command> Command::CopySettings() const {
  auto copy = std::make_unique<Command>(static_cast<const CommandSpec&>(*this));
  copy->flags_ = flags_;
  copy->persistentFlags_ = persistentFlags_;
  copy->out_ = out_;
  copy->err_ = err_;
  copy->args_ = args_;
  copy->maxCommandPathLen_ = maxCommandPathLen_;
  copy->maxNameLen_ = maxNameLen_;
  return copy;
}

std::unique_ptr<Command> Command::Clone() const {
  std::unique_ptr<Command> copy = CopySettings();
  for (const auto& child : children_) {
    Command* added = copy->AddCommand(child->Clone());
    // The special pointers are mapped by identity to the new nodes, as the source's pointers lead
    // into the source tree.
    if (child.get() == helpCommand_) copy->helpCommand_ = added;
    if (child.get() == completionCommand_) copy->completionCommand_ = added;
  }
  // Keep the measured paddings of the source, which may include children detached since.
  copy->maxCommandPathLen_ = std::max(copy->maxCommandPathLen_, maxCommandPathLen_);
  copy->maxNameLen_ = std::max(copy->maxNameLen_, maxNameLen_);
  return copy;
}

std::string Command::Name() const {
  // "serve [port]" gives "serve"; a text without a space is returned whole.
  std::size_t blank = use.find(' ');
  return blank == std::string::npos ? use : use.substr(0, blank);
}

std::string Command::DisplayName() const {
  if (annotations) {
    auto it = annotations->find(std::string(kCommandDisplayNameAnnotation));
    if (it != annotations->end()) return it->second;
  }
  return Name();
}

std::string Command::CommandPath() const {
  if (parent_ != nullptr) return parent_->CommandPath() + " " + Name();
  return DisplayName();
}

std::string Command::UseLine() const {
  std::string line = parent_ != nullptr ? parent_->CommandPath() + " " + use : use;
  if (!disableFlagsInUseLine && HasAvailableFlags() && line.find("[flags]") == std::string::npos) {
    line += " [flags]";
  }
  return line;
}

std::string Command::NameAndAliases() const {
  std::string out = Name();
  for (const auto& alias : aliases) out += ", " + alias;
  return out;
}

bool Command::HasAlias(std::string_view word) const {
  return std::find(aliases.begin(), aliases.end(), word) != aliases.end();
}

// Siblings whose longest name has 6 bytes give 11, and a longest name of 14 gives 14.
int Command::NamePadding() const {
  return parent_ == nullptr ? kMinPadding : std::max(kMinPadding, parent_->maxNameLen_);
}
int Command::CommandPathPadding() const {
  return parent_ == nullptr ? kMinPadding : std::max(kMinPadding, parent_->maxCommandPathLen_);
}

bool Command::IsAvailableCommand() const {
  if (!deprecated.empty() || hidden) return false;
  // Leaving out the help command keeps a group whose only child is help from counting as available
  // through it.
  if (parent_ != nullptr && parent_->helpCommand_ == this) return false;
  return Runnable() || HasAvailableSubCommands();
}

bool Command::HasAvailableSubCommands() const {
  return std::any_of(children_.begin(), children_.end(),
                     [](const auto& c) { return c->IsAvailableCommand(); });
}

bool Command::IsAdditionalHelpTopicCommand() const {
  if (Runnable() || !deprecated.empty() || hidden) return false;
  // all_of is true for no children, so a plain leaf without a run hook counts as a help topic.
  return std::all_of(children_.begin(), children_.end(),
                     [](const auto& c) { return c->IsAdditionalHelpTopicCommand(); });
}

bool Command::HasHelpSubCommands() const {
  return std::any_of(children_.begin(), children_.end(),
                     [](const auto& c) { return c->IsAdditionalHelpTopicCommand(); });
}

FlagSet Command::LocalFlags() const {
  FlagSet out;
  out.AddFlagSet(*flags_);
  out.AddFlagSet(*persistentFlags_);
  return out;
}

FlagSet Command::InheritedFlags() const {
  FlagSet local = LocalFlags();
  FlagSet out;
  for (const Command* p = parent_; p != nullptr; p = p->parent_) {
    for (const auto& flag : p->persistentFlags_->InOrder()) {
      // Shadowing goes by long name only; shorthands are not compared here.
      if (local.Lookup(flag->name) == nullptr) out.AddFlag(flag);
    }
  }
  return out;
}

FlagSet Command::AllFlags() const {
  FlagSet out = LocalFlags();
  out.AddFlagSet(InheritedFlags());
  return out;
}

bool Command::HasAvailableFlags() const { return AllFlags().HasAvailableFlags(); }

std::shared_ptr<Flag> Command::DefaultHelpFlag() const {
  // The check covers inherited flags too, so a persistent "help" flag on an ancestor suppresses
  // the default one here.
  const FlagSet all = AllFlags();
  if (all.Lookup("help") != nullptr) return nullptr;
  std::string name = DisplayName();
  // A scratch set builds the flag. The returned shared_ptr keeps it alive after the set is gone.
  FlagSet made;
  // A command that already uses -h keeps it; help is then --help only.
  made.Bool("help", all.ShorthandLookup('h') == nullptr ? "h" : "", false,
            "help for " + (name.empty() ? std::string("this command") : name))
      .annotations[std::string(kDefaultHelpFlagAnnotation)] = {};
  return made.InOrder().front();
}

void Command::InitDefaultHelpFlag() {
  if (auto flag = DefaultHelpFlag()) flags_->AddFlag(std::move(flag));
}

void Command::addHelpFlags() {
  InitDefaultHelpFlag();
  for (const auto& child : children_) child->addHelpFlags();
}

void Command::Prepare() {
  if (parent_ != nullptr) return Root()->Prepare();
  // Help comes first because the completion step skips helpCommand_ when it looks for other
  // commands, and then places itself after it. The flags come last so that both new commands
  // receive one as well.
  InitDefaultHelpCmd();
  InitDefaultCompletionCmd();
  addHelpFlags();
  // Set last, because the AddCommand calls made above clear it.
  prepared_ = true;
}

base::Error Command::RegisterFlagCompletion(std::string_view name, CompletionFunc fn) {
  Flag* flag = flags_->Lookup(name);
  // Ancestors are not searched, so an inherited flag must be registered on the command that
  // defines it.
  if (flag == nullptr) flag = persistentFlags_->Lookup(name);
  if (flag == nullptr) return base::Error("flag '" + std::string(name) + "' does not exist");
  flag->completion = std::move(fn);
  return {};
}

base::Error Command::ParseFlags(const std::vector<std::string>& args) {
  FlagSet all = AllFlags();
  base::Error err = all.Parse(args, &ErrOrStderr());
  // The view dies with this call, so its positionals are copied out, even when the parse failed.
  parsedArgs_ = all.Args();
  return err;
}

// The member pointer selects out_ or err_, so one walk serves both; a null stream means unset.
std::ostream& Command::streamOr(std::ostream* Command::*stream, std::ostream& fallback) const {
  for (const Command* p = this; p != nullptr; p = p->parent_) {
    if (p->*stream != nullptr) return *(p->*stream);
  }
  return fallback;
}

std::ostream& Command::OutOrStdout() const { return streamOr(&Command::out_, std::cout); }
// Reads out_, not err_: SetOut redirects this stream too, and only the fallback differs from
// OutOrStdout.
std::ostream& Command::OutOrStderr() const { return streamOr(&Command::out_, std::cerr); }
std::ostream& Command::ErrOrStderr() const { return streamOr(&Command::err_, std::cerr); }

}  // namespace cli
