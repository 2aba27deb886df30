/*
 * Routes diagnostics: a component walks its owner chain to the nearest assigned hook, a
 * document-bound object forwards to its document's chain, and HasListener repeats the walk without
 * sending.
 */
#include "xml/XmlDebug.h"

#include "xml/XmlDocument.h"

void TDebugComponent::DoDebugOut(TDebugObject* sender, int level, const Utf8String& message) {
  for (TDebugComponent* c = this; c != nullptr; c = c->owner_) {
    if (c->onDebugOut_) {
      c->onDebugOut_(sender, level, message);
      return;
    }
  }
}

void TDebugPersistent::DoDebugOut(TDebugObject* sender, int level, const Utf8String& message) {
  // Without an owner document the message is dropped silently.
  if (document_ != nullptr) static_cast<TDebugComponent*>(document_)->DoDebugOut(sender, level, message);
}

bool TDebugPersistent::HasListener() const {
  return document_ != nullptr && static_cast<const TDebugComponent*>(document_)->HasListener();
}

bool TDebugComponent::HasListener() const {
  for (const TDebugComponent* c = this; c != nullptr; c = c->owner_) {
    if (c->onDebugOut_) return true;
  }
  return false;
}
