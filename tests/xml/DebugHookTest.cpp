/*
 * Tests check debug output routing. DoDebugOut goes to the nearest component on the owner chain
 * that has a hook set. A persistent object reports through its owning document and passes itself
 * as the sender, and with no document nothing is reported.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xml/XmlDebug.h"
#include "xml/XmlDocument.h"

namespace {

// The lambdas capture this, so the Recorder must outlive every component that holds one; here it
// is declared first and destroyed last.
struct Recorder {
  std::vector<std::string> lines;
  TXmlDebugEvent Hook(const std::string& who) {
    return [this, who](TDebugObject*, int level, const Utf8String& m) {
      lines.push_back(who + ":" + std::to_string(level) + ":" + m);
    };
  }
};

TEST(DebugHook, NearestAssignedHookOnTheOwnerChainWins) {
  Recorder r;
  TDebugComponent top;
  TDebugComponent middle(&top);
  TDebugComponent leaf(&middle);
  leaf.DoDebugOut(&leaf, dlError, "dropped");  // no hook anywhere
  EXPECT_TRUE(r.lines.empty());
  top.SetOnDebugOut(r.Hook("top"));
  leaf.DoDebugOut(&leaf, dlWarning, "a");
  middle.SetOnDebugOut(r.Hook("middle"));
  leaf.DoDebugOut(&leaf, dlInfo, "b");
  leaf.SetOnDebugOut(r.Hook("leaf"));
  leaf.DoDebugOut(&leaf, dlHint, "c");
  // The expected lines show that dlWarning is passed as 2, dlInfo as 0 and dlHint as 1.
  EXPECT_EQ(r.lines, (std::vector<std::string>{"top:2:a", "middle:0:b", "leaf:1:c"}));
}

TEST(DebugHook, PersistentObjectsReportThroughTheirDocumentWithSender) {
  TXmlDocument document;
  TDebugObject* seenSender = nullptr;
  document.SetOnDebugOut([&](TDebugObject* sender, int, const Utf8String&) { seenSender = sender; });
  TDebugPersistent node(&document);
  EXPECT_EQ(node.OwnerDocument(), &document);
  node.DoDebugOut(&node, dlWarning, "x");
  EXPECT_EQ(seenSender, &node);

  TDebugPersistent orphan;
  seenSender = nullptr;
  // An object with no document has no route, so the hook set on the other document never fires.
  orphan.DoDebugOut(&orphan, dlError, "nowhere");
  EXPECT_EQ(seenSender, nullptr);
}

}  // namespace
