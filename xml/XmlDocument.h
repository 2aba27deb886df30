#pragma once
// An XML document: the ordered list of root-level nodes (declaration, document
// type, comments, the root element), the symbol table that holds every name and
// value once, and the options that reading and writing text follow.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "xml/XmlBudget.h"
#include "xml/XmlDebug.h"
#include "xml/XmlNode.h"
#include "xml/XmlNodeArena.h"
#include "xml/XmlParser.h"
#include "xml/XmlStringTable.h"
#include "xml/XmlTextArena.h"
#include "xml/XmlTypes.h"

class TStream;

class TXmlDocument : public TDebugComponent {
 public:
  using TNodeHook = std::function<void(TXmlDocument& document, TXmlNode* node)>;
  using TProgressHook = std::function<void(TXmlDocument& document, std::int64_t position)>;

  // No declaration, no document type, one root element without name.
  explicit TXmlDocument(TDebugComponent* owner = nullptr);
  // Declaration (version "1.0", encoding "utf-8") and a root element named rootName.
  TXmlDocument(std::string_view rootName, TDebugComponent* owner);
  // The common form: what Clear re-creates is given here.
  TXmlDocument(TDebugComponent* owner, std::string_view rootName, bool withRoot, bool withDocType,
               bool withDeclaration);
  ~TXmlDocument() override;

  static std::unique_ptr<TXmlDocument> Create(TDebugComponent* owner = nullptr) {
    return std::make_unique<TXmlDocument>(owner);
  }
  static std::unique_ptr<TXmlDocument> CreateWithRoot(std::string_view rootName, TDebugComponent* owner = nullptr) {
    return std::make_unique<TXmlDocument>(rootName, owner);
  }
  static std::unique_ptr<TXmlDocument> CreateWithOptions(TDebugComponent* owner, std::string_view rootName,
                                                         bool withRoot, bool withDocType, bool withDeclaration) {
    return std::make_unique<TXmlDocument>(owner, rootName, withRoot, withDocType, withDeclaration);
  }

  // Puts every option to its default.
  void SetDefaults();
  // Empties the document and re-creates what WithDeclaration, WithDocType and
  // WithRoot ask for. The text encoding returns to UTF-8 with it, so that a
  // re-created declaration never names another encoding than the one written.
  void Clear();
  // Clear with WithDeclaration set first.
  void ClearWithDeclaration();
  // Empties the symbol table and the root list only (what a load does first).
  void ClearContent();

  TXmlNodeList& RootNodes() { return *rootNodes_; }
  // True when the document has a document type (with or without entities).
  bool HasDocType() const;
  // The entities of the document type, built once and kept while they stay the same.
  const std::vector<std::pair<std::string, std::string>>& EntityTable() const;
  const TXmlNodeList& RootNodes() const { return *rootNodes_; }
  TXmlSymbolTable& Symbols() { return *symbols_; }
  // Where the values of the document's nodes are kept.
  TXmlTextArena& Texts() { return texts_; }
  // The first root-level element; nullptr when there is none.
  TXmlNode* RootElement() const;
  // The first root-level node when it is the declaration; otherwise a new
  // declaration is put in front and returned.
  TXmlDeclaration* Declaration();

  int DocLayout() const { return docLayout_; }
  // 0 compact, 1 readable, 2 preserve. Leaving preserve layout first drops the
  // white space and trims the character data kept for it.
  void SetLayout(int layout);

  // Looks the code page up; an unknown one is reported at level 3 and changes
  // nothing. Sets TextEncoding and the declaration's encoding name.
  void SetFileCodePage(std::int32_t codePage);

  // --- new nodes, held by the document until placed in the tree ---
  // nullptr for kinds without a class (EndTag, Error).
  TXmlNode* NewNode(TXmlNodeKind kind);
  TXmlNode* NewElement(std::string_view name);
  // A node of the kind with name (when not empty), value (when not empty) and
  // the given attributes and children added to it.
  TXmlNode* NewNodeWith(TXmlNodeKind kind, std::string_view name, std::string_view valueUtf8,
                        std::initializer_list<TXmlNode*> attributes = {},
                        std::initializer_list<TXmlNode*> children = {});

  // --- text form (reader and writer) ---
  // False when the file cannot be opened.
  bool LoadDocumentFile(const std::string& fileName);
  void LoadDocumentStream(TStream& stream);
  void ParseText(const std::string& text);
  // False on any failure; the old file is then kept.
  bool SaveDocumentFile(const std::string& fileName);
  // False when the encoding cannot be written.
  bool SaveDocumentStream(TStream& stream);
  // The bytes SaveDocumentStream would write.
  std::string AsText();
  // True when the last text read was refused because the document would
  // have taken more memory than a read may (kMaxDocumentBytes, counting a
  // text read from memory too): the document is then empty.
  bool ReadPastBudget() const { return readPastBudget_; }
  // True when the last save wrote, or would have written, "?" in place of a
  // character (see RefuseReplacedChars).
  bool CharsReplaced() const { return charsReplaced_; }
  // The root nodes' text without conversion: UTF-8, and as WideString.
  std::string RootTextUtf8();
  WideString RootText();

  // --- binary form (XmlBinary.h), coded as BinaryCoder says ---
  // False on any failure; the old file is then kept.
  bool SaveBinaryFile(const std::string& fileName);
  bool SaveBinaryStream(TStream& stream);
  // False, with the fault reported and the document empty, when the file or
  // stream is not a well-formed binary form.
  bool LoadBinaryFile(const std::string& fileName);
  bool LoadBinaryStream(TStream& stream);

  // --- a document from the internet ---
  // Fetches the URL anew (no cached copy) and reads the document from what
  // came; a fetch that fails, or takes longer than timeoutMs, is reported
  // ("Cannot open URL ...") and leaves the document as it was.
  static constexpr int kUrlTimeoutMs = 30000;
  bool ReadUrl(const std::string& url, int timeoutMs = kUrlTimeoutMs);

  // Name and value of every entity the document type declares, in order.
  std::vector<std::pair<std::string, std::string>> DtdEntities() const;

  // The reader's guess of a name's symbol id: the name last met at this
  // place (attribute `index` of an element named by elementNameId, or with
  // index -1 the child element of one). Guesses are checked before use.
  std::int32_t& NameGuess(std::int32_t elementNameId, int index) {
    if (nameGuesses_.empty()) nameGuesses_.assign(kNameGuesses, 0);
    const auto key = static_cast<std::uint32_t>(elementNameId) * 8u + static_cast<std::uint32_t>(index + 1);
    return nameGuesses_[key % kNameGuesses];
  }
  // The same for a child element, by its parent's name and the name of the
  // element before it among its siblings (0 for the first): children mostly
  // follow one another in the same order again and again.
  std::int32_t& ChildNameGuess(std::int32_t parentNameId, std::int32_t siblingNameId) {
    return NameGuess(static_cast<std::int32_t>(static_cast<std::uint32_t>(parentNameId) * 31u + static_cast<std::uint32_t>(siblingNameId)), -1);
  }

  // Hook callers for the reader and writer.
  void DoNodeCreated(TXmlNode* node) {
    if (NodeCreatedHook) NodeCreatedHook(*this, node);
  }
  void DoNodeParsed(TXmlNode* node) {
    if (NodeParsedHook) NodeParsedHook(*this, node);
  }
  void DoProgress(std::int64_t position) {
    if (ProgressHook) ProgressHook(*this, position);
  }

  // --- options (see SetDefaults for their defaults) ---
  // Set to false when a parse starts; every parse loop ends when it is true.
  bool StopParsing = false;
  // Written after the name and attributes of an element without content.
  std::string EmptyElementText;
  // Comments met at root level while parsing are deleted.
  bool DropCommentsOnParse = false;
  // 0 LF, 1 CR LF (also returned and written for every LF inside a value).
  std::uint8_t LineEndKind = 0;
  bool FloatExponentAllowed = true;
  // Significant digits of float text, 1..9.
  int FloatDigits = 6;
  // The byte-order mark found by the last read or chosen by the last write.
  TXmlByteOrder ByteOrderInfo;
  std::int32_t FileCodePage = 0;
  // 0 single-byte in FileCodePage, 1 UTF-8, 2 UTF-16 BE, 3 UTF-16 LE.
  std::uint8_t TextEncoding = 1;
  bool RepairStructure = false;
  // A save that would write "?" in place of a character (one the encoding
  // cannot hold, or a control character XML does not allow) fails, and a
  // file keeps its old content: the text is never changed on the way out.
  bool RefuseReplacedChars = false;
  bool WithDeclaration = false;
  bool WithDocType = false;
  bool WithRoot = true;
  std::string IndentText;
  // 2: EmptyElementText for an element without content; 0: each element's own
  // style decides; other values: a separate end tag.
  std::uint8_t EmptyElementStyle = 2;
  bool RequireRoot = false;
  Utf8String RootName;
  int FractionDigits = 0;
  bool LocalTimeBias = false;
  bool AlwaysWriteValues = true;
  std::uint8_t BinaryCoder = 0;
  // Names of nodes to repair; used during a parse with RepairStructure.
  std::set<std::string> RepairList;
  TNodeHook NodeCreatedHook;
  TNodeHook NodeParsedHook;
  TProgressHook ProgressHook;

 private:
  friend class TXmlNode;
  friend class TXmlNodeList;
  friend class TXmlContainerNode;
  void Construct(std::string_view rootName, bool withRoot, bool withDocType, bool withDeclaration);
  // Every node made passes here once or twice: kept inline.
  void AttachLoose(TXmlNode* node) {
    if (node->IsLoose()) return;
    loose_.push_back(node);
    node->listIndex_ = static_cast<int>(loose_.size() - 1);
    node->place_ = TXmlNode::kLoose;
  }
  void DetachLoose(TXmlNode* node) {
    if (!node->IsLoose()) return;
    const auto index = static_cast<std::size_t>(node->listIndex_);
    TXmlNode* last = loose_.back();
    loose_[index] = last;
    last->listIndex_ = static_cast<int>(index);
    loose_.pop_back();
    node->listIndex_ = -1;
    node->place_ = TXmlNode::kNowhere;
  }
  void DeleteLooseNodes();
  void CleanPreserved(TXmlContainerNode& container);

  // Memory for a node, or for a child list, of this document.
  void* NodeMemory(std::size_t size) {
    ChargeRead(size);
    return arena_->Allocate(size);
  }
  void* ListMemory(std::size_t size) {
    ChargeRead(size);
    return arena_->Allocate(size, xmlpool::NodeArena::kLists);
  }
  // A node of this document made in its arena, without a call for the memory
  // (the readers make most nodes here). A failing constructor leaves the
  // block to the arena.
  template <class T>
  T* MakeNode() {
    ChargeRead(sizeof(T));
    return ::new (arena_->Allocate(sizeof(T))) T(this);
  }
  // While a text is read, a block of the arena is charged what it takes of
  // the process before it is taken.
  void ChargeRead(std::size_t size) {
    if (readBudget_ != nullptr) readBudget_->Charge(xmlpool::BlockFootprint(size));
  }
  // Reads the document as text from a byte source of `size` bytes (0 when
  // not known), `held` of which the read holds in memory meanwhile.
  void LoadFromSource(TXmlParser::ByteSource source, std::int64_t size, std::size_t held);
  // Nodes of `from` are coming over: their memory (and whatever `from` holds
  // of other documents') must now last as long as this document too.
  void HoldNodeMemoryOf(const TXmlDocument& from);
  void HoldArena(xmlpool::NodeArena* arena);
  // Frees the tree (and the nodes held unplaced, when `withLoose`): all at
  // once when every node is arena memory, else node by node.
  void FreeNodes(bool withLoose);
  // Lets go of every arena (the nodes must be gone or abandoned).
  void ReleaseArenas() noexcept;

  // Where nodes made by this document come from, and the arenas of other
  // documents whose nodes it may hold. Made before the constructor makes
  // any node; let go only in the destructor's body, after the nodes.
  xmlpool::NodeArena* arena_ = xmlpool::NodeArena::Create();
  std::vector<xmlpool::NodeArena*> heldArenas_;
  // Set once a node from the shared pool (plain new) joins the document:
  // its nodes are then freed one by one.
  bool mixedNodes_ = false;

  std::unique_ptr<TXmlSymbolTable> symbols_;
  TXmlTextArena texts_;
  std::unique_ptr<TXmlNodeList> rootNodes_;
  int docLayout_ = 0;
  bool charsReplaced_ = false;
  // The budget of the text read running, nullptr otherwise.
  TXmlBudget* readBudget_ = nullptr;
  bool readPastBudget_ = false;
  // Nodes held by the document until they are placed (each knows its index here).
  std::vector<TXmlNode*> loose_;
  static constexpr std::size_t kNameGuesses = 1024;
  std::vector<std::int32_t> nameGuesses_;
  // Bytes that entity references have added to the values read so far.
  mutable std::size_t entityBytes_ = 0;
  // The entity table, built once and built again only when the entities
  // themselves change (their nodes, names or values).
  mutable std::vector<const TXmlNode*> entityNodes_;
  mutable std::vector<std::pair<std::string, std::string>> entityTable_;
  mutable bool entityTableBuilt_ = false;
};

// What references to the document type's entities may add to one value and,
// all values read together, to one document.
inline constexpr std::size_t kMaxEntityBytesPerValue = 1u << 20;
inline constexpr std::size_t kMaxEntityBytesPerDocument = 16u << 20;

void TXmlCharData::SetFirstRawText(std::string_view text) {
  if (text.empty() || text.size() >= (1u << 31)) {
    SetRawText(text);
    return;
  }
  const std::string_view stored = Document()->Texts().Store(text);
  text_ = const_cast<char*>(stored.data());
  size_ = static_cast<std::uint32_t>(stored.size());
  room_ = size_;
}

template <class T>
T* TXmlContainerNode::NewChildOf() {
  constexpr bool lead = std::is_same_v<T, TXmlAttribute> || std::is_same_v<T, TXmlWhiteSpace>;
  // Room first: once the node exists, nothing may fail before it is placed.
  nodes_.ReserveOne();
  T* node;
  {
    const TXmlPlacedBirth birth(Document());  // not put among the unplaced nodes first
    node = Document()->MakeNode<T>();
  }
  PlaceNew(node, lead);
  return node;
}
