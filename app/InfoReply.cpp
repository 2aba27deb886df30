/*
 * Holds the identity values shown by the information window and reads the element children of a
 * GETINFO reply into its device column. Elements with unrecognised names are skipped.
 */
#include "app/InfoReply.h"

#include "xml/XmlDocument.h"
#include "xml/XmlNode.h"

TInfoValues InfoValues;

void TInfoValues::Clear() {
  Dev.fill("---");
  Fil.fill("---");
}

bool ParseInfoReply(const TXmlDocument& doc, TInfoValues& values) {
  const TXmlNode* root = doc.RootElement();
  if (!root) return false;
  bool valid = false;
  // Non-element children are skipped, and a repeated name overwrites the earlier value.
  for (int i = 0; i < root->ChildCount(); ++i) {
    const TXmlNode* child = root->ChildAt(i);
    if (!child || child->NodeKind() != xeElement) continue;
    const Utf8String name = child->NodeName();
    std::string value = child->ValueUtf8();
    if (value.empty()) value = "---";
    // Only the presence of VariantPRK makes the reply valid, whatever its value; without it, the
    // parser still fills Dev but returns false.
    if (name == "VariantPRK") valid = true;
    else if (name == "OrderCode") values.Dev[2] = value;
    else if (name == "SerialNmbr") values.Dev[3] = value;
    else if (name == "VersionFW") values.Dev[4] = value;
    else if (name == "Object") values.Dev[5] = value;
    else if (name == "Substation") values.Dev[6] = value;
    else if (name == "Connection") values.Dev[7] = value;
    else if (name == "ModBusAddr") values.Dev[8] = value;
  }
  return valid;
}
