// Node list, node base and container: structure of the tree and the
// bookkeeping of the leading run and the value position.
#include "xml/XmlNode.h"

#include <algorithm>
#include <utility>

#include "xml/XmlConvert.h"
#include "xml/XmlDocument.h"

namespace {

const char* const kKindNames[] = {
    "Element",  "Attribute",  "CharData",  "Comment",     "CData",       "ConditionalSection",
    "Declaration", "Stylesheet", "DocType", "DtdElement", "DtdAttList",  "DtdEntity",
    "DtdNotation", "Instruction", "WhiteSpace", "QuotedText", "EndTag",  "Error",
};

// Lowers only the bytes A to Z, so 'Q' and 'q' match while bytes of multibyte UTF-8 text (0x80 and
// above) pass through unchanged and compare exactly.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Attributes and kept white space belong to the leading run of a container.
bool IsLeadKind(const TXmlNode* node) {
  const TXmlNodeKind kind = node->NodeKind();
  return kind == xeAttribute || kind == xeWhiteSpace;
}

}  // namespace

// A kind below zero or above xeError gets the name stored for xeError instead of a read past the
// table; -1 yields "Error". Because the table is indexed by kind value, its order has to follow
// the kind numbering.
const char* XmlNodeKindName(int kind) {
  if (kind < 0 || kind > xeError) return kKindNames[xeError];
  return kKindNames[kind];
}

// Lengths are compared first, then byte by byte with ASCII case folded: "Item" matches "ITEM", and
// "Item" fails against "Items" at the size check.
bool XmlSameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// TXmlNodeList

TXmlDocument* TXmlNodeList::ListDocument() const {
  // A set low bit marks a list held by the document itself, so the rest of the word is the
  // document's pointer; a clear bit means the holder is the owning node, which names its document.
  if ((holder_ & 1u) != 0) return reinterpret_cast<TXmlDocument*>(holder_ & ~std::uintptr_t{1});
  return reinterpret_cast<TXmlNode*>(holder_)->Document();
}

// Clear frees every node still held, together with their whole subtrees.
TXmlNodeList::~TXmlNodeList() { Clear(); }

TXmlNode* TXmlNodeList::At(int index) const {
  // Out-of-range indices, including -1 and Count(), give nullptr; NextSibling and Extract rely on
  // that to end quietly.
  if (index < 0 || index >= Count()) return nullptr;
  return items_[index];
}

TXmlNode* TXmlNodeList::FirstOfKind(TXmlNodeKind kind) const {
  for (TXmlNode* node : *this) {
    if (node->NodeKind() == kind) return node;
  }
  return nullptr;
}

// Writes each item's position into its listIndex_ from `from` onward; a negative start counts as
// 0.
void TXmlNodeList::Renumber(int from) {
  for (int i = std::max(from, 0); i < Count(); ++i) items_[i]->listIndex_ = i;
}

// A node's listIndex_ is only a hint: InsertItem and EraseItem shift items without touching the
// hints of the items they move. The hint is trusted only after checking items_ at that slot, and a
// null node or one from another list gives -1.
int TXmlNodeList::IndexOf(const TXmlNode* node) const {
  if (node == nullptr || node->List() != this) return -1;
  const int hint = node->listIndex_;
  if (hint >= 0 && hint < Count() && items_[hint] == node) return hint;
  // Positions moved since the hint was taken: number them all once again.
  const_cast<TXmlNodeList*>(this)->Renumber(0);
  return node->listIndex_;
}

// Works on the node's own list, not on `this`; for the last node IndexOf + 1 equals Count(), so At
// gives nullptr.
TXmlNode* TXmlNodeList::NextSibling(const TXmlNode* node) const {
  const TXmlNodeList* list = node != nullptr ? node->List() : nullptr;
  if (list == nullptr) return nullptr;
  return list->At(list->IndexOf(node) + 1);
}

// The last node of the node's own list is returned, which may be the node itself.
TXmlNode* TXmlNodeList::LastSibling(const TXmlNode* node) const {
  const TXmlNodeList* list = node != nullptr ? node->List() : nullptr;
  return list != nullptr ? list->Last() : nullptr;
}

// Gives the next node in pre-order: the first child, otherwise the next sibling of the node or of
// its nearest ancestor that has one. With a holding b, b holding c, and d after a, the node after
// c is d; after the last node it is nullptr.
TXmlNode* TXmlNodeList::NextInDocumentOrder(const TXmlNode* node) const {
  if (node == nullptr) return nullptr;
  if (node->ChildCount() > 0) return node->ChildAt(0);
  for (const TXmlNode* n = node; n != nullptr; n = n->Parent()) {
    if (TXmlNode* next = NextSibling(n)) return next;
  }
  return nullptr;
}

// Expects index within [0, Count()]. The node leaves its old list and the document's loose set
// before insertion. When it comes from another document, its memory is held by the new document
// and its symbols are re-interned there before it is placed, and parent_ becomes the list's owner,
// nullptr for the root list.
void TXmlNodeList::Take(TXmlNode* node, int index) {
  if (node->InList()) node->Unplace();
  TXmlDocument* from = node->Document();
  if (node->IsLoose()) from->DetachLoose(node);
  // Texts are held by the document's symbol table: a node from another
  // document takes its texts along, so it never depends on that document.
  TXmlDocument* to = ListDocument();
  if (from != to) {
    to->HoldNodeMemoryOf(*from);
    node->Reintern(from->Symbols(), to);
  }
  InsertItem(index, node);
  node->place_ = TXmlNode::kInList;
  node->listIndex_ = index;
  node->parent_ = Owner();
}

// The check throws before anything has changed; the return value is the new last index.
int TXmlNodeList::Add(TXmlNode* node) {
  if (node == nullptr) return -1;
  // A node cannot become its own descendant.
  if (TXmlNode* owner = Owner(); owner != nullptr && node->MayContain(owner)) throw EXmlError("cannot add node to this type of element");
  if (node->InList()) node->Unplace();
  Take(node, Count());
  return Count() - 1;
}

// A null node is ignored without error, and the index is clamped: 10 on a list of 3 appends at 3,
// and -5 inserts first.
void TXmlNodeList::Insert(int index, TXmlNode* node) {
  if (node == nullptr) return;
  if (TXmlNode* owner = Owner(); owner != nullptr && node->MayContain(owner)) throw EXmlError("cannot add node to this type of element");
  if (node->InList()) node->Unplace();
  Take(node, std::clamp(index, 0, Count()));
}

// The node ends up in no list and without a parent, and it is recorded among its document's loose
// nodes. Later items keep stale hints until IndexOf renumbers them.
TXmlNode* TXmlNodeList::ExtractAt(int index) {
  TXmlNode* node = At(index);
  if (node == nullptr) return nullptr;
  EraseItem(index);
  node->place_ = TXmlNode::kNowhere;
  node->listIndex_ = -1;
  node->parent_ = nullptr;
  node->Document()->AttachLoose(node);
  return node;
}

// A node not in this list gives IndexOf -1, At(-1) gives nullptr, and the list is left unchanged.
TXmlNode* TXmlNodeList::Extract(TXmlNode* node) { return ExtractAt(IndexOf(node)); }

// A bad index deletes nullptr, which does nothing.
void TXmlNodeList::Delete(int index) { delete ExtractAt(index); }

// Nothing happens if either index is out of range; only the two swapped nodes need their hints
// rewritten, since no other item moves.
void TXmlNodeList::Exchange(int index1, int index2) {
  if (At(index1) == nullptr || At(index2) == nullptr) return;
  std::swap(items_[index1], items_[index2]);
  items_[index1]->listIndex_ = index1;
  items_[index2]->listIndex_ = index2;
}

// Pointers are moved out in list order, and the list falls back to its single inline slot. The
// nodes are neither deleted nor recorded as loose, and their own child lists are untouched; Clear
// deletes them afterwards.
void TXmlNodeList::TakeAllInto(std::vector<TXmlNode*>& out) {
  TXmlNode** items = items_;
  for (int i = 0; i < count_; ++i) {
    TXmlNode* node = items[i];
    node->place_ = TXmlNode::kNowhere;  // so its destructor does not look for us
    node->listIndex_ = -1;
    node->parent_ = nullptr;
    out.push_back(node);
  }
  ReleaseStorage(items_, capacity_);
  items_ = inline_;
  count_ = 0;
  capacity_ = 1;
  inline_[0] = nullptr;
}

void TXmlNodeList::Clear() {
  // The quick return needs both tests: an emptied list may still hold a heap block that has to be
  // released.
  if (count_ == 0 && items_ == inline_) return;
  // The list is empty before anything is freed. The nodes are freed in the
  // reverse of document order, the order a reader made them in, from an
  // explicit stack: no call per level of a deep tree, and the next document
  // gets its memory back in the order it asks for it (which keeps it together).
  std::vector<TXmlNode*> top;
  TakeAllInto(top);
  struct Open {
    TXmlNode* node;
    TXmlNodeList* list;
    int next;  // children still to free: [0, next)
  };
  std::vector<Open> stack;
  // Top nodes are taken last first, and each one's subtree is freed completely before the next top
  // node is touched.
  for (auto it = top.rbegin(); it != top.rend(); ++it) {
    TXmlNodeList* list = (*it)->ChildList();
    stack.push_back({*it, list, list != nullptr ? list->count_ : 0});
    while (!stack.empty()) {
      Open& open = stack.back();
      if (open.next > 0) {
        // Children are taken from the end. For r holding x and y (document order r, x, y) the
        // frees run y, x, r.
        TXmlNode* child = open.list->items_[--open.next];
        child->place_ = TXmlNode::kNowhere;  // so its destructor does not look for us
        child->listIndex_ = -1;
        child->parent_ = nullptr;
        TXmlNodeList* below = child->ChildList();
        // A child with children of its own is pushed and freed once they are gone; a leaf is
        // deleted at once.
        if (below != nullptr && below->count_ > 0) {
          stack.push_back({child, below, below->count_});
        } else {
          delete child;
        }
        continue;
      }
      TXmlNode* node = open.node;
      // All children are gone at this point, so the storage is released and the list emptied
      // before the node's destructor runs; the destructor then finds nothing left to free.
      if (TXmlNodeList* list = open.list; list != nullptr && list->items_ != list->inline_) {
        list->ReleaseStorage(list->items_, list->capacity_);
        list->items_ = list->inline_;
        list->capacity_ = 1;
      }
      if (open.list != nullptr) {
        open.list->count_ = 0;
        open.list->inline_[0] = nullptr;
      }
      stack.pop_back();
      delete node;
    }
  }
}

// The inline slot is never handed back. The byte size is computed as in Reserve, capacity times
// the pointer size.
void TXmlNodeList::ReleaseStorage(TXmlNode** items, int capacity) {
  if (items != inline_) xmlpool::Release(items, static_cast<std::size_t>(capacity) * sizeof(TXmlNode*));
}

void TXmlNodeList::Grow() {
  // From the one inline place straight to four: an element with attributes
  // mostly has a few.
  Reserve(capacity_ == 1 ? 4 : capacity_ * 2);
}

void TXmlNodeList::Reserve(int capacity) {
  // Never shrinks. The live pointers are copied into a block from the document's list memory, then
  // the old block is released unless it was the inline slot.
  if (capacity <= capacity_) return;
  auto** items = static_cast<TXmlNode**>(ListDocument()->ListMemory(static_cast<std::size_t>(capacity) * sizeof(TXmlNode*)));
  std::copy(items_, items_ + count_, items);
  ReleaseStorage(items_, capacity_);
  items_ = items;
  capacity_ = capacity;
}

// Expects 0 <= index <= count_. The tail moves up one place and its hints go stale until IndexOf
// renumbers.
void TXmlNodeList::InsertItem(int index, TXmlNode* node) {
  if (count_ == capacity_) Grow();
  std::copy_backward(items_ + index, items_ + count_, items_ + count_ + 1);
  items_[index] = node;
  ++count_;
}

// No bounds check; callers pass an index that At has already validated.
void TXmlNodeList::EraseItem(int index) {
  std::copy(items_ + index + 1, items_ + count_, items_ + index);
  --count_;
}

// ---------------------------------------------------------------------------
// TXmlNode

constinit thread_local TXmlNodeBirth tXmlNodeBirth{};

// The block's address is recorded per thread, so that Enroll can tell a pool-allocated node from
// one placed in a document's node memory.
void* TXmlNode::operator new(std::size_t size) {
  void* block = xmlpool::Allocate(size);
  tXmlNodeBirth.poolBorn = block;
  return block;
}

// The null check throws before any memory is taken.
void* TXmlNode::operator new(std::size_t size, TXmlDocument* document) {
  if (document == nullptr) throw EXmlError("XML owner is not assigned");
  return document->NodeMemory(size);
}

// The recorded address is cleared on a match so that a later node at another address cannot be
// mistaken for it. A pool-born node sets the document's mixedNodes_. A node created for immediate
// placement in this document (see NewChild) skips the loose set.
void TXmlNode::Enroll(TXmlDocument* document) {
  const bool poolBorn = this == tXmlNodeBirth.poolBorn;
  if (poolBorn) tXmlNodeBirth.poolBorn = nullptr;
  if (document == nullptr) throw EXmlError("XML owner is not assigned");
  if (poolBorn) document->mixedNodes_ = true;
  if (tXmlNodeBirth.placedIn != document) document->AttachLoose(this);
}

// The node leaves its list and the loose set, so no list or document keeps a pointer to freed
// memory; Clear and DeleteWhere set place_ to kNowhere first, so both steps are skipped there.
TXmlNode::~TXmlNode() {
  if (InList()) Unplace();
  if (IsLoose()) Document()->DetachLoose(this);
}

// A node with a parent goes through the container's Unlink, which keeps leadCount_ and
// valuePosition_ right; at root level it goes through the document's root list. Either way the
// node ends up loose.
void TXmlNode::Unplace() {
  if (!InList()) return;
  if (parent_ != nullptr) {
    auto* container = static_cast<TXmlContainerNode*>(parent_);
    container->Unlink(container->nodes_.IndexOf(this));
  } else {
    TXmlNodeList& list = Document()->RootNodes();
    list.ExtractAt(list.IndexOf(this));
  }
}

TXmlNodeList* TXmlNode::List() const {
  if (!InList()) return nullptr;
  // Only containers have lists, and a node in a list without parent is at root level.
  if (parent_ != nullptr) return &static_cast<TXmlContainerNode*>(parent_)->nodes_;
  return &Document()->RootNodes();
}

// Sets the parent without putting the node into any list, after taking it out of the loose set;
// place_ stays as it was.
void TXmlNode::Own(TXmlNode* owner, TXmlNode* owned) {
  if (owned->IsLoose()) owned->Document()->DetachLoose(owned);
  owned->parent_ = owner;
}

// A root-level node has depth 0 and its child has depth 1.
int TXmlNode::Depth() const {
  int depth = 0;
  for (const TXmlNode* p = parent_; p != nullptr; p = p->parent_) ++depth;
  return depth;
}

// The chain is collected upward and then joined from the top: a root named "a" holding "b" gives
// "/a/b".
Utf8String TXmlNode::FullPath() const {
  std::vector<const TXmlNode*> chain;
  for (const TXmlNode* n = this; n != nullptr; n = n->parent_) chain.push_back(n);
  Utf8String path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    path += '/';
    path += (*it)->NameView();
  }
  return path;
}

// The base kind's name is its kind name, such as "Comment".
std::string_view TXmlNode::NameView() const { return XmlNodeKindName(NodeKind()); }

// Every name and value setter of the base throws; kinds that carry a name or value override them.
void TXmlNode::SetNodeName(std::string_view /*name*/) { throw EXmlError("cannot set name on this type of element"); }

void TXmlNode::SetValueUtf8(std::string_view /*value*/) {
  throw EXmlError("cannot set value on this type of element");
}

WideString TXmlNode::ValueText() const { return Utf8ToWide(ValueUtf8()); }

void TXmlNode::SetValueText(const WideString& value) { SetValueUtf8(WideToUtf8(value)); }

// Gives text only when DocLayout() is 1: IndentText repeated once per level, so two spaces at
// depth 3 give six.
Utf8String TXmlNode::GetIndent() const {
  const TXmlDocument* doc = Document();
  if (doc->DocLayout() != 1) return {};
  Utf8String indent;
  const int depth = Depth();
  indent.reserve(doc->IndentText.size() * static_cast<std::size_t>(depth));
  for (int i = 0; i < depth; ++i) indent += doc->IndentText;
  return indent;
}

Utf8String TXmlNode::GetLineEnd() const {
  if (Document()->DocLayout() != 1) return {};
  return GetEndOfLine();
}

// LineEndKind 1 gives CRLF; every other value gives LF.
Utf8String TXmlNode::GetEndOfLine() const { return Document()->LineEndKind == 1 ? "\r\n" : "\n"; }

// The base has no named children, so it always answers -1.
int TXmlNode::IndexOfName(std::string_view /*name*/) const { return -1; }

int TXmlNode::AttributeIndexOfName(std::string_view /*name*/) const { return -1; }

// On a miss, -1 is handed to ChildAt.
TXmlNode* TXmlNode::FindChild(std::string_view name) const { return ChildAt(IndexOfName(name)); }

// Only the leading run is searched, names are compared with ASCII case folded, and the first match
// wins.
TXmlNode* TXmlNode::FindAttribute(std::string_view name) const {
  const int lead = LeadCount();
  for (int i = 0; i < lead; ++i) {
    TXmlNode* node = ChildAt(i);
    if (node->NodeKind() == xeAttribute && XmlSameName(node->NameView(), name)) return node;
  }
  return nullptr;
}

// A missing attribute and an empty value both give an empty string; FindAttribute tells them
// apart.
Utf8String TXmlNode::AttributeValueUtf8(std::string_view name) const {
  const TXmlNode* attribute = FindAttribute(name);
  return attribute != nullptr ? attribute->ValueUtf8() : Utf8String();
}

// Unlike FindAttribute, this compares names exactly, so "ID" does not match "id".
bool TXmlNode::HasAttribute(std::string_view name) const {
  const int lead = LeadCount();
  for (int i = 0; i < lead; ++i) {
    const TXmlNode* node = ChildAt(i);
    if (node->NodeKind() == xeAttribute && node->NameView() == name) return true;
  }
  return false;
}

namespace {

// Depth first through the descendants of `top` (without recursion: a tree may
// be deeper than the call stack); `path` starts as the full path of `top`.
void FindNodesBelow(const TXmlNode* top, Utf8String path, std::string_view nameOrPath, bool byPath, bool all,
                    std::vector<TXmlNode*>& found) {
  // pathLength is the length of `path` for the level's node, so the path can be cut back to it
  // before each child's name is appended.
  struct Level {
    const TXmlNode* node;
    int next;
    std::size_t pathLength;
  };
  std::vector<Level> stack{{top, 0, path.size()}};
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next >= level.node->ChildCount()) {
      stack.pop_back();
      continue;
    }
    TXmlNode* child = level.node->ChildAt(level.next++);
    if (byPath) {
      // With top path "/a" (length 2), child b gives "/a/b", and its sibling c is cut back to "/a"
      // and gives "/a/c".
      path.resize(level.pathLength);
      path += '/';
      path += child->NameView();
    }
    // The start node itself is never compared, only its descendants.
    if (XmlSameName(byPath ? std::string_view(path) : child->NameView(), nameOrPath)) {
      found.push_back(child);
      if (!all) return;
    }
    // Descent continues below a match, so FindNodes also collects matches nested inside matches.
    if (child->ChildCount() > 0) stack.push_back({child, 0, path.size()});
  }
}

}  // namespace

// A leading '/' means a full path starting at the top of the tree, such as "/root/item"; any other
// text is a name matched at any depth below. The first hit in pre-order is returned.
TXmlNode* TXmlNode::FindNode(std::string_view nameOrPath) const {
  std::vector<TXmlNode*> found;
  const bool byPath = !nameOrPath.empty() && nameOrPath.front() == '/';
  FindNodesBelow(this, byPath ? FullPath() : Utf8String(), nameOrPath, byPath, false, found);
  return found.empty() ? nullptr : found.front();
}

// Results are appended; whatever `found` already held stays.
void TXmlNode::FindNodes(std::string_view nameOrPath, std::vector<TXmlNode*>& found) const {
  const bool byPath = !nameOrPath.empty() && nameOrPath.front() == '/';
  FindNodesBelow(this, byPath ? FullPath() : Utf8String(), nameOrPath, byPath, true, found);
}

TXmlNode* TXmlNode::NextSiblingOf(const TXmlNode* child) const {
  const int index = IndexOfChild(child);
  return index < 0 ? nullptr : ChildAt(index + 1);
}

TXmlNode* TXmlNode::FirstChildOfKind(TXmlNodeKind kind) const {
  const int count = ChildCount();
  for (int i = 0; i < count; ++i) {
    TXmlNode* node = ChildAt(i);
    if (node->NodeKind() == kind) return node;
  }
  return nullptr;
}

// Null gives -1 and anything else throws; containers override this.
int TXmlNode::AddChild(TXmlNode* node) {
  if (node == nullptr) return -1;
  throw EXmlError("cannot add node to this type of element");
}

// Unlike TXmlNodeList::Take, which moves a node across documents, a node of another document is
// reported and refused with -1.
int TXmlNode::AddChildOfDocument(TXmlNode* node) {
  if (node == nullptr) return -1;
  if (node->Document() != Document()) {
    Report(dlError, "XML owner is not assigned");
    return -1;
  }
  return AddChild(node);
}

// The container check comes before creation, so a refused call leaves no attribute behind;
// AddChild puts the new node at the end of the leading run.
TXmlNode* TXmlNode::AddAttribute(std::string_view name, std::string_view valueUtf8) {
  if (dynamic_cast<TXmlContainerNode*>(this) == nullptr) throw EXmlError("cannot add node to this type of element");
  auto* attribute = new (Document()) TXmlAttribute(Document(), name, valueUtf8);
  AddChild(attribute);
  return attribute;
}

void TXmlNode::InsertChild(int /*index*/, TXmlNode* node) {
  if (node == nullptr) return;
  throw EXmlError("cannot add node to this type of element");
}

void TXmlNode::DeleteChild(int /*index*/) { throw EXmlError("cannot manipulate nodes in this type of element"); }

TXmlNode* TXmlNode::ExtractChild(TXmlNode* /*child*/) {
  throw EXmlError("cannot manipulate nodes in this type of element");
}

int TXmlNode::RemoveChild(TXmlNode* /*child*/) { throw EXmlError("cannot manipulate nodes in this type of element"); }

int TXmlNode::IndexOfChild(const TXmlNode* /*child*/) const { return -1; }

void TXmlNode::ExchangeChildren(int /*index1*/, int /*index2*/) {
  throw EXmlError("cannot manipulate nodes in this type of element");
}

void TXmlNode::DeleteChildren() { throw EXmlError("cannot manipulate nodes in this type of element"); }

void TXmlNode::DeleteAllAttributes() { throw EXmlError("cannot manipulate nodes in this type of element"); }

// The lookup folds ASCII case, and a new element is made only when none matches.
TXmlNode* TXmlNode::ChildOrNew(std::string_view name) {
  TXmlNode* child = FindChild(name);
  return child != nullptr ? child : NewChildElement(name);
}

TXmlNode* TXmlNode::NewChildElement(std::string_view name) { return NewChildElementAt(-1, name); }

// The new node has the same kind as this node. A negative index appends. If naming or placing
// throws, the node is deleted and the exception passed on; a nullptr from NewNode is returned
// unchanged.
TXmlNode* TXmlNode::NewChildElementAt(int index, std::string_view name) {
  if (dynamic_cast<TXmlContainerNode*>(this) == nullptr) throw EXmlError("cannot add node to this type of element");
  TXmlNode* node = Document()->NewNode(NodeKind());
  if (node == nullptr) return nullptr;
  try {
    if (!name.empty()) node->SetNodeName(name);
    if (index < 0) {
      AddChild(node);
    } else {
      InsertChild(index, node);
    }
  } catch (...) {
    delete node;
    throw;
  }
  return node;
}

void TXmlNode::SetChildValueUtf8(std::string_view name, std::string_view valueUtf8) {
  ChildOrNew(name)->SetValueUtf8(valueUtf8);
}

// After this call `this` is freed and must not be used.
void TXmlNode::Delete() {
  if (InList()) Unplace();
  delete this;
}

bool TXmlNode::MayContain(const TXmlNode* node) const {
  // A node without children holds nothing but itself: no walk up the
  // ancestors of `node` (which made appending to a deep chain quadratic).
  if (node == this) return true;
  if (ChildCount() == 0) return false;
  return Contains(node);
}

// Walks up from `node`, so it is true for the node itself and for every descendant.
bool TXmlNode::Contains(const TXmlNode* node) const {
  for (const TXmlNode* n = node; n != nullptr; n = n->parent_) {
    if (n == this) return true;
  }
  return false;
}

void TXmlNode::CopyFrom(const TXmlNode* source) {
  if (source == nullptr) throw EXmlError("CopyFrom can only be used with TXmlNode descendants");
  if (Contains(source) || source->Contains(this)) {
    // Clearing this node would free the source, or copying an ancestor would
    // walk into the copy being made: copy the source aside first.
    TXmlNode* copy = Document()->NewNode(source->NodeKind());
    // Without a copy the node is only cleared and left empty.
    if (copy == nullptr) {
      Clear();
      return;
    }
    copy->CopyContent(*source);
    Clear();
    CopyContent(*copy);
    delete copy;
    return;
  }
  Clear();
  CopyContent(*source);
}

// The base kind carries no content to copy.
void TXmlNode::CopyContent(const TXmlNode& /*source*/) {}

// The base only changes its owner document; containers also walk their children.
void TXmlNode::Reintern(TXmlSymbolTable& /*from*/, TXmlDocument* to) { SetOwnerDocument(to); }

bool TXmlNode::AlwaysWrite() const { return Document()->AlwaysWriteValues; }

// DoDebugOut is not const, so reporting from const members needs the cast.
void TXmlNode::Report(int level, const Utf8String& message) const {
  const_cast<TXmlNode*>(this)->DoDebugOut(const_cast<TXmlNode*>(this), level, message);
}

const std::string& TXmlNode::SymbolText(std::int32_t id) const { return Document()->Symbols().GetString(id); }

std::string_view TXmlNode::SymbolView(std::int32_t id) const { return Document()->Symbols().View(id); }

// Adds the text to the symbol table when it is not there yet, so this can grow the table.
std::int32_t TXmlNode::SymbolOf(std::string_view text) const { return Document()->Symbols().AddString(text); }

// Text without '&' is copied as it is, the standard references are resolved without a table, and
// only other references consult the document's entity table.
Utf8String TXmlNode::StoredToValue(std::string_view stored) const {
  const TXmlDocument* doc = Document();
  Utf8String value;
  if (stored.find('&') == std::string_view::npos) {
    value.assign(stored);
  } else if (!HasEntityReference(stored)) {
    value = XmlUnescape(stored);  // the standard references need no table
  } else {
    // Entities of the document type may not multiply a value or the document:
    // past the limits the value is kept as it was written and the fault reported.
    std::size_t added = 0;
    // The room is clamped at zero. When the document has 100 bytes of room left and the value
    // limit is larger, the limit for this value is 100; entityBytes_ grows only on success.
    const std::size_t documentRoom = kMaxEntityBytesPerDocument - std::min(kMaxEntityBytesPerDocument, doc->entityBytes_);
    const std::size_t limit = std::min(kMaxEntityBytesPerValue, documentRoom);
    if (XmlUnescapeLimited(stored, doc->EntityTable(), limit, value, added)) {
      doc->entityBytes_ += added;
    } else {
      const_cast<TXmlNode*>(this)->Report(dlError, added + 1 > documentRoom || limit == documentRoom
                                                       ? "entities expand the document past its limit"
                                                       : "entities expand a value past its limit");
      value.assign(stored);
    }
  }
  // The LF to CRLF change comes last, after references are resolved.
  if (doc->LineEndKind == 1) value = LfToCrLf(value);
  return value;
}

// ---------------------------------------------------------------------------
// TXmlContainerNode

bool TXmlContainerNode::HasSubContainers() const {
  // Starts after the leading run, which holds attributes and white space only.
  for (int i = leadCount_; i < nodes_.Count(); ++i) {
    if (dynamic_cast<const TXmlContainerNode*>(nodes_.At(i)) != nullptr) return true;
  }
  return false;
}

int TXmlContainerNode::AttributeCount() const {
  int count = 0;
  // The leading run also holds white space, so only attribute nodes are counted.
  for (int i = 0; i < leadCount_; ++i) {
    if (nodes_.At(i)->NodeKind() == xeAttribute) ++count;
  }
  return count;
}

TXmlNode* TXmlContainerNode::ContainerAt(int index) const {
  if (index < 0 || index >= ContainerCount()) return nullptr;
  // Indices count from the end of the leading run: index 0 is nodes_[leadCount_].
  return nodes_.At(leadCount_ + index);
}

// Searches the whole list, attributes included, and returns an index into nodes_, not a
// ContainerAt index.
int TXmlContainerNode::IndexOfName(std::string_view name) const {
  for (int i = 0; i < nodes_.Count(); ++i) {
    if (XmlSameName(nodes_.At(i)->NameView(), name)) return i;
  }
  return -1;
}

int TXmlContainerNode::AttributeIndexOfName(std::string_view name) const {
  for (int i = 0; i < leadCount_; ++i) {
    if (XmlSameName(nodes_.At(i)->NameView(), name)) return i;
  }
  return -1;
}

void TXmlContainerNode::CheckAddable(TXmlNode* node) const {
  // A node cannot become its own descendant.
  if (node->MayContain(this)) throw EXmlError("cannot add node to this type of element");
}

// A leading kind goes to the end of the leading run, and valuePosition_ moves up if it was at or
// after that slot: with leadCount_ 2 and valuePosition_ 2, a new attribute lands at 2,
// valuePosition_ becomes 3 and leadCount_ 3. Other kinds are appended.
int TXmlContainerNode::AddChild(TXmlNode* node) {
  if (node == nullptr) return -1;
  CheckAddable(node);
  if (node->InList()) node->Unplace();
  int position;
  if (IsLeadKind(node)) {
    position = leadCount_;
    nodes_.Insert(position, node);
    ++leadCount_;
    if (valuePosition_ >= position) ++valuePosition_;
  } else {
    position = nodes_.Add(node);
  }
  node->parent_ = this;
  return position;
}

TXmlNode* TXmlContainerNode::NewChild(TXmlNodeKind kind) {
  const bool lead = kind == xeAttribute || kind == xeWhiteSpace;
  // Room first: once the node exists, nothing may fail before it is placed.
  nodes_.ReserveOne();
  TXmlNode* node;
  {
    const TXmlPlacedBirth birth(Document());  // not put among the unplaced nodes first
    node = Document()->NewNode(kind);
  }
  if (node == nullptr) return nullptr;
  PlaceNew(node, lead);
  return node;
}

// With leadCount_ 2 and five nodes, an attribute asked for at 4 goes to 2, and an element asked
// for at 0 also goes to 2.
void TXmlContainerNode::InsertChild(int index, TXmlNode* node) {
  if (node == nullptr) return;
  CheckAddable(node);
  if (node->InList()) node->Unplace();
  const bool lead = IsLeadKind(node);
  // Attributes stay inside the leading run, everything else after it.
  const int position = lead ? std::clamp(index, 0, leadCount_) : std::clamp(index, leadCount_, nodes_.Count());
  nodes_.Insert(position, node);
  if (lead) ++leadCount_;
  // A valuePosition_ of -1 is never moved, since the position is never negative.
  if (valuePosition_ >= position) ++valuePosition_;
  node->parent_ = this;
}

// Removing the value node itself sets valuePosition_ to -1, and removing an earlier node shifts it
// down: with a value at 3, removing index 1 leaves it at 2.
TXmlNode* TXmlContainerNode::Unlink(int index) {
  TXmlNode* node = nodes_.ExtractAt(index);
  if (node == nullptr) return nullptr;
  if (index < leadCount_) --leadCount_;
  if (index == valuePosition_) {
    valuePosition_ = -1;
  } else if (index < valuePosition_) {
    --valuePosition_;
  }
  return node;
}

void TXmlContainerNode::DeleteChild(int index) { delete Unlink(index); }

TXmlNode* TXmlContainerNode::ExtractChild(TXmlNode* child) { return Unlink(nodes_.IndexOf(child)); }

// Returns the child's former index, or -1 when it is not a child, in which case nothing is
// deleted.
int TXmlContainerNode::RemoveChild(TXmlNode* child) {
  const int index = nodes_.IndexOf(child);
  if (index >= 0) delete Unlink(index);
  return index;
}

int TXmlContainerNode::IndexOfChild(const TXmlNode* child) const { return nodes_.IndexOf(child); }

// Swaps across the end of the leading run are refused with a warning, so the run stays contiguous;
// the value position follows its node.
void TXmlContainerNode::ExchangeChildren(int index1, int index2) {
  if (nodes_.At(index1) == nullptr || nodes_.At(index2) == nullptr || index1 == index2) return;
  if ((index1 < leadCount_) != (index2 < leadCount_)) {
    Report(dlWarning, "cannot exchange a node of the attribute run with a node after it");
    return;
  }
  nodes_.Exchange(index1, index2);
  if (valuePosition_ == index1) {
    valuePosition_ = index2;
  } else if (valuePosition_ == index2) {
    valuePosition_ = index1;
  }
}

// Compacts the list in one pass, calling the predicate once per node in order, and rebuilds
// leadCount_ and valuePosition_ from the survivors. Deleting the white space from [attribute,
// white space, text (value), element] gives leadCount_ 1 and valuePosition_ 1. The doomed nodes
// are deleted only after the list is consistent, and marked as nowhere so their destructors do not
// look for this list.
void TXmlContainerNode::DeleteWhere(const std::function<bool(TXmlNode*)>& doomed) {
  TXmlNode** items = nodes_.items_;
  const int count = nodes_.count_;
  std::vector<TXmlNode*> dead;
  int lead = 0;
  int value = -1;
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    TXmlNode* node = items[i];
    if (doomed(node)) {
      dead.push_back(node);
      continue;
    }
    if (i < leadCount_) ++lead;
    if (i == valuePosition_) value = kept;
    node->listIndex_ = kept;
    items[kept++] = node;
  }
  nodes_.count_ = kept;
  leadCount_ = lead;
  valuePosition_ = value;
  for (TXmlNode* node : dead) {
    node->place_ = kNowhere;
    node->listIndex_ = -1;
    node->parent_ = nullptr;
    delete node;
  }
}

void TXmlContainerNode::DeleteChildren() {
  // Everything after the leading run: the attributes stay.
  const TXmlNode* firstDoomed = nodes_.At(leadCount_);
  bool reached = false;
  DeleteWhere([&](TXmlNode* node) { return reached = reached || node == firstDoomed; });
}

void TXmlContainerNode::DeleteAllAttributes() {
  // White space in the leading run is kept.
  DeleteWhere([](TXmlNode* node) { return node->NodeKind() == xeAttribute; });
}

void TXmlContainerNode::Clear() {
  nodes_.Clear();
  leadCount_ = 0;
  valuePosition_ = -1;
}

void TXmlContainerNode::DeleteEmptyNodes() {
  // Each child is emptied first, so the recursion goes as deep as the tree; a child that ends up
  // with no children and an empty value goes too.
  DeleteWhere([](TXmlNode* child) {
    child->DeleteEmptyNodes();
    return child->ChildCount() == 0 && child->ValueUtf8().empty();
  });
}

namespace {

// Containers whose children are still to be copied or moved to another
// table, while a copy or a move of a whole subtree is under way on this
// thread: the outermost call works them off in a loop, so that the depth of a
// tree never becomes the depth of the call stack.
struct CopyTask {
  const TXmlContainerNode* from;
  TXmlContainerNode* to;
};
// Both pointers are set only while an outermost call runs; nested calls queue their container here
// and return at once.
thread_local std::vector<CopyTask>* tCopyTasks = nullptr;
thread_local std::vector<TXmlContainerNode*>* tReinternTasks = nullptr;

}  // namespace

// Copies one level only: a container child's CopyContent queues itself, because tCopyTasks is set.
// Skipped nulls shorten the list, which is why leadCount_ and valuePosition_ are clamped.
void TXmlContainerNode::CopyChildren(const TXmlContainerNode& from) {
  TXmlDocument* doc = Document();
  for (const TXmlNode* child : from.nodes_) {
    TXmlNode* copy = doc->NewNode(child->NodeKind());
    if (copy == nullptr) continue;
    nodes_.Add(copy);
    copy->parent_ = this;
    copy->CopyContent(*child);
  }
  leadCount_ = std::min(from.leadCount_, nodes_.Count());
  valuePosition_ = from.valuePosition_ < nodes_.Count() ? from.valuePosition_ : -1;
}

// For a holding b holding c, the task for a copies b, b's copy queues a task, and the loop picks
// it up; the stack depth stays the same for any depth of tree.
void TXmlContainerNode::CopyContent(const TXmlNode& source) {
  const auto* from = dynamic_cast<const TXmlContainerNode*>(&source);
  if (from == nullptr) return;
  if (tCopyTasks != nullptr) {
    tCopyTasks->push_back({from, this});
    return;
  }
  std::vector<CopyTask> tasks{{from, this}};
  tCopyTasks = &tasks;
  try {
    while (!tasks.empty()) {
      const CopyTask task = tasks.back();
      tasks.pop_back();
      task.to->CopyChildren(*task.from);
    }
  } catch (...) {
    // Reset before rethrowing, so a later copy on this thread does not queue onto a vector that no
    // longer exists.
    tCopyTasks = nullptr;
    throw;
  }
  tCopyTasks = nullptr;
}

void TXmlContainerNode::Reintern(TXmlSymbolTable& from, TXmlDocument* to) {
  // The owner document is switched before the children are walked; nested containers queue
  // themselves instead of recursing.
  TXmlNode::Reintern(from, to);
  if (tReinternTasks != nullptr) {
    tReinternTasks->push_back(this);
    return;
  }
  std::vector<TXmlContainerNode*> tasks{this};
  tReinternTasks = &tasks;
  try {
    while (!tasks.empty()) {
      TXmlContainerNode* container = tasks.back();
      tasks.pop_back();
      for (TXmlNode* child : container->nodes_) child->Reintern(from, to);
    }
  } catch (...) {
    tReinternTasks = nullptr;
    throw;
  }
  tReinternTasks = nullptr;
}
