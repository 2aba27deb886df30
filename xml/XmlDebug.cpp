#include "xml/XmlDebug.h"

void TDebugComponent::DoDebugOut(TDebugObject* sender, int level, const Utf8String& message) {
  for (TDebugComponent* c = this; c != nullptr; c = c->owner_) {
    if (c->onDebugOut_) {
      c->onDebugOut_(sender, level, message);
      return;
    }
  }
}

void TDebugPersistent::DoDebugOut(TDebugObject* sender, int level, const Utf8String& message) {
  if (sink_ != nullptr) sink_->DoDebugOut(sender, level, message);
}

bool TDebugComponent::HasListener() const {
  for (const TDebugComponent* c = this; c != nullptr; c = c->owner_) {
    if (c->onDebugOut_) return true;
  }
  return false;
}
