/*
 * Checks the structure of a command tree: the order of children, moving and copying nodes, and
 * what a command takes from its ancestors. AddCommand takes ownership of a node and RemoveCommand
 * gives it back, while the raw pointers in Tree only refer to nodes, so they are usable just as
 * long as something still owns the node.
 */
#include <gtest/gtest.h>

#include "test_tree.hpp"

namespace {

using clitest::Tree;
using Strings = std::vector<std::string>;

Strings names(const std::vector<cli::Command*>& commands) {
  Strings out;
  for (const cli::Command* c : commands) out.push_back(c->Name());
  return out;
}

TEST(Tree, ChildrenKeepInsertionOrderListingsSortByName) {
  Tree t;
  EXPECT_EQ(names(t.root->Children()),
            (Strings{"get", "config", "a-very-long-hidden-command", "topic"}));
  EXPECT_EQ(names(t.root->Commands()),
            (Strings{"a-very-long-hidden-command", "config", "get", "topic"}));
  EXPECT_EQ(names(t.config->Children()), (Strings{"view", "unset"}));
}

TEST(Tree, DetachedNodeCanBeReattachedElsewhere) {
  Tree t;
  // Removal hands over the same object, so t.config and t.view stay valid while this pointer, and
  // later t.get, owns it.
  std::unique_ptr<cli::Command> config = t.root->RemoveCommand(t.config);
  ASSERT_EQ(config.get(), t.config);
  EXPECT_EQ(config->Parent(), nullptr);
  EXPECT_EQ(t.view->CommandPath(), "config view");
  EXPECT_EQ(t.root->RemoveCommand(t.view), nullptr);  // not a direct child
  cli::Command* again = t.get->AddCommand(std::move(config));
  EXPECT_EQ(again, t.config);
  EXPECT_EQ(t.view->CommandPath(), "app get config view");
  EXPECT_EQ(t.view->Root(), t.root.get());
  EXPECT_EQ(names(t.root->Children()), (Strings{"get", "a-very-long-hidden-command", "topic"}));
  // Inherited flags follow the new place.
  EXPECT_NE(t.view->InheritedFlags().Lookup("verbose"), nullptr);
  // output is a plain flag of get, not a persistent one, so it does not pass down to view.
  EXPECT_EQ(t.view->InheritedFlags().Lookup("output"), nullptr);
}

TEST(Tree, CloneCopiesSubtreeAndSharesFlagSets) {
  Tree t;
  // Creates the help command first, so that the copy has one to point to among its own nodes.
  t.root->InitDefaultHelpCmd();
  std::unique_ptr<cli::Command> copy = t.root->Clone();
  EXPECT_EQ(copy->Parent(), nullptr);
  EXPECT_EQ(names(copy->Children()), names(t.root->Children()));
  for (std::size_t i = 0; i < copy->Children().size(); ++i) {
    EXPECT_NE(copy->Children()[i], t.root->Children()[i]);
    EXPECT_EQ(copy->Children()[i]->Parent(), copy.get());
    EXPECT_EQ(t.root->Children()[i]->Parent(), t.root.get());
  }
  ASSERT_NE(copy->HelpCommand(), nullptr);
  EXPECT_NE(copy->HelpCommand(), t.root->HelpCommand());
  EXPECT_EQ(copy->HelpCommand()->Parent(), copy.get());
  EXPECT_FALSE(copy->HelpCommand()->IsAvailableCommand());

  cli::Command* getCopy = copy->Children()[0];
  // Both sides hold the same flag object, so parsing through the copy writes into t.output, as
  // checked at the end.
  EXPECT_EQ(getCopy->Flags().Lookup("output"), t.get->Flags().Lookup("output"));
  EXPECT_EQ(getCopy->aliases, t.get->aliases);
  EXPECT_EQ(getCopy->NamePadding(), 26);

  // Settings are values: changing the copy leaves the source alone; hooks are carried over.
  getCopy->use = "list";
  getCopy->hidden = true;
  EXPECT_EQ(t.get->use, "get [name]");
  EXPECT_FALSE(t.get->hidden);
  copy->SetArgs({"list", "-o", "yaml"});
  ASSERT_FALSE(copy->Execute());
  // The hook still records into t.trace, but takes the name from the copied node it is called
  // with.
  EXPECT_EQ(t.trace.back(), "run:list");
  EXPECT_EQ(t.output, "yaml");
}

TEST(Tree, CopySettingsHasNoChildren) {
  Tree t;
  auto copy = t.config->CopySettings();
  EXPECT_EQ(copy->use, "config");
  EXPECT_EQ(copy->shortHelp, "Manage settings");
  EXPECT_FALSE(copy->HasSubCommands());
  EXPECT_EQ(t.config->Children().size(), 2u);
}

TEST(Tree, StreamsInheritFromNearestAncestor) {
  Tree t;
  std::ostringstream own;
  t.config->SetOut(&own);
  t.view->OutOrStdout() << "a";
  t.get->OutOrStdout() << "b";
  // Only the output stream was replaced on config, so errors still go to the root's.
  t.view->ErrOrStderr() << "c";
  EXPECT_EQ(own.str(), "a");
  EXPECT_EQ(t.out.str(), "b");
  EXPECT_EQ(t.err.str(), "c");
}

TEST(Tree, FlagViewsSeparateLocalAndInherited) {
  Tree t;
  t.config->PersistentFlags().Bool("dry-run", "", false, "Only show");
  // A string flag here against the root's int32 one: the type shows which of the two a lookup
  // finds.
  t.view->Flags().String("verbose", "", "", "Shadows the root's flag");
  EXPECT_NE(t.view->InheritedFlags().Lookup("dry-run"), nullptr);
  EXPECT_EQ(t.view->InheritedFlags().Lookup("verbose"), nullptr);
  EXPECT_EQ(t.view->AllFlags().Lookup("verbose")->Type(), "string");
  EXPECT_NE(t.config->LocalFlags().Lookup("dry-run"), nullptr);
  EXPECT_EQ(t.view->LocalFlags().Lookup("dry-run"), nullptr);
}

}  // namespace
