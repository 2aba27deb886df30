// The document: construction, clearing, root-level access, layout, code page
// and the nodes it holds until they are placed.
#include "xml/XmlDocument.h"

#include <string>

#include "xml/XmlCodePages.h"
#include "xml/XmlConvert.h"

TXmlDocument::TXmlDocument(TDebugComponent* owner) : TDebugComponent(owner) { Construct({}, true, false, false); }

TXmlDocument::TXmlDocument(std::string_view rootName, TDebugComponent* owner) : TDebugComponent(owner) {
  Construct(rootName, true, false, true);
}

TXmlDocument::TXmlDocument(TDebugComponent* owner, std::string_view rootName, bool withRoot, bool withDocType,
                           bool withDeclaration)
    : TDebugComponent(owner) {
  Construct(rootName, withRoot, withDocType, withDeclaration);
}

// Nodes go first, the unplaced ones included: ReleaseArenas needs them gone or abandoned, since
// their memory belongs to the arenas it lets go.
TXmlDocument::~TXmlDocument() {
  FreeNodes(true);
  ReleaseArenas();
}

// With mixedNodes_ set, some nodes came from plain new, so the tree is cleared node by node and
// unplaced nodes are deleted; otherwise the list is only abandoned.
void TXmlDocument::FreeNodes(bool withLoose) {
  if (mixedNodes_) {
    rootNodes_->Clear();
    if (withLoose) DeleteLooseNodes();
    return;
  }
  // Every node is arena memory, freed with the arena: nothing to take apart.
  if (!withLoose) {
    // The unplaced nodes stay; the tree's memory waits for the arena's end.
    rootNodes_->Abandon();
    return;
  }
  rootNodes_->Abandon();
  // The unplaced nodes are only marked as placed nowhere and forgotten, not deleted: their blocks
  // go with the arena.
  for (TXmlNode* node : loose_) node->place_ = TXmlNode::kNowhere;
  loose_.clear();
}

// Each held arena got one AddRef from HoldArena, so one Unref each balances it; arena_ is left
// null until a caller sets a new one.
void TXmlDocument::ReleaseArenas() noexcept {
  for (xmlpool::NodeArena* arena : heldArenas_) arena->Unref();
  heldArenas_.clear();
  arena_->Unref();
  arena_ = nullptr;
}

void TXmlDocument::HoldArena(xmlpool::NodeArena* arena) {
  // The own arena and an arena held already are skipped, so each arena appears once in heldArenas_
  // and is released once.
  if (arena == arena_) return;
  for (const xmlpool::NodeArena* held : heldArenas_) {
    if (held == arena) return;
  }
  // Room comes before AddRef, so a failing allocation throws with the count untouched, and the
  // push_back that follows cannot fail.
  heldArenas_.reserve(heldArenas_.size() + 1);
  arena->AddRef();
  heldArenas_.push_back(arena);
}

void TXmlDocument::HoldNodeMemoryOf(const TXmlDocument& from) {
  HoldArena(from.arena_);
  // Arenas that `from` holds are held too, so nodes it took from a third document stay valid here;
  // mixed nodes spread as well.
  for (xmlpool::NodeArena* arena : from.heldArenas_) HoldArena(arena);
  if (from.mixedNodes_) mixedNodes_ = true;
}

void TXmlDocument::Construct(std::string_view rootName, bool withRoot, bool withDocType, bool withDeclaration) {
  symbols_ = std::make_unique<TXmlSymbolTable>(this);
  rootNodes_ = std::make_unique<TXmlNodeList>(this, nullptr);
  SetDefaults();
  WithRoot = withRoot;
  WithDocType = withDocType;
  WithDeclaration = withDeclaration;
  RootName = Utf8String(rootName);
  Clear();
}

// The layout is set directly, not through SetLayout, so no preserved text is cleaned; WithRoot,
// WithDocType, WithDeclaration and RootName are not touched here.
void TXmlDocument::SetDefaults() {
  StopParsing = false;
  EmptyElementText = std::string("/>");  // (assigning the literal trips a false -Wrestrict in g++ 12 -O3)
  DropCommentsOnParse = false;
  LineEndKind = 0;
  FloatExponentAllowed = true;
  FloatDigits = 6;
  ByteOrderInfo = TXmlByteOrder{};
  FileCodePage = 0;
  TextEncoding = 1;
  RepairStructure = false;
  RefuseReplacedChars = false;
  IndentText = std::string("\t");
  EmptyElementStyle = 2;
  RequireRoot = false;
  FractionDigits = 0;
  docLayout_ = 0;
  LocalTimeBias = false;
  AlwaysWriteValues = true;
  BinaryCoder = 0;
}

void TXmlDocument::ClearContent() {
  if (loose_.empty()) {
    FreeNodes(false);
    // Nothing of the document is left: it starts again with memory of its own.
    xmlpool::NodeArena* fresh = xmlpool::NodeArena::Create();
    ReleaseArenas();
    arena_ = fresh;
    mixedNodes_ = false;
    symbols_->Clear();
    texts_.Clear();
    return;
  }
  // Here the arena stays, since the unplaced nodes live in it.
  FreeNodes(false);
  // Nodes taken out of the tree keep their texts: they move to the new table
  // and arena.
  std::unique_ptr<TXmlSymbolTable> old = std::move(symbols_);
  symbols_ = std::make_unique<TXmlSymbolTable>(this);
  TXmlTextArena oldTexts;
  oldTexts.Swap(texts_);
  for (TXmlNode* node : loose_) node->Reintern(*old, this);
}

void TXmlDocument::Clear() {
  ClearContent();
  // A re-created declaration says "utf-8"; the document must then write UTF-8.
  TextEncoding = seUTF8;
  FileCodePage = 0;
  if (WithDeclaration) {
    auto* declaration = new (this) TXmlDeclaration(this);
    rootNodes_->Add(declaration);
    declaration->AddAttribute("version", "1.0");
    declaration->AddAttribute("encoding", "utf-8");
  }
  if (WithDocType) {
    auto* docType = new (this) TXmlDocType(this, RootName);
    docType->SetExternalId("SYSTEM");
    rootNodes_->Add(docType);
  }
  if (WithRoot) rootNodes_->Add(new (this) TXmlElement(this, RootName));
}

void TXmlDocument::ClearWithDeclaration() {
  WithDeclaration = true;
  Clear();
}

TXmlNode* TXmlDocument::RootElement() const { return rootNodes_->FirstOfKind(xeElement); }

TXmlDeclaration* TXmlDocument::Declaration() {
  // Only the first root node is checked: a declaration placed elsewhere is not found, and a second
  // one is inserted at index 0.
  TXmlNode* first = rootNodes_->First();
  if (first != nullptr && first->NodeKind() == xeDeclaration) return static_cast<TXmlDeclaration*>(first);
  // A declaration without a version is not well-formed: a new one carries it.
  auto* declaration = new (this) TXmlDeclaration(this);
  rootNodes_->Insert(0, declaration);
  declaration->AddAttribute("version", "1.0");
  return declaration;
}

void TXmlDocument::CleanPreserved(TXmlContainerNode& container) {
  // Character data is trimmed, e.g. "  abc\n" kept as "abc" and "\n\t " removed entirely;
  // white-space nodes are removed; any other container is cleaned in turn.
  container.DeleteWhere([this](TXmlNode* child) {
    switch (child->NodeKind()) {
      case xeCharData: {
        auto* text = static_cast<TXmlCharData*>(child);
        bool trimmed = false;
        const Utf8String kept = TrimXml(text->RawText(), &trimmed);
        if (kept.empty()) return true;
        if (trimmed) text->SetRawText(kept);
        return false;
      }
      case xeWhiteSpace:
        return true;
      default:
        if (auto* inner = dynamic_cast<TXmlContainerNode*>(child)) CleanPreserved(*inner);
        return false;
    }
  });
}

void TXmlDocument::SetLayout(int layout) {
  // Only leaving layout 2 changes nodes; switching to 2 restores nothing, and any other change
  // just records the value.
  if (layout == docLayout_) return;
  if (docLayout_ == 2) {
    // Only the blank text kept between root-level nodes goes; comments and
    // instructions are part of the document.
    for (int i = rootNodes_->Count() - 1; i >= 0; --i) {
      TXmlNode* node = rootNodes_->At(i);
      const TXmlNodeKind kind = node->NodeKind();
      if (kind == xeCharData || kind == xeWhiteSpace) {
        auto* text = static_cast<TXmlCharData*>(node);
        bool trimmed = false;
        const Utf8String kept = TrimXml(text->RawText(), &trimmed);
        if (kept.empty()) {
          rootNodes_->Delete(i);
        } else if (trimmed) {
          text->SetRawText(kept);
        }
      } else if (auto* container = dynamic_cast<TXmlContainerNode*>(node)) {
        CleanPreserved(*container);
      }
    }
  }
  docLayout_ = layout;
}

void TXmlDocument::SetFileCodePage(std::int32_t codePage) {
  if (codePage == FileCodePage) return;
  // An unknown page is reported and returns before any field changes; a known one may make
  // Declaration insert a new declaration to carry the encoding name.
  const TXmlCodePage* row = CodePageRowByNumber(codePage);
  if (row == nullptr) {
    DoDebugOut(this, dlError, std::string("external codepage \"").append(std::to_string(codePage)).append("\" not found"));
    return;
  }
  FileCodePage = codePage;
  TextEncoding = static_cast<std::uint8_t>(EncodingByCodePage(codePage));
  TXmlDeclaration* declaration = Declaration();
  if (TXmlNode* encoding = declaration->FindAttribute("encoding")) {
    encoding->SetValueUtf8(row->Name);
  } else {
    declaration->AddAttribute("encoding", row->Name);
  }
}

TXmlNode* TXmlDocument::NewNode(TXmlNodeKind kind) {
  // ForNodeClass picks the class for the kind and makes it in the arena; kinds without a class
  // fall to the nullptr default.
  return ForNodeClass(
      kind, [this]<class T>(std::type_identity<T>) -> TXmlNode* { return MakeNode<T>(); }, static_cast<TXmlNode*>(nullptr));
}

TXmlNode* TXmlDocument::NewElement(std::string_view name) { return new (this) TXmlElement(this, name); }

TXmlNode* TXmlDocument::NewNodeWith(TXmlNodeKind kind, std::string_view name, std::string_view valueUtf8,
                                    std::initializer_list<TXmlNode*> attributes,
                                    std::initializer_list<TXmlNode*> children) {
  // The unique_ptr deletes the node if setting its name, value or a child throws; release hands it
  // over only once every step succeeded.
  std::unique_ptr<TXmlNode> node(NewNode(kind));
  if (!node) return nullptr;
  // An empty name or value means leave unset, so an empty value cannot be given through this call.
  if (!name.empty()) node->SetNodeName(name);
  if (!valueUtf8.empty()) node->SetValueUtf8(valueUtf8);
  for (TXmlNode* attribute : attributes) node->AddChild(attribute);
  for (TXmlNode* child : children) node->AddChild(child);
  return node.release();
}

bool TXmlDocument::HasDocType() const {
  for (const TXmlNode* node : *rootNodes_)
    if (node->NodeKind() == xeDocType) return true;
  return false;
}

const std::vector<std::pair<std::string, std::string>>& TXmlDocument::EntityTable() const {
  // A walk over the entity nodes without copying anything tells whether the
  // table built before still stands: the same nodes with the same names and values.
  bool same = entityTableBuilt_;
  std::size_t n = 0;
  for (const TXmlNode* node : *rootNodes_) {
    if (!same) break;
    if (node->NodeKind() != xeDocType) continue;
    const int count = node->ChildCount();
    for (int i = 0; i < count && same; ++i) {
      const TXmlNode* child = node->ChildAt(i);
      if (child->NodeKind() != xeDtdEntity) continue;
      const TXmlNode* text = child->FirstChildOfKind(xeQuotedText);
      const std::string_view value =
          text != nullptr ? static_cast<const TXmlQuotedText*>(text)->RawText() : std::string_view();
      same = n < entityNodes_.size() && entityNodes_[n] == child && entityTable_[n].first == child->NameView() &&
             entityTable_[n].second == value;
      ++n;
    }
  }
  if (!same || n != entityNodes_.size()) {
    entityTable_ = DtdEntities();
    entityNodes_.clear();
    for (const TXmlNode* node : *rootNodes_) {
      if (node->NodeKind() != xeDocType) continue;
      for (int i = 0; i < node->ChildCount(); ++i)
        if (node->ChildAt(i)->NodeKind() == xeDtdEntity) entityNodes_.push_back(node->ChildAt(i));
    }
    entityTableBuilt_ = true;
  }
  return entityTable_;
}

std::vector<TXmlEntity> TXmlDocument::DtdEntities() const {
  // Every document-type node at root level contributes, in root order then child order; duplicate
  // names are all kept.
  std::vector<TXmlEntity> entities;
  for (const TXmlNode* node : *rootNodes_) {
    if (node->NodeKind() != xeDocType) continue;
    const int count = node->ChildCount();
    for (int i = 0; i < count; ++i) {
      const TXmlNode* child = node->ChildAt(i);
      if (child->NodeKind() == xeDtdEntity) {
        entities.emplace_back(child->NodeName(), static_cast<const TXmlDtdEntity*>(child)->EntityValue());
      }
    }
  }
  return entities;
}

// The loop ends only because each deletion shrinks loose_; DetachLoose moves the last node into
// the freed slot, so back() is the next node still held.
void TXmlDocument::DeleteLooseNodes() {
  while (!loose_.empty()) delete loose_.back();  // each destructor takes itself out
}
