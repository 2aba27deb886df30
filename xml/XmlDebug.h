#pragma once
// Diagnostics of the XML library. Bad XML text never raises: the document, its
// reader, writer and symbol table report through a hook with a level instead,
// and processing goes on or stops as the reader decides.
#include <functional>

#include "xml/XmlTypes.h"

class TXmlDocument;

// Message levels of the diagnostic hook.
enum TXmlDebugLevel : int {
  dlInfo = 0,
  dlHint = 1,
  dlWarning = 2,
  dlError = 3,
};

// Common base of everything that can be the sender of a diagnostic; lets a hook
// find out (dynamic_cast) which node or parser spoke.
class TDebugObject {
 public:
  virtual ~TDebugObject() = default;
};

// The diagnostic hook: (sender, level, message as UTF-8).
using TXmlDebugEvent = std::function<void(TDebugObject* sender, int level, const Utf8String& message)>;

// A component with a hook and an owner. A message goes to the first assigned hook
// found on the way from the object to its owner, its owner's owner and so on;
// when no hook is assigned anywhere on that chain the message is dropped.
class TDebugComponent : public TDebugObject {
 public:
  explicit TDebugComponent(TDebugComponent* owner = nullptr) : owner_(owner) {}
  TDebugComponent(const TDebugComponent&) = delete;
  TDebugComponent& operator=(const TDebugComponent&) = delete;

  TDebugComponent* Owner() const { return owner_; }
  void SetOwner(TDebugComponent* owner) { owner_ = owner; }

  const TXmlDebugEvent& OnDebugOut() const { return onDebugOut_; }
  void SetOnDebugOut(TXmlDebugEvent hook) { onDebugOut_ = std::move(hook); }

  // Hands the message to the nearest assigned hook on the owner chain.
  virtual void DoDebugOut(TDebugObject* sender, int level, const Utf8String& message);
  // Whether a hook is assigned anywhere on the owner chain: a message that
  // costs something to make is made only when someone will read it.
  bool HasListener() const;

 private:
  TDebugComponent* owner_ = nullptr;
  TXmlDebugEvent onDebugOut_;
};

// An object that belongs to a document (nodes, the parser): its messages go to the
// owner document's hook chain, or nowhere when it has no document.
class TDebugPersistent : public TDebugObject {
 public:
  TDebugPersistent() = default;
  // Doc is TXmlDocument (a TDebugComponent). A template so that this header needs
  // only the forward declaration; the document's header must be included where
  // the constructor or SetOwnerDocument is called with a document.
  template <class Doc>
  explicit TDebugPersistent(Doc* document) {
    SetOwnerDocument(document);
  }
  explicit TDebugPersistent(std::nullptr_t) {}

  TXmlDocument* OwnerDocument() const { return document_; }
  template <class Doc>
  void SetOwnerDocument(Doc* document) {
    document_ = document;
  }
  void SetOwnerDocument(std::nullptr_t) { document_ = nullptr; }

  // Passes the message to the owner document's DoDebugOut; dropped without owner.
  virtual void DoDebugOut(TDebugObject* sender, int level, const Utf8String& message);
  bool HasListener() const;

 private:
  // One pointer only: a document holds very many nodes.
  TXmlDocument* document_ = nullptr;
};
