#pragma once
// The node tree of an XML document. Every node belongs to one document, which
// holds its names and values once each in the symbol table; containers
// (elements, the declaration, the document type) own an ordered child list in
// which the attributes and kept white space form the leading run and the
// element's value is one character-data node of the list.
//
// Ownership: a node created on its own (new, TXmlDocument::NewNode) is held by
// its document until it is placed in a list; a list owns what it holds; a node
// taken out of a list (ExtractChild) goes back to its document until it is
// placed again or deleted. So no node ever outlives its document, and nothing
// leaks when a caller drops an unplaced node.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "xml/XmlDebug.h"
#include "xml/XmlError.h"
#include "xml/XmlNodePool.h"
#include "xml/XmlTypes.h"

class TXmlDocument;
class TXmlParser;
class TXmlWriter;
class TXmlNode;
class TXmlContainerNode;
class TXmlQuotedText;
class TXmlSymbolTable;

// Ordinals of the node kinds; XmlNodeKindName gives their text names.
enum TXmlNodeKind : int {
  xeElement = 0,
  xeAttribute = 1,
  xeCharData = 2,
  xeComment = 3,
  xeCData = 4,
  xeConditionalSection = 5,
  xeDeclaration = 6,
  xeStylesheet = 7,
  xeDocType = 8,
  xeDtdElement = 9,
  xeDtdAttList = 10,
  xeDtdEntity = 11,
  xeDtdNotation = 12,
  xeInstruction = 13,
  xeWhiteSpace = 14,
  xeQuotedText = 15,
  xeEndTag = 16,
  xeError = 17,
};

// "Element", "Attribute", ... ; "Error" for ordinals outside the table.
const char* XmlNodeKindName(int kind);

// Case-insensitive comparison of names: ASCII letters are folded, every other
// byte (so every byte of a multi-byte UTF-8 character) must match exactly.
bool XmlSameName(std::string_view a, std::string_view b);

// An owning, ordered list of nodes. A container's list is changed through the
// container's own operations, which keep its leading run and value position
// right; the raw changes here are for the document's root list and for the
// reader and writer.
class TXmlNodeList {
 public:
  // owner: the container whose children these are; nullptr for the root list.
  // A node of another document that joins the list moves to the list's
  // document (with its texts).
  TXmlNodeList(TXmlDocument* document, TXmlNode* owner)
      : holder_(owner != nullptr ? reinterpret_cast<std::uintptr_t>(owner) : reinterpret_cast<std::uintptr_t>(document) | 1u) {}
  ~TXmlNodeList();
  TXmlNodeList(const TXmlNodeList&) = delete;
  TXmlNodeList& operator=(const TXmlNodeList&) = delete;

  int Count() const { return count_; }
  // nullptr outside 0..Count()-1.
  TXmlNode* At(int index) const;
  TXmlNode* First() const { return count_ == 0 ? nullptr : items_[0]; }
  TXmlNode* Last() const { return count_ == 0 ? nullptr : items_[count_ - 1]; }
  TXmlNode* FirstOfKind(TXmlNodeKind kind) const;
  // Position of the node in this list, -1 when absent.
  int IndexOf(const TXmlNode* node) const;

  // Next node after `node` among its siblings (through its parent's list, or in
  // this list for root-level nodes); nullptr at the end.
  TXmlNode* NextSibling(const TXmlNode* node) const;
  // Last node among the siblings of `node`.
  TXmlNode* LastSibling(const TXmlNode* node) const;
  // Next node in document order: the first child when the node has children,
  // else the next sibling of the node or of its nearest ancestor that has one.
  TXmlNode* NextInDocumentOrder(const TXmlNode* node) const;

  // The list takes the node over; a node still in another list is taken out of
  // it first. Add returns the new position.
  int Add(TXmlNode* node);
  void Insert(int index, TXmlNode* node);
  // Unlinks and returns the node (nullptr when absent); it goes back to its document.
  TXmlNode* ExtractAt(int index);
  TXmlNode* Extract(TXmlNode* node);
  void Delete(int index);
  void Exchange(int index1, int index2);
  void Clear();
  // Forgets the nodes without freeing them: for a document whose node arena
  // goes as a whole.
  void Abandon() noexcept {
    items_ = inline_;
    count_ = 0;
    capacity_ = 1;
    inline_[0] = nullptr;
  }

  using const_iterator = TXmlNode* const*;
  const_iterator begin() const { return items_; }
  const_iterator end() const { return items_ + count_; }

 private:
  friend class TXmlNode;
  friend class TXmlContainerNode;
  void Take(TXmlNode* node, int index);
  void Renumber(int from);
  // Storage: one node fits in the list itself (most elements hold just their
  // value); more come from the node pool.
  void InsertItem(int index, TXmlNode* node);
  void EraseItem(int index);
  void Grow();
  // Room for capacity nodes in all.
  void Reserve(int capacity);
  void ReleaseStorage(TXmlNode** items, int capacity);
  // Room for one more node without growing.
  void ReserveOne() {
    if (count_ == capacity_) Grow();
  }
  // Moves every node to the end of out and leaves the list empty; the nodes
  // are unlinked (no list, no parent) but not freed.
  void TakeAllInto(std::vector<TXmlNode*>& out);

  // The owner, or (with the low bit set) the document of a root list: one
  // field, since every container carries a list. A list's document is its
  // owner's document.
  TXmlNode* Owner() const { return (holder_ & 1u) != 0 ? nullptr : reinterpret_cast<TXmlNode*>(holder_); }
  TXmlDocument* ListDocument() const;

  std::uintptr_t holder_;
  TXmlNode** items_ = inline_;
  int count_ = 0;
  int capacity_ = 1;
  TXmlNode* inline_[1] = {nullptr};
};

// How the node being constructed on this thread came to be: the block plain
// new handed out last (a node from the shared pool rather than an arena), and
// the document whose reader places the node at once (it is then not put among
// the document's unplaced nodes first). Nodes are made very often: the common
// case costs the constructor three compares.
struct TXmlNodeBirth {
  void* poolBorn = nullptr;
  const TXmlDocument* placedIn = nullptr;
};
extern constinit thread_local TXmlNodeBirth tXmlNodeBirth;

// While it lives, a node made on this thread for `document` counts as placed
// at once (also when its constructor throws, the mark goes with the scope).
struct TXmlPlacedBirth {
  explicit TXmlPlacedBirth(const TXmlDocument* document) { tXmlNodeBirth.placedIn = document; }
  ~TXmlPlacedBirth() { tXmlNodeBirth.placedIn = nullptr; }
  TXmlPlacedBirth(const TXmlPlacedBirth&) = delete;
  TXmlPlacedBirth& operator=(const TXmlPlacedBirth&) = delete;
};

// Base of all node kinds. The base has no name, no value and no children: the
// operations that change such things raise EXmlError, the queries answer 0, -1,
// nullptr or empty.
class TXmlNode : public TDebugPersistent {
 public:
  // Raises "XML owner is not assigned" when document is nullptr.
  explicit TXmlNode(TXmlDocument* document) : TDebugPersistent(document) {
    if (document == nullptr || document != tXmlNodeBirth.placedIn || this == tXmlNodeBirth.poolBorn) Enroll(document);
  }
  ~TXmlNode() override;
  TXmlNode(const TXmlNode&) = delete;
  TXmlNode& operator=(const TXmlNode&) = delete;

  // A node made with plain new comes from the shared node pool
  // (XmlNodePool.h); the library makes its own with new (document), from the
  // document's node arena (XmlNodeArena.h), which lets a document that holds
  // only such nodes free them all at once. delete serves both.
  static void* operator new(std::size_t size);
  static void* operator new(std::size_t size, TXmlDocument* document);
  static void operator delete(void* block, std::size_t size) noexcept { xmlpool::Release(block, size); }
  // A constructor that failed: the block stays in the arena until its end.
  static void operator delete(void* /*block*/, TXmlDocument* /*document*/) noexcept {}

  // A new node of class T as the last child of parent (attributes join the
  // leading run). Raises "XML parent is not assigned" for a nullptr parent.
  template <class T>
  static T* CreateChildOf(TXmlNode* parent) {
    if (parent == nullptr) throw EXmlError("XML parent is not assigned");
    auto* node = new (parent->Document()) T(parent->Document());
    try {
      parent->AddChild(node);
    } catch (...) {
      delete node;
      throw;
    }
    return node;
  }

  TXmlDocument* Document() const { return OwnerDocument(); }
  TXmlNode* Parent() const { return parent_; }
  void SetParent(TXmlNode* parent) { parent_ = parent; }
  // Number of ancestors (0 for a root-level node).
  int Depth() const;
  // "/" and the name, after the parent's full path.
  Utf8String FullPath() const;

  // Where the reader met the node in the text, or where the writer last wrote it.
  std::int64_t StreamPosition = 0;
  // Free for the user.
  std::uint32_t Tag = 0;

 private:
  // Last known position in the list that holds the node (checked before
  // use); while the node is unplaced, its place among the document's
  // unplaced nodes. Declared here, beside Tag, so that the two share eight
  // bytes with where the node is: a document holds very many nodes.
  mutable std::int32_t listIndex_ : 30 = -1;
  // kNowhere, kLoose (held by the document) or kInList.
  std::uint32_t place_ : 2 = 0;

 public:

  // --- name and value ---
  virtual TXmlNodeKind NodeKind() const { return xeError; }
  Utf8String NodeName() const { return Utf8String(NameView()); }
  // The name without copying (valid until the symbol table changes).
  virtual std::string_view NameView() const;
  virtual Utf8String ValueUtf8() const { return {}; }
  virtual void SetNodeName(std::string_view name);
  virtual void SetValueUtf8(std::string_view value);
  WideString ValueText() const;
  void SetValueText(const WideString& value);

  // --- children ---
  virtual int ChildCount() const { return 0; }
  // Number of attributes and kept white space at the front of the list.
  virtual int LeadCount() const { return 0; }
  virtual int AttributeCount() const { return 0; }
  // Children after the leading run, and the one at an index counted from there.
  virtual int ContainerCount() const { return 0; }
  virtual TXmlNode* ContainerAt(int /*index*/) const { return nullptr; }
  // The child at index, attributes included; nullptr outside 0..ChildCount()-1.
  virtual TXmlNode* ChildAt(int /*index*/) const { return nullptr; }

  // --- layout texts ---
  // IndentText once per ancestor in readable layout, empty otherwise.
  Utf8String GetIndent() const;
  // The line end in readable layout, empty otherwise.
  Utf8String GetLineEnd() const;
  // The line end whatever the layout.
  Utf8String GetEndOfLine() const;

  // --- finding ---
  // Index of the first child whose name equals name ignoring case; -1 when none.
  virtual int IndexOfName(std::string_view name) const;
  // The first child (attributes first) whose name equals name ignoring case.
  TXmlNode* FindChild(std::string_view name) const;
  // The first attribute whose name equals name ignoring case.
  TXmlNode* FindAttribute(std::string_view name) const;
  // Value of the attribute, empty when it is missing.
  Utf8String AttributeValueUtf8(std::string_view name) const;
  // Index of the first leading node whose name equals name ignoring case; -1 when none.
  virtual int AttributeIndexOfName(std::string_view name) const;
  // Case-sensitive.
  bool HasAttribute(std::string_view name) const;
  // Depth-first search of the descendants by name, or by full path when the
  // name begins with "/"; case-insensitive.
  TXmlNode* FindNode(std::string_view nameOrPath) const;
  void FindNodes(std::string_view nameOrPath, std::vector<TXmlNode*>& found) const;
  // The child after `child`, nullptr at the end or when child is not ours.
  TXmlNode* NextSiblingOf(const TXmlNode* child) const;
  TXmlNode* FirstChildOfKind(TXmlNodeKind kind) const;

  // --- changing children ---
  // nullptr is ignored (-1). Attributes and white space go to the end of the
  // leading run, other nodes to the end; returns the position. A node that is
  // this node or one of its ancestors raises "cannot add node to this type of element".
  virtual int AddChild(TXmlNode* node);
  // As AddChild, but a node of another document is left out with
  // "XML owner is not assigned" reported at level 3 (-1).
  int AddChildOfDocument(TXmlNode* node);
  TXmlNode* AddAttribute(std::string_view name, std::string_view valueUtf8);
  // Inserts at index, kept inside the leading run for attributes and white
  // space and after it for other nodes.
  virtual void InsertChild(int index, TXmlNode* node);
  // Deletes (frees) the child at index; an index outside the list is ignored.
  virtual void DeleteChild(int index);
  // Unlinks the child and returns it (not freed); nullptr when it is not ours.
  virtual TXmlNode* ExtractChild(TXmlNode* child);
  // Deletes (frees) the child; returns its former index, -1 when it was not ours.
  virtual int RemoveChild(TXmlNode* child);
  virtual int IndexOfChild(const TXmlNode* child) const;
  // Swaps two children. Both must lie inside the leading run or both after it;
  // a swap across it would break the run and is refused with a level-2 report.
  virtual void ExchangeChildren(int index1, int index2);
  virtual void DeleteChildren();
  virtual void DeleteAllAttributes();
  // FindChild(name), or NewChildElement(name) when there is none.
  TXmlNode* ChildOrNew(std::string_view name);
  // A new node of this node's own class, named, added as child.
  TXmlNode* NewChildElement(std::string_view name);
  TXmlNode* NewChildElementAt(int index, std::string_view name);
  // ChildOrNew(name), then its value.
  void SetChildValueUtf8(std::string_view name, std::string_view valueUtf8);

  // --- whole node ---
  // Empties the node (a container its list, a character node its text).
  virtual void Clear() {}
  // Deletes, depth first from the last child, every child that ends up with
  // no children and an empty value.
  virtual void DeleteEmptyNodes() {}
  // Removes this node from its parent (or from the root list) and frees it.
  void Delete();
  // Makes this node a copy of source; texts are stored again in this node's
  // document. Copying from this node itself, a descendant or an ancestor is safe.
  void CopyFrom(const TXmlNode* source);

  // This node (with its descendants) as XML text in UTF-8, laid out as the
  // document's layout says.
  Utf8String WriteToString();

  // Reading and writing text (defined with the reader and writer): ParseStream
  // returns the node an end tag closed (this when it closed itself, nullptr on failure).
  virtual TXmlNode* ParseStream(TXmlParser& parser);
  virtual void WriteStream(TXmlWriter& writer);

  // --- typed value of this node (texts as the value-text conversions give them) ---
  bool GetValueAsBoolDef(bool defaultValue) const;
  double GetValueAsFloatDef(double defaultValue) const;  // "," read as "."
  TDateTime GetValueAsDateTimeDef(TDateTime defaultValue) const;
  std::int32_t GetValueAsIntegerDef(std::int32_t defaultValue) const;
  std::int64_t GetValueAsInt64Def(std::int64_t defaultValue) const;
  // Strict forms: invalid text raises EXmlError.
  bool GetValueAsBool() const;
  double GetValueAsFloat() const;
  TDateTime GetValueAsDateTime() const;
  std::int32_t GetValueAsInteger() const;
  std::int64_t GetValueAsInt64() const;
  void SetValueAsBool(bool value);
  void SetValueAsFloat(double value);
  void SetValueAsDate(TDateTime value);
  void SetValueAsTime(TDateTime value);
  void SetValueAsDateTime(TDateTime value);
  void SetValueAsInteger(std::int32_t value);
  void SetValueAsInt64(std::int64_t value);

  // --- attribute readers: a missing attribute (for strings, also an empty one) gives the default ---
  bool ReadAttributeBool(std::string_view name, bool defaultValue = false) const;
  std::int32_t ReadAttributeInteger(std::string_view name, std::int32_t defaultValue = 0) const;
  std::int64_t ReadAttributeInt64(std::string_view name, std::int64_t defaultValue = 0) const;
  double ReadAttributeFloat(std::string_view name, double defaultValue = 0) const;
  Utf8String ReadAttributeString(std::string_view name, std::string_view defaultValue = {}) const;
  WideString ReadAttributeText(std::string_view name, const WideString& defaultValue = {}) const;
  AnsiString ReadAttributeAnsiString(std::string_view name, const AnsiString& defaultValue = {}) const;
  TDateTime ReadAttributeDateTime(std::string_view name, TDateTime defaultValue = 0) const;

  // --- child element readers: a missing child gives the default ---
  bool ReadBool(std::string_view name, bool defaultValue = false) const;
  std::uint32_t ReadColor(std::string_view name, std::uint32_t defaultValue = 0) const;
  TDateTime ReadDateTime(std::string_view name, TDateTime defaultValue = 0) const;
  double ReadFloat(std::string_view name, double defaultValue = 0) const;
  std::int32_t ReadInteger(std::string_view name, std::int32_t defaultValue = 0) const;
  std::int64_t ReadInt64(std::string_view name, std::int64_t defaultValue = 0) const;
  Utf8String ReadString(std::string_view name, std::string_view defaultValue = {}) const;
  WideString ReadText(std::string_view name, const WideString& defaultValue = {}) const;
  AnsiString ReadAnsiString(std::string_view name, const AnsiString& defaultValue = {}) const;

  // --- attribute writers: skipped when the value equals the default, unless
  // the document's AlwaysWriteValues is set ---
  void WriteAttributeInteger(std::string_view name, std::int32_t value, std::int32_t defaultValue = 0);
  void WriteAttributeInt64(std::string_view name, std::int64_t value, std::int64_t defaultValue = 0);
  void WriteAttributeFloat(std::string_view name, double value, double defaultValue = 0);
  void WriteAttributeString(std::string_view name, std::string_view value, std::string_view defaultValue = {});
  void PutAttributeText(std::string_view name, const WideString& value, const WideString& defaultValue = {});
  void WriteAttributeAnsiString(std::string_view name, const AnsiString& value, const AnsiString& defaultValue = {});
  void WriteAttributeDateTime(std::string_view name, TDateTime value, TDateTime defaultValue = 0);
  void WriteAttributeBool(std::string_view name, bool value, bool defaultValue = false);

  // --- child element writers, same rule ---
  void WriteBool(std::string_view name, bool value, bool defaultValue = false);
  // "$" and eight hexadecimal digits of the RGB value.
  void WriteColor(std::string_view name, std::uint32_t value, std::uint32_t defaultValue = 0);
  void WriteFloat(std::string_view name, double value, double defaultValue = 0);
  // The plain number text instead of the significant-digits form.
  void WriteFloatPlain(std::string_view name, double value, double defaultValue = 0);
  // "$" and `digits` hexadecimal digits.
  void WriteHex(std::string_view name, std::uint32_t value, int digits, std::uint32_t defaultValue = 0);
  void WriteInteger(std::string_view name, std::int32_t value, std::int32_t defaultValue = 0);
  void WriteInt64(std::string_view name, std::int64_t value, std::int64_t defaultValue = 0);
  void PutChildValue(std::string_view name, std::string_view value, std::string_view defaultValue = {});
  void PutChildText(std::string_view name, const WideString& value, const WideString& defaultValue = {});
  void WriteAnsiString(std::string_view name, const AnsiString& value, const AnsiString& defaultValue = {});

  // --- binary data held as Base64 in the value ---
  // Decoded size of the value.
  std::int32_t BufferLength() const;
  // Decodes the value into buffer (count bytes).
  void BufferRead(void* buffer, std::int32_t count) const;
  // Stores count bytes as Base64, broken into lines of 76 characters in readable layout.
  void BufferWrite(const void* buffer, std::int32_t count);

 protected:
  // Copies this kind's own fields from source (called by CopyFrom after Clear,
  // with a source that is never this node nor one of its descendants).
  virtual void CopyContent(const TXmlNode& source);
  // True when source is this node or lies below it.
  bool Contains(const TXmlNode* node) const;
  // The same, answered at once for a node without children.
  bool MayContain(const TXmlNode* node) const;
  // AlwaysWriteValues of the document.
  bool AlwaysWrite() const;
  // Reports through the document's diagnostic hook.
  void Report(int level, const Utf8String& message) const;
  // Text of a symbol of this node's document / symbol of a text.
  const std::string& SymbolText(std::int32_t id) const;
  std::string_view SymbolView(std::int32_t id) const;
  std::int32_t SymbolOf(std::string_view text) const;
  // Unescapes a stored text (document-type entities included) and applies LineEndKind.
  Utf8String StoredToValue(std::string_view stored) const;
  // Makes `to` the document of this node and its descendants and stores their
  // texts again in its symbol table, reading them from `from` (the table the
  // ids were made in).
  virtual void Reintern(TXmlSymbolTable& from, TXmlDocument* to);
  // Makes `owned` a part of `owner` that no list holds (an attribute's quoted text).
  static void Own(TXmlNode* owner, TXmlNode* owned);
  // The child list of a container; nullptr for other kinds.
  virtual TXmlNodeList* ChildList() { return nullptr; }

 private:
  friend class TXmlNodeList;
  friend class TXmlDocument;
  friend class TXmlContainerNode;
  friend class TXmlAttribute;
  friend class TXmlDocType;
  // Takes the node out of the list that holds it (keeping a container's
  // leading run and value position right); it goes back to its document.
  void Unplace();
  // The constructor's uncommon cases: no document, a node from the pool, a
  // node not placed at once.
  void Enroll(TXmlDocument* document);

  // Held by its document, unplaced: then listIndex_ is its place in the
  // document's table of such nodes.
  bool IsLoose() const { return place_ == kLoose; }
  bool InList() const { return place_ == kInList; }
  // The list that holds the node: its parent's, or the document's root list
  // for a node without parent; nullptr when no list holds it.
  TXmlNodeList* List() const;

  enum : std::uint32_t { kNowhere = 0, kLoose = 1, kInList = 2 };

  TXmlNode* parent_ = nullptr;
};

// A node with a child list.
class TXmlContainerNode : public TXmlNode {
 public:
  explicit TXmlContainerNode(TXmlDocument* document) : TXmlNode(document), nodes_(document, this) {}

  TXmlNodeList& Nodes() { return nodes_; }
  const TXmlNodeList& Nodes() const { return nodes_; }
  int LeadCount() const override { return leadCount_; }
  void SetLeadCount(int count) { leadCount_ = count; }
  int ValuePosition() const { return valuePosition_; }
  void SetValuePosition(int position) { valuePosition_ = position; }
  // Whether any element follows the leading run.
  bool HasSubContainers() const;
  // Deletes every child for which doomed(child) is true, in one pass over the
  // list (so emptying a wide element stays linear); the leading run and the
  // value position follow. doomed may change the child but not this list.
  void DeleteWhere(const std::function<bool(TXmlNode*)>& doomed);

  int ChildCount() const override { return nodes_.Count(); }
  int AttributeCount() const override;
  int ContainerCount() const override { return nodes_.Count() - leadCount_; }
  TXmlNode* ContainerAt(int index) const override;
  TXmlNode* ChildAt(int index) const override { return nodes_.At(index); }

  int IndexOfName(std::string_view name) const override;
  int AttributeIndexOfName(std::string_view name) const override;

  int AddChild(TXmlNode* node) override;
  // For the readers: a new node of the kind made as the last child (of the
  // leading run for attributes and white space), in one step without the
  // checks a node from elsewhere needs. nullptr for kinds without a class.
  TXmlNode* NewChild(TXmlNodeKind kind);
  // The same for a kind known where it is called (XmlDocument.h has it).
  template <class T>
  T* NewChildOf();
  // For the readers: room for count children in all, made in one step when
  // they know how many are coming.
  void ReserveChildren(int count) { nodes_.Reserve(count); }
  void InsertChild(int index, TXmlNode* node) override;
  void DeleteChild(int index) override;
  TXmlNode* ExtractChild(TXmlNode* child) override;
  int RemoveChild(TXmlNode* child) override;
  int IndexOfChild(const TXmlNode* child) const override;
  void ExchangeChildren(int index1, int index2) override;
  void DeleteChildren() override;
  void DeleteAllAttributes() override;
  void Clear() override;
  void DeleteEmptyNodes() override;

 protected:
  void CopyContent(const TXmlNode& source) override;
  void Reintern(TXmlSymbolTable& from, TXmlDocument* to) override;
  TXmlNodeList* ChildList() override { return &nodes_; }

 private:
  friend class TXmlNode;
  // Copies the source's children (one level; deeper levels are queued by the
  // caller's loop, so that a deep tree never deepens the call stack).
  void CopyChildren(const TXmlContainerNode& from);
  // Unlinks the child at index and fixes the leading run and value position.
  TXmlNode* Unlink(int index);
  void CheckAddable(TXmlNode* node) const;

  // Puts a node just made for this container in its place (NewChild).
  void PlaceNew(TXmlNode* node, bool lead) {
    const int position = lead ? leadCount_ : nodes_.count_;
    if (position == nodes_.count_) {
      nodes_.items_[nodes_.count_++] = node;  // room was made before the node
    } else {
      nodes_.InsertItem(position, node);
    }
    node->place_ = kInList;
    node->listIndex_ = position;
    node->parent_ = this;
    if (lead) {
      ++leadCount_;
      if (valuePosition_ >= position) ++valuePosition_;
    }
  }

  TXmlNodeList nodes_;
  int leadCount_ = 0;
  int valuePosition_ = -1;
};

// Element: a name, its own closing style and children; its value is the
// character data at ValuePosition.
class TXmlElement : public TXmlContainerNode {
 public:
  explicit TXmlElement(TXmlDocument* document) : TXmlContainerNode(document) {}
  TXmlElement(TXmlDocument* document, std::string_view name);
  TXmlElement(TXmlDocument* document, std::string_view name, std::string_view valueUtf8);

  TXmlNodeKind NodeKind() const override { return xeElement; }
  std::string_view NameView() const override;
  void SetNodeName(std::string_view name) override;
  std::int32_t NameId() const { return nameId_; }
  // The name by its id in the document's symbol table (the readers know it).
  void SetNameId(std::int32_t id) { nameId_ = id; }
  Utf8String ValueUtf8() const override;
  void SetValueUtf8(std::string_view value) override;

  // Own closing style: 0 none, 1 end tag seen, 2 short form seen.
  int ClosingStyle() const { return closingStyle_; }
  void SetClosingStyle(int style) { closingStyle_ = style; }
  // The document's EmptyElementStyle when not 0, else the element's own.
  int EffectiveClosingStyle() const;

 protected:
  void CopyContent(const TXmlNode& source) override;
  void Reintern(TXmlSymbolTable& from, TXmlDocument* to) override;

 private:
  std::int32_t nameId_ = 0;
  int closingStyle_ = 0;
};

// Character data: the escaped text, held in the document's text arena.
class TXmlCharData : public TXmlNode {
 public:
  explicit TXmlCharData(TXmlDocument* document) : TXmlNode(document) {}
  TXmlCharData(TXmlDocument* document, std::string_view valueUtf8);

  TXmlNodeKind NodeKind() const override { return xeCharData; }
  std::string_view NameView() const override;
  // A non-empty name is reported at level 1 and ignored.
  void SetNodeName(std::string_view name) override;
  Utf8String ValueUtf8() const override;
  // Stores the escaped text.
  void SetValueUtf8(std::string_view value) override;
  void Clear() override {
    text_ = nullptr;
    size_ = 0;
    room_ = 0;
  }

  // The text as stored (escaped), and storing a text as it stands. The view
  // stays valid until the text is set again or the document is cleared.
  // (Never a null pointer, so that callers may hand it to memcpy as it is.)
  std::string_view RawText() const { return {text_ != nullptr ? text_ : "", size_}; }
  void SetRawText(std::string_view text);
  // For the readers: the first text of a node just made, which holds no
  // bytes of its own yet; the same as SetRawText, without its call
  // (XmlDocument.h has it).
  inline void SetFirstRawText(std::string_view text);

 protected:
  void CopyContent(const TXmlNode& source) override;
  void Reintern(TXmlSymbolTable& from, TXmlDocument* to) override;

 private:
  char* text_ = nullptr;
  std::uint32_t size_ = 0;
  // Bytes at text_ that are this node's own: a text set again reuses them
  // while it fits, so a value that changes length back and forth does not
  // make the document's arena grow on every change. (A text too long for it
  // keeps no room: it is stored anew when set again.)
  std::uint32_t room_ : 31 = 0;

 protected:
  // One bit a derived kind may use (the quote of a quoted text): shares
  // room_'s four bytes, so that it costs nothing in every attribute.
  std::uint32_t kindBit_ : 1 = 0;
};

class TXmlComment : public TXmlCharData {
 public:
  using TXmlCharData::TXmlCharData;
  TXmlNodeKind NodeKind() const override { return xeComment; }
};

class TXmlCData : public TXmlComment {
 public:
  using TXmlComment::TXmlComment;
  TXmlNodeKind NodeKind() const override { return xeCData; }
};

class TXmlConditionalSection : public TXmlComment {
 public:
  using TXmlComment::TXmlComment;
  TXmlNodeKind NodeKind() const override { return xeConditionalSection; }
};

class TXmlInstruction : public TXmlCharData {
 public:
  using TXmlCharData::TXmlCharData;
  TXmlNodeKind NodeKind() const override { return xeInstruction; }
  std::string_view NameView() const override { return "PI"; }
};

class TXmlStyleSheet : public TXmlInstruction {
 public:
  using TXmlInstruction::TXmlInstruction;
  TXmlNodeKind NodeKind() const override { return xeStylesheet; }
  std::string_view NameView() const override { return "xml-stylesheet"; }
};

// White space kept between attributes (preserve layout).
class TXmlWhiteSpace : public TXmlCharData {
 public:
  using TXmlCharData::TXmlCharData;
  TXmlNodeKind NodeKind() const override { return xeWhiteSpace; }
};

// A quoted text: the text and which quote character encloses it.
class TXmlQuotedText : public TXmlCharData {
 public:
  using TXmlCharData::TXmlCharData;
  TXmlNodeKind NodeKind() const override { return xeQuotedText; }
  // 0 double quote, 1 apostrophe (any other index counts as 0).
  int QuoteIndex() const { return kindBit_; }
  void SetQuoteIndex(int index) { kindBit_ = index == 1 ? 1u : 0u; }
  char QuoteChar() const { return kindBit_ == 1 ? '\'' : '"'; }

 protected:
  void CopyContent(const TXmlNode& source) override;
};

// Attribute: a name and its own quoted text for the value.
class TXmlAttribute : public TXmlNode {
 public:
  explicit TXmlAttribute(TXmlDocument* document) : TXmlNode(document), value_(document) {
    // The reader's attributes make their value already placed: no call then.
    if (value_.place_ == kNowhere) {
      value_.parent_ = this;
    } else {
      Own(this, &value_);
    }
  }
  TXmlAttribute(TXmlDocument* document, std::string_view name, std::string_view valueUtf8);
  ~TXmlAttribute() override;

  TXmlNodeKind NodeKind() const override { return xeAttribute; }
  std::string_view NameView() const override;
  void SetNodeName(std::string_view name) override;
  std::int32_t NameId() const { return nameId_; }
  // The name by its id in the document's symbol table (the readers know it).
  void SetNameId(std::int32_t id) { nameId_ = id; }
  Utf8String ValueUtf8() const override;
  void SetValueUtf8(std::string_view value) override;
  void Clear() override;

  TXmlQuotedText& QuotedText() { return value_; }
  const TXmlQuotedText& QuotedText() const { return value_; }

 protected:
  void CopyContent(const TXmlNode& source) override;
  void Reintern(TXmlSymbolTable& from, TXmlDocument* to) override;

 private:
  std::int32_t nameId_ = 0;
  // Part of the attribute itself: one block per attribute, not two.
  TXmlQuotedText value_;
};

// The declaration: named "xml", holds attributes (version, encoding, ...).
class TXmlDeclaration : public TXmlContainerNode {
 public:
  using TXmlContainerNode::TXmlContainerNode;
  TXmlNodeKind NodeKind() const override { return xeDeclaration; }
  std::string_view NameView() const override { return "xml"; }
};

// Document type: a name, an external id ("SYSTEM" or "PUBLIC"), the system and
// public literals, and the internal subset as children.
class TXmlDocType : public TXmlElement {
 public:
  explicit TXmlDocType(TXmlDocument* document);
  TXmlDocType(TXmlDocument* document, std::string_view name);
  ~TXmlDocType() override;

  TXmlNodeKind NodeKind() const override { return xeDocType; }
  const std::string& ExternalId() const { return SymbolText(externalId_); }
  void SetExternalId(std::string_view id) { externalId_ = SymbolOf(id); }
  TXmlQuotedText& SystemLiteral() { return *systemLiteral_; }
  const TXmlQuotedText& SystemLiteral() const { return *systemLiteral_; }
  TXmlQuotedText& PublicLiteral() { return *publicLiteral_; }
  const TXmlQuotedText& PublicLiteral() const { return *publicLiteral_; }

 protected:
  void CopyContent(const TXmlNode& source) override;
  void Reintern(TXmlSymbolTable& from, TXmlDocument* to) override;

 private:
  std::int32_t externalId_ = 0;
  TXmlQuotedText* systemLiteral_;
  TXmlQuotedText* publicLiteral_;
};

// DTD declarations: a name and quoted texts as children.
class TXmlDtdElement : public TXmlElement {
 public:
  using TXmlElement::TXmlElement;
  TXmlNodeKind NodeKind() const override { return xeDtdElement; }
};

class TXmlDtdAttList : public TXmlDtdElement {
 public:
  using TXmlDtdElement::TXmlDtdElement;
  TXmlNodeKind NodeKind() const override { return xeDtdAttList; }
};

class TXmlDtdEntity : public TXmlDtdElement {
 public:
  using TXmlDtdElement::TXmlDtdElement;
  TXmlNodeKind NodeKind() const override { return xeDtdEntity; }
  // The replacement text: the first quoted text, as stored.
  std::string EntityValue() const;
};

class TXmlDtdNotation : public TXmlDtdElement {
 public:
  using TXmlDtdElement::TXmlDtdElement;
  TXmlNodeKind NodeKind() const override { return xeDtdNotation; }
};

// The one list of which class a node of each kind is: returns
// `f(std::type_identity<T>{})` for the class T of `kind`, or `none` for a
// kind no node is made of.
template <class R, class F>
R ForNodeClass(TXmlNodeKind kind, F&& f, R none) {
  switch (kind) {
    case xeElement: return f(std::type_identity<TXmlElement>{});
    case xeAttribute: return f(std::type_identity<TXmlAttribute>{});
    case xeCharData: return f(std::type_identity<TXmlCharData>{});
    case xeComment: return f(std::type_identity<TXmlComment>{});
    case xeCData: return f(std::type_identity<TXmlCData>{});
    case xeConditionalSection: return f(std::type_identity<TXmlConditionalSection>{});
    case xeDeclaration: return f(std::type_identity<TXmlDeclaration>{});
    case xeStylesheet: return f(std::type_identity<TXmlStyleSheet>{});
    case xeDocType: return f(std::type_identity<TXmlDocType>{});
    case xeDtdElement: return f(std::type_identity<TXmlDtdElement>{});
    case xeDtdAttList: return f(std::type_identity<TXmlDtdAttList>{});
    case xeDtdEntity: return f(std::type_identity<TXmlDtdEntity>{});
    case xeDtdNotation: return f(std::type_identity<TXmlDtdNotation>{});
    case xeInstruction: return f(std::type_identity<TXmlInstruction>{});
    case xeWhiteSpace: return f(std::type_identity<TXmlWhiteSpace>{});
    case xeQuotedText: return f(std::type_identity<TXmlQuotedText>{});
    case xeEndTag:
    case xeError:
      break;
  }
  return none;
}
